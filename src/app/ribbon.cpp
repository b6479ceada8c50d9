/*
 * Builds a ribbon toolbar. Ribbon owns the application menu button, a tab bar and a stack of
 * RibbonTab pages in the same order. Each tab lays its RibbonGroups out in a fixed-size row, and
 * each group holds large buttons and columns of small rows. When a tab is too narrow, groups
 * collapse from the right into a button that opens the group in a popup. Ribbon creates every
 * button's QAction and also holds it, so shortcuts work on any tab. An application-wide event
 * filter drives key tips: Alt or F10 shows badges for the tabs, choosing a tab shows badges for
 * its items, and typed letters narrow the choice or activate an item.
 */
#include "app/ribbon.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <set>

namespace tessary::app {

namespace {

constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
// addSmall uses this limit to start a new small column after three rows.
constexpr int kRowsPerColumn = 3;
// These properties are set on each control by addControl and read back by keyTipTargets.
const char *const kKeyTipProperty = "ribbonKeyTip";
const char *const kCaptionProperty = "ribbonCaption";

// The caption as shown: "&" marks dropped, "&&" kept as one "&".
QString plainCaption(const QString &caption)
{
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // An "&" followed by a character is dropped and the next character kept, so "&&" gives "&"
        // and "Save &As" gives "Save As". A trailing lone "&" stays.
        if (caption[i] == u'&' && i + 1 < caption.size()) {
            ++i;
        }
        plain += caption[i];
    }
    return plain;
}

// The letter marked with "&" in the caption, upper-case, or an empty text.
QString mnemonicLetter(const QString &caption)
{
    // "&&" pairs are skipped. For example, "R&&D &Go" yields "G".
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (caption[i + 1] != u'&') {
                return caption[i + 1].toUpper();
            }
            ++i;
        }
    }
    return {};
}

// Large buttons always show two lines, so that their icons line up along the group: a
// caption of several words breaks at the blank that gives the narrowest button.
QString twoLineCaption(const QString &plain, const QFontMetrics &metrics)
{
    // The whole caption on one line is the starting candidate, measured by its full width.
    QString best = plain + QStringLiteral("\n ");  // a blank second line keeps the first on top
    int bestWidth = metrics.horizontalAdvance(plain);
    // Each blank is tried as the break, and only a strictly narrower split replaces the best so
    // far. For "Insert New Row", the splits "Insert"/"New Row" and "Insert New"/"Row" are compared
    // by their wider line.
    for (qsizetype i = plain.indexOf(u' '); i >= 0; i = plain.indexOf(u' ', i + 1)) {
        const QString first = plain.left(i);
        const QString second = plain.mid(i + 1);
        const int width =
            std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (width < bestWidth) {
            bestWidth = width;
            best = first + u'\n' + second;
        }
    }
    // The ampersand is doubled so the button shows it literally and does not take it as a
    // mnemonic.
    return QString(best).replace(u'&', QStringLiteral("&&"));
}

// The first eleven fields fill %1 to %11 of styleSheetFor in this order; the badge fields serve
// badgeStyleFor.
struct Palette
{
    const char *tabRow, *panel, *border, *text, *caption, *hover, *hoverBorder, *pressed, *disabled,
        *accent, *field, *badge, *badgeText;
};

constexpr Palette kStandard{"#eef0f3", "#fbfbfc", "#c9ccd1", "#1e1e1e", "#5c5f66",
                            "#dcebfa", "#8fb8e3", "#b9d5f2", "#9a9ea5", "#2b579a",
                            "#ffffff", "#fff6c8", "#1e1e1e"};
constexpr Palette kBlack{"#161616", "#2b2b2b", "#474747", "#ececec", "#b4b4b4",
                         "#404040", "#6b6b6b", "#555555", "#7c7c7c", "#4a4a4a",
                         "#3a3a3a", "#5a5a5a", "#ffffff"};

