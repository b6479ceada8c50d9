/*
 * Builds the main window's ribbon in a plain window above a text area and checks its layout,
 * hints, shortcuts, key tips, the collapsing of groups in a narrow window, and the dark scheme.
 * The fixture adds every button through large() or small(), which keep each tool button in
 * m_buttons under its object name. Tests reach a button's action by that name and count its
 * triggers with watch(). Keys go to whichever widget holds the focus, as typed input would.
 * Screenshots are saved only when TESSARY_SCREENSHOT_DIR is set.
 */
#include "app/ribbon.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

namespace tessary::app {
namespace {

// The main window's ribbon as the program lays it out, in a window with a text area that can
// hold the focus.
class RibbonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(900, 300);
        auto *layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_ribbon = new Ribbon(&m_window);
        layout->addWidget(m_ribbon);
        m_notes = new QPlainTextEdit(&m_window);
        layout->addWidget(m_notes);
        buildRibbon();
        m_window.show();
        m_window.activateWindow();
        // ASSERT stops the set-up if the window never becomes active; the notes take the focus
        // afterwards so that keys sent to the focused widget reach the ribbon through a real
        // editor.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_notes->setFocus();
    }

    void buildRibbon()
    {
        // Home gets key tip 'm' and object name ribbonCards. Help gets no tip, so the ribbon picks
        // a letter itself, which the key-tip test expects to be H.
        RibbonTab *home = m_ribbon->addTab("Home", "m", "ribbonCards");
        RibbonGroup *file = home->addGroup("File");
        large(file, "btnSave", "&Save", "Save", "document-save", QStyle::SP_DialogSaveButton, "s");
        large(file, "btnPrint", "&Print", "Print", "document-print", QStyle::SP_FileIcon);
        RibbonGroup *cards = home->addGroup("Cards");
        large(cards, "btnNew", "&New", "New", "document-new", QStyle::SP_FileIcon);
        large(cards, "btnDelete", "&Delete", "Delete", "edit-delete", QStyle::SP_TrashIcon);
        large(cards, "btnRename", "&Rename", "Rename", "document-edit",
              QStyle::SP_FileDialogDetailedView, {}, QKeySequence(Qt::Key_F2));
        large(cards, "btnFind", "&Find", "Find", "edit-find", QStyle::SP_FileDialogContentsView, {},
              QKeySequence(Qt::Key_F3));
        RibbonGroup *dymo = home->addGroup("Dymo");
        large(dymo, "btnDymoPrint", "Print Card", "Print Card", "printer", QStyle::SP_DriveFDIcon);
        large(dymo, "btnDymoPrint_All", "Print All Cards", "Print All Cards", "printer",
              QStyle::SP_DriveFDIcon);
        RibbonGroup *clipboard = home->addGroup("Clipboard");
        large(clipboard, "dxBarLargeButton2", "Paste", "Paste", "edit-paste",
              QStyle::SP_DialogApplyButton);
        small(clipboard, "btnCut", "Cut", "edit-cut", QStyle::SP_DialogDiscardButton);
        small(clipboard, "dxBarButton1", "Copy", "edit-copy", QStyle::SP_FileDialogNewFolder);
        RibbonGroup *font = home->addGroup("Font");
        auto *fontBox = new QFontComboBox;
        fontBox->setFixedWidth(106);
        fontBox->setAccessibleName("Font Name");
        // The font and colour boxes get only an icon and an object name, so their accessible names
        // are the ones set on the widgets. The size box gets 'Size' as its caption and hint, which
        // become its accessible name and tooltip.
        font->addWidget(fontBox, {{},
                                  {},
                                  RibbonIcon("preferences-desktop-font", QStyle::SP_FileIcon),
                                  {},
                                  {},
                                  "comboFont"});
        auto *colorBox = new QComboBox;
        colorBox->setFixedWidth(106);
        colorBox->addItem("Black");
        colorBox->setAccessibleName("Font Color");
        font->addWidget(
            colorBox,
            {{}, {}, RibbonIcon("color-select", QStyle::SP_FileIcon), {}, {}, "comboColor"});
        auto *sizeBox = new QComboBox;
        sizeBox->setFixedWidth(100);
        // The usual point sizes; the collapse test selects 14 from them.
        for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) {
            sizeBox->addItem(QString::number(size));
        }
        font->addWidget(sizeBox, {"Size", "Size", {}, {}, {}, "comboSize"});

        RibbonTab *help = m_ribbon->addTab("Help", {}, "ribbonHelp");
        RibbonGroup *helpGroup = help->addGroup("Help");
        large(helpGroup, "btnHelp", "&Help", "Help", "help-contents", QStyle::SP_DialogHelpButton);
        large(helpGroup, "dxBarLargeButton8", "&About", "About", "help-about",
              QStyle::SP_MessageBoxInformation);

