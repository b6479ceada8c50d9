// The program's pictures: named after the freedesktop icon names, taken from the desktop's icon
// theme when it has them, else the pictures shipped inside the program.
#pragma once

#include <QIcon>
#include <QString>

namespace tessary::app {

// `name` from the icon theme (document-new, edit-delete, printer, ...), else the shipped
// picture of that name; a name with neither gives a null icon.
QIcon ThemedIcon(const QString &name);

// The program's own icon (varnowe-tessary-pro), for the windows and dialogs.
QIcon ProgramIcon();

}  // namespace tessary::app
