// The overlay window on Qt's offscreen platform: keys, closing, the status line, the paint's shape,
// and the alarm presentation driven by its real timers.
#include "overlay/OverlayWindow.h"

#include "OverlayTestSupport.h"
#include "desktop/Colours.h"
#include "overlay/NewsTableImage.h"
#include "tests/support/FindChild.h"
#include "tests/support/TestRun.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class OverlayTest : public ::testing::Test
{
protected:
    OverlayTest()
    {
        QObject::connect(&Overlay, &OverlayWindow::NewsShown, [this] { ++NewsShownCount; });
        QObject::connect(&Overlay, &OverlayWindow::Closed, [this] { ++ClosedCount; });
        QObject::connect(&Overlay, &OverlayWindow::AlarmPresentationEnded,
                         [this] { Ended.push_back(EndClock.isValid() ? EndClock.elapsed() : 0); });
    }

    const DisplaySettings& Display() const { return Run.Settings.Display(); }
    void Edit(const std::function<void(SettingValues&)>& edit) { Run.Settings.Edit(edit); }

    // Presents and waits for the presentation's end; the milliseconds it took.
    qint64 PresentAndWait(const QString& picture, int alarmId)
    {
        const size_t before = Ended.size();
        EndClock.start();
        Overlay.PresentAlarm(picture, alarmId);
        EXPECT_TRUE(WaitUntil([&] { return Ended.size() > before; }, 10000));
        return Ended.empty() ? 0 : Ended.back();
    }

    QString WritePicture(const QString& name, QColor colour, QSize size = QSize(100, 80))
    {
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(colour);
        const QString path = Folder.filePath(name);
        EXPECT_TRUE(picture.save(path));
        return path;
    }

    QTemporaryDir Folder;
    TestRun Run{Folder.path() + QLatin1Char('/')};
    std::vector<QString> Messages;
    int NewsShownCount = 0;
    int ClosedCount = 0;
    QElapsedTimer EndClock;
    std::vector<qint64> Ended; // when each presentation ended, by EndClock
    OverlayWindow Overlay{*Run, Run.Paths,
                          OverlayWindowHooks{[this](const QString& text) { Messages.push_back(text); }}};

    QLabel* Picture() const { return Child<QLabel>(&Overlay, "ImageAlarm"); }
    QTimer* Timer(const char* name) const { return Child<QTimer>(&Overlay, name); }
};

// ---- Keys

TEST_F(OverlayTest, KeysMoveResizeAndStoreThePositionAsTheTableSays)
{
    struct Case
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int fontBefore;
        int fontAfter;
        QPoint moveBy;
        bool positionStored;
    };
    const Case cases[] = {
        {"Shift+Up raises the font without bound", Qt::Key_Up, Qt::ShiftModifier, 35, 36, {0, 0}, false},
        {"Shift+Down lowers the font", Qt::Key_Down, Qt::ShiftModifier, 12, 11, {0, 0}, false},
        {"Shift+Down stops at 6", Qt::Key_Down, Qt::ShiftModifier, 6, 6, {0, 0}, false},
        {"Shift+Left does nothing", Qt::Key_Left, Qt::ShiftModifier, 12, 12, {0, 0}, false},
        {"Shift+Escape does not close", Qt::Key_Escape, Qt::ShiftModifier, 12, 12, {0, 0}, false},
        {"Left", Qt::Key_Left, Qt::NoModifier, 12, 12, {-10, 0}, true},
        {"Ctrl+Left moves like Left", Qt::Key_Left, Qt::ControlModifier, 12, 12, {-10, 0}, true},
        {"Alt+Up moves like Up", Qt::Key_Up, Qt::AltModifier, 12, 12, {0, -10}, true},
        {"Right", Qt::Key_Right, Qt::NoModifier, 12, 12, {10, 0}, true},
        {"Down", Qt::Key_Down, Qt::NoModifier, 12, 12, {0, 10}, true},
        {"an unlisted key stores the position", Qt::Key_A, Qt::NoModifier, 12, 12, {0, 0}, true},
    };
    Overlay.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Overlay.move(300, 200);
        Edit([&](SettingValues& values) {
            values.Display.OverlayLeft = -1;
            values.Display.OverlayTop = -1;
            values.Display.NewsFontSize = c.fontBefore;
        });

        QTest::keyClick(&Overlay, static_cast<Qt::Key>(c.key), c.modifiers);

        EXPECT_EQ(Display().NewsFontSize, c.fontAfter);
        EXPECT_EQ(Overlay.pos(), QPoint(300, 200) + c.moveBy);
        EXPECT_EQ(Display().OverlayLeft, c.positionStored ? 300 + c.moveBy.x() : -1);
        EXPECT_EQ(Display().OverlayTop, c.positionStored ? 200 + c.moveBy.y() : -1);
        EXPECT_TRUE(Overlay.isVisible());
    }
    EXPECT_EQ(ClosedCount, 0);
}

