// The overlay under a compositing manager (picom) on a real X server of its own: a 32-bit window
// without a bounding shape, painted transparent where the key colour would be and its text cells at
// the lowest alpha, taking clicks on its text cells only; the alarm picture the same way; and the change to
// the shaped window when the compositing manager stops, and back when one starts. Screen pixels are read from
// the root window, where the compositing manager puts the composed screen.
#include "overlay/OverlayWindow.h"

#include "OverlayTestSupport.h"
#include "tests/support/DesktopProgram.h"
#include "tests/support/FindChild.h"
#include "tests/support/TestRun.h"
#include "tests/support/XClient.h"
#include "tests/support/XTestMain.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <xcb/xcb.h>

namespace {

using WindowSystem::Transparency;

constexpr QRgb TargetColour = 0xFF2060C0;
const QRect TargetBounds(40, 40, 1500, 850);
constexpr QPoint InsideTarget(60, 50);

class OverlayUnderCompositor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Compositor = std::make_unique<DesktopProgram>(DesktopProgram::Kind::Compositor);
        if (!Compositor->IsRunning())
            GTEST_SKIP() << "picom is not installed";
        Target = Other.CreateWindow(TargetBounds, TargetColour & 0xFFFFFF);
        Corner = Other.Origin(Target) + InsideTarget;
        Run->TakeWeek(TodaysNews(), FeedSource::Server);
        Run.Settings.Edit([this](SettingValues& values) {
            values.Display.OverlayLeft = Corner.x();
            values.Display.OverlayTop = Corner.y();
        });
        Overlay.ShowNews();
        Overlay.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Overlay));
        EXPECT_TRUE(ScreenShows(Painted())) << "the overlay's first paint is not on the screen";
    }
    void TearDown() override
    {
        if (Target != XCB_NONE)
            Other.Destroy(Target);
    }

    xcb_window_t OverlayId() const { return static_cast<xcb_window_t>(Overlay.winId()); }

    QImage Painted() { return PaintedWithAlpha(Overlay); }

    // The composed screen over the overlay against its paint: the number of wrong pixels.
    int WrongPixels(const QImage& painted, int* textSeen = nullptr)
    {
        return WrongComposedPixels(Other.Grab(QRect(Overlay.pos(), Overlay.size())), painted, TargetColour,
                                   textSeen);
    }

    // Waits until the compositing manager has put the overlay's paint on the screen.
    bool ScreenShows(const QImage& painted)
    {
        return WaitUntil([&] { return WrongPixels(painted) == 0; }, 3000);
    }

    std::unique_ptr<DesktopProgram> Compositor;
    QTemporaryDir Folder;
    XClient Other;
    QPoint Corner;
    xcb_window_t Target = XCB_NONE;
    TestRun Run{Folder.path() + QLatin1Char('/')};
    OverlayWindow Overlay{*Run, Run.Paths, OverlayWindowHooks{[](const QString& text) {
                              ADD_FAILURE() << text.toStdString();
                          }}};
};

