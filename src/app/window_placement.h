// Where a window may stand: stored bounds are brought onto the screen before they are applied, so
// a damaged or foreign settings file can neither hide the window nor make it huge.
#pragma once

#include <QRect>

namespace tessary::app {

// Outer bounds as stored (any int values) fitted into `available`: a side longer than the area,
// or below 1, is cut to the area's, and a window that then does not meet the area, or whose top
// edge lies above it, is moved onto it by the least distance. Bounds that already meet the area
// with their top inside keep their place. An empty `available` changes nothing but the sizes'
// lower bound.
QRect FitOnScreen(int left, int top, int width, int height, const QRect &available);

// The available area of the screen that holds the point, or of the primary screen; empty when
// there is no screen.
QRect AvailableAreaAt(int x, int y);

}  // namespace tessary::app