TEST_F(OverlayTest, EscapeStoresThePositionHidesAndStopsTheAlarmChecks)
{
    Overlay.show();
    EXPECT_TRUE(Run->AlarmChecksRun());
    Overlay.move(420, 130);
    QTest::keyClick(&Overlay, Qt::Key_Escape);
    EXPECT_FALSE(Overlay.isVisible());
    EXPECT_EQ(Display().OverlayLeft, 420);
    EXPECT_EQ(Display().OverlayTop, 130);
    EXPECT_EQ(ClosedCount, 1);
    EXPECT_FALSE(Run->AlarmChecksRun());
}

TEST_F(OverlayTest, ClosingAHiddenOverlayStillSaysSo)
{
    ASSERT_FALSE(Overlay.isVisible());
    Overlay.close();
    EXPECT_EQ(ClosedCount, 1);
    // Hidden, not destroyed: it shows again.
    Overlay.show();
    EXPECT_TRUE(Overlay.isVisible());
}

// ---- ShowNews

TEST_F(OverlayTest, ShowNewsStatusLineFromTheCachedFeedsTime)
{
    Run->TakeWeek(NewsList{}, FeedSource::Local);
    Edit([](SettingValues& values) {
        values.Display.OverlayLeft = 77;
        values.Display.OverlayTop = 88;
    });
    Overlay.ShowNews();
    EXPECT_EQ(Overlay.StatusLine(), QStringLiteral("News last updated: Unknown (No file found) - Local"));
    EXPECT_EQ(Overlay.pos(), QPoint(77, 88));
    EXPECT_EQ(NewsShownCount, 1);

    QFile feed(Run.Paths.DataFolder + QStringLiteral("news.xml"));
    ASSERT_TRUE(feed.open(QIODevice::WriteOnly));
    feed.write("<weeklyevents/>");
    feed.flush();
    ASSERT_TRUE(
        feed.setFileTime(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 59)), QFileDevice::FileModificationTime));
    feed.close();
    Run->TakeWeek(NewsList{}, FeedSource::Server);
    Overlay.ShowNews();
    EXPECT_EQ(Overlay.StatusLine(), QStringLiteral("News last updated: 05.03.2026 14:07 - Server"));
    EXPECT_EQ(NewsShownCount, 2);
}

// A saved place where no screen shows the table's corner (a screen gone, a hand-edited file) gives
// the primary screen's corner, stored; a place on a screen, even partly beyond its edge, stays.
TEST_F(OverlayTest, ShowNewsBringsAPlaceOffEveryScreenBack)
{
    Run->TakeWeek(NewsList{}, FeedSource::Local);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint corner = QGuiApplication::primaryScreen()->availableGeometry().topLeft();
    struct Case
    {
        QPoint Saved;
        QPoint Shown;
    };
    const Case cases[] = {
        {{77, 88}, {77, 88}},
        {screen.bottomRight() - QPoint(50, 20), screen.bottomRight() - QPoint(50, 20)},
        {{-60, -20}, {-60, -20}},
        {screen.bottomRight() + QPoint(1, 1), corner},
        {{-1'000'000'000, 1'000'000'000}, corner},
        {{-100, 10}, corner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Saved.x() << "," << c.Saved.y());
        Edit([&c](SettingValues& values) {
            values.Display.OverlayLeft = c.Saved.x();
            values.Display.OverlayTop = c.Saved.y();
        });
        Overlay.ShowNews();
        EXPECT_EQ(Overlay.pos(), c.Shown);
        EXPECT_EQ(QPoint(Display().OverlayLeft, Display().OverlayTop), c.Shown);
    }
}