TEST_F(OverlayUnderCompositor, TheWindowBeneathShowsThroughTheBackgroundAndTheTextAboveIt)
{
    EXPECT_EQ(Overlay.WindowTransparency(), Transparency::Alpha);
    EXPECT_EQ(Other.Depth(OverlayId()), 32);
    EXPECT_FALSE(Other.BoundingShaped(OverlayId())) << "no shape: the alpha channel does it";

    const QImage painted = Painted();
    EXPECT_TRUE(ScreenShows(painted));
    int textSeen = 0;
    EXPECT_EQ(WrongPixels(painted, &textSeen), 0);
    EXPECT_GT(textSeen, 500) << "the status line, the titles and three rows";
    Other.Grab(QRect(0, 0, 1600, 950)).save(QStringLiteral("overlay-composited.png"));

    // The paint's alpha: the text opaque, its cells at the lowest alpha (where Windows takes clicks
    // by alpha, the whole cell takes them), nothing outside the cells but a glyph's edge that
    // overhangs its cell by a pixel or two and the outline's dark halo round the glyphs. Without the
    // outline the cells' black is all there is round the text.
    const QRegion cells = Overlay.InputRegion();
    const auto around = [&cells](int by) {
        QRegion near;
        for (const QRect& cell : cells)
            near += cell.adjusted(-by, -by, by, by);
        return near;
    };
    const QRegion glyphReach = around(2);
    const QRegion haloReach = around(6);
    const auto count = [&](const QImage& image) {
        struct
        {
            int OutsideShown = 0, CellsClear = 0, CellsLowest = 0, Halo = 0;
        } counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                const bool dark = (pixel & 0xFFFFFF) == 0;
                if (!cells.contains(QPoint(x, y))) {
                    const bool allowed =
                        dark ? haloReach.contains(QPoint(x, y)) : glyphReach.contains(QPoint(x, y));
                    counts.OutsideShown += qAlpha(pixel) != 0 && !allowed ? 1 : 0;
                    counts.Halo += qAlpha(pixel) > 100 && dark ? 1 : 0;
                } else if (qAlpha(pixel) == 0) {
                    ++counts.CellsClear;
                } else if (qAlpha(pixel) == 1) {
                    ++counts.CellsLowest;
                }
            }
        return counts;
    };
    const auto outlined = count(painted);
    EXPECT_EQ(outlined.OutsideShown, 0);
    EXPECT_EQ(outlined.CellsClear, 0) << "a cell's pixel that would let a click through on Windows";
    EXPECT_GT(outlined.Halo, 1000) << "the outline's halo round the text";
    Run.Settings.Edit([](SettingValues& values) { values.Display.OutlineText = false; });
    const auto plain = count(Painted());
    EXPECT_EQ(plain.OutsideShown, 0);
    EXPECT_EQ(plain.Halo, 0);
    EXPECT_GT(plain.CellsLowest, 1000) << "the cells' black at alpha 1";
    Run.Settings.Edit([](SettingValues& values) { values.Display.OutlineText = true; });

    // A larger font: the screen follows the new paint.
    QTest::keyClick(&Overlay, Qt::Key_Up, Qt::ShiftModifier);
    const QImage larger = Painted();
    EXPECT_NE(larger, painted);
    EXPECT_TRUE(ScreenShows(larger));
}

TEST_F(OverlayUnderCompositor, ClicksPassThroughAllButTheTextCellsAndACellTakesTheKeyboard)
{
    const QRegion cells = Overlay.InputRegion();
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_LE(cells.rectCount(), 100) << "a few rectangles: one per text";
    int overlayPresses = 0;
    PressCounter counter(overlayPresses);
    Overlay.installEventFilter(&counter);
    Other.HeardButtonPress(Target);

    const QPoint seeThrough(900, 500);
    ASSERT_FALSE(cells.contains(seeThrough));
    Other.Click(Corner + seeThrough);
    EXPECT_TRUE(WaitUntil([&] { return Other.HeardButtonPress(Target); }, 1000))
        << "a see-through pixel lets the click through";
    EXPECT_EQ(overlayPresses, 0);

    // A cell's middle may fall between two glyphs: the cell takes the click all the same.
    const QPoint text = cells.begin()->center();
    Other.Click(Corner + text);
    EXPECT_TRUE(WaitUntil([&] { return overlayPresses == 1; }));
    EXPECT_FALSE(Other.HeardButtonPress(Target)) << "the text takes the click";
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &Overlay; })) << "and the keyboard";
    Other.PressKey(0xFF53); // Right
    EXPECT_TRUE(WaitUntil([&] { return Overlay.x() == Corner.x() + 10; }));
}

