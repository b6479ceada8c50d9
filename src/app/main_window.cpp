/*
 * The main window of a card-file program. It builds a ribbon, a search panel, two memo editors
 * bound to the card table, and a card list, and sends every command through guarded() so that
 * errors are shown and the title's unsaved mark follows. Start-up (FormCreate) reads the settings,
 * locks the data file, and then either creates the data file or loads it, offering the backup or a
 * recovery file when needed. Closing asks whether to save, while an end without a question writes
 * a recovery file instead. Large tables are saved on a background thread; while m_save is set, the
 * views, most commands, the title and the command states wait for FinishBackgroundSave.
 */
#include "app/main_window.h"

#include "app/background_save.h"
#include "app/card_list.h"
#include "app/configuration.h"
#include "app/db_memo.h"
#include "app/dialogs.h"
#include "app/error_box.h"
#include "app/exchange_commands.h"
#include "app/icons.h"
#include "app/key_indicators.h"
#include "app/menu_item_name.h"
#include "app/program_folders.h"
#include "app/qt_text.h"
#include "app/ribbon.h"
#include "app/window_placement.h"
#include "file/data_file_lock.h"
#include "file/file_utils.h"
#include "file/persistence.h"
#include "file/replace_file.h"
#include "print/dymo_commands.h"
#include "print/report_preview.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

