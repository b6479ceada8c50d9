#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdint>

namespace tessary::app {

QRect FitOnScreen(int left, int top, int width, int height, const QRect &available)
{
    // 64 bits: stored values may lie anywhere in the int range, and so may their sums.
    using I = std::int64_t;
    I w = std::max<I>(width, 1);
    I h = std::max<I>(height, 1);
    I x = left;
    I y = top;
    if (!available.isEmpty()) {
        const I aLeft = available.left();
        const I aTop = available.top();
        const I aWidth = available.width();
        const I aHeight = available.height();
        w = std::min(w, aWidth);
        h = std::min(h, aHeight);
        const bool meets =
            x < aLeft + aWidth && x + w > aLeft && y < aTop + aHeight && y + h > aTop;
        if (!meets || y < aTop) {
            x = std::clamp(x, aLeft, aLeft + aWidth - w);
            y = std::clamp(y, aTop, aTop + aHeight - h);
        }
    }
    // Without an area the sizes alone are bounded, so the rectangle cannot overflow.
    const I maxSide = 1 << 24;
    w = std::min(w, maxSide);
    h = std::min(h, maxSide);
    x = std::clamp<I>(x, -maxSide, maxSide);
    y = std::clamp<I>(y, -maxSide, maxSide);
    return QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                 static_cast<int>(h));
}

QRect AvailableAreaAt(int x, int y)
{
    QScreen *screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace tessary::app