// The icon drawn at exactly 16, 32 and 64 pixels. Themes often lack a size and QIcon never
// enlarges a pixmap, so a 24-pixel theme image would leave a large button short and its
// caption out of line with its neighbours.
QIcon fixedSizes(const QIcon &icon)
{
    if (icon.isNull()) {
        return icon;
    }
    QIcon result;
    // Each size is drawn from a request twice as large at device pixel ratio 1.
    for (const int size : {kSmallIcon, kLargeIcon, 2 * kLargeIcon}) {
        QPixmap pixmap = icon.pixmap(QSize(2 * size, 2 * size), 1.0);
        // Any width other than the target, smaller or larger, is scaled to it, keeping the aspect
        // ratio.
        if (!pixmap.isNull() && pixmap.width() != size) {
            pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        result.addPixmap(pixmap);
    }
    return result;
}

// Three bars, drawn in white for the accent-coloured application button.
QIcon menuIcon()
{
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The bars are one eighth of the size thick. At 16 pixels they are 2 pixels high, centred
        // at y 4, 8 and 12, and run from x 2 to x 14.
        const int bar = size / 8;
        for (const int y : {size / 4, size / 2, size * 3 / 4}) {
            painter.fillRect(size / 8, y - bar / 2, size * 3 / 4, bar, Qt::white);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString styleSheetFor(const Palette &p)
{
    // The first arg call fills %1 to %9. QString::arg then replaces the lowest remaining
    // placeholders, so the second call fills %10 with accent and %11 with field. In the selector,
    // "--" stands for "::" in the class name tessary::app::RibbonTab.
    return QStringLiteral(R"(
QWidget#ribbon, QWidget#ribbonTabRow { background: %1; }
QStackedWidget#ribbonPanel { background: %2; border-top: 1px solid %3; border-bottom: 1px solid %3; }
tessary--app--RibbonTab, QWidget#ribbonGroup { background: %2; }
QWidget#ribbonGroup { border-right: 1px solid %3; }
QFrame#ribbonGroupPopup { background: %2; border: 1px solid %3; }
QLabel { color: %4; background: transparent; }
QLabel#ribbonGroupCaption { color: %5; }
QTabBar { background: %1; }
QTabBar::tab { color: %4; background: %1; padding: 4px 14px; margin-top: 2px;
               border: 1px solid transparent; border-bottom: none; }
QTabBar::tab:selected { background: %2; border-color: %3; }
QTabBar::tab:!selected:hover { background: %6; }
QToolButton { color: %4; background: transparent; border: 1px solid transparent;
              border-radius: 2px; padding: 1px 2px; }
QToolButton:hover { background: %6; border-color: %7; }
QToolButton:pressed, QToolButton:checked { background: %8; border-color: %7; }
QToolButton:disabled { color: %9; }
QToolButton#ribbonApplicationButton { color: #ffffff; background: %10; border: none;
              border-radius: 0px; padding: 3px 10px; }
QToolButton#ribbonApplicationButton:hover { background: %8; }
QToolButton#ribbonApplicationButton::menu-indicator { image: none; width: 0px; }
QComboBox { color: %4; background: %11; border: 1px solid %3; padding: 1px 4px; }
QComboBox:hover { border-color: %7; }
QComboBox QAbstractItemView { color: %4; background: %11; selection-background-color: %8; }
QMenu { color: %4; background: %2; border: 1px solid %3; }
QMenu::item { padding: 5px 24px 5px 8px; }
QMenu::item:selected { background: %6; }
QMenu::item:disabled { color: %9; }
)")
        .arg(p.tabRow, p.panel, p.border, p.text, p.caption, p.hover, p.hoverBorder, p.pressed,
             p.disabled)
        .arg(p.accent, p.field);
}

QString badgeStyleFor(const Palette &p, bool enabled)
{
    // A disabled target's badge uses the disabled text colour.
    return QStringLiteral(
               "QLabel { background: %1; color: %2; border: 1px solid %3;"
               " padding: 0px 3px; font-weight: bold; }")
        .arg(p.badge, enabled ? p.badgeText : p.disabled, p.border);
}

}  // namespace

QIcon RibbonIcon(const QString &themeName, QStyle::StandardPixmap fallback)
{
    const QIcon themed = QIcon::fromTheme(themeName);
    // A theme without the name falls back to the style's standard pixmap.
    return themed.isNull() ? QApplication::style()->standardIcon(fallback) : themed;
}

// ---- RibbonTab ----

RibbonTab::RibbonTab(Ribbon *ribbon, const QString &caption, const QString &keyTip)
    : QWidget(nullptr)
    , m_ribbon(ribbon)
    , m_caption(caption)
    , m_keyTip(keyTip.toUpper())
{
    // Without this attribute, a plain QWidget subclass would not paint the style sheet's
    // background.
    setAttribute(Qt::WA_StyledBackground);
    setAccessibleName(plainCaption(caption));
    // m_content is not placed in a layout of the tab. SetFixedSize keeps it at its hint, so it can
    // be wider than the tab, and fitGroups collapses groups to fit.
    m_content = new QWidget(this);
    m_row = new QHBoxLayout(m_content);
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    m_row->setContentsMargins(2, 2, 2, 2);
    m_row->setSpacing(0);
}

RibbonGroup *RibbonTab::addGroup(const QString &caption)
{
    auto *group = new RibbonGroup(m_ribbon, caption);
    m_row->addWidget(group);
    m_groups.append(group);
    // updateGeometry lets the ribbon ask for the new size hint.
    updateGeometry();
    return group;
}

void RibbonTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitGroups();
}