namespace tessary::app {

namespace {

// 0x00BBGGRR <-> QColor
QColor toQColor(std::int32_t bgr)
{
    // Colours are stored as 0x00BBGGRR, with red in the low byte. For example, 0x000000FF gives
    // QColor(255, 0, 0), and any bits above 23 are dropped by the masks.
    const auto v = static_cast<std::uint32_t>(bgr);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

std::int32_t fromQColor(const QColor &c)
{
    // The inverse of toQColor: red goes in bits 0–7, green in 8–15 and blue in 16–23. For example,
    // QColor(0, 128, 255) gives 0x00FF8000.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(c.red()) |
                                     (static_cast<std::uint32_t>(c.green()) << 8) |
                                     (static_cast<std::uint32_t>(c.blue()) << 16));
}

QIcon swatch(const QColor &color)
{
    // A solid 16×16 square that serves as the icon of each entry in comboColor.
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// A help_file that is a web address (http or https); an empty URL for anything else, which is
// a file path.
QUrl WebAddress(const QString &helpFile)
{
    const QUrl url(helpFile, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        return url;
    }
    return QUrl();
}

// The point sizes listed in comboSize. A size not in the list can still be typed and applied with
// Enter.
const char *const kSizes[] = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                              "20", "22", "24", "26", "28", "36", "48", "72"};

}  // namespace

TfrmMain::TfrmMain(AppContext context, QWidget *parent)
    : QMainWindow(parent)
    , m_context(std::move(context))
{
    // A context without a clock gets the current time, so the card and exchange commands built
    // below always have a clock to call.
    if (!m_context.clock) {
        m_context.clock = NowAsDateTime;
    }
    setObjectName(QStringLiteral("frmMain"));
    // "[*]" shows as an asterisk while there are unsaved changes (see refreshTitle).
    setWindowTitle(QStringLiteral("[*]") + QString::fromLatin1(kApplicationTitle));
    QFont windowFont(QStringLiteral("MS Sans Serif"), 8);
    setFont(windowFont);
    resize(644, 579);

    // The two hooks mark the data as changed and clear m_sessionCommitted. An edit made after a
    // session commit therefore makes closeEvent ask again instead of accepting silently.
    store::DefineCardFields(qelCards);
    qelCards.Open();
    qelCards.AfterEdit = [this](store::TDataSet &) {
        DataChanged = true;
        refreshTitle();
        m_sessionCommitted = false;
    };
    qelCards.AfterInsert = [this](store::TDataSet &) {
        DataChanged = true;
        refreshTitle();
        m_sessionCommitted = false;
    };

    // The order matters. setupCentral creates pnlSearch, the memos and gridNames, which the later
    // steps dereference. setupRibbon creates the actions that setupShortcuts uses.
    setupCentral();
    setupRibbon();
    setupStatusBar();
    setupShortcuts();

    // The card commands get the table, the dialogs, the search panel and three callbacks into the
    // window: refresh the command states, focus the address editor, and mark the data as changed.
    cards = std::make_unique<commands::TCardCommands>(
        commands::CardCommandsHost{qelCards, dialogs(), this, *pnlSearch,
                                   [this] {
                                       UpdateCommandStates();
                                   },
                                   m_context.clock,
                                   [this] {
                                       memMailing_Address->setFocus(Qt::OtherFocusReason);
                                   },
                                   [this] {
                                       DataChanged = true;
                                       refreshTitle();
                                   }});
    // The printing handlers call cards->GoToCard, so printing is set up only after cards exists.
    setupPrinting();
    setupExchange();
}

TfrmMain::~TfrmMain()
{
    m_save.reset();  // the save's thread reads the table
    // The views hold data links into qelCards: they go before the table does.
    frmName.reset();
    frmConfirm.reset();
    cards.reset();
    // Members are destroyed before the QMainWindow base, which would delete its children only
    // after qelCards is gone. Taking and deleting the central widget here removes the memos, grid
    // and search panel while the table still exists.
    delete takeCentralWidget();
}

void TfrmMain::setupExchange()
{
    // Import and export share the window's DataChanged through the get and set callbacks. Setting
    // the flag also refreshes the title.
    exchange =
        std::make_unique<TExchangeCommands>(ExchangeHost{qelCards, dialogs(), this, *pnlSearch,
                                                         [this] {
                                                             UpdateCommandStates();
                                                         },
                                                         m_context.clock,
                                                         [this] {
                                                             return DataChanged;
                                                         },
                                                         [this](bool changed) {
                                                             DataChanged = changed;
                                                             refreshTitle();
                                                         }});

    // Each row gives the member that receives the action, its caption, the name suffix for its
    // object name, its themed icon name and its handler.
    const struct
    {
        QAction **action;
        const char *caption, *name, *icon;
        std::function<void()> handler;
    } kItems[] = {
        {&btnImport, "&Import...", "Import", "document-import",
         [this] {
             ImportAsOneStep();
         }},
        {&btnExport, "&Export...", "Export", "document-export",
         [this] {
             exchange->ExportClick();
         }},
    };

    // Each row becomes an application-menu action named "btn" plus the name. Its handler runs
    // through guarded, so a thrown error is shown and the title is recomputed.
    for (const auto &item : kItems) {
        QAction *a = new QAction(ThemedIcon(QString::fromLatin1(item.icon)),
                                 QString::fromLatin1(item.caption), this);
        a->setObjectName(QStringLiteral("btn") + QString::fromLatin1(item.name));
        SetMenuItemAccessibleName(a, QString::fromLatin1(item.name));
        dxRibbon1->addApplicationMenuItem(a);
        connect(a, &QAction::triggered, this, [this, handler = item.handler] {
            guarded(handler);
        });
        *item.action = a;
    }
}

void TfrmMain::setupPrinting()
{
    // Wraps dialogs().run so the report preview opens its dialogs the same way as the rest of the
    // window.
    auto runDialog = [this](QDialog &dialog) {
        return dialogs().run(dialog);
    };
    dymo = std::make_unique<print::TDymoCommands>(
        print::DymoCommandsHost{qelCards, m_context.labelSoftware,
                                [this] {
                                    return memMailing_Address->text();
                                },
                                [this](const QString &question) {
                                    // Before CreateDialogs has made frmConfirm, every question
                                    // counts as declined.
                                    if (!frmConfirm) {
                                        return false;
                                    }
                                    frmConfirm->setQuestion(question);
                                    return dialogs().run(*frmConfirm) == mrOk;
                                },
                                [this](std::int32_t id) {
                                    cards->GoToCard(id);
                                },
                                [this](bool enabled) {
                                    SetLabelCommandsEnabled(enabled);
                                }});
    // The ribbon's label buttons call these std::function members. The handlers in setupRibbon
    // check them for emptiness, because the ribbon is built before this runs.
    OnDymoPrint = [this] {
        dymo->btnDymoPrintClick();
    };
    OnDymoPrintAll = [this] {
        dymo->btnDymoPrint_AllClick();
    };
    // The report prints what the two editors show, typing not yet stored included.
    OnPrint = [this, runDialog] {
        // With no cards, Print does nothing at all.
        if (qelCards.RecordCount() < 1) {
            return;
        }
        print::PreviewCardReport(this, memMailing_Address->text(), memText->text(),
                                 runDialog, [this](const std::function<void()> &handler) {
                                     guarded(handler);
                                 });
    };
}

void TfrmMain::guarded(const std::function<void()> &handler)
{
    // Every ribbon action, combo box, shortcut and panel callback passes through here, so the
    // title's asterisk is recomputed after each of them.
    Guarded(dialogs(), this, handler);
    refreshTitle();  // whatever the handler did to the cards, the title follows
}

void TfrmMain::refreshTitle()
{
    if (m_save) {
        return;  // the save's thread reads the table; the title follows once it has ended
    }
    // setWindowModified drives the "[*]" placeholder set in the constructor.
    setWindowModified(HasUnsavedChanges());
}

// ---- Layout -----------------------------------------------------------------------------------

void TfrmMain::setupCentral()
{
    // The layout stacks the ribbon above a vertical splitter. The splitter holds the search panel
    // over a horizontal splitter, which holds the two memos and the card list.
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    dxRibbon1 = new Ribbon(central);
    layout->addWidget(dxRibbon1);

    cxSplitter2 = new QSplitter(Qt::Vertical, central);
    cxSplitter2->setObjectName(QStringLiteral("cxSplitter2"));
    cxSplitter2->setHandleWidth(8);
    // Non-collapsible children cannot be dragged down to zero size, so no pane can vanish.
    cxSplitter2->setChildrenCollapsible(false);
    pnlSearch = new commands::TSearchPanel(qelCards, cxSplitter2);
    pnlSearch->setMinimumHeight(26);
    pnlSearch->setMaximumHeight(QWIDGETSIZE_MAX);
    // The search panel reports back through these two hooks. Its commands refresh the window's
    // command states and run guarded like the ribbon's.
    pnlSearch->UpdateCommandStates = [this] {
        UpdateCommandStates();
    };
    pnlSearch->guard = [this](const std::function<void()> &h) {
        guarded(h);
    };

    cxSplitter1 = new QSplitter(Qt::Horizontal, cxSplitter2);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    cxSplitter1->setHandleWidth(8);
    cxSplitter1->setChildrenCollapsible(false);

    auto *pnlMemos = new QWidget(cxSplitter1);
    pnlMemos->setObjectName(QStringLiteral("pnlMemos"));
    auto *memos = new QVBoxLayout(pnlMemos);
    memos->setContentsMargins(2, 2, 2, 2);
    auto *lblMailing = new QLabel(QStringLiteral("Mailing Address"), pnlMemos);
    memMailing_Address = new TDBMemo(qelCards, "MAILING_ADDRESS", pnlMemos);
    memMailing_Address->setObjectName(QStringLiteral("memMailing_Address"));
    memMailing_Address->setAccessibleName(QStringLiteral("Mailing Address"));
    memMailing_Address->setFont(QFont(QStringLiteral("MS Sans Serif"), 10));
    // The label plus the address editor come to 104 pixels, whatever height the label's font gives
    // the label.
    memMailing_Address->setFixedHeight(104 - lblMailing->sizeHint().height());
    lblMailing->setBuddy(memMailing_Address);
    auto *lblNotes = new QLabel(QStringLiteral("Notes"), pnlMemos);
    memText = new TDBMemo(qelCards, "TEXT", pnlMemos);
    memText->setObjectName(QStringLiteral("memText"));
    memText->setAccessibleName(QStringLiteral("Notes"));
    lblNotes->setBuddy(memText);
    // Both memos ask memTextEditing before an edit, which refuses it when the table is empty.
    // Their own commands also run through guarded.
    for (TDBMemo *memo : {memMailing_Address, memText}) {
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->OnEditing = [this](TDBMemo &sender, bool &canEdit) {
            memTextEditing(sender, canEdit);
        };
        memo->guard = [this](const std::function<void()> &h) {
            guarded(h);
        };
    }
    memos->addWidget(lblMailing);
    memos->addWidget(memMailing_Address);
    memos->addWidget(lblNotes);
    // The Notes editor takes a stretch of 1 and so takes all spare height.
    memos->addWidget(memText, 1);

    gridNames = new TCardGrid(qelCards, cxSplitter1);
    gridNames->setObjectName(QStringLiteral("gridNames"));
    gridNames->guard = [this](const std::function<void()> &h) {
        guarded(h);
    };
    // As the window grows, the memo pane widens while the list keeps its width, and the card area
    // grows while the search pane keeps its height.
    cxSplitter1->setStretchFactor(0, 1);
    cxSplitter1->setStretchFactor(1, 0);
    cxSplitter1->setSizes({400, 229});
    cxSplitter2->setStretchFactor(0, 0);
    cxSplitter2->setStretchFactor(1, 1);
    cxSplitter2->setSizes({26, 400});
    layout->addWidget(cxSplitter2, 1);
    setCentralWidget(central);
}

void TfrmMain::setupRibbon()
{
    // Builds one RibbonItem. The key tip and the shortcut are optional and default to empty.
    auto item = [](const char *caption, const char *hint, const QIcon &icon, const char *name,
                   const QString &keyTip = {}, const QKeySequence &shortcut = {}) {
        RibbonItem i;
        i.caption = QString::fromLatin1(caption);
        i.hint = QString::fromLatin1(hint);
        i.icon = icon;
        i.objectName = QString::fromLatin1(name);
        i.keyTip = keyTip;
        i.shortcut = shortcut;
        return i;
    };
    auto icon = [](const char *name) {
        return ThemedIcon(QString::fromLatin1(name));
    };
    // The ribbon returns tool buttons. The window keeps their default QAction, so enabling,
    // shortcuts and menu entries all act on that one action.
    auto action = [](QToolButton *button) {
        return button->defaultAction();
    };

    RibbonTab *home = dxRibbon1->addTab(QStringLiteral("Home"), QStringLiteral("m"),
                                        QStringLiteral("ribbonCards"));
    RibbonGroup *fileGroup = home->addGroup(QStringLiteral("File"));
    btnSave = action(
        fileGroup->addLargeButton(item("&Save", "Save", icon("document-save"), "btnSave",
                                       QStringLiteral("s"), QKeySequence(Qt::CTRL | Qt::Key_S))));
    btnPrint =
        action(fileGroup->addLargeButton(item("&Print", "Print", icon("document-print"), "btnPrint",
                                              {}, QKeySequence(Qt::CTRL | Qt::Key_P))));
    RibbonGroup *cardsGroup = home->addGroup(QStringLiteral("Cards"));
    btnNew = action(cardsGroup->addLargeButton(item("&New", "New", icon("document-new"), "btnNew",
                                                    {}, QKeySequence(Qt::CTRL | Qt::Key_N))));
    btnDelete = action(
        cardsGroup->addLargeButton(item("&Delete", "Delete", icon("edit-delete"), "btnDelete")));
    btnRename = action(cardsGroup->addLargeButton(
        item("&Rename", "Rename", icon("edit-rename"), "btnRename", {}, QKeySequence(Qt::Key_F2))));
    btnFind = action(cardsGroup->addLargeButton(
        item("&Find", "Find", icon("edit-find"), "btnFind", {}, QKeySequence(Qt::Key_F3))));
    setupUndoRedo(home);
    RibbonGroup *dymoGroup = home->addGroup(QStringLiteral("Dymo"));
    btnDymoPrint = action(dymoGroup->addLargeButton(
        item("Print Card", "Print Card", icon("printer"), "btnDymoPrint")));
    btnDymoPrint_All = action(dymoGroup->addLargeButton(
        item("Print All Cards", "Print All Cards", icon("printer"), "btnDymoPrint_All")));
    RibbonGroup *clipGroup = home->addGroup(QStringLiteral("Clipboard"));
    btnPaste = action(
        clipGroup->addLargeButton(item("Paste", "Paste", icon("edit-paste"), "dxBarLargeButton2")));
    btnCut = action(clipGroup->addSmallButton(item("Cut", "Cut", icon("edit-cut"), "btnCut")));
    btnCopy =
        action(clipGroup->addSmallButton(item("Copy", "Copy", icon("edit-copy"), "dxBarButton1")));
    RibbonGroup *fontGroup = home->addGroup(QStringLiteral("Font"));
    comboFont = new QFontComboBox;
    comboFont->setObjectName(QStringLiteral("comboFont"));
    comboFont->setFixedWidth(106);
    comboFont->setMaxVisibleItems(12);
    fontGroup->addWidget(comboFont, item("Font", "Font", QIcon(), "comboFont"));
    comboColor = new QComboBox;
    comboColor->setObjectName(QStringLiteral("comboColor"));
    comboColor->setFixedWidth(106);
    // Sixteen fixed colours. Each entry's data is its QColor and its text is the "#RRGGBB" name.
    // The "Custom..." entry added after them has no data, which is how comboColorChange tells it
    // apart.
    for (Qt::GlobalColor c : {Qt::black, Qt::darkRed, Qt::darkGreen, Qt::darkYellow, Qt::darkBlue,
                              Qt::darkMagenta, Qt::darkCyan, Qt::gray, Qt::darkGray, Qt::red,
                              Qt::green, Qt::yellow, Qt::blue, Qt::magenta, Qt::cyan, Qt::white}) {
        const QColor color(c);
        comboColor->addItem(swatch(color), color.name(QColor::HexRgb).toUpper(), color);
    }
    comboColor->addItem(QStringLiteral("Custom..."));
    fontGroup->addWidget(comboColor, item("Color", "Color", QIcon(), "comboColor"));
    comboSize = new QComboBox;
    comboSize->setObjectName(QStringLiteral("comboSize"));
    comboSize->setFixedWidth(100);
    comboSize->setEditable(true);
    comboSize->setInsertPolicy(QComboBox::NoInsert);
    for (const char *size : kSizes) {
        comboSize->addItem(QString::fromLatin1(size));
    }
    // No size is selected until SyncFontControls writes the Notes font's size into the edit text.
    comboSize->setCurrentIndex(-1);
    fontGroup->addWidget(comboSize, item("Size", "Size", QIcon(), "comboSize"));

    RibbonTab *help = dxRibbon1->addTab(QStringLiteral("Help"), {}, QStringLiteral("ribbonHelp"));
    RibbonGroup *helpGroup = help->addGroup(QStringLiteral("Help"));
    btnHelp = action(helpGroup->addLargeButton(
        item("&Help", "Help", icon("help-contents"), "btnHelp", {}, QKeySequence(Qt::Key_F1))));
    btnAbout = action(helpGroup->addLargeButton(
        item("&About", "About", icon("help-about"), "dxBarLargeButton8")));
    dxRibbon1->setCurrentTab(home);
    // Applied once every item exists, so each of them is polished with the dark sheet.
    dxRibbon1->setColorScheme(RibbonColorScheme::Black);
    // These seven actions also appear in the application menu. The same QAction serves both
    // places, so its enabled state matches.
    for (QAction *a : {btnSave, btnPrint, btnNew, btnDelete, btnRename, btnHelp, btnAbout}) {
        dxRibbon1->addApplicationMenuItem(a);
    }

    // Connects an action to a handler that runs through guarded.
    auto on = [this](QAction *a, std::function<void()> handler) {
        connect(a, &QAction::triggered, this, [this, handler] {
            guarded(handler);
        });
    };
    on(btnSave, [this] {
        btnSaveClick();
    });
    on(btnPrint, [this] {
        btnPrintClick();
    });
    on(btnNew, [this] {
        cards->btnNewClick();
    });
    on(btnDelete, [this] {
        cards->btnDeleteClick();
    });
    on(btnRename, [this] {
        cards->btnRenameClick();
    });
    on(btnFind, [this] {
        pnlSearch->btnFindClick();
    });
    // The check guards against calling an empty function if the button is triggered before
    // setupPrinting has filled these in.
    on(btnDymoPrint, [this] {
        if (OnDymoPrint)
            OnDymoPrint();
    });
    on(btnDymoPrint_All, [this] {
        if (OnDymoPrintAll)
            OnDymoPrintAll();
    });
    on(btnPaste, [this] {
        dxBarLargeButton2Click();
    });
    on(btnCut, [this] {
        btnCutClick();
    });
    on(btnCopy, [this] {
        dxBarButton1Click();
    });
    on(btnHelp, [this] {
        btnHelpClick();
    });
    on(btnAbout, [this] {
        dxBarLargeButton8Click();
    });
    // The three font controls change only the Notes editor. SyncFontControls blocks their signals
    // while writing them back, so these handlers do not fire then.
    connect(comboFont, &QFontComboBox::currentFontChanged, this, [this] {
        guarded([this] {
            comboFontChange();
        });
    });
    // activated fires only on a user's choice, even of the same entry. Picking "Custom..." again
    // therefore reopens the dialog, while setCurrentIndex calls do not trigger it.
    connect(comboColor, qOverload<int>(&QComboBox::activated), this, [this] {
        guarded([this] {
            comboColorChange();
        });
    });
    connect(comboSize, &QComboBox::textActivated, this, [this] {
        guarded([this] {
            comboSizeChange();
        });
    });
    // Enter on a typed size: the box itself acts only on sizes of its list.
    connect(comboSize->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        guarded([this] {
            comboSizeChange();
        });
    });
}

