// The feed merge: a fixture shaped like the real feed, local time in pinned zones, and the carry-over
// of alarm flags across refetches.
#include "news/NewsItems.h"
#include "news/NewsMerge.h"
#include "tests/support/ZoneGuard.h"

#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The strings go into the XML unescaped, so a title must not contain markup characters. Country
// comes last with a default, so that most rows need only three values.
struct Event
{
    const char* Title;
    const char* Date;
    const char* Time;
    const char* Country = "USD";
};

// A calendar document in the feed's shape holding these events.
CalendarDocument Feed(const std::vector<Event>& events, const char* eventName = "event")
{
    // Date, time and impact are wrapped in CDATA, title and country are plain text. Impact is the
    // same for each event, and forecast and previous are empty. A test that needs other values
    // there builds its own XML.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<weeklyevents>\n";
    for (const Event& e : events) {
        // The element name is a parameter so that a test can write events under a name the merge
        // does not take.
        xml += QByteArray("<") + eventName + "><title>" + e.Title + "</title><country>" + e.Country +
               "</country><date><![CDATA[" + e.Date + "]]></date><time><![CDATA[" + e.Time +
               "]]></time><impact><![CDATA[High]]></impact><forecast/><previous/></" + eventName + ">\n";
    }
    return LoadCalendar(xml + "</weeklyevents>\n");
}

CalendarDocument FixtureFeed(const char* name)
{
    // The macro has to expand to a string literal, since it is joined with the slash at compile
    // time.
    QFile file(QStringLiteral(KALVORA_TEST_DATA "/") + QLatin1StringView(name));
    // An exception fails the test with its real cause; going on would parse empty input and fail
    // later in a misleading way.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture");
    return LoadCalendar(file.readAll());
}

// Builds an item as it stands in the list before a merge. Carrying flags over depends on title,
// day and flags only, so country, impact and the other texts keep their defaults.
TNewsItem Flagged(const char* title, TDateTime date, bool alarm1, bool alarm2)
{
    TNewsItem item;
    item.Title = QString::fromUtf8(title);
    item.NewsDate = date;
    // Noon of that day as a whole date-time. The time plays no part in matching old items to new
    // events.
    item.NewsTime = date + 0.5;
    item.AlarmTriggered = alarm1;
    item.AlarmTriggered2 = alarm2;
    return item;
}

std::string Show(TDateTime value)
{
    return (FormatIsoDate(value) + QLatin1Char(' ') + FormatHourMinute(value)).toStdString();
}

std::string Moment(const TNewsItem& item)
{
    return Show(EventMoment(item));
}

