// Our own small ribbon: a row of tabs with an application button, and under it the current
// tab's groups of large and small buttons and other controls.
//
// The ribbon creates a QAction for every button and returns the button; connect to
// button->defaultAction()->triggered, and enable or disable the action (button and
// application menu item follow). Every action is also added to the ribbon itself, so its
// shortcut works anywhere in the ribbon's window, whichever tab is showing.
//
// Key tips: Alt (pressed and released alone) or F10 shows the tips of the application button
// and the tabs; typing a tab's tip opens that tab and shows its items' tips; typing an item's
// tip clicks it (or focuses a box). Escape goes back one level, a click anywhere hides them.
// An item without its own key tip takes the letter after "&" in its caption, else the first
// letter of its caption that no other item of that level uses.
#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStyle>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace tessary::app {

class Ribbon;
class RibbonGroup;

// What the ribbon needs to show one item.
struct RibbonItem
{
    QString caption;  // may mark the key tip letter with "&" ("&Save"); shown without it
    QString hint;     // the tooltip
    QIcon icon;       // drawn at 32 pixels on large buttons, 16 on small ones and boxes
    QString keyTip;   // empty: derived as described at the top of this file
    QKeySequence shortcut;
    QString objectName;
};

enum class RibbonColorScheme { Standard, Black };

// `themeName` from the desktop's icon theme when it has one, else Qt's standard icon.
QIcon RibbonIcon(const QString &themeName, QStyle::StandardPixmap fallback);

// One tab page: a row of groups. Created by Ribbon::addTab, owned by the ribbon. Groups keep
// their natural widths; when the row is wider than the ribbon, groups collapse from the right
// into one button each that opens the group below it.
class RibbonTab : public QWidget
{
    Q_OBJECT

public:
    RibbonTab(Ribbon *ribbon, const QString &caption, const QString &keyTip);

    QString caption() const { return m_caption; }

    QString keyTip() const { return m_keyTip; }

    QList<RibbonGroup *> groups() const { return m_groups; }

    // Appends a group with `caption` under it.
    RibbonGroup *addGroup(const QString &caption);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitGroups();

    Ribbon *m_ribbon = nullptr;
    QString m_caption;
    QString m_keyTip;
    QList<RibbonGroup *> m_groups;
    QWidget *m_content = nullptr;  // the row of groups at its own size, outside any layout
    QBoxLayout *m_row = nullptr;
};

// A captioned group. Large buttons take the full height; small buttons and boxes stack in
// columns of up to three rows, in the order they are added.
class RibbonGroup : public QWidget
{
    Q_OBJECT

public:
    RibbonGroup(Ribbon *ribbon, const QString &caption);

    QString caption() const { return m_caption; }

    // Every control of the group in the order added (buttons and boxes).
    QList<QWidget *> controls() const { return m_controls; }

    QToolButton *addLargeButton(const RibbonItem &item);
    QToolButton *addSmallButton(const RibbonItem &item);
    // Adds a box (or any control) on one row with the item's icon and caption before it. The
    // ribbon sets the control's tooltip to the hint and, when it has none, its accessible
    // name to the caption. The group takes ownership of `control`.
    void addWidget(QWidget *control, const RibbonItem &item);

    // A collapsed group shows only collapsedButton(), which opens the group in a popup.
    bool isCollapsed() const { return m_collapsed; }

    void setCollapsed(bool collapsed);

    QToolButton *collapsedButton() const { return m_collapsedButton; }

    int expandedWidth() const;
    int collapsedWidth() const;

private:
    QToolButton *addButton(const RibbonItem &item, bool large);
    void addSmall(QWidget *row);
    void addControl(QWidget *control, const RibbonItem &item);
    void showPopup();

    Ribbon *m_ribbon = nullptr;
    QString m_caption;
    QList<QWidget *> m_controls;
    QWidget *m_body = nullptr;  // the columns and the caption; in m_popup while collapsed
    QFrame *m_popup = nullptr;
    QToolButton *m_collapsedButton = nullptr;
    bool m_collapsed = false;
    QBoxLayout *m_columns = nullptr;
    QVBoxLayout *m_smallColumn = nullptr;  // the column being filled, or null
};

class Ribbon : public QWidget
{
    Q_OBJECT

public:
    explicit Ribbon(QWidget *parent = nullptr);
    ~Ribbon() override;

    // Appends a tab; the first one added is the current one.
    RibbonTab *addTab(const QString &caption,
                      const QString &keyTip = {},
                      const QString &objectName = {});

    QList<RibbonTab *> tabs() const { return m_tabs; }

    RibbonTab *currentTab() const;
    void setCurrentTab(RibbonTab *tab);

    // The button at the left of the tabs that opens the application menu.
    QToolButton *applicationButton() const { return m_appButton; }

    QMenu *applicationMenu() const { return m_appMenu; }

    // Appends an item to the application menu, usually the action of a ribbon button.
    void addApplicationMenuItem(QAction *action);

    void setApplicationKeyTip(const QString &keyTip) { m_appKeyTip = keyTip; }

    RibbonColorScheme colorScheme() const { return m_scheme; }

    void setColorScheme(RibbonColorScheme scheme);

    bool keyTipsVisible() const { return m_keyTipLevel != KeyTipLevel::Hidden; }

    void showKeyTips();  // the first level: application button and tabs
    void hideKeyTips();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class RibbonGroup;

    enum class KeyTipLevel { Hidden, Tabs, Items };

    struct KeyTipTarget
    {
        QString tip;
        QPoint center;  // of the badge, in the window's coordinates
        bool enabled = true;
        std::function<void()> activate;
    };

    QAction *makeAction(const RibbonItem &item);
    QList<KeyTipTarget> keyTipTargets();
    void showKeyTipLevel(KeyTipLevel level);
    bool handleKeyEvent(QKeyEvent *event);
    bool handleKeyTipKey(int key, const QString &text);
    void applyKeyTipFilter();

    QList<RibbonTab *> m_tabs;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_pages = nullptr;
    QToolButton *m_appButton = nullptr;
    QMenu *m_appMenu = nullptr;
    QString m_appKeyTip = QStringLiteral("F");
    RibbonColorScheme m_scheme = RibbonColorScheme::Standard;

    KeyTipLevel m_keyTipLevel = KeyTipLevel::Hidden;
    QString m_typed;
    bool m_altAlone = false;  // Alt is down and nothing else happened since
    QList<KeyTipTarget> m_targets;
    QList<QPointer<QLabel>> m_badges;  // one per target, children of the window
};

}  // namespace tessary::app