// ---- Paint: the shape

// The shape is exactly the painted pixels that are not black, the picture's included while shown.
TEST_F(OverlayTest, ShapeIsTheNonBlackPixelsOfThePaint)
{
    Run->TakeWeek(TodaysNews(), FeedSource::Server);
    Overlay.ShowNews(); // the status line
    Overlay.show();
    const QImage painted = Overlay.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRegion shape = Overlay.ShapeRegion();
    QImage shown(painted.size(), QImage::Format_RGB32);
    shown.fill(Qt::black);
    {
        QPainter painter(&shown);
        painter.setClipRegion(shape);
        painter.fillRect(shown.rect(), Qt::white);
    }
    int textPixels = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) {
            const bool black = painted.pixel(x, y) == qRgb(0, 0, 0);
            textPixels += black ? 0 : 1;
            if (black == (shown.pixel(x, y) == qRgb(255, 255, 255)))
                FAIL() << "pixel " << x << "," << y
                       << (black ? " black but shown" : " drawn but see-through");
        }
    EXPECT_GT(textPixels, 500); // the status line, titles and three rows

    // The table's texts are single-coloured in their one-pixel contour: no pixel blended between a
    // text colour and black. The contour is in the shape, grown by a pixel round every glyph.
    const QColor grey(0x80, 0x80, 0x80);
    const QColor contour = ToQColor(ContourColor);
    const QRect statusLine = shape.boundingRect() & QRect(0, 0, 600, 30);
    int greyPixels = 0;
    for (int y = statusLine.top(); y <= statusLine.bottom(); ++y)
        for (int x = statusLine.left(); x <= statusLine.right(); ++x) {
            const QRgb pixel = painted.pixel(x, y);
            if (pixel == grey.rgb()) {
                ++greyPixels;
                for (const QPoint side : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
                    ASSERT_NE(painted.pixel(QPoint(x, y) + side), qRgb(0, 0, 0))
                        << "no contour at " << x << "," << y;
            } else if (pixel != qRgb(0, 0, 0)) {
                ASSERT_EQ(QColor(pixel), contour) << x << "," << y;
            }
        }
    EXPECT_GT(greyPixels, 100);

    // Without the outline, the text alone.
    Edit([](SettingValues& values) { values.Display.OutlineText = false; });
    const QImage plain = Overlay.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = statusLine.top(); y <= statusLine.bottom(); ++y)
        for (int x = statusLine.left(); x <= statusLine.right(); ++x) {
            const QRgb pixel = plain.pixel(x, y);
            if (pixel != qRgb(0, 0, 0)) {
                ASSERT_EQ(QColor(pixel), grey) << x << "," << y;
            }
        }
}

TEST_F(OverlayTest, EmptyPaintShowsNothingRatherThanABlackWindow)
{
    // "No news items available." in the key colour.
    Edit([](SettingValues& values) { values.Display.StatusHeaderColor = 0x000000; });
    Overlay.show();
    Overlay.grab();
    EXPECT_FALSE(Overlay.ShapeRegion().isEmpty());
    EXPECT_TRUE((Overlay.ShapeRegion() & Overlay.rect()).isEmpty());
}