TEST(ProcessXMLAndFillNewsList, ReadsAFeedShapedLikeTheRealOne)
{
    // POSIX notation counts the offset westwards, so "-1" means one hour ahead of UTC: a feed time
    // of 1:30pm becomes 14:30. The name in angle brackets is only a label.
    ZoneGuard zone("<+01>-1");
    NewsList list;
    // This item has no counterpart in the feed and must be gone afterwards. The next one matches a
    // feed event by title and day, and its flag has to come back in the last expected row.
    list.Append(Flagged("Stale Item", EncodeDate(2024, 1, 8), false, false));
    list.Append(Flagged("Consumer Sentiment", EncodeDate(2024, 1, 19), true, false));
    ProcessXMLAndFillNewsList(FixtureFeed("feed-week.xml"), list);

    struct Expected
    {
        // The title keeps its surrounding blanks, as the first row shows, while country and impact
        // are trimmed and upper-cased.
        const char* Title;
        const char* Country;
        const char* Impact;
        // Local time, one hour ahead of the feed: the row dated 2024-01-16 00:30 stands for 23:30
        // UTC on the 15th.
        const char* Moment;
        const char* Forecast;
        const char* Previous;
        bool Alarm1;
    };
    // All Day, Tentative, an impossible date, a nested element, short or year-first dates, an event
    // named "Event" and one nested deeper are not in the list; the events after them are.
    const Expected expected[] = {
        {" Retail Sales ", "USD", "HIGH", "2024-01-15 14:30", "0.4%", "0.3%", false},
        {"ECB President \u20ac Speaks", "EUR", "MEDIUM", "2024-01-15 09:30", "", "", false},
        {"Slash Date", "CAD", "LOW", "2024-01-15 01:15", "", "", false},
        {"Hexadecimal Pieces", "AUD", "LOW", "2024-01-15 13:00", "", "", false},
        {"Crosses Midnight", "NZD", "MEDIUM", "2024-01-16 00:30", "", "", false},
        {"Consumer Sentiment", "USD", "LOW", "2024-01-19 16:00", "", "69.7", true},
    };
    // Stops here on a wrong count, as the loop pairs list items and expected rows by index.
    ASSERT_EQ(list.Count(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < list.Count(); ++i) {
        const TNewsItem& item = list.Item(i);
        const Expected& e = expected[i];
        SCOPED_TRACE(e.Title);
        EXPECT_EQ(item.Title, QString::fromUtf8(e.Title));
        EXPECT_EQ(item.Country, QLatin1StringView(e.Country));
        EXPECT_EQ(item.Impact, QLatin1StringView(e.Impact));
        EXPECT_EQ(Moment(item), e.Moment);
        EXPECT_EQ(item.Forecast, QLatin1StringView(e.Forecast));
        EXPECT_EQ(item.Previous, QLatin1StringView(e.Previous));
        // The merge splits a moment into a day without a fraction and a time without a day. The
        // placeholder and the test items differ: they leave a whole date-time in NewsTime.
        EXPECT_EQ(item.NewsDate, DatePart(item.NewsDate)) << "a whole day";
        EXPECT_EQ(DatePart(item.NewsTime), 0) << "a pure time of day";
        EXPECT_EQ(item.AlarmTriggered, e.Alarm1);
        EXPECT_FALSE(item.AlarmTriggered2);
    }
}

TEST(ProcessXMLAndFillNewsList, TakesTheFeedAsUtcInEveryZone)
{
    struct Case
    {
        const char* Zone;
        const char* Date;
        const char* Time;
        const char* Local;
    };
    // The fixed offsets cover a change of day, of year and into a leap day. The Berlin rows cover
    // both clock changes. On 31 March 2024 local time jumps from 2:00 to 3:00 at 1:00 UTC, so
    // 12:30am becomes 01:30 but 1:30am becomes 03:30. On 27 October the hour from 2:00 is
    // repeated, so 12:30am and 1:30am UTC both become 02:30.
    const Case cases[] = {
        {"UTC", "01-15-2024", "1:30pm", "2024-01-15 13:30"},
        {"<+01>-1", "01-15-2024", "1:30pm", "2024-01-15 14:30"},
        {"<+02>-2", "01-15-2024", "11:30pm", "2024-01-16 01:30"},
        {"<+02>-2", "12-31-2024", "10:00pm", "2025-01-01 00:00"},
        {"<-05>5", "03-01-2024", "2:00am", "2024-02-29 21:00"},
        {"Europe/Berlin", "01-15-2024", "1:30pm", "2024-01-15 14:30"},
        {"Europe/Berlin", "07-15-2024", "1:30pm", "2024-07-15 15:30"},
        {"Europe/Berlin", "03-31-2024", "12:30am", "2024-03-31 01:30"},
        {"Europe/Berlin", "03-31-2024", "1:30am", "2024-03-31 03:30"},
        {"Europe/Berlin", "10-27-2024", "12:30am", "2024-10-27 02:30"},
        {"Europe/Berlin", "10-27-2024", "1:30am", "2024-10-27 02:30"},
        {"Europe/Berlin", "06-30-2024", "10:30pm", "2024-07-01 00:30"},
        // Before day 0 the moment keeps its time of day, on the right day.
        {"UTC", "12-29-1899", "11:30pm", "1899-12-29 23:30"},
        {"<-05>5", "12-30-1899", "1:00am", "1899-12-29 20:00"},
    };
    // A named zone needs the system's zone database. Where it is not at this path, the Berlin rows
    // are skipped instead of failing.
    const bool haveZoneData = std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Zone << ' ' << c.Date << ' ' << c.Time);
        // Names starting with '<' carry their own offset and "UTC" has none, so these rows run
        // without zone files.
        if (c.Zone[0] != '<' && c.Zone[0] != 'U' && !haveZoneData)
            continue;
        // Has to stand before the Feed call below, so that loading and merging both happen in this
        // row's zone.
        ZoneGuard zone(c.Zone);
        NewsList list;
        ProcessXMLAndFillNewsList(Feed({{"Event", c.Date, c.Time}}), list);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(Moment(list.Item(0)), c.Local);
    }
}