void TfrmMain::setupStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("dxRibbonStatusBar1"));
    bar->setFixedHeight(23 + 4);
    auto *keys = new QWidget(bar);
    auto *row = new QHBoxLayout(keys);
    row->setContentsMargins(4, 0, 4, 0);
    lblCaps = new QLabel(QStringLiteral("CAPS"), keys);
    lblNum = new QLabel(QStringLiteral("NUM"), keys);
    lblScroll = new QLabel(QStringLiteral("SCRL"), keys);
    // Each indicator's accessible name is its visible text.
    for (QLabel *l : {lblCaps, lblNum, lblScroll}) {
        l->setAccessibleName(l->text());
        row->addWidget(l);
    }
    bar->addWidget(keys);
    btnStayOnTop = new QPushButton(QStringLiteral("Stay On Top"), bar);
    btnStayOnTop->setObjectName(QStringLiteral("btnStayOnTop"));
    btnStayOnTop->setAccessibleName(QStringLiteral("Stay On Top"));
    btnStayOnTop->setFixedSize(75, 25);
    // With NoFocus, clicking the button leaves the keyboard focus in the editor or list.
    btnStayOnTop->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(btnStayOnTop);
    connect(btnStayOnTop, &QPushButton::clicked, this, [this] {
        guarded([this] {
            btnStayOnTopClick();
        });
    });
    m_keys = new KeyIndicators(lblCaps, lblNum, lblScroll, this);
}