// The expanded total is compared with the width while walking from the last group. Each collapse
// subtracts the width it saves. Once the row fits, every group further left is expanded, so
// collapsed groups are always at the right. Example: width 300, margins 4, expanded widths 150,
// 120 and 100 (374), each 60 when collapsed. The last group collapses (334), then the middle one
// (274), and the first stays expanded.
void RibbonTab::fitGroups()
{
    const QMargins margins = m_row->contentsMargins();
    int needed = margins.left() + margins.right();
    for (const RibbonGroup *group : std::as_const(m_groups)) {
        needed += group->expandedWidth();
    }
    for (auto i = m_groups.size() - 1; i >= 0; --i) {
        const bool collapse = needed > width();
        if (collapse) {
            needed -= m_groups[i]->expandedWidth() - m_groups[i]->collapsedWidth();
        }
        m_groups[i]->setCollapsed(collapse);
    }
}

QSize RibbonTab::sizeHint() const
{
    return m_content->sizeHint();
}

QSize RibbonTab::minimumSizeHint() const
{
    // A zero width lets the window shrink below the content; the height stays the content's.
    return QSize(0, m_content->sizeHint().height());
}

bool RibbonTab::event(QEvent *event)
{
    // The content changed its size (a group grew, the style changed): tell the ribbon.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        fitGroups();
    }
    return QWidget::event(event);
}

// ---- RibbonGroup ----

RibbonGroup::RibbonGroup(Ribbon *ribbon, const QString &caption)
    : m_ribbon(ribbon)
    , m_caption(caption)
{
    setObjectName(QStringLiteral("ribbonGroup"));
    setAttribute(Qt::WA_StyledBackground);
    setAccessibleName(plainCaption(caption));

    // m_body holds the columns above the caption label. It is the part that moves into the popup
    // on collapse.
    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(3, 2, 3, 1);
    body->setSpacing(1);
    m_columns = new QHBoxLayout;
    m_columns->setSpacing(1);
    body->addLayout(m_columns, 1);
    auto *label = new QLabel(plainCaption(caption), m_body);
    label->setObjectName(QStringLiteral("ribbonGroupCaption"));
    label->setAlignment(Qt::AlignCenter);
    body->addWidget(label);

    m_collapsedButton = new QToolButton(this);
    // trimmed drops the blank second line that twoLineCaption adds for one-word captions. A down
    // triangle then goes on its own line.
    m_collapsedButton->setText(twoLineCaption(plainCaption(caption), fontMetrics()).trimmed() +
                               QStringLiteral("\n\u25BE"));
    m_collapsedButton->setAccessibleName(plainCaption(caption));
    m_collapsedButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_collapsedButton->setIconSize(QSize(kLargeIcon, kLargeIcon));
    m_collapsedButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_collapsedButton->hide();
    connect(m_collapsedButton, &QToolButton::clicked, this, &RibbonGroup::showPopup);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body);
    outer->addWidget(m_collapsedButton);
}