// Both arguments are passed by reference and rewritten. 23:30 on the 15th is 01:30 on the 16th two
// hours east: date moves on to the 16th, and dateTime keeps only the time of day, which prints
// with day 0, 1899-12-30.
TEST(ConvertToLocalTime, ReturnsTheLocalDayAndAPureTimeOfDay)
{
    ZoneGuard zone("<+02>-2");
    TDateTime date = EncodeDate(2024, 1, 15);
    TDateTime dateTime = date + EncodeTime(23, 30, 0, 0);
    ConvertToLocalTime(dateTime, date);
    EXPECT_EQ(date, EncodeDate(2024, 1, 16));
    EXPECT_EQ(Show(dateTime), "1899-12-30 01:30");
}

TEST(PreservationKey, IsTheUpperCasedTrimmedTitleAndTheLocalDay)
{
    struct Case
    {
        const char* Title;
        const char* Key;
    };
    const Case cases[] = {
        {" Retail Sales ", "RETAIL SALES|2024-01-15"},
        {"\t\n cpi m/m\r", "CPI M/M|2024-01-15"},
        {"\u00fcber caf\u00e9", "\u00fcBER CAF\u00e9|2024-01-15"},
        {"a | b", "A | B|2024-01-15"},
        {"", "|2024-01-15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        EXPECT_EQ(PreservationKey(Flagged(c.Title, EncodeDate(2024, 1, 15), false, false)),
                  QString::fromUtf8(c.Key));
    }
    // Test items keep a whole date-time in NewsTime; only NewsDate's day counts.
    TNewsItem item = Flagged("x", EncodeDate(2024, 1, 15), false, false);
    // NewsTime is put on the 16th on purpose: the key must still name the 15th.
    item.NewsTime = EncodeDate(2024, 1, 16) + 0.25;
    EXPECT_EQ(PreservationKey(item), QStringLiteral("X|2024-01-15"));
}

