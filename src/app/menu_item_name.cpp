/*
 * Gives chosen menu items an accessible name apart from their caption. SetMenuItemAccessibleName
 * stores the name as a dynamic property on the action and, on its first call, installs a factory
 * with Qt's accessibility. The factory answers only for actions that carry the property and sit in
 * a menu, building a NamedMenuItem that reports the stored name, its screen rectangle, its state
 * and a press action. The item holds guarded pointers, so once the menu or the action is deleted
 * it reports itself invalid and empty.
 */
#include "app/menu_item_name.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <QPointer>

namespace tessary::app {

namespace {

// The property both marks an action for the factory and holds its name; an action without it is
// left to Qt.
const char *const kNameProperty = "tessaryAccessibleName";

// A menu item as Qt presents one, with the name of our choosing. Qt's own class for menu items
// is private, so the little it does is done here.
class NamedMenuItem : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    NamedMenuItem(QMenu *menu, QAction *action)
        : m_menu(menu)
        , m_action(action)
    {}

    bool isValid() const override { return m_menu && m_action; }

    QObject *object() const override { return m_action; }

    QWindow *window() const override { return m_menu ? m_menu->windowHandle() : nullptr; }

    QAccessibleInterface *parent() const override
    {
        // The menu's own interface is the parent, so readers place the item inside its menu.
        return QAccessible::queryAccessibleInterface(m_menu.data());
    }

    QAccessibleInterface *child(int) const override { return nullptr; }

    int childCount() const override { return 0; }

    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    // Only Name and Accelerator are answered, and Name comes from the property, never from the
    // caption.
    QString text(QAccessible::Text t) const override
    {
        if (!m_action) {
            return {};
        }
        if (t == QAccessible::Name) {
            return m_action->property(kNameProperty).toString();
        }
        if (t == QAccessible::Accelerator) {
            return m_action->shortcut().toString(QKeySequence::NativeText);
        }
        return {};
    }

    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!m_menu || !m_action) {
            return {};
        }
        // actionGeometry is in the menu's coordinates and is mapped to the screen: an item at
        // (0,40) in a menu at (300,200) reports (300,240).
        const QRect r = m_menu->actionGeometry(m_action);
        return QRect(m_menu->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override { return QAccessible::MenuItem; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_menu || !m_action) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.disabled = !m_action->isEnabled();
        // Hidden when the action is hidden or the menu is closed.
        s.invisible = !m_action->isVisible() || !m_menu->isVisible();
        s.focused = m_menu->activeAction() == m_action;
        s.hotTracked = s.focused;
        return s;
    }

    // Only the action interface is offered; other kinds get null.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &name) override
    {
        // A press on a disabled item does nothing.
        if (name == pressAction() && m_action && m_action->isEnabled()) {
            m_action->trigger();
        }
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_action;
};

QAccessibleInterface *NamedMenuItemFactory(const QString &, QObject *object)
{
    auto *action = qobject_cast<QAction *>(object);
    if (!action || !action->property(kNameProperty).isValid()) {
        return nullptr;
    }
    // The first menu among the action's objects becomes the parent; an action shown in no menu
    // gets no named item.
    for (QObject *widget : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(widget)) {
            return new NamedMenuItem(menu, action);
        }
    }
    return nullptr;
}

}  // namespace

void SetMenuItemAccessibleName(QAction *action, const QString &name)
{
    // The static initializer runs once, so repeated calls install the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(NamedMenuItemFactory);
        return true;
    }();
    (void)installed;
    action->setProperty(kNameProperty, name);
}

}  // namespace tessary::app
