// Logical and device pixels on screens that are scaled and not at the origin.
#include "overlay/ScreenMapping.h"

#include <gtest/gtest.h>

namespace {

// A plain monitor at the origin and, to its right, one at scale 1.5 (1920 device pixels wide).
const std::vector<ScreenScale> TwoMonitors = {{QRect(0, 0, 1920, 1080), 1.0},
                                              {QRect(1920, 0, 1280, 720), 1.5}};

TEST(ScreenMapping, MapsThroughTheScreenThatHoldsThePoint)
{
    struct Case
    {
        const char* Name;
        std::vector<ScreenScale> Screens;
        QPoint Logical;
        QPoint Native;
    };
    const Case cases[] = {
        {"plain screen", TwoMonitors, {100, 100}, {100, 100}},
        {"scaled screen, its corner", TwoMonitors, {1920, 0}, {1920, 0}},
        {"scaled screen, scaled about its own corner", TwoMonitors, {2080, 180}, {2160, 270}},
        {"scaled screen, far corner", TwoMonitors, {3198, 718}, {3837, 1077}},
        {"a single scaled screen at the origin", {{QRect(0, 0, 960, 540), 2.0}}, {100, 50}, {200, 100}},
        {"no screens known", {}, {2080, 180}, {2080, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LogicalToNative(c.Screens, c.Logical), c.Native);
        EXPECT_EQ(NativeToLogical(c.Screens, c.Native), c.Logical);
    }
}

TEST(ScreenMapping, APointOffEveryScreenGoesThroughTheNearest)
{
    EXPECT_EQ(LogicalToNative(TwoMonitors, {3300, 100}), QPoint(3990, 150)) << "right of the scaled screen";
    EXPECT_EQ(NativeToLogical(TwoMonitors, {3990, 150}), QPoint(3300, 100));
    EXPECT_EQ(LogicalToNative(TwoMonitors, {-50, 20}), QPoint(-50, 20)) << "left of the plain screen";
}

} // namespace