TEST(ProcessXMLAndFillNewsList, CarriesAlarmFlagsOverByTitleAndLocalDay)
{
    ZoneGuard zone("UTC");
    const TDateTime jan15 = EncodeDate(2024, 1, 15);
    const TDateTime jan16 = EncodeDate(2024, 1, 16);
    struct Flags
    {
        bool Alarm1, Alarm2;
        // Lets the two vectors of flags be compared in a single expectation.
        bool operator==(const Flags&) const = default;
    };
    struct Case
    {
        const char* Name;
        std::vector<TNewsItem> Old;
        std::vector<Event> Feed;
        // One pair for each feed event, in feed order.
        std::vector<Flags> Expected;
    };
    const Case cases[] = {
        {"a refetch of the same feed restores both flags of each event",
         {Flagged("CPI", jan15, true, false), Flagged("GDP", jan15, true, true),
          Flagged("PMI", jan15, false, true), Flagged("NFP", jan15, false, false)},
         {{"CPI", "01-15-2024", "1:30pm"},
          {"GDP", "01-15-2024", "2:30pm"},
          {"PMI", "01-15-2024", "3:30pm"},
          {"NFP", "01-15-2024", "4:30pm"}},
         {{true, false}, {true, true}, {false, true}, {false, false}}},
        {"a changed time keeps the flags; a changed title or day loses them",
         {Flagged("CPI", jan15, true, true), Flagged("GDP", jan15, true, true),
          Flagged("PMI", jan15, true, true)},
         {{"CPI", "01-15-2024", "9:00am"},
          {"GDP q/q", "01-15-2024", "1:30pm"},
          {"PMI", "01-16-2024", "1:30pm"}},
         {{true, true}, {false, false}, {false, false}}},
        {"title case and surrounding blanks do not matter; other letters than a-z do",
         {Flagged(" retail sales\t", jan15, true, false), Flagged("caf\u00e9", jan15, true, false)},
         {{"RETAIL SALES", "01-15-2024", "1:30pm"}, {"CAF\u00c9", "01-15-2024", "1:30pm"}},
         {{true, false}, {false, false}}},
        {"all events with one key get the flags of the last flagged old item",
         {Flagged("Speech", jan15, true, true), Flagged("Speech", jan15, true, false),
          Flagged("Speech", jan15, false, false)},
         {{"Speech", "01-15-2024", "9:00am", "USD"},
          {"Speech", "01-15-2024", "3:00pm", "EUR"},
          {"Speech", "01-15-2024", "5:00pm", "USD"}},
         {{true, false}, {true, false}, {true, false}}},
        {"a flagged placeholder passes its flags to a feed event of the same title and day",
         {[&] {
             // Dated the 16th by the clock passed in, so of the two feed events with this title
             // only the one on the 16th matches; the one on the 15th stays unflagged.
             TNewsItem placeholder = PlaceholderItem(jan16 + EncodeTime(10, 0, 0, 0));
             placeholder.AlarmTriggered = true;
             return placeholder;
         }()},
         {{"Local file missing. Wait for server.", "01-16-2024", "1:00pm"},
          {"Local file missing. Wait for server.", "01-15-2024", "1:00pm"}},
         {{true, false}, {false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        NewsList list;
        for (const TNewsItem& item : c.Old)
            list.Append(item);
        // Old flags are taken from the same list that the new events then fill, so the old items
        // must be in it before this call.
        ProcessXMLAndFillNewsList(Feed(c.Feed), list);
        std::vector<Flags> flags;
        for (const TNewsItem& item : list)
            flags.push_back({item.AlarmTriggered, item.AlarmTriggered2});
        EXPECT_EQ(flags, c.Expected);
    }
}

TEST(ProcessXMLAndFillNewsList, AnEventMovedToAnotherLocalDayStartsUnflagged)
{
    // Read in each zone: the events are converted to local time as they are read.
    const auto feed = [] { return Feed({{"GDP", "01-15-2024", "11:30pm"}}); };
    // One list goes through both merges: the flags that the second could carry over are those the
    // first one left.
    NewsList list;
    list.Append(Flagged("GDP", EncodeDate(2024, 1, 15), true, true));
    {
        // In UTC 11:30pm stays on the 15th, so the key equals that of the old item and its flags
        // are kept.
        ZoneGuard zone("UTC");
        ProcessXMLAndFillNewsList(feed(), list);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_TRUE(list.Item(0).AlarmTriggered);
        EXPECT_EQ(PreservationKey(list.Item(0)), QStringLiteral("GDP|2024-01-15"));
    }
    {
        // The user's zone moved two hours east: the same event is now on the 16th.
        ZoneGuard zone("<+02>-2");
        // 11:30pm UTC is now 01:30 on the 16th. The list holds only the key for the 15th, so
        // nothing matches and the event starts without flags.
        ProcessXMLAndFillNewsList(feed(), list);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_FALSE(list.Item(0).AlarmTriggered);
        EXPECT_FALSE(list.Item(0).AlarmTriggered2);
        EXPECT_EQ(PreservationKey(list.Item(0)), QStringLiteral("GDP|2024-01-16"));
    }
}

TEST(ProcessXMLAndFillNewsList, EmptiesTheListWithoutEventChildren)
{
    ZoneGuard zone("UTC");
    // Four ways to have nothing to list: element names are case-sensitive, so "Event" is not an
    // event; a root with just a comment; an empty root; and events that are each unusable for
    // their time or date.
    const CalendarDocument documents[] = {
        Feed({{"CPI", "01-15-2024", "1:30pm"}}, "Event"),
        LoadCalendar("<weeklyevents><!-- none this week --></weeklyevents>"),
        LoadCalendar("<weeklyevents/>"),
        Feed({{"All Day", "01-15-2024", "All Day"}, {"Bad", "13-01-2024", "1:30pm"}}),
    };
    for (const auto& doc : documents) {
        NewsList list;
        // Flagged on purpose: not even an item with alarm flags outlives a merge that brings no
        // events.
        list.Append(Flagged("Old", EncodeDate(2024, 1, 15), true, true));
        ProcessXMLAndFillNewsList(doc, list);
        EXPECT_EQ(list.Count(), 0);
    }
}

TEST(ProcessXMLAndFillNewsList, SkipsUnusableEventsAndReadsOn)
{
    ZoneGuard zone("UTC");
    struct Case
    {
        const char* Date;
        const char* Time;
        bool Accepted;
    };
    const Case cases[] = {
        {"01-15-2024", "1:30pm", true},
        {"01/15/2024", "1:30pm", true},
        {"01.15x2024", "1:30pm", true},
        {"$1-$F-2024", "1:30pm", true},
        {" 1- 9-2024", "1:30pm", true},
        {"1-15-2024", "1:30pm", false},
        {"2024-01-15", "1:30pm", false},
        {"01-15-2024 ", "1:30pm", false},
        {"", "1:30pm", false},
        {"13-01-2024", "1:30pm", false},
        {"02-30-2024", "1:30pm", false},
        {"00-15-2024", "1:30pm", false},
        {"01-15-0000", "1:30pm", false},
        {"01-15-2024", "All Day", false},
        {"01-15-2024", "Tentative", false},
        {"01-15-2024", "", false},
        {"01-15-2024", "13:00pm", false},
        {"01-15-2024", "24:00", false},
        {"01-15-2024", "Day 1", false},
        {"01\u00e915\u00e92024", "1:30pm", true},
        {"01-15-2024", "1:30pm                                    ", true},
        {"01-15-2024", "1:30\u00a0pm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.Date << "\" \"" << c.Time << '"');
        NewsList list;
        // Its flag must reach the feed's second event in each row, which shows that an unusable
        // first event disturbs neither the reading nor the carry-over.
        list.Append(Flagged("Last", EncodeDate(2024, 1, 19), false, true));
        ProcessXMLAndFillNewsList(Feed({{"First", c.Date, c.Time}, {"Last", "01-19-2024", "8:00am"}}), list);
        ASSERT_EQ(list.Count(), c.Accepted ? 2 : 1);
        // Counting from the end finds the event whether or not the first one was accepted.
        EXPECT_EQ(list.Item(list.Count() - 1).Title, QStringLiteral("Last"));
        EXPECT_TRUE(list.Item(list.Count() - 1).AlarmTriggered2);
    }
}

TEST(ProcessXMLAndFillNewsList, KeepsCountryAndImpactTrimmedAndUpperCased)
{
    ZoneGuard zone("UTC");
    struct Case
    {
        const char* Text;
        const char* Kept;
    };
    // The same text is used for country and impact, as both follow one rule. The long row shows
    // that neither is cut to a fixed length, and blanks alone give an empty string.
    const Case cases[] = {
        {" usd ", "USD"},
        {"\tHigh\n", "HIGH"},
        {"n\u00e9w z\u00fcrich", "N\u00e9W Z\u00fcRICH"},
        {"   a rather long impact word that goes on and on   ",
         "A RATHER LONG IMPACT WORD THAT GOES ON AND ON"},
        {"", ""},
        {"  ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // The root has another name here, and title, forecast and previous are left out: the event
        // is still listed, so none of these is required.
        const QByteArray xml = QByteArray("<w><event><country>") + c.Text + "</country><impact>" + c.Text +
                               "</impact><date>01-15-2024</date><time>1:30pm</time></event></w>";
        NewsList list;
        ProcessXMLAndFillNewsList(LoadCalendar(xml), list);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Item(0).Country, QString::fromUtf8(c.Kept));
        EXPECT_EQ(list.Item(0).Impact, QString::fromUtf8(c.Kept));
    }
}

TEST(ProcessXMLAndFillNewsList, SkipsAnEventWithAChildThatIsNotPlainText)
{
    ZoneGuard zone("UTC");
    // In turn: an element inside the title, text split by a comment, text followed by CDATA, and a
    // date wrapped in an element of its own. The second and third would read as plain words if
    // their pieces were joined, yet they too cost the whole event.
    const char* children[] = {
        "<title>a<b>b</b></title>",
        "<country>US<!-- x -->D</country>",
        "<forecast>1<![CDATA[%]]></forecast>",
        "<date><d>01-15-2024</d></date>",
    };
    for (const char* child : children) {
        SCOPED_TRACE(child);
        // The bad child comes before a usable date and time, so it alone can be the reason for
        // skipping the event. In the last row this means that a good second date does not make up
        // for a bad first one.
        const QByteArray xml =
            QByteArray("<w><event>") + child +
            "<date>01-15-2024</date><time>1:30pm</time></event>"
            "<event><title>Next</title><date>01-16-2024</date><time>1:30pm</time></event></w>";
        NewsList list;
        ProcessXMLAndFillNewsList(LoadCalendar(xml), list);
        // One item titled "Next" means that the bad event is dropped whole and the one after it is
        // still read.
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Item(0).Title, QStringLiteral("Next"));
    }
}

} // namespace