int RibbonGroup::expandedWidth() const
{
    return m_body->sizeHint().width();
}

int RibbonGroup::collapsedWidth() const
{
    return m_collapsedButton->sizeHint().width() + 6;
}

void RibbonGroup::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed) {
        return;
    }
    m_collapsed = collapsed;
    // This is the QVBoxLayout made in the constructor, with the body at index 0.
    auto *outer = static_cast<QBoxLayout *>(layout());
    if (collapsed) {
        if (m_popup == nullptr) {
            // The popup is made on the first collapse and kept. As a child of the group, it is
            // deleted with the group.
            m_popup = new QFrame(this, Qt::Popup);
            m_popup->setObjectName(QStringLiteral("ribbonGroupPopup"));
            m_popup->setAccessibleName(plainCaption(m_caption));
            new QVBoxLayout(m_popup);
            m_popup->layout()->setContentsMargins(1, 1, 1, 1);
        }
        // Adding m_body to the other layout reparents it, and reparenting hides a widget, hence
        // the show() calls.
        outer->removeWidget(m_body);
        m_popup->layout()->addWidget(m_body);
        m_body->show();
        m_collapsedButton->show();
    } else {
        m_popup->hide();
        m_popup->layout()->removeWidget(m_body);
        outer->insertWidget(0, m_body);
        m_body->show();
        m_collapsedButton->hide();
    }
}

void RibbonGroup::showPopup()
{
    if (m_popup == nullptr || !m_collapsed) {
        return;
    }
    m_popup->adjustSize();
    // The popup opens just below the collapsed button, in global coordinates.
    m_popup->move(m_collapsedButton->mapToGlobal(QPoint(0, m_collapsedButton->height())));
    m_popup->show();
}

QToolButton *RibbonGroup::addLargeButton(const RibbonItem &item)
{
    auto *button = addButton(item, true);
    m_columns->addWidget(button);
    // A large button closes the current small column, so the next small item starts a new one.
    m_smallColumn = nullptr;
    return button;
}

QToolButton *RibbonGroup::addSmallButton(const RibbonItem &item)
{
    auto *button = addButton(item, false);
    addSmall(button);
    return button;
}

void RibbonGroup::addWidget(QWidget *control, const RibbonItem &item)
{
    // The row holds an optional icon, an optional caption label and the control. The label is its
    // buddy, so the label's "&" letter focuses the control.
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!item.icon.isNull()) {
        auto *icon = new QLabel(row);
        icon->setPixmap(fixedSizes(item.icon).pixmap(kSmallIcon, kSmallIcon));
        layout->addWidget(icon);
    }
    if (!item.caption.isEmpty()) {
        auto *label = new QLabel(item.caption, row);
        label->setBuddy(control);
        layout->addWidget(label);
    }
    layout->addWidget(control);
    if (!item.hint.isEmpty()) {
        control->setToolTip(item.hint);
    }
    // An accessible name already given to the control is kept.
    if (control->accessibleName().isEmpty()) {
        control->setAccessibleName(plainCaption(item.caption));
    }
    if (!item.objectName.isEmpty()) {
        control->setObjectName(item.objectName);
    }
    // The control itself, not the row, is registered for key tips, while the row goes into the
    // small column.
    addControl(control, item);
    addSmall(row);
}

QToolButton *RibbonGroup::addButton(const RibbonItem &item, bool large)
{
    // The action is parented to the ribbon in makeAction; the button only uses it as its default
    // action.
    QAction *action = m_ribbon->makeAction(item);
    auto *button = new QToolButton(this);
    button->setObjectName(item.objectName);
    if (large) {
        // The text goes on the action, because the default action supplies the button's text.
        action->setIconText(twoLineCaption(plainCaption(item.caption), button->fontMetrics()));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kLargeIcon, kLargeIcon));
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        action->setIconText(
            QString(plainCaption(item.caption)).replace(u'&', QStringLiteral("&&")));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(kSmallIcon, kSmallIcon));
    }
    button->setDefaultAction(action);
    button->setAccessibleName(plainCaption(item.caption));
    // Released comes before clicked, so the popup of a collapsed group is gone before the
    // command runs (it may open a dialog).
    connect(button, &QToolButton::released, this, [this] {
        if (m_popup != nullptr) {
            m_popup->hide();
        }
    });
    addControl(button, item);
    return button;
}