// The table follows the week and the settings that draw it, without being asked: a new week, a
// currency ticked or a larger font repaint it; a lead time or the status line's colour do not.
TEST_F(OverlayTest, TheTableRepaintsWhenWhatItShowsChanges)
{
    Overlay.show();
    QCoreApplication::processEvents();
    int paints = 0;
    struct PaintCounter : QObject
    {
        int& Count;
        explicit PaintCounter(int& count) : Count(count) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            Count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter(paints);
    Overlay.installEventFilter(&counter);
    struct Case
    {
        const char* Name;
        std::function<void()> Change;
        bool Repaints;
    };
    const Case cases[] = {
        {"a new week", [this] { Run->TakeWeek(TodaysNews(), FeedSource::Server); }, true},
        {"a currency", [this] { Edit([](SettingValues& v) { v.Selected.Countries[5] = true; }); }, true},
        {"the font size", [this] { Edit([](SettingValues& v) { v.Display.NewsFontSize = 14; }); }, true},
        {"a lead time", [this] { Edit([](SettingValues& v) { v.Display.Alarm1LeadMinutes = 7; }); }, false},
        {"the status colour", [this] { Edit([](SettingValues& v) { v.Display.StatusHeaderColor = 5; }); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        paints = 0;
        c.Change();
        // Posted paints are delivered by the event loop; none comes by itself meanwhile.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(paints > 0, c.Repaints);
    }
}

// ---- Alarm presentation

// What the presentation did, in milliseconds since the start.
struct Recording
{
    std::vector<qint64> Shown, Hidden, Sounds;
};

class PictureWatch : public QObject
{
public:
    PictureWatch(QLabel* picture, const QElapsedTimer& clock, Recording& recording)
        : Clock(clock), Record(recording)
    {
        picture->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            Record.Shown.push_back(Clock.elapsed());
        else if (event->type() == QEvent::Hide)
            Record.Hidden.push_back(Clock.elapsed());
        return false;
    }

private:
    const QElapsedTimer& Clock;
    Recording& Record;
};

// Each time is due at its tick of the 500 ms timer, give or take the event loop's latency.
void ExpectNear(const std::vector<qint64>& actual, const std::vector<qint64>& expected, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_GE(actual[i], expected[i] - 10) << i;
        EXPECT_LE(actual[i], expected[i] + 250) << i;
    }
}

TEST_F(OverlayTest, PresentationFlashesThreeTimesAndEndsAfterThreeAndAHalfSeconds)
{
    Overlay.show();
    const QString picture = WritePicture(QStringLiteral("alarm.png"), Qt::yellow);
    QElapsedTimer clock;
    Recording record;
    PictureWatch watch(Picture(), clock, record);
    QObject::connect(&Overlay, &OverlayWindow::AlarmSoundStarted, [&](const QString& file) {
        EXPECT_EQ(file, Run.Paths.AlarmSoundFile);
        record.Sounds.push_back(clock.elapsed());
    });
    bool repaintRunningDuring = true;
    QTimer::singleShot(1200, [&] { repaintRunningDuring = Timer("RepaintTimer")->isActive(); });

    clock.start();
    const qint64 returned = PresentAndWait(picture, 1);

    ExpectNear(record.Shown, {500, 1500, 2500}, "picture shown");
    ExpectNear(record.Hidden, {1000, 2000, 3000}, "picture hidden");
    ExpectNear(record.Sounds, {500, 1500, 2500}, "sound started");
    EXPECT_GE(returned, 3470);
    EXPECT_LE(returned, 3900);
    EXPECT_FALSE(repaintRunningDuring);
    EXPECT_TRUE(Timer("RepaintTimer")->isActive());
    EXPECT_EQ(Timer("RepaintTimer")->remainingTime() > 59000, true) << "a fresh repaint period";
    EXPECT_FALSE(Timer("TimerFlashing")->isActive());
    EXPECT_FALSE(Picture()->isVisibleTo(&Overlay));
    EXPECT_EQ(Overlay.Presentation().FlashTickCount(), 6);
    EXPECT_TRUE(Messages.empty());
    // The picture fits the control unscaled, so it is shown at its own size.
    EXPECT_EQ(Picture()->pixmap().size(), QSize(100, 80));
}

TEST_F(OverlayTest, SecondAlarmTakesOverAndThePresentationEndsOnceAtItsEnd)
{
    Overlay.show();
    const QString first = WritePicture(QStringLiteral("alarm.png"), Qt::yellow);
    const QString second = WritePicture(QStringLiteral("alarm2.png"), Qt::cyan, QSize(900, 300));
    Edit([](SettingValues& values) {
        values.Selected.Alarm2.Visual = true;
        values.Selected.Alarm2.Sound = false;
    });
    QElapsedTimer clock;
    Recording record;
    PictureWatch watch(Picture(), clock, record);
    QObject::connect(&Overlay, &OverlayWindow::AlarmSoundStarted,
                     [&] { record.Sounds.push_back(clock.elapsed()); });

    QTimer::singleShot(700, [&] { Overlay.PresentAlarm(second, 2); });
    clock.start();
    const qint64 ended = PresentAndWait(first, 1);
    // Only the flashing timer's last tick ends a presentation: with it stopped and nothing queued,
    // no second end can follow.
    RunPostedEvents();
    EXPECT_TRUE(Overlay.Presentation().Done());
    EXPECT_FALSE(Timer("TimerFlashing")->isActive());

    ASSERT_EQ(Ended.size(), 1u) << "one presentation, taken over";
    // The flashing timer's period runs on: the take-over's ticks keep the first start's rhythm.
    EXPECT_GE(ended - 700, 3270);
    EXPECT_LE(ended - 700, 3600);
    // Alarm 1 shows its picture at 500 ms; from the take-over at 700 ms alarm 2 starts at tick 0
    // (1000 ms, the picture already shown), hides at 1500 and flashes again at 2000 and 3000.
    ExpectNear(record.Shown, {500, 2000, 3000}, "picture shown");
    ExpectNear(record.Hidden, {1500, 2500, 3500}, "picture hidden");
    ExpectNear(record.Sounds, {500}, "alarm 2 has no sound");
    // The wide picture is scaled down into the control, keeping its proportions.
    EXPECT_EQ(Picture()->pixmap().width(), 338);
    EXPECT_NEAR(Picture()->pixmap().height(), 113, 1);
}

TEST_F(OverlayTest, MissingPictureIsReportedAndTheLastPictureIsUsed)
{
    Overlay.show();
    Edit([](SettingValues& values) {
        values.Selected.Alarm1.Visual = false;
        values.Selected.Alarm1.Sound = false;
    });
    int sounds = 0;
    QObject::connect(&Overlay, &OverlayWindow::AlarmSoundStarted, [&] { ++sounds; });
    const QString missing = Folder.filePath(QStringLiteral("no-such-alarm.png"));

    const qint64 took = PresentAndWait(missing, 1);

    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], QStringLiteral("Image file not found: ") + missing);
    // Before any picture was shown, the built-in one, fitted into the picture's place.
    const QPixmap builtIn = Picture()->pixmap();
    ASSERT_FALSE(builtIn.isNull());
    EXPECT_EQ(builtIn.height(), 314);
    // Neither box checked: nothing seen or heard, yet the whole cycle runs.
    EXPECT_EQ(sounds, 0);
    EXPECT_GE(took, 3470);

    // Missing once more: the last picture stays.
    PresentAndWait(missing, 1);
    EXPECT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Picture()->pixmap().cacheKey(), builtIn.cacheKey());
}