void TfrmMain::setupShortcuts()
{
    // The command keys work wherever the focus is in the window, whichever ribbon tab shows.
    btnFind->setShortcuts({QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_F)});
    // Each action is added to the window with WindowShortcut, so its key works even when the
    // action's ribbon tab is hidden. Find answers to both F3 and Ctrl+F.
    for (QAction *a : {btnRename, btnFind, btnNew, btnSave, btnPrint, btnHelp}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    // Ctrl+Q and Ctrl+W close the window the usual way, with its question.
    for (const QKeySequence &key :
         {QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // close() goes through closeEvent, so the background save is finished and the
        // unsaved-changes question still comes.
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
    }
    // Delete in the card list deletes the current card (the command asks first).
    auto *deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), gridNames);
    // WidgetShortcut limits this Delete to the focused list, so Delete inside the editors still
    // deletes text.
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] {
        guarded([this] {
            cards->btnDeleteClick();
        });
    });
    // Tab walks list, Mailing Address, Notes, Find, Look In.
    setTabOrder(gridNames, memMailing_Address);
    setTabOrder(memMailing_Address, memText);
    setTabOrder(memText, pnlSearch->edtSearch);
    setTabOrder(pnlSearch->edtSearch, pnlSearch->comboSearch);
}

// ---- Start-up ---------------------------------------------------------------------------------