        // The application menu reuses the buttons' actions, so its items share their texts and
        // their enabled state.
        for (const char *name : {"btnSave", "btnPrint", "btnNew", "btnDelete", "btnRename",
                                 "btnHelp", "dxBarLargeButton8"}) {
            m_ribbon->addApplicationMenuItem(action(name));
        }
    }

    // Adds a large button from its caption, hint, icon with a standard-pixmap fallback, optional
    // key tip and shortcut, and object name, and keeps it in m_buttons under that name.
    void large(RibbonGroup *group,
               const char *name,
               const char *caption,
               const char *hint,
               const char *icon,
               QStyle::StandardPixmap fallback,
               const char *keyTip = "",
               QKeySequence shortcut = {})
    {
        m_buttons[name] = group->addLargeButton(
            {caption, hint, RibbonIcon(icon, fallback), keyTip, shortcut, name});
    }

    // Small buttons use the caption as the hint and get no key tip or shortcut.
    void small(RibbonGroup *group,
               const char *name,
               const char *caption,
               const char *icon,
               QStyle::StandardPixmap fallback)
    {
        m_buttons[name] =
            group->addSmallButton({caption, caption, RibbonIcon(icon, fallback), {}, {}, name});
    }

    // Uses map::at, which throws for a name that was never added instead of inserting a null
    // button as operator[] would.
    QAction *action(const char *name) { return m_buttons.at(name)->defaultAction(); }

    // Counts the triggers of an action until the next call.
    std::map<std::string, int> m_triggered;

    void watch(const char *name)
    {
        // The lambda keeps the raw name pointer, so name must outlive the connection; the string
        // literals passed here do.
        QObject::connect(action(name), &QAction::triggered, [this, name] {
            ++m_triggered[name];
        });
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Falls back to the window when no widget has the focus, so that a key is always
        // delivered.
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &m_window;
        QTest::keyClick(focus, Qt::Key(key), modifiers);
    }

    // The key tip letters of the badges showing now, left to right.
    QStringList badges() const
    {
        // Badges are found by the object name ribbonKeyTip. Hidden ones are skipped and the rest
        // sorted by x, so the list reads left to right.
        QList<QWidget *> shown;
        for (auto *badge : m_window.findChildren<QWidget *>("ribbonKeyTip")) {
            if (badge->isVisible()) {
                shown.append(badge);
            }
        }
        std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) {
            return a->x() < b->x();
        });
        QStringList texts;
        for (auto *badge : shown) {
            texts.append(badge->property("text").toString());
        }
        return texts;
    }

    void saveShot(const QString &name)
    {
        // With the variable unset or empty, nothing is saved.
        const QString folder = qEnvironmentVariable("TESSARY_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            m_window.grab().save(QDir(folder).filePath(name));
        }
    }

    QWidget m_window;
    Ribbon *m_ribbon = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    std::map<std::string, QToolButton *> m_buttons;
};

// Walks every tab's groups in order and compares each with the table: tab and group captions, the
// group's accessible name and its controls' accessible names. It also checks that Home is current
// at start, that the ribbon finds Save by object name, and that the application menu lists the
// seven actions with their mnemonic texts.
TEST_F(RibbonTest, TabsGroupsAndItemsInOrderWithAccessibleNames)
{
    static const struct
    {
        const char *tab;
        const char *group;
        QStringList names;
    } kGroups[] = {
        {"Home", "File", {"Save", "Print"}},
        {"Home", "Cards", {"New", "Delete", "Rename", "Find"}},
        {"Home", "Dymo", {"Print Card", "Print All Cards"}},
        {"Home", "Clipboard", {"Paste", "Cut", "Copy"}},
        {"Home", "Font", {"Font Name", "Font Color", "Size"}},
        {"Help", "Help", {"Help", "About"}},
    };

    QList<std::pair<RibbonTab *, RibbonGroup *>> groups;
    for (RibbonTab *tab : m_ribbon->tabs()) {
        for (RibbonGroup *group : tab->groups()) {
            groups.append({tab, group});
        }
    }
    // ASSERT stops the test before the table is indexed if the group count differs.
    ASSERT_EQ(groups.size(), std::size(kGroups));
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const auto &expected = kGroups[i];
        const auto [tab, group] = groups[i];
        SCOPED_TRACE(expected.group);
        EXPECT_EQ(tab->caption(), expected.tab);
        EXPECT_EQ(group->caption(), expected.group);
        EXPECT_EQ(group->accessibleName(), expected.group);
        QStringList names;
        for (QWidget *control : group->controls()) {
            names.append(control->accessibleName());
        }
        EXPECT_EQ(names, expected.names);
    }
    EXPECT_EQ(m_ribbon->currentTab()->objectName(), "ribbonCards");
    EXPECT_EQ(m_ribbon->findChild<QToolButton *>("btnSave"), m_buttons["btnSave"]);

    QStringList menu;
    for (QAction *item : m_ribbon->applicationMenu()->actions()) {
        menu.append(item->text());
    }
    EXPECT_EQ(menu,
              QStringList({"&Save", "&Print", "&New", "&Delete", "&Rename", "&Help", "&About"}));
    EXPECT_FALSE(m_ribbon->applicationButton()->accessibleName().isEmpty());
}