// The picture's window is made on the first show; an alarm that comes first makes it itself.
TEST_F(OverlayTest, AnAlarmBeforeTheFirstShowRunsItsCycleWithoutShowingThePicture)
{
    EXPECT_EQ(Overlay.findChild<QLabel*>(QStringLiteral("ImageAlarm")), nullptr) << "made when needed";
    int sounds = 0;
    QObject::connect(&Overlay, &OverlayWindow::AlarmSoundStarted, [&] { ++sounds; });

    PresentAndWait(WritePicture(QStringLiteral("alarm.png"), Qt::yellow), 1);

    EXPECT_EQ(Picture()->pixmap().size(), QSize(100, 80));
    EXPECT_FALSE(Picture()->isVisible()) << "the picture is seen only over a shown overlay";
    EXPECT_EQ(sounds, 3);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(OverlayTest, UnreadablePictureRaisesAndNothingIsPresented)
{
    const QString broken = Folder.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();

    try {
        Overlay.PresentAlarm(broken, 2);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("broken.png"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(Timer("RepaintTimer")->isActive());
    EXPECT_FALSE(Timer("TimerFlashing")->isActive());
    EXPECT_TRUE(Overlay.Presentation().Done());
    EXPECT_TRUE(Messages.empty());
}

} // namespace