void TfrmMain::FormCreate()
{
    dymo->ConnectDymo();
    DataChanged = false;
    // An existing config file means this is not a first run. Without one, a folder that already
    // holds a data file is not a first run either. A fresh folder with neither makes FirstRun
    // true, and an empty data file and the settings are written at once.
    if (file::FileExists(configFileName())) {
        FirstRun = false;
    } else {
        FirstRun = !HoldsDataFile(m_context.folder);
    }
    LoadSettings();
    // A failed lock has already set m_terminate, and nothing is loaded. The controls are still put
    // into a consistent state before returning.
    if (!LockDataFile()) {
        UpdateCommandStates();
        SyncFontControls();
        return;
    }
    if (FirstRun) {
        SaveDataFile();
        SaveSettings();
    } else {
        LoadDataFileAtStartup();
        // Recovery is offered after the normal load. OfferRecovery itself returns when start-up
        // has already asked to end.
        OfferRecovery();
    }
    UpdateCommandStates();
    SyncFontControls();
    refreshTitle();
}

void TfrmMain::CreateDialogs()
{
    frmName = std::make_unique<commands::TfrmName>(this);
    frmConfirm = std::make_unique<commands::TfrmConfirm>(this);
    frmClose = std::make_unique<TfrmClose>(this);
    // frmDlgYesNo may already exist, made on demand by OfferRecovery or OfferBackup, and is then
    // kept.
    if (!frmDlgYesNo) {
        frmDlgYesNo = std::make_unique<TfrmDlgYesNo>(this);
    }
    frmAbout = std::make_unique<TfrmAbout>(this);
    cards->SetDialogs(frmName.get(), frmConfirm.get());
}

void TfrmMain::LoadSettings()
{
    const Settings s = ReadSettings(configFileName(), m_context.folder, m_context.helpFile);
    // The stored values are the outer bounds: move() places the frame; the client size is
    // corrected by the frame's size once the window manager has framed the window. Bounds off
    // the screen, or larger than it, are fitted onto it first.
    const QRect bounds =
        FitOnScreen(s.left, s.top, s.width, s.height, AvailableAreaAt(s.left, s.top));
    move(bounds.topLeft());
    resize(bounds.size());
    // m_outerSize holds the stored outer size until fitOuterSize can subtract the frame. An empty
    // size means that has been done.
    m_outerSize = bounds.size();
    if (s.maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        setWindowState(windowState() & ~Qt::WindowMaximized);
    }
    ApplyNotesFont(toQ(s.fontName), s.fontColor, s.fontSize);
    DataFileName = s.dataFileName;
    HelpFileName = s.helpFileName;
}

bool TfrmMain::LockDataFile()
{
    // The lock lives in m_dataLock for as long as the window does. Only Busy stops start-up; any
    // other status goes on to the clean-up below.
    m_dataLock = std::make_unique<file::TDataFileLock>(DataFileName);
    if (m_dataLock->TryLock() == file::TDataFileLock::Status::Busy) {
        dialogs().message(this, MessageKind::Information,
                          QStringLiteral("The data file %1 is in use by another running Varnowe "
                                         "Tessary Pro that does not answer. The program will now "
                                         "close.")
                              .arg(toQ(DataFileName)));
        // EndProgram only sets m_terminate. closeEvent then accepts without a question.
        EndProgram();
        return false;
    }
    // Only now can no one else be writing beside these files: what a killed write left goes.
    for (const std::string &path :
         {DataFileName, file::BackupFileName(file::ResolveLinks(DataFileName)),
          file::RecoveryFileName(DataFileName), configFileName()}) {
        file::RemoveLeftTemporaries(path);
    }
    return true;
}

void TfrmMain::SaveSettings()
{
    Settings s;
    // The outer frame is stored, so LoadSettings hands the same outer bounds to FitOnScreen next
    // time.
    const bool maximized = isMaximized() || (windowState() & Qt::WindowMaximized);
    const QRect frame = frameGeometry();
    s.top = frame.top();
    s.left = frame.left();
    s.width = frame.width();
    s.height = frame.height();
    s.maximized = maximized;
    s.fontName = fromQ(memText->font().family());
    s.fontColor = m_notesColor;
    // Only the Notes font is stored. The address editor's font is fixed in setupCentral.
    s.fontSize = memText->font().pointSize();
    s.dataFileName = DataFileName;
    s.helpFileName = HelpFileName;
    WriteSettings(configFileName(), s);
}

std::string TfrmMain::configFileName() const
{
    // When a separate configuration folder is given, the config file goes there. Otherwise it sits
    // in the data folder.
    return ConfigFileName(m_context.configFolder.empty() ? m_context.folder
                                                         : m_context.configFolder);
}

void TfrmMain::ApplyNotesFont(const QString &family, std::int32_t color, int size)
{
    QFont font(family);
    // A size of zero or below, from a missing or bad setting, becomes 10 points.
    font.setPointSize(size > 0 ? size : 10);
    memText->setFont(font);
    // m_notesColor keeps the stored 0x00BBGGRR form, which SaveSettings writes back unchanged.
    m_notesColor = color;
    QPalette palette = memText->palette();
    palette.setColor(QPalette::Text, toQColor(color));
    memText->setPalette(palette);
}

void TfrmMain::SaveDataFile()
{
    // If SaveCardFile throws, the steps below are skipped. The recovery file and DataChanged keep
    // their state, and the error reaches the caller's guard.
    file::SaveCardFile(qelCards, &qelIO_Control, DataFileName);
    RemoveRecoveryFile();
    DataChanged = false;
    refreshTitle();
}