void RibbonGroup::addSmall(QWidget *row)
{
    // count() includes the stretch added first. Rows are inserted before it, so a column with
    // three rows has a count of 4, which starts a new column; the stretch stays at the bottom.
    if (m_smallColumn == nullptr || m_smallColumn->count() > kRowsPerColumn) {
        m_smallColumn = new QVBoxLayout;
        m_smallColumn->setSpacing(1);
        m_smallColumn->addStretch(1);
        m_columns->addLayout(m_smallColumn);
    }
    m_smallColumn->insertWidget(m_smallColumn->count() - 1, row, 0, Qt::AlignLeft);
}

void RibbonGroup::addControl(QWidget *control, const RibbonItem &item)
{
    // An explicit key tip wins, then the caption's "&" letter. An empty tip is filled later by
    // keyTipTargets.
    const QString tip =
        item.keyTip.isEmpty() ? mnemonicLetter(item.caption) : item.keyTip.toUpper();
    // fixedSizes returns a null icon for a null one, so the collapsed button takes the first item
    // icon that is not null.
    if (m_collapsedButton->icon().isNull()) {
        m_collapsedButton->setIcon(fixedSizes(item.icon));
    }
    control->setProperty(kKeyTipProperty, tip);
    control->setProperty(kCaptionProperty, plainCaption(item.caption));
    m_controls.append(control);
}

// ---- Ribbon ----

