// A menu item's accessible name apart from its caption: "Import..." is read as "Import".
#pragma once

#include <QString>

class QAction;

namespace tessary::app {

// Screen readers name `action`'s items in menus `name` instead of the caption. The first call
// installs an accessibility factory that serves such actions; other items keep Qt's own.
void SetMenuItemAccessibleName(QAction *action, const QString &name);

}  // namespace tessary::app
