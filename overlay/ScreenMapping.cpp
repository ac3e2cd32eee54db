// Points between logical and device pixels, screen by screen.
#include "overlay/ScreenMapping.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <limits>

namespace {

// Maps points between logical and device pixels by picking one screen and scaling the point's
// offset from that screen's top-left corner, which is the same in both systems. LogicalToNative
// searches the logical areas and NativeToLogical the areas computed here, since a point must be
// compared with areas in its own units. The screen list is passed in, so a caller can map against
// a list other than Qt's.
QRect NativeArea(const ScreenScale& screen)
{
    return QRect(screen.Logical.topLeft(), (QSizeF(screen.Logical.size()) * screen.Factor).toSize());
}

// Zero inside the area, else the horizontal plus vertical gap. QRect's right edge is its last
// pixel: for x from 0 and width 100 it is 99, so x = 100 lies 1 away.
int Distance(const QRect& area, QPoint point)
{
    const int dx = point.x() < area.left() ? area.left() - point.x() : std::max(0, point.x() - area.right());
    const int dy = point.y() < area.top() ? area.top() - point.y() : std::max(0, point.y() - area.bottom());
    return dx + dy;
}

// The screen whose area (as areaOf gives it) holds the point, else the nearest; null when none.
template <class AreaOf>
const ScreenScale* ScreenAt(const std::vector<ScreenScale>& screens, QPoint point, AreaOf areaOf)
{
    const ScreenScale* nearest = nullptr;
    int best = std::numeric_limits<int>::max();
    for (const ScreenScale& screen : screens) {
        const int distance = Distance(areaOf(screen), point);
        // The strict comparison lets the earlier screen win a tie.
        if (distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    // Points into the caller's vector, so it must not outlive it.
    return nearest;
}

} // namespace

std::vector<ScreenScale> CurrentScreens()
{
    std::vector<ScreenScale> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back({screen->geometry(), screen->devicePixelRatio()});
    return screens;
}

QPoint LogicalToNative(const std::vector<ScreenScale>& screens, QPoint logical)
{
    const ScreenScale* screen = ScreenAt(screens, logical, [](const ScreenScale& s) { return s.Logical; });
    if (screen == nullptr)
        return logical;
    const QPoint origin = screen->Logical.topLeft();
    const QPoint offset = logical - origin;
    // With origin (1920, 0) and factor 1.5, logical (2020, 10) has offset (100, 10) and maps to
    // (2070, 15).
    return origin + QPoint(static_cast<int>(std::lround(offset.x() * screen->Factor)),
                           static_cast<int>(std::lround(offset.y() * screen->Factor)));
}

QPoint NativeToLogical(const std::vector<ScreenScale>& screens, QPoint native)
{
    const ScreenScale* screen = ScreenAt(screens, native, NativeArea);
    if (screen == nullptr)
        return native;
    const QPoint origin = screen->Logical.topLeft();
    const QPoint offset = native - origin;
    // Rounding can shift a round trip by a pixel: at factor 1.5, native offset 1 gives logical 1,
    // which maps back to 2.
    return origin + QPoint(static_cast<int>(std::lround(offset.x() / screen->Factor)),
                           static_cast<int>(std::lround(offset.y() / screen->Factor)));
}
