// A fetch inside a running application keeps dispatching events while the server is waited for:
// timers and repaints go on, a second fetch meanwhile does nothing, and telling the application to
// quit ends the wait at once.
#include "news/FeedRetrieval.h"
#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <optional>

namespace {

constexpr TDateTime Today = 46371.5; // 15.12.2026 12:00
// A clock that stands still, for the tests that check how many items there are and not how they
// are dated.
const std::function<TDateTime()> Fixed = [] { return Today; };

// The server stays silent, so the total bound of 2 s is what ends a fetch; the tick count and the
// 1900 ms expected below are chosen to fit it.
HttpBounds ShortBounds()
{
    HttpBounds bounds;
    bounds.ConnectTimeout = std::chrono::milliseconds(2000);
    bounds.TotalTimeout = std::chrono::milliseconds(2000);
    return bounds;
}

class FeedWaitTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so each starts with an empty folder, without
    // a cached feed, and with an empty list.
    QTemporaryDir Folder;
    NewsList News;
    QString Source;
    SilentServer Silent;
};

TEST_F(FeedWaitTest, EventsAreDispatchedWhileTheServerIsSilent)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(100);

    QElapsedTimer elapsed;
    elapsed.start();
    // Advances with real time, so the placeholder's date tells whether the clock was read before
    // or after the wait.
    const auto movingClock = [&] { return Today + elapsed.elapsed() / MSecsPerDay; };

    const FetchResult result = FetchAndProcessNews(Silent.Url("/ff_calendar_thisweek.xml"), Folder.path(),
                                                   News, Source, movingClock, ShortBounds());

    EXPECT_FALSE(result.Merged);
    // 2000 ms at one tick per 100 ms allow about 20; asking for half leaves room for a slow
    // machine.
    EXPECT_GE(ticks, 10) << "the timer stood still during the download";
    ASSERT_EQ(News.Count(), 1); // no cache: the placeholder
    // The placeholder is dated one minute past the clock reading, so taking that minute off gives
    // back the reading.
    const TDateTime placeholderClock = News.Item(0).NewsTime - 1 / MinutesPerDay;
    // Whole milliseconds: the day fraction carries rounding noise far below one.
    EXPECT_GE(std::llround((placeholderClock - Today) * MSecsPerDay), 1900)
        << "dated before the download ended";
}

TEST_F(FeedWaitTest, ASecondFetchDuringTheFirstChangesNothing)
{
    std::optional<FetchResult> inner;
    // Fires 200 ms into the outer fetch's 2 s, out of its event dispatching, so the inner call
    // runs while the outer one is still on the stack.
    QTimer::singleShot(200, [&] {
        inner = FetchAndProcessNews(Silent.Url("/ff_calendar_thisweek.xml"), Folder.path(), News, Source,
                                    Fixed, ShortBounds());
    });

    FetchAndProcessNews(Silent.Url("/ff_calendar_thisweek.xml"), Folder.path(), News, Source, Fixed,
                        ShortBounds());

    ASSERT_TRUE(inner.has_value());
    EXPECT_FALSE(inner->Merged);
    EXPECT_EQ(News.Count(), 1) << "only the outer fetch appends its placeholder";
}

TEST_F(FeedWaitTest, QuittingTheApplicationEndsTheWaitAtOnce)
{
    HttpBounds bounds;
    bounds.ConnectTimeout = std::chrono::milliseconds(20000);
    bounds.TotalTimeout = std::chrono::milliseconds(20000);
    QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
    QElapsedTimer clock;
    clock.start();

    const FetchResult result = FetchAndProcessNews(Silent.Url("/ff_calendar_thisweek.xml"), Folder.path(),
                                                   News, Source, Fixed, bounds);

    // Far above the 200 ms at which the exit comes and far below the 20 s bounds.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(result.Merged);
    EXPECT_EQ(News.Count(), 0) << "an abandoned fetch neither falls back nor appends a placeholder";
}

} // namespace
