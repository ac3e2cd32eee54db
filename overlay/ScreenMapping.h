// Between Qt's logical pixels and the window system's device pixels. On a scaled screen they differ,
// and Qt scales each screen about its own top-left corner, whose numbers are the same in both: a
// point is mapped through the screen that holds it, not by a plain factor.
#pragma once

#include <QPoint>
#include <QRect>
#include <vector>

struct ScreenScale
{
    QRect Logical;      // the screen's geometry in logical pixels (QScreen::geometry)
    qreal Factor = 1.0; // device pixels per logical pixel (QScreen::devicePixelRatio)
};

// The screens as Qt knows them now.
std::vector<ScreenScale> CurrentScreens();

// A logical point in device pixels, through the screen that holds it (or the nearest one when it
// lies off every screen). Without screens the numbers stay as they are.
QPoint LogicalToNative(const std::vector<ScreenScale>& screens, QPoint logical);
// A device-pixel point in logical pixels, through the screen whose device-pixel area holds it (or
// the nearest one).
QPoint NativeToLogical(const std::vector<ScreenScale>& screens, QPoint native);
