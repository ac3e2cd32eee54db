// Which way the overlay is made see-through, from what an X server reports.
#include "desktop/WindowSystem.h"

#include <gtest/gtest.h>

namespace {

using WindowSystem::Transparency;
using WindowSystem::XServerFacts;

// The table holds three rules: without SHAPE the answer is None, whatever else is there; with all
// four facts it is Alpha; with SHAPE but one of the others missing it is Shape. So {true, true,
// true, false} falls back to Shape although windows could be blended.
TEST(ChooseTransparency, AlphaNeedsACompositingManagerA32BitVisualAndInputRegions)
{
    struct Case
    {
        const char* Name;
        // Filled by position in the table, so the order of these four must follow the fields of
        // XServerFacts.
        XServerFacts Facts; // compositing manager, 32-bit visual, SHAPE, SHAPE 1.1
        Transparency Expected;
    };
    const Case cases[] = {
        {"a compositing desktop", {true, true, true, true}, Transparency::Alpha},
        {"no compositing manager (Xvfb, a bare X server)", {false, true, true, true}, Transparency::Shape},
        {"a compositing manager but no 32-bit visual", {true, false, true, true}, Transparency::Shape},
        {"a compositing manager but SHAPE 1.0: no input region",
         {true, true, true, false},
         Transparency::Shape},
        {"no compositing manager, no 32-bit visual", {false, false, true, true}, Transparency::Shape},
        {"no SHAPE at all, nothing composites", {false, true, false, false}, Transparency::None},
        {"no SHAPE at all under a compositing manager", {true, true, false, false}, Transparency::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ChooseTransparency(c.Facts), c.Expected);
    }
}

} // namespace