// Large buttons show 32-pixel icons with text under them, small ones 16-pixel icons with text
// beside them, and the hint becomes the tooltip.
TEST_F(RibbonTest, ButtonsShowHintsAndImageSizes)
{
    EXPECT_EQ(m_buttons["btnDymoPrint_All"]->toolTip(), "Print All Cards");
    EXPECT_EQ(m_buttons["btnSave"]->toolTip(), "Save");
    EXPECT_EQ(m_buttons["btnSave"]->iconSize(), QSize(32, 32));
    EXPECT_EQ(m_buttons["btnSave"]->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(m_buttons["btnCut"]->iconSize(), QSize(16, 16));
    EXPECT_EQ(m_buttons["btnCut"]->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(m_window.findChild<QWidget *>("comboSize")->toolTip(), "Size");
    // Disabling the action disables the button and the menu item together.
    action("btnRename")->setEnabled(false);
    EXPECT_FALSE(m_buttons["btnRename"]->isEnabled());
}

// F2 and F3 trigger Rename and Find while the notes hold the focus, and F3 still works when the
// Help tab hides the Find button. The notes keep the focus afterwards.
TEST_F(RibbonTest, ShortcutsWorkFromAnyFocusAndOnAnyTab)
{
    watch("btnRename");
    watch("btnFind");
    key(Qt::Key_F2);
    EXPECT_EQ(m_triggered["btnRename"], 1);

    m_ribbon->setCurrentTab(m_ribbon->tabs().at(1));
    ASSERT_FALSE(m_buttons["btnFind"]->isVisible());
    key(Qt::Key_F3);
    EXPECT_EQ(m_triggered["btnFind"], 1);
    EXPECT_TRUE(m_notes->hasFocus());
}

// Alt shows tips for the application button and the tabs. A tab's letter shows its items' tips,
// and an item's letter hides the tips and triggers the item. F10 also shows the tips. Triggers are
// awaited with qWaitFor rather than checked right after the key, so one that is delivered later
// still counts.
TEST_F(RibbonTest, KeyTipsOpenTabsAndClickItems)
{
    watch("btnSave");
    watch("dxBarLargeButton8");
    key(Qt::Key_Alt);
    EXPECT_TRUE(m_ribbon->keyTipsVisible());
    // The application button, "Home" with its own tip, "Help" with its first free letter.
    EXPECT_EQ(badges(), QStringList({"F", "M", "H"}));
    saveShot("ribbon-keytips-tabs.png");

    key(Qt::Key_M);
    // Home holds 14 items: two in File, four in Cards, two in Dymo, three in Clipboard and three
    // in Font.
    EXPECT_EQ(badges().size(), 14);
    saveShot("ribbon-keytips-home.png");
    key(Qt::Key_S);
    EXPECT_FALSE(m_ribbon->keyTipsVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return m_triggered["btnSave"] == 1;
    }));

    // Escape steps back one level; Help's tab holds Help and About.
    key(Qt::Key_F10);
    key(Qt::Key_M);
    key(Qt::Key_Escape);
    EXPECT_EQ(badges(), QStringList({"F", "M", "H"}));
    key(Qt::Key_H);
    EXPECT_EQ(m_ribbon->currentTab()->caption(), "Help");
    EXPECT_EQ(badges(), QStringList({"H", "A"}));
    key(Qt::Key_A);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return m_triggered["dxBarLargeButton8"] == 1;
    }));
}