void TfrmMain::EndProgram()
{
    // This only records that the program should end. OfferRecovery, LoadDataFileAtStartup,
    // CommitSession and closeEvent act on the flag.
    m_terminate = true;
}

void TfrmMain::EndWithoutQuestion()
{
    // This runs at most once. m_terminate is set before anything is written, so a second call, or
    // a later closeEvent, does nothing more.
    if (m_terminate) {
        return;
    }
    m_terminate = true;
    try {
        FinishBackgroundSave();
    } catch (const std::exception &) {
        // Still unsaved: DataChanged is true, so the recovery file takes the cards.
    }
    try {
        SaveSettings();
    } catch (const std::exception &) {
        // No one can be told now; the cards matter more than the placement.
    }
    // A recovery file is written only when something is unsaved, including typing still in edit or
    // insert state. OfferRecovery picks it up at the next start.
    if (HasUnsavedChanges()) {
        try {
            file::SaveRecoveryFile(qelCards, &qelIO_Control, DataFileName);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
}

bool TfrmMain::CommitSession(bool canAsk)
{
    // With canAsk false, no dialog may be shown, so the session ends by the unasked path.
    // Otherwise FormClose asks. A Yes or No sets m_sessionCommitted, so closeEvent later accepts
    // without asking again; a cancel leaves it false.
    if (m_terminate || m_sessionCommitted) {
        return true;
    }
    if (!canAsk) {
        EndWithoutQuestion();
        return true;
    }
    bool accept = false;
    // If the background save failed, FinishBackgroundSave throws and FormClose never runs. accept
    // stays false, and the session is not committed.
    guarded([&] {
        FinishBackgroundSave();
        FormClose(accept);
    });
    m_sessionCommitted = accept;
    return accept;
}

void TfrmMain::RemoveRecoveryFile()
{
    // Its cards are in the data file now.
    ::unlink(file::RecoveryFileName(DataFileName).c_str());
}

void TfrmMain::OfferRecovery()
{
    const std::string recovery = file::RecoveryFileName(DataFileName);
    if (m_terminate || !file::FileExists(recovery)) {
        return;
    }
    // The dialog is made on first need; CreateDialogs keeps an existing one.
    if (!frmDlgYesNo) {
        frmDlgYesNo = std::make_unique<TfrmDlgYesNo>(this);
    }
    frmDlgYesNo->Label1->setText(QStringLiteral("Cards that were not saved when the program last "
                                                "ended were kept in %1.")
                                     .arg(toQ(recovery)));
    frmDlgYesNo->Label2->setText(QStringLiteral("Would you like to open them?"));
    frmDlgYesNo->Label3->setText(QStringLiteral("(If you choose \"No\" they will be deleted.)"));
    // Only an explicit No deletes the file. Any other answer goes on to load it.
    if (dialogs().run(*frmDlgYesNo) == mrNo) {
        ::unlink(recovery.c_str());
        return;
    }
    // A successful load replaces the cards just loaded from the data file with those of the
    // recovery file.
    if (file::LoadDataFile(qelCards, &qelIO_Control, recovery)) {
        // Not in the data file yet: the close asks, and the recovery file stays until a save.
        DataChanged = true;
        refreshTitle();
        return;
    }
    dialogs().message(this, MessageKind::Information,
                      QStringLiteral("Cannot load recovery file %1. It appears to be corrput.")
                          .arg(toQ(recovery)));
    // When the recovery file will not load, the data file's cards are loaded again. If even that
    // fails, the program ends.
    if (!file::LoadDataFile(qelCards, &qelIO_Control, DataFileName)) {
        EndProgram();
    }
}

void TfrmMain::LoadDataFileAtStartup()
{
    // There are three outcomes. A missing file leads to the backup offer, an unreadable file ends
    // the program, and content that fails to load leads to the backup offer followed by an end.
    if (!file::FileExists(DataFileName)) {
        OfferBackup(QStringLiteral("Data file %1 not found").arg(toQ(DataFileName)));
        return;
    }
    // Not the content's fault (another user's file, a FIFO): nothing is called corrupt and the
    // backup is not offered, since copying it over the file would not be right either.
    if (const auto refusal = file::ReadRefusal(DataFileName)) {
        dialogs().message(
            this, MessageKind::Information,
            QStringLiteral("Cannot read data file %1. %2. The program will now close.")
                .arg(toQ(DataFileName), toQ(*refusal)));
        EndProgram();
        return;
    }
    if (!file::LoadDataFile(qelCards, &qelIO_Control, DataFileName)) {
        OfferBackup(QStringLiteral("Cannot load data file %1. It appears to be corrput.")
                        .arg(toQ(DataFileName)));
        // Even after a successful restore from backup the program ends and asks for a restart.
        // When OfferBackup has already ended the program (No, a missing backup, a failed copy or a
        // failed load), no second message is shown.
        if (!m_terminate) {
            dialogs().message(this, MessageKind::Information,
                              QStringLiteral("Data file was restored from backup. This will take "
                                             "effect after you restart the program"));
            EndProgram();
        }
    }
}

void TfrmMain::OfferBackup(const QString &reason)
{
    // Beside a symbolic link's target, where the saves rotate it.
    const std::string backup = file::BackupFileName(file::ResolveLinks(DataFileName));
    if (!frmDlgYesNo) {
        frmDlgYesNo = std::make_unique<TfrmDlgYesNo>(this);
    }
    frmDlgYesNo->setLines(
        reason, QStringLiteral("Would you like to use the backup file %1?").arg(toQ(backup)),
        QStringLiteral("(If you choose \"No\" the program will close.)"));
    // No ends the program; any other answer goes on to the restore.
    if (dialogs().run(*frmDlgYesNo) == mrNo) {
        EndProgram();
        return;
    }
    if (!file::FileExists(backup)) {
        dialogs().message(this, MessageKind::Information,
                          QStringLiteral("Backup file %1 not found. The program will now close.")
                              .arg(toQ(backup)));
        EndProgram();
        return;
    }
    try {
        // The backup overwrites the data file before it is loaded, so the next start reads the
        // restored file.
        file::CopyFileChecked(backup, DataFileName);
    } catch (const std::exception &e) {
        // The table cannot be trusted after a failed restore: show why and end.
        ShowError(dialogs(), this, e);
        EndProgram();
        return;
    }
    if (!file::LoadDataFile(qelCards, &qelIO_Control, DataFileName)) {
        dialogs().message(
            this, MessageKind::Information,
            QStringLiteral("Cannot load backup file %1. It appears to be corrput. The program "
                           "will now close.")
                .arg(toQ(backup)));
        EndProgram();
    }
}

// ---- Commands ---------------------------------------------------------------------------------

void TfrmMain::UpdateCommandStates()
{
    if (m_save) {
        return;  // the commands wait for the save; its end decides them again
    }
    // any is true only for an open table with at least one card. Otherwise Rename, Delete, Print
    // and the list are disabled.
    const bool any = qelCards.Active() && qelCards.RecordCount() >= 1;
    btnRename->setEnabled(any);
    btnDelete->setEnabled(any);
    btnPrint->setEnabled(any);
    gridNames->setEnabled(any);
    UpdateUndoStates();
}

void TfrmMain::SetLabelCommandsEnabled(bool enabled)
{
    // Greyed buttons say why, and how to change it.
    static const QString kNoQueue = QStringLiteral(
        "No DYMO LabelWriter printer was found. Add its print queue in the printer settings "
        "of your desktop (or with lpadmin), then start Varnowe Tessary Pro again. The user "
        "guide (F1) says how.");
    // Both label buttons get the same treatment: enabled with a plain hint, or disabled with a
    // tooltip explaining why.
    const std::pair<QAction *, QString> buttons[] = {
        {btnDymoPrint, QStringLiteral("Print Card")},
        {btnDymoPrint_All, QStringLiteral("Print All Cards")}};
    for (const auto &[button, hint] : buttons) {
        button->setEnabled(enabled);
        // As a paragraph, so that the tooltip wraps instead of running across the screen.
        button->setToolTip(enabled ? hint
                                   : QStringLiteral("<p><b>%1</b><br>%2</p>").arg(hint, kNoQueue));
    }
}

void TfrmMain::SyncFontControls()
{
    // The blockers keep these writes from triggering the change handlers, which would re-apply the
    // font or open the colour dialog.
    const QSignalBlocker b1(comboFont), b2(comboColor), b3(comboSize);
    comboFont->setCurrentFont(memText->font());
    comboFont->setEditText(memText->font().family());
    const QColor color = toQColor(m_notesColor);
    int index = comboColor->findData(color);
    // A colour missing from the list, such as a custom one from the settings, gets its own entry
    // just before "Custom...". With 17 entries it is inserted at 16, and count − 2 = 16 selects
    // it, so "Custom..." stays last.
    if (index < 0) {
        comboColor->insertItem(comboColor->count() - 1, swatch(color),
                               color.name(QColor::HexRgb).toUpper(), color);
        index = comboColor->count() - 2;
    }
    comboColor->setCurrentIndex(index);
    comboSize->setEditText(QString::number(memText->font().pointSize()));
}

void TfrmMain::qelCardsAfterEdit(store::TDataSet &)
{
    // Unlike the hooks installed in the constructor, this sets only the flag. It neither refreshes
    // the title nor clears m_sessionCommitted.
    DataChanged = true;
}

void TfrmMain::qelCardsAfterInsert(store::TDataSet &)
{
    DataChanged = true;
}

bool TfrmMain::HasUnsavedChanges() const
{
    // There are unsaved changes when the table has changes not yet saved, when the window's flag
    // is set, or when a record is still being edited or inserted. The last two cover typing not
    // yet posted.
    return qelCards.Modified() || DataChanged || qelCards.State() == store::dsEdit ||
           qelCards.State() == store::dsInsert;
}

void TfrmMain::memTextEditing(TDBMemo &, bool &canEdit)
{
    // With no cards there is no record for a memo to write into, so editing is refused. Otherwise
    // canEdit keeps the value it came in with.
    if (qelCards.RecordCount() < 1) {
        canEdit = false;
    }
}

void TfrmMain::btnSaveClick()
{
    if (m_save) {
        return;
    }
    // An inactive table, or one with fewer rows than BackgroundSave::Rows(), is saved at once on
    // this thread.
    if (!qelCards.Active() || qelCards.RowOrder().size() < BackgroundSave::Rows()) {
        SaveDataFile();
        return;
    }
    if (qelCards.State() == store::dsEdit || qelCards.State() == store::dsInsert) {
        qelCards.Post();  // here, where the editors hand over their text
    }
    // Every command may touch the cards, and so may any added later: all wait but these.
    std::vector<QAction *> held;
    // Every QAction child of the window is held, except Find, Help, About and any action whose
    // parent is the search panel or lies inside it.
    for (QAction *action : findChildren<QAction *>()) {
        const auto *owner = qobject_cast<QWidget *>(action->parent());
        if (action != btnFind && action != btnHelp && action != btnAbout &&
            !(owner && (owner == pnlSearch || pnlSearch->isAncestorOf(owner)))) {
            held.push_back(action);
        }
    }
    // The focused widget is remembered so FinishBackgroundSave can give it the focus back, if it
    // is still enabled by then.
    m_saveFocus = QApplication::focusWidget();
    qelCards.DisableControls();  // the views hear nothing from the save's thread
    pnlSearch->SetHeld(true);
    // BackgroundSave receives the held actions, the three widgets, the save to run on its thread,
    // and a completion callback. That callback runs FinishBackgroundSave through guarded, so a
    // failed save is shown.
    m_save = std::make_unique<BackgroundSave>(
        this, std::move(held), std::vector<QWidget *>{gridNames, memMailing_Address, memText},
        [this] {
            file::SaveCardFile(qelCards, &qelIO_Control, DataFileName);
        },
        [this] {
            guarded([this] {
                FinishBackgroundSave();
            });
        });
}

void TfrmMain::FinishBackgroundSave()
{
    if (!m_save) {
        return;
    }
    // Finish hands back the thread's exception. The views, focus, search panel and commands are
    // restored before it is rethrown, so a failed save leaves the window usable. Only a success
    // removes the recovery file and clears DataChanged.
    const std::exception_ptr failure = m_save->Finish();
    m_save.reset();
    qelCards.EnableControls();
    if (m_saveFocus && m_saveFocus->isEnabled()) {
        m_saveFocus->setFocus(Qt::OtherFocusReason);
    }
    pnlSearch->SetHeld(false);
    UpdateCommandStates();
    if (failure) {
        std::rethrow_exception(failure);
    }
    RemoveRecoveryFile();
    DataChanged = false;
}

void TfrmMain::btnPrintClick()
{
    if (OnPrint) {
        OnPrint();
    }
}

std::string TfrmMain::HelpTarget() const
{
    // A stored help file that exists is opened; one that does not (a path kept from another
    // computer, or the old default) gives way to the guide installed with the program.
    if (!file::FileExists(HelpFileName) && !m_context.helpFile.empty() &&
        file::FileExists(m_context.helpFile)) {
        return m_context.helpFile;
    }
    return HelpFileName;
}

void TfrmMain::btnHelpClick()
{
    // The desktop's answer is not looked at: a missing help file reports nothing.
    const QUrl web = WebAddress(toQ(HelpFileName));
    // A web address in the setting opens in the browser. Anything else opens the local help target
    // as a file.
    QDesktopServices::openUrl(web.isValid() ? web : QUrl::fromLocalFile(toQ(HelpTarget())));
}

void TfrmMain::dxBarLargeButton8Click()
{
    frmAbout->lblVersion->setText(QStringLiteral("Varnowe Tessary Pro 3.22"));
    dialogs().run(*frmAbout);
}

void TfrmMain::btnStayOnTopClick()
{
    const bool onTop = windowFlags() & Qt::WindowStaysOnTopHint;
    setWindowFlag(Qt::WindowStaysOnTopHint, !onTop);
    // Changing window flags hides a shown widget in Qt, so show() brings the window back.
    show();
}

void TfrmMain::comboFontChange()
{
    QFont font = memText->font();
    // currentText is the family name the combo shows.
    font.setFamily(comboFont->currentText());
    memText->setFont(font);
}

void TfrmMain::comboColorChange()
{
    QColor color = comboColor->currentData().value<QColor>();
    if (!color.isValid()) {  // "Custom..."
        color = QColorDialog::getColor(toQColor(m_notesColor), this);
        // A cancelled dialog returns an invalid colour. The resync then moves the combo back to
        // the current colour, so "Custom..." does not stay selected.
        if (!color.isValid()) {
            SyncFontControls();
            return;
        }
    }
    ApplyNotesFont(memText->font().family(), fromQColor(color), memText->font().pointSize());
    // The resync gives a custom colour its own list entry and selects it.
    SyncFontControls();
}

void TfrmMain::comboSizeChange()
{
    bool ok = false;
    const QString text = comboSize->currentText();
    // Typing "abc" fails to parse, so the size is reset and an error is thrown for guarded to
    // show. "0" or "-3" parse, but the font keeps its old size.
    const int size = text.toInt(&ok);
    if (!ok) {
        comboSize->setEditText(QString::number(memText->font().pointSize()));
        throw std::runtime_error(
            fromQ(QStringLiteral("'%1' is not a valid integer value").arg(text)));
    }
    QFont font = memText->font();
    font.setPointSize(size > 0 ? size : font.pointSize());
    memText->setFont(font);
}

void TfrmMain::dxBarLargeButton2Click()
{
    // The ribbon's clipboard buttons act on the Notes editor only.
    memText->pasteText();
}

void TfrmMain::btnCutClick()
{
    memText->cutText();
}

void TfrmMain::dxBarButton1Click()
{
    memText->copyText();
}

// ---- Closing ----------------------------------------------------------------------------------

void TfrmMain::FormClose(bool &accept)
{
    accept = false;
    // The settings are saved before the question, so a cancelled close still stores the window's
    // placement.
    SaveSettings();
    if (!HasUnsavedChanges()) {
        accept = true;
        return;
    }
    // Yes saves and then closes, and No closes without saving. Any other result keeps the window
    // open. If SaveDataFile throws, accept stays false.
    switch (dialogs().run(*frmClose)) {
        case mrNo:
            accept = true;
            break;
        case mrYes:
            SaveDataFile();
            accept = true;
            break;
        default:
            break;
    }
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The zero-time timer defers the fit until the event loop has run, by which time the window
    // manager may have framed the window.
    QTimer::singleShot(0, this, [this] {
        fitOuterSize();
    });
}

void TfrmMain::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    fitOuterSize();  // the window manager reports the frame with a move
}

void TfrmMain::fitOuterSize()
{
    // Nothing is done once the fit has happened (m_outerSize is empty) or while the window is
    // maximized. For example, a stored 800×600 with a frame of 8×30 resizes the client to 792×570,
    // and clearing m_outerSize stops later moves from resizing again.
    if (m_outerSize.isEmpty() || isMaximized()) {
        return;
    }
    const QSize frame = frameGeometry().size() - geometry().size();
    // Until the frame is reported with a positive size on both axes (before framing it is 0×0),
    // nothing is resized, and a later move tries again.
    if (!frame.isEmpty()) {
        resize(m_outerSize - frame);
        m_outerSize = QSize();
    }
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // A running save is finished first. If it failed, guarded shows the error, and FormClose still
    // asks, because DataChanged is still true.
    guarded([this] {
        FinishBackgroundSave();
    });
    bool accept = false;
    if (m_terminate || m_sessionCommitted) {
        // Start-up asked to end, the run ended without a question, or the session's commit
        // already ran the close handling: none now.
        accept = true;
    } else {
        guarded([&] {
            FormClose(accept);
        });
    }
    // Ignoring the event keeps the window open.
    accept ? event->accept() : event->ignore();
}

}  // namespace tessary::app
