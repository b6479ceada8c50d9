/*
 * Picks icons from the desktop theme, falling back to PNG pictures compiled into the program's
 * resources.
 */
#include "app/icons.h"

#include <QFile>

namespace tessary::app {

namespace {

// Only the sizes whose file exists are added; when none exists the icon stays null.
QIcon shipped(const QString &pattern, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (const int size : sizes) {
        const QString file = pattern.arg(size);
        if (QFile::exists(file)) {
            icon.addFile(file, QSize(size, size));
        }
    }
    return icon;
}

}  // namespace

QIcon ThemedIcon(const QString &name)
{
    if (QIcon::hasThemeIcon(name)) {
        return QIcon::fromTheme(name);
    }
    // edit-delete, for example, falls back to the 16, 32 and 64 files under :/icons/actions/.
    return shipped(QStringLiteral(":/icons/actions/%1/") + name + QStringLiteral(".png"),
                   {16, 32, 64});
}

QIcon ProgramIcon()
{
    const QString name = QStringLiteral("varnowe-tessary-pro");
    // fromTheme returns the shipped icon when the theme has none of this name.
    return QIcon::fromTheme(name,
                            shipped(QStringLiteral(":/icons/hicolor/%1x%1/varnowe-tessary-pro.png"),
                                    {16, 24, 32, 48, 64, 128, 256}));
}

}  // namespace tessary::app