Ribbon::Ribbon(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ribbon"));
    setAttribute(Qt::WA_StyledBackground);
    setAccessibleName(tr("Ribbon"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto *tabRow = new QWidget(this);
    tabRow->setObjectName(QStringLiteral("ribbonTabRow"));
    tabRow->setAttribute(Qt::WA_StyledBackground);
    m_appButton = new QToolButton(tabRow);
    m_appButton->setObjectName(QStringLiteral("ribbonApplicationButton"));
    m_appButton->setAccessibleName(tr("Application Menu"));
    m_appButton->setToolTip(tr("Application Menu"));
    m_appButton->setIcon(menuIcon());
    m_appButton->setIconSize(QSize(kSmallIcon, kSmallIcon));
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appMenu = new QMenu(m_appButton);
    m_appMenu->setAccessibleName(tr("Application Menu"));
    m_appButton->setMenu(m_appMenu);
    m_tabBar = new QTabBar(tabRow);
    m_tabBar->setAccessibleName(tr("Ribbon Tabs"));
    m_tabBar->setDrawBase(false);
    m_tabBar->setExpanding(false);

    auto *rowLayout = new QHBoxLayout(tabRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    rowLayout->addWidget(m_appButton);
    rowLayout->addWidget(m_tabBar, 0, Qt::AlignBottom);
    rowLayout->addStretch(1);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("ribbonPanel"));
    // The tab bar's index drives the page index; addTab adds to m_tabs, the pages and the tab bar
    // in the same order.
    connect(m_tabBar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabRow);
    layout->addWidget(m_pages);

    setColorScheme(RibbonColorScheme::Standard);
    // An application-wide filter sees keys before the focused widget. The destructor removes it.
    qApp->installEventFilter(this);
}

Ribbon::~Ribbon()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
    // The badges are children of the top window, not of the ribbon, so they are deleted here.
    hideKeyTips();
}

RibbonTab *Ribbon::addTab(const QString &caption, const QString &keyTip, const QString &objectName)
{
    auto *tab = new RibbonTab(this, caption, keyTip);
    tab->setObjectName(objectName.isEmpty() ? QStringLiteral("ribbonTab") : objectName);
    m_tabs.append(tab);
    m_pages->addWidget(tab);
    m_tabBar->addTab(plainCaption(caption));
    return tab;
}

RibbonTab *Ribbon::currentTab() const
{
    const int index = m_tabBar->currentIndex();
    return index < 0 ? nullptr : m_tabs.at(index);
}

void Ribbon::setCurrentTab(RibbonTab *tab)
{
    const auto index = m_tabs.indexOf(tab);
    if (index >= 0) {
        m_tabBar->setCurrentIndex(int(index));
    }
}

void Ribbon::addApplicationMenuItem(QAction *action)
{
    m_appMenu->addAction(action);
}

void Ribbon::setColorScheme(RibbonColorScheme scheme)
{
    m_scheme = scheme;
    setStyleSheet(styleSheetFor(scheme == RibbonColorScheme::Black ? kBlack : kStandard));
}

QAction *Ribbon::makeAction(const RibbonItem &item)
{
    auto *action = new QAction(fixedSizes(item.icon), item.caption, this);
    action->setObjectName(item.objectName);
    action->setToolTip(item.hint.isEmpty() ? plainCaption(item.caption) : item.hint);
    action->setShortcut(item.shortcut);
    // Held by the ribbon as well as by the button, so the shortcut works on every tab.
    addAction(action);
    return action;
}

// ---- Key tips ----

QList<Ribbon::KeyTipTarget> Ribbon::keyTipTargets()
{
    // The caption is kept only to pick automatic letters; KeyTipTarget drops it.
    struct Candidate
    {
        QString tip;
        QString caption;
        QPoint center;
        bool enabled;
        std::function<void()> activate;
    };

    QList<Candidate> candidates;
    QWidget *const top = window();
    // Badges sit on the lower edge of tabs and large buttons, at the left of small rows.
    auto badgeCenter = [top](QWidget *widget, const QRect &rect) {
        // The default place is just below the bottom centre. A rect shorter than two large icons
        // is a small row or button, so its badge goes near the bottom left, moved over the icon
        // for a tool button.
        QPoint point(rect.center().x(), rect.bottom() + 3);
        if (rect.height() < 2 * kLargeIcon) {
            const bool button = qobject_cast<QToolButton *>(widget) != nullptr;
            point = QPoint(button ? rect.left() + kSmallIcon / 2 : rect.left(), rect.bottom() - 3);
        }
        return widget->mapTo(top, point);
    };
    if (m_keyTipLevel == KeyTipLevel::Tabs) {
        const QRect button = m_appButton->rect();
        candidates.append({m_appKeyTip.toUpper(), QString(),
                           m_appButton->mapTo(top, QPoint(button.center().x(), button.bottom())),
                           true, [this] {
                               hideKeyTips();
                               // Opening the menu is deferred to the event loop, so the key
                               // handling returns first.
                               QTimer::singleShot(0, m_appButton, &QToolButton::showMenu);
                           }});
        for (int i = 0; i < m_tabs.size(); ++i) {
            const QRect tab = m_tabBar->tabRect(i);
            candidates.append({m_tabs[i]->keyTip(), plainCaption(m_tabs[i]->caption()),
                               m_tabBar->mapTo(top, QPoint(tab.center().x(), tab.bottom())), true,
                               [this, i] {
                                   m_tabBar->setCurrentIndex(i);
                                   showKeyTipLevel(KeyTipLevel::Items);
                               }});
        }
    } else if (RibbonTab *tab = currentTab()) {
        const QRect panel(m_pages->mapTo(top, QPoint()), m_pages->size());
        for (RibbonGroup *group : tab->groups()) {
            // A collapsed group offers one target, its button, with a letter taken from the group
            // caption.
            if (group->isCollapsed()) {
                QToolButton *button = group->collapsedButton();
                candidates.append({QString(), group->caption(), badgeCenter(button, button->rect()),
                                   true, [this, button] {
                                       hideKeyTips();
                                       button->animateClick();
                                   }});
                continue;
            }
            for (QWidget *control : group->controls()) {
                // Hidden controls, and controls whose centre lies outside the visible panel
                // (content clipped by a narrow tab), get no badge.
                if (!control->isVisible() ||
                    !panel.contains(control->mapTo(top, control->rect().center()))) {
                    continue;
                }
                auto activate = [this, control] {
                    hideKeyTips();
                    if (auto *button = qobject_cast<QToolButton *>(control)) {
                        button->animateClick();
                    } else {
                        control->setFocus(Qt::ShortcutFocusReason);
                    }
                };
                candidates.append({control->property(kKeyTipProperty).toString(),
                                   control->property(kCaptionProperty).toString(),
                                   badgeCenter(control, control->rect()), control->isEnabled(),
                                   activate});
            }
        }
    }

    // Items without a tip of their own take the first free letter or digit of their caption.
    std::set<QString> used;
    // Explicit tips are reserved first, so automatic letters never clash with them. For example,
    // with "S" reserved by Save, "Search" gets "E".
    for (const auto &candidate : candidates) {
        if (!candidate.tip.isEmpty()) {
            used.insert(candidate.tip);
        }
    }
    // Numbers are shared across all candidates and skip any already used, for captions with no
    // free letter or digit.
    int next = 1;
    QList<KeyTipTarget> targets;
    for (auto &candidate : candidates) {
        for (qsizetype i = 0; candidate.tip.isEmpty() && i < candidate.caption.size(); ++i) {
            const QString letter = candidate.caption[i].toUpper();
            if (candidate.caption[i].isLetterOrNumber() && used.insert(letter).second) {
                candidate.tip = letter;
            }
        }
        while (candidate.tip.isEmpty()) {
            const QString number = QString::number(next++);
            if (used.insert(number).second) {
                candidate.tip = number;
            }
        }
        targets.append({candidate.tip, candidate.center, candidate.enabled, candidate.activate});
    }
    return targets;
}

void Ribbon::showKeyTips()
{
    showKeyTipLevel(KeyTipLevel::Tabs);
}

void Ribbon::hideKeyTips()
{
    // Each badge is deleted; the lists and the typed prefix are reset and the level goes back to
    // Hidden.
    for (const auto &badge : std::as_const(m_badges)) {
        delete badge.data();
    }
    m_badges.clear();
    m_targets.clear();
    m_typed.clear();
    m_keyTipLevel = KeyTipLevel::Hidden;
}

void Ribbon::showKeyTipLevel(KeyTipLevel level)
{
    hideKeyTips();
    // Hiding first replaces the old badges on every level change. A ribbon that is not visible
    // shows nothing and stays Hidden.
    if (level == KeyTipLevel::Hidden || !isVisible()) {
        return;
    }
    m_keyTipLevel = level;
    m_targets = keyTipTargets();
    QWidget *const top = window();
    const Palette &palette = m_scheme == RibbonColorScheme::Black ? kBlack : kStandard;
    for (const auto &target : std::as_const(m_targets)) {
        auto *badge = new QLabel(target.tip, top);
        badge->setObjectName(QStringLiteral("ribbonKeyTip"));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setStyleSheet(badgeStyleFor(palette, target.enabled));
        badge->adjustSize();
        const int x = target.center.x() - badge->width() / 2;
        const int y = target.center.y() - badge->height() / 2;
        // Clamping keeps each badge inside the window. The max(0, …) keeps the range valid when a
        // badge is wider or taller than the window, since std::clamp needs low ≤ high.
        badge->move(std::clamp(x, 0, std::max(0, top->width() - badge->width())),
                    std::clamp(y, 0, std::max(0, top->height() - badge->height())));
        badge->show();
        badge->raise();
        m_badges.append(badge);
    }
}

void Ribbon::applyKeyTipFilter()
{
    for (qsizetype i = 0; i < m_targets.size(); ++i) {
        if (m_badges[i]) {
            // m_badges and m_targets are parallel lists in the same order; badges whose tip does
            // not start with the typed text are hidden.
            m_badges[i]->setVisible(m_targets[i].tip.startsWith(m_typed));
        }
    }
}

bool Ribbon::handleKeyTipKey(int key, const QString &text)
{
    if (key == Qt::Key_Escape) {
        // Escape steps back one level: Items goes to Tabs, and Tabs goes to Hidden.
        showKeyTipLevel(m_keyTipLevel == KeyTipLevel::Items ? KeyTipLevel::Tabs
                                                            : KeyTipLevel::Hidden);
        return true;
    }
    // Only a single letter or digit is a key tip key. Anything else returns false, and
    // handleKeyEvent then hides the tips.
    if (text.size() != 1 || !text[0].isLetterOrNumber()) {
        return false;
    }
    // Typed text builds up, so a tip such as "12" takes two presses.
    const QString typed = m_typed + text.toUpper();
    bool anyPrefix = false;
    for (const auto &target : std::as_const(m_targets)) {
        // Disabled targets are shown but never activate or count as a prefix.
        if (target.enabled && target.tip == typed) {
            const auto activate = target.activate;  // the call below clears m_targets
            activate();
            return true;
        }
        anyPrefix = anyPrefix || (target.enabled && target.tip.startsWith(typed));
    }
    // With no prefix match, the typed text stays as it was.
    if (anyPrefix) {
        m_typed = typed;
        applyKeyTipFilter();
    }
    return true;  // a letter that matches nothing is swallowed, as a key tip press
}

bool Ribbon::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // All other event types are rejected before the cast and window checks.
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress &&
        type != QEvent::KeyRelease && type != QEvent::MouseButtonPress &&
        type != QEvent::NonClientAreaMouseButtonPress && type != QEvent::WindowDeactivate &&
        type != QEvent::Resize) {
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    // Only widgets in the ribbon's own window matter, and only while the ribbon is visible.
    if (widget == nullptr || widget->window() != window() || !isVisible()) {
        return false;
    }
    switch (type) {
        case QEvent::ShortcutOverride:
            // While tips show, letters are key tips, not shortcuts.
            if (keyTipsVisible()) {
                event->accept();
                return true;
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return handleKeyEvent(static_cast<QKeyEvent *>(event));
        case QEvent::WindowDeactivate:
        case QEvent::Resize:
            // Deactivation or resizing of the window itself closes the tips; the same events for a
            // child widget are ignored.
            if (widget != window()) {
                return false;
            }
            [[fallthrough]];
        default:  // a mouse press
            // Any mouse press, deactivation or resize cancels a pending lone Alt and closes the
            // tips, and the event still goes on.
            m_altAlone = false;
            if (keyTipsVisible()) {
                hideKeyTips();
            }
            return false;
    }
}

bool Ribbon::handleKeyEvent(QKeyEvent *event)
{
    // Alt and keypad bits are masked out, so releasing Alt, which carries the Alt bit itself, can
    // still count as Alt alone.
    const auto modifiers = event->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier);
    const bool press = event->type() == QEvent::KeyPress;
    const int key = event->key();
    if (key == Qt::Key_Alt) {
        // Alt held with Shift, Ctrl or Meta, or auto-repeating, is not Alt alone.
        if (event->isAutoRepeat() || modifiers != Qt::NoModifier) {
            m_altAlone = false;
            return false;
        }
        if (press) {
            m_altAlone = true;
            return false;
        }
        // If another key or a mouse press came between Alt's press and release, the release does
        // nothing.
        if (!m_altAlone) {
            return false;
        }
        m_altAlone = false;
        // Alt alone toggles: it opens the Tabs level, or hides tips that are showing.
        showKeyTipLevel(keyTipsVisible() ? KeyTipLevel::Hidden : KeyTipLevel::Tabs);
        event->accept();
        return true;
    }
    if (!press) {
        return false;
    }
    m_altAlone = false;
    // F10 toggles the same way, but only with no modifier at all.
    if (key == Qt::Key_F10 && event->modifiers() == Qt::NoModifier && !event->isAutoRepeat()) {
        showKeyTipLevel(keyTipsVisible() ? KeyTipLevel::Hidden : KeyTipLevel::Tabs);
        event->accept();
        return true;
    }
    // Bare modifier keys pass through without closing the tips.
    if (!keyTipsVisible() || key == Qt::Key_Shift || key == Qt::Key_Control ||
        key == Qt::Key_Meta) {
        return false;
    }
    if (handleKeyTipKey(key, event->text())) {
        event->accept();
        return true;
    }
    // A key that is not a key tip closes the tips and goes on to its normal target.
    hideKeyTips();
    return false;
}

}  // namespace tessary::app