TEST_F(RibbonTest, KeyTipsLeaveDisabledItemsAndOtherKeysAlone)
{
    watch("btnRename");
    action("btnRename")->setEnabled(false);
    key(Qt::Key_Alt);
    key(Qt::Key_M);
    // The letter is not typed into the notes either, as the empty text shows below.
    key(Qt::Key_R);  // Rename is disabled: nothing happens, the tips stay
    EXPECT_TRUE(m_ribbon->keyTipsVisible());
    // Waits so that a late trigger would have time to arrive before the count is checked.
    QTest::qWait(200);
    EXPECT_EQ(m_triggered["btnRename"], 0);
    EXPECT_EQ(m_notes->toPlainText(), "");

    // A letter typed while the tips show is no text; Escape twice ends the tips.
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    EXPECT_FALSE(m_ribbon->keyTipsVisible());
    key(Qt::Key_X);
    EXPECT_EQ(m_notes->toPlainText(), "x");

    // Alt as part of a combination shows no tips.
    key(Qt::Key_X, Qt::AltModifier);
    EXPECT_FALSE(m_ribbon->keyTipsVisible());
}

// At 600 pixels the two rightmost Home groups, Font and Clipboard, collapse to buttons while Dymo
// stays open. Widening again puts the controls back in the main window, keeping their state, so
// the size is still 14.
TEST_F(RibbonTest, NarrowWindowCollapsesGroupsFromTheRight)
{
    RibbonGroup *font = m_ribbon->tabs().at(0)->groups().at(4);
    RibbonGroup *clipboard = m_ribbon->tabs().at(0)->groups().at(3);
    auto *sizeBox = m_window.findChild<QComboBox *>("comboSize");
    EXPECT_FALSE(font->isCollapsed());
    EXPECT_TRUE(sizeBox->isVisible());

    m_window.resize(600, 300);
    // Processing events lets the resize reach the ribbon's layout before the collapse is checked.
    QApplication::processEvents();
    EXPECT_TRUE(font->isCollapsed());
    EXPECT_TRUE(clipboard->isCollapsed());
    EXPECT_FALSE(m_ribbon->tabs().at(0)->groups().at(2)->isCollapsed());
    EXPECT_FALSE(sizeBox->isVisible());
    EXPECT_EQ(font->collapsedButton()->accessibleName(), "Font");

    // The collapsed group opens below its button with its controls working; a command closes
    // the popup before it runs.
    font->collapsedButton()->click();
    EXPECT_TRUE(sizeBox->isVisible());
    sizeBox->setCurrentText("14");
    saveShot("ribbon-collapsed.png");
    if (const QString folder = qEnvironmentVariable("TESSARY_SCREENSHOT_DIR"); !folder.isEmpty()) {
        sizeBox->window()->grab().save(QDir(folder).filePath("ribbon-collapsed-popup.png"));
    }
    // The size box now sits in the popup window, so hiding that window closes the Font popup
    // before the Clipboard one opens.
    sizeBox->window()->hide();
    watch("btnCut");
    clipboard->collapsedButton()->click();
    ASSERT_TRUE(m_buttons["btnCut"]->isVisible());
    m_buttons["btnCut"]->click();
    EXPECT_EQ(m_triggered["btnCut"], 1);
    // Cut is hidden again because the popup it sat in has closed.
    EXPECT_FALSE(m_buttons["btnCut"]->isVisible());

    m_window.resize(900, 300);
    QApplication::processEvents();
    EXPECT_FALSE(font->isCollapsed());
    EXPECT_TRUE(sizeBox->isVisible());
    EXPECT_EQ(sizeBox->currentText(), "14");
    // The size box is back in the main window, not in a popup.
    EXPECT_EQ(sizeBox->window(), &m_window);
}

// The standard scheme paints the panel light and the Black scheme paints it dark, judged by the
// lightness of one pixel near the ribbon's bottom right.
TEST_F(RibbonTest, BlackSchemeIsDark)
{
    auto lightness = [this] {
        // A spot of the panel right of the last group.
        const QImage image = m_ribbon->grab().toImage();
        return QColor(image.pixel(image.width() - 5, image.height() - 20)).lightness();
    };
    saveShot("ribbon-standard.png");
    EXPECT_GT(lightness(), 200);
    m_ribbon->setColorScheme(RibbonColorScheme::Black);
    saveShot("ribbon-black.png");
    EXPECT_LT(lightness(), 80);
    // The remaining steps only save screenshots of the dark scheme at a narrow width and on the
    // Help tab; they assert nothing.
    m_window.resize(644, 300);
    saveShot("ribbon-black-644.png");
    m_ribbon->setCurrentTab(m_ribbon->tabs().at(1));
    saveShot("ribbon-black-help.png");
}

}  // namespace
}  // namespace tessary::app

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless one is already named, so the tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The offscreen platform knows no icon theme; use the desktop's where one is installed, so
    // that the screenshots show what users see. Qt's standard icons stand in otherwise.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") {
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << "/usr/share/icons");
        QIcon::setThemeName("Adwaita");
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