// The picture comes over the table in an alpha window of its own: the picture where it is not black,
// around it the table or the window beneath.
TEST_F(OverlayUnderCompositor, AlarmPictureIsSeeThroughAroundThePicture)
{
    int pictureSeen = 0;
    int pictureOpaque = 0;
    int beneathSeen = 0;
    int depth = 0;
    bool shaped = true;
    auto* picture = Child<QLabel>(&Overlay, "ImageAlarm");
    // The screen over the picture's area: its opaque pixels seen, and the window beneath around them.
    const auto measure = [&] {
        const auto window = static_cast<xcb_window_t>(picture->winId());
        depth = Other.Depth(window);
        shaped = Other.BoundingShaped(window);
        const QImage shown = picture->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect area(picture->geometry().topLeft() + QPoint((picture->width() - shown.width()) / 2,
                                                                (picture->height() - shown.height()) / 2),
                         shown.size());
        const QImage screen = Other.Grab(area);
        pictureSeen = pictureOpaque = beneathSeen = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb seen = screen.pixel(x, y) | 0xFF000000;
                if (qAlpha(shown.pixel(x, y)) == 255) {
                    ++pictureOpaque;
                    pictureSeen += seen == shown.pixel(x, y) ? 1 : 0;
                } else {
                    beneathSeen += seen == TargetColour ? 1 : 0;
                }
            }
    };
    Overlay.PresentAlarm(QStringLiteral(KALVORA_RUNTIME_DIR "/alarm.png"), 1);
    // During the first flash (from 500 to 1000 ms), once the compositing manager has drawn it.
    bool flashed = false;
    WaitUntil(
        [&] {
            if (!picture->isVisible())
                return flashed;
            flashed = true;
            measure();
            return pictureSeen == pictureOpaque;
        },
        5000);
    EXPECT_TRUE(flashed);
    Other.Grab(QRect(0, 0, 1600, 950)).save(QStringLiteral("overlay-alarm-composited.png"));
    ASSERT_TRUE(WaitUntil([&] { return Overlay.Presentation().Done(); }, 10000));

    EXPECT_EQ(depth, 32);
    EXPECT_FALSE(shaped);
    EXPECT_GT(pictureSeen, 40000) << "the picture was shown";
    EXPECT_GT(beneathSeen, 100) << "its transparent corners show what lies beneath";
}

TEST_F(OverlayUnderCompositor, SwitchesToTheShapeWhenTheCompositorStopsAndBackWhenOneStarts)
{
    ASSERT_EQ(Overlay.WindowTransparency(), Transparency::Alpha);
    ASSERT_TRUE(Compositor->Stop());
    EXPECT_TRUE(WaitUntil([&] { return Overlay.WindowTransparency() == Transparency::Shape; }))
        << "at the paint that follows";
    EXPECT_TRUE(Overlay.isVisible());
    EXPECT_TRUE(WaitUntil([&] { return Other.Viewable(OverlayId()); }));
    EXPECT_EQ(Other.Depth(OverlayId()), 24);
    EXPECT_TRUE(Other.BoundingShaped(OverlayId()));
    EXPECT_TRUE(Overlay.windowFlags() & Qt::X11BypassWindowManagerHint) << "shaped, it is not framed";
    EXPECT_EQ(Overlay.pos(), Corner) << "in the same place";
    // Without compositing the screen shows the shape: the text where the paint is not black.
    const QImage painted = Overlay.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto wrong = [&] {
        return Other.WrongPixels(QRect(Overlay.pos(), Overlay.size()), painted, TargetColour & 0xFFFFFF);
    };
    EXPECT_TRUE(WaitUntil([&] { return wrong() == 0; })) << wrong() << " wrong pixels";

    Compositor = std::make_unique<DesktopProgram>(DesktopProgram::Kind::Compositor);
    ASSERT_TRUE(Compositor->IsRunning());
    EXPECT_TRUE(WaitUntil([&] { return Overlay.WindowTransparency() == Transparency::Alpha; }));
    EXPECT_EQ(Other.Depth(OverlayId()), 32);
    EXPECT_FALSE(Overlay.windowFlags() & Qt::X11BypassWindowManagerHint) << "composited, it is managed again";
    EXPECT_TRUE(ScreenShows(Painted()));
}

} // namespace

int main(int argc, char** argv)
{
    return RunXTests(argc, argv);
}
