// The overlay table's layout over fixed-width fake metrics: positions, filters, colours and the
// period handed to the pause file.
#include "layout/NewsLayout.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>

namespace {

// 10 pixels per character regular, 12 bold; every text 20 high unless told otherwise.
class FakeMetrics : public TextMetrics
{
public:
    // Width depends on the number of characters alone, which lets the tests work out positions by
    // hand: "MEDIUM" is 60 regular and 72 bold.
    int TextWidth(const QString& text, bool bold) const override
    {
        return static_cast<int>(text.size()) * (bold ? 12 : 10);
    }
    // A height set in Heights applies to that exact text only, so a test can make one line taller
    // and leave the others at 20.
    int TextHeight(const QString& text, bool) const override
    {
        const auto it = Heights.find(text);
        return it == Heights.end() ? 20 : it->second;
    }
    std::map<QString, int> Heights;
};

// A fixed moment is handed to the layout as the current time, so no result depends on the day or
// hour of the run.
const TDateTime Today = EncodeDate(2026, 3, 5);
const TDateTime Noon = Today + EncodeTime(12, 0, 0, 0);

// Splits the moment into the separate date and time an item stores. The defaults give an item that
// the default selections let through, so a test names just the value it is about.
TNewsItem Event(TDateTime moment, const char* country = "USD", const char* impact = "HIGH",
                const char* title = "CPI m/m")
{
    TNewsItem item;
    item.NewsDate = DatePart(moment);
    item.NewsTime = TimePart(moment);
    item.Country = QString::fromLatin1(country);
    item.Impact = QString::fromLatin1(impact);
    item.Title = QString::fromLatin1(title);
    item.Forecast = QStringLiteral("0.3%");
    item.Previous = QStringLiteral("0.2%");
    return item;
}

// Everything but the status text keeps its default, Height included; the tests about rows that do
// not fit set Height themselves.
NewsLayoutInputs Inputs()
{
    NewsLayoutInputs inputs;
    inputs.LastUpdatedText = QStringLiteral("Updated");
    return inputs;
}

// Texts of the ops on line y, in order.
QStringList TextsAt(const NewsLayout& layout, int y)
{
    QStringList texts;
    for (const DrawOp& op : layout.Ops) {
        // The exact top edge identifies a line, so the expected y has to be worked out to the
        // pixel; a wrong one gives an empty list.
        if (op.Y == y)
            texts << op.Text;
    }
    return texts;
}

// With every column shown: Imp 10 (widest MEDIUM 60), Day 80 (DD.MM.YYYY 100), Time 190 (50),
// Title 250 (38 X = 380), Cur 640 (30), Forc 680 (70), Prev 760.
constexpr int StatusBottom = 20 + 15;
// A text line of 20 plus the default row space of 5.
constexpr int Pitch = 20 + 5;
// The column titles take one pitch below the status line and 5 more pixels follow them: 35 + 25 +
// 5 = 65. Without titles the first row moves up to StatusBottom.
constexpr int FirstRow = StatusBottom + Pitch + 5;

} // namespace

// The notice stands alone, without a status line or column titles, and no period is handed to the
// pause file.
TEST(NewsLayout, EmptyListShowsOnlyTheNotice)
{
    const NewsLayout layout = LayoutNews(NewsList{}, Selections{}, Inputs(), FakeMetrics{}, Noon);
    const std::vector<DrawOp> expected = {
        {QStringLiteral("No news items available."), 10, 30, Inputs().Display.StatusHeaderColor, false}};
    EXPECT_EQ(layout.Ops, expected);
    EXPECT_FALSE(layout.PauseFilePeriod);
}

TEST(NewsLayout, NoPeriodShowsOnlyTheStatusLine)
{
    NewsList news;
    news.Append(Event(Noon));
    Selections selections;
    // A filter of -1 stands for no period, so the item at noon is not drawn although it would pass
    // the other filters.
    selections.Filter = -1;
    const NewsLayout layout = LayoutNews(news, selections, Inputs(), FakeMetrics{}, Noon);
    const std::vector<DrawOp> expected = {
        {QStringLiteral("Updated"), 10, 10, Inputs().Display.StatusHeaderColor, false}};
    EXPECT_EQ(layout.Ops, expected);
    EXPECT_FALSE(layout.PauseFilePeriod);
}

TEST(NewsLayout, FullRowWithTitles)
{
    NewsList news;
    // Blanks around the impact and small letters must not matter for the choice: the row still
    // passes the impact filter and gets the HIGH colour.
    news.Append(Event(Today + EncodeTime(14, 30, 0, 0), "USD", " high "));
    const NewsLayoutInputs inputs = Inputs();
    const NewsLayout layout = LayoutNews(news, Selections{}, inputs, FakeMetrics{}, Noon);

    const TColor header = inputs.Display.ColumnHeaderColor, high = inputs.Display.HighColor;
    // Each x is the one before plus the column's width plus 10 of space: 10 + 60 + 10 = 80, 80 +
    // 100 + 10 = 190, 190 + 50 + 10 = 250, 250 + 380 + 10 = 640, 640 + 30 + 10 = 680, 680 + 70 +
    // 10 = 760. Bold titles are wider but do not count.
    const std::vector<DrawOp> expected = {
        {QStringLiteral("Updated"), 10, 10, inputs.Display.StatusHeaderColor, false},
        {QStringLiteral("Imp"), 10, StatusBottom, header, true},
        {QStringLiteral("Day"), 80, StatusBottom, header, true},
        {QStringLiteral("Time"), 190, StatusBottom, header, true},
        {QStringLiteral("Title"), 250, StatusBottom, header, true},
        {QStringLiteral("Cur"), 640, StatusBottom, header, true},
        {QStringLiteral("Forc"), 680, StatusBottom, header, true},
        {QStringLiteral("Prev"), 760, StatusBottom, header, true},
        // The impact is drawn as stored, blanks and small letters included.
        {QStringLiteral(" high "), 10, FirstRow, high, false},
        {QStringLiteral("05.03.2026"), 80, FirstRow, high, false},
        {QStringLiteral("14:30"), 190, FirstRow, high, false},
        {QStringLiteral("CPI m/m"), 250, FirstRow, high, false},
        {QStringLiteral("USD"), 640, FirstRow, high, false},
        {QStringLiteral("0.3%"), 680, FirstRow, high, false},
        {QStringLiteral("0.2%"), 760, FirstRow, high, false},
    };
    EXPECT_EQ(layout.Ops, expected);
    ASSERT_TRUE(layout.PauseFilePeriod);
    // The default filter covers the whole day, from midnight to midnight, and not just the span of
    // the events in the list.
    EXPECT_EQ(layout.PauseFilePeriod->StartTime, Today);
    EXPECT_EQ(layout.PauseFilePeriod->EndTime, Today + 1);
    EXPECT_EQ(layout.CurrentTime, Noon);
}

// Hides columns and changes spaces one case at a time and checks where the remaining cells land.
// Time and title have no switch, so each case has at least these two.
TEST(NewsLayout, ColumnsAndLines)
{
    struct Case
    {
        const char* name;
        bool impact, date, currency, forecast, previous, header;
        int rowSpace, columnSpace, statusHeight;
        QString dateFormat;
        std::vector<int> titleXs; // left edges of the titles (or of the cells without titles)
        int firstRowY;
    };
    const QString dotted = QStringLiteral("DD.MM.YYYY");
    // The numbers follow from the widths. With only previous shown, time is at 10, title at 10 +
    // 50 + 10 = 70 and previous at 70 + 380 + 10 = 460. The pattern DD makes the day 20 wide, so
    // time starts at 40. A column space of 20 gives 10, 90, 160 and 560, while the left margin
    // stays 10.
    const Case cases[] = {
        {"all optional hidden",
         false,
         false,
         false,
         false,
         false,
         true,
         5,
         10,
         20,
         dotted,
         {10, 70},
         FirstRow},
        {"titles hidden",
         false,
         false,
         false,
         false,
         false,
         false,
         5,
         10,
         20,
         dotted,
         {10, 70},
         StatusBottom},
        {"only previous", false, false, false, false, true, true, 5, 10, 20, dotted, {10, 70, 460}, FirstRow},
        {"short date pattern",
         false,
         true,
         false,
         false,
         false,
         true,
         5,
         10,
         20,
         QStringLiteral("DD"),
         {10, 40, 100},
         FirstRow},
        {"wider spaces",
         true,
         false,
         true,
         false,
         false,
         true,
         7,
         20,
         20,
         dotted,
         {10, 90, 160, 560},
         20 + 15 + 20 + 7 + 5},
        {"tall status line", false, false, false, false, false, false, 5, 10, 33, dotted, {10, 70}, 33 + 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewsList news;
        news.Append(Event(Noon));
        Selections s;
        s.DispImpact = c.impact;
        s.DispDate = c.date;
        s.DispCurrency = c.currency;
        s.DispForecast = c.forecast;
        s.DispPrevious = c.previous;
        s.DispColumnHeader = c.header;
        NewsLayoutInputs inputs = Inputs();
        inputs.Display.RowSpace = c.rowSpace;
        inputs.Display.ColumnSpace = c.columnSpace;
        inputs.Display.DisplayDateFormat = c.dateFormat;
        FakeMetrics metrics;
        // Just the status line gets the case's height; with 33 the first row moves down to 33 + 15
        // = 48, and the rows keep their own height.
        metrics.Heights[inputs.LastUpdatedText] = c.statusHeight;

        const NewsLayout layout = LayoutNews(news, s, inputs, metrics, Noon);

        std::vector<int> xs;
        std::vector<int> rowXs;
        for (const DrawOp& op : layout.Ops) {
            // Bold marks the column titles. In the case with titles hidden the first row lies
            // where they would be, so the row check below goes by y and by not being bold.
            if (c.header && op.Bold)
                xs.push_back(op.X);
            if (op.Y == c.firstRowY && !op.Bold)
                rowXs.push_back(op.X);
        }
        if (c.header) {
            EXPECT_EQ(xs, c.titleXs);
        }
        EXPECT_EQ(rowXs, c.titleXs);
        // One status line, then one cell per column and, when titles are shown, one title per
        // column: with only previous shown, 1 + 2 * 3 = 7.
        EXPECT_EQ(layout.Ops.size(), 1 + (c.header ? 2 : 1) * c.titleXs.size());
    }
}

// Rows that are not drawn take no line: the next drawn row moves up into their place.
TEST(NewsLayout, SkippedItemsLeaveNoGap)
{
    // Ten items, of which three are drawn. Each of the others is there for the reason its title
    // gives, and they stand between the drawn ones so that a gap would show.
    NewsList news;
    news.Append(Event(Noon, "USD", "HIGH", "first"));
    news.Append(Event(Noon, "usd", "HIGH", "lower-case country"));
    news.Append(Event(Noon, "JPY", "HIGH", "currency not checked"));
    news.Append(Event(Noon, "USD", "Holiday", "holiday"));
    news.Append(Event(Noon, "USD", "LOW", "impact not checked"));
    // 30.12.1899 is day zero of TDateTime, the value a date has when nothing was assigned to it.
    news.Append(Event(EncodeDate(1899, 12, 30) + EncodeTime(9, 0, 0, 0), "USD", "HIGH", "date never set"));
    news.Append(Event(Noon + 36501, "USD", "HIGH", "far future"));
    news.Append(Event(Noon + 1, "USD", "HIGH", "tomorrow 12:00, outside Today"));
    // The end of the period belongs to it: midnight tomorrow equals Today + 1 and is drawn, while
    // noon tomorrow is past it.
    news.Append(Event(Today + 1, "USD", "medium", "tomorrow 00:00, inside Today"));
    news.Append(Event(Today, "USD", "HIGH", "today 00:00"));
    Selections s;
    // In the order high, medium, low; the last one off drops the LOW item, while "medium" in small
    // letters still passes.
    s.Impact = {true, true, false};
    s.DispImpact = s.DispDate = s.DispCurrency = s.DispForecast = s.DispPrevious = s.DispColumnHeader = false;

    const NewsLayout layout = LayoutNews(news, s, Inputs(), FakeMetrics{}, Noon);

    EXPECT_EQ(TextsAt(layout, StatusBottom), (QStringList{QStringLiteral("12:00"), QStringLiteral("first")}));
    // Rows keep the order of the list and are not sorted by time: midnight tomorrow comes before
    // midnight today because it was appended first.
    EXPECT_EQ(TextsAt(layout, StatusBottom + Pitch),
              (QStringList{QStringLiteral("00:00"), QStringLiteral("tomorrow 00:00, inside Today")}));
    EXPECT_EQ(TextsAt(layout, StatusBottom + 2 * Pitch),
              (QStringList{QStringLiteral("00:00"), QStringLiteral("today 00:00")}));
    // The status line plus three rows of time and title; an item drawn on some other line would
    // raise the count.
    EXPECT_EQ(layout.Ops.size(), 1u + 3 * 2);
}

// The limit follows from the rounded minute difference: a row has passed when it is below -2.
// Exactly 2:30 ago is -2.5, which rounds to the even -2 and keeps its colour; 2:31 ago is about
// -2.52, rounds to -3 and changes.
TEST(NewsLayout, PassedEventsChangeColourAfterTwoAndAHalfMinutes)
{
    struct Case
    {
        const char* name;
        int offsetMs; // event time relative to now
        bool old;
    };
    const Case cases[] = {
        {"2:29 ago", -149000, false},  {"exactly 2:30 ago", -150000, false}, {"2:31 ago", -151000, true},
        {"3:30 ago", -210000, true},   {"an hour ago", -3600000, true},      {"now", 0, false},
        {"2:31 ahead", 151000, false}, {"an hour ahead", 3600000, false},
    };
    const NewsLayoutInputs inputs = Inputs();
    Selections s;
    s.DispColumnHeader = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* impact : {"HIGH", "MEDIUM", "LOW"}) {
            NewsList news;
            // TDateTime counts in days, so the offset is turned into a fraction of a day: -151000
            // ms is about -0.00175.
            news.Append(Event(Noon + c.offsetMs / MSecsPerDay, "USD", impact));
            const NewsLayout layout = LayoutNews(news, s, inputs, FakeMetrics{}, Noon);
            // The status line and one cell for each of the seven columns; more or fewer would mean
            // the last op is not the row's last cell.
            ASSERT_EQ(layout.Ops.size(), 8u) << impact;
            const QString key = QString::fromLatin1(impact);
            const TColor impactColor = key == QLatin1String("HIGH")     ? inputs.Display.HighColor
                                       : key == QLatin1String("MEDIUM") ? inputs.Display.MediumColor
                                                                        : inputs.Display.LowColor;
            // The last op is the row's "Prev" cell, which stands for the colour of the row.
            EXPECT_EQ(layout.Ops.back().Color, c.old ? inputs.Display.OldColor : impactColor) << impact;
        }
    }
}

TEST(NewsLayout, MinuteDifferenceRoundsHalvesToEven)
{
    struct Case
    {
        double minutes;
        std::int64_t expected;
    };
    // A half goes to the even neighbour, so 1.5 and 2.5 both give 2 and -3.5 gives -4. Rounding
    // halves away from zero would turn 2.5 into 3 and -2.5 into -3, and so move the moment at
    // which rows count as passed.
    const Case cases[] = {{0, 0},      {0.5, 0},      {1.5, 2},   {2.5, 2},
                          {-0.5, 0},   {-1.5, -2},    {-2.5, -2}, {-3.5, -4},
                          {2.4999, 2}, {-2.5001, -3}, {90.0, 90}, {-1440.0 * 3, -4320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        EXPECT_EQ(MinuteDifference(Noon + c.minutes / MinutesPerDay, Noon), c.expected);
    }
    // At 36525 days in either direction the result is 0 and not a large number; one day less into
    // the past still gives the full difference of -36524 * 1440 minutes.
    EXPECT_EQ(MinuteDifference(Noon - 36525, Noon), 0);
    EXPECT_EQ(MinuteDifference(Noon + 36525, Noon), 0);
    EXPECT_EQ(MinuteDifference(Noon - 36524, Noon), -36524LL * 1440);
}

TEST(NewsLayout, TitlesUseBoldButColumnsKeepRegularWidths)
{
    NewsList news;
    news.Append(Event(Noon, "USD", "HIGH", "A title much wider than the thirty-eight X of the sample text"));
    const NewsLayout layout = LayoutNews(news, Selections{}, Inputs(), FakeMetrics{}, Noon);
    // Cur stays at 640 although the title is wider than its column, and although bold is wider.
    EXPECT_EQ(TextsAt(layout, FirstRow).at(4), QStringLiteral("USD"));
    // Goes over the column title and the cell alike: both must start at the same x, although the
    // title is bold and the cell is not.
    for (const DrawOp& op : layout.Ops) {
        if (op.Text == QLatin1String("USD") || op.Text == QLatin1String("Cur")) {
            EXPECT_EQ(op.X, 640);
        }
    }
}

// Compares with DisplayPeriodFor itself, so the period given to the pause file cannot drift from
// the one the filter stands for. The filters listed must have a period, since the result is
// dereferenced unchecked.
TEST(NewsLayout, PeriodsFollowTheFilter)
{
    for (int filter : {0, 1, 2}) {
        SCOPED_TRACE(filter);
        NewsList news;
        news.Append(Event(Noon));
        Selections s;
        s.Filter = filter;
        const NewsLayout layout = LayoutNews(news, s, Inputs(), FakeMetrics{}, Noon);
        ASSERT_TRUE(layout.PauseFilePeriod);
        EXPECT_EQ(layout.PauseFilePeriod->StartTime, DisplayPeriodFor(filter, Noon)->StartTime);
        EXPECT_EQ(layout.PauseFilePeriod->EndTime, DisplayPeriodFor(filter, Noon)->EndTime);
    }
}

// Rows that do not fit above the window's bottom are not drawn; the last line that fits counts them.
TEST(NewsLayout, RowsThatDoNotFitAreCountedOnTheLastLine)
{
    struct Case
    {
        const char* Name;
        int Rows;
        int Height;
        int Drawn;        // rows drawn
        QString MoreLine; // the last line's text, empty when every row fits
    };
    // Rows start at FirstRow and come every Pitch pixels, each 20 high.
    const int fiveRows = FirstRow + 4 * Pitch + 20;
    // FirstRow is 65 and Pitch 25, so fiveRows is 185; the last row needs no space below it. With
    // six rows the fifth line goes to the count, so four are drawn and 6 - 4 = 2 are left. A
    // height of 85 has room for the count alone, and 84 for nothing.
    const Case cases[] = {
        {"every row fits exactly", 5, fiveRows, 5, {}},
        {"one row too many", 6, fiveRows, 4, QStringLiteral("\u2026 2 more")},
        {"many more", 40, fiveRows, 4, QStringLiteral("\u2026 36 more")},
        {"room for one line only", 3, FirstRow + 20, 0, QStringLiteral("\u2026 3 more")},
        {"room for no line", 3, FirstRow + 19, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        NewsList news;
        // The rows start now and lie a minute apart, so none has passed and the rule that passed
        // rows give way first stays out of this test.
        for (int i = 0; i < c.Rows; ++i)
            news.Append(Event(Noon + i / MinutesPerDay, "USD", "HIGH",
                              qPrintable(QStringLiteral("Event %1").arg(i))));
        NewsLayoutInputs inputs = Inputs();
        inputs.Height = c.Height;
        const NewsLayout layout = LayoutNews(news, Selections{}, inputs, FakeMetrics{}, Noon);

        int rowsDrawn = 0;
        for (const DrawOp& op : layout.Ops)
            rowsDrawn += op.Text.startsWith(QLatin1String("Event")) ? 1 : 0;
        EXPECT_EQ(rowsDrawn, c.Drawn);
        const DrawOp& last = layout.Ops.back();
        if (c.MoreLine.isEmpty()) {
            EXPECT_FALSE(last.Text.contains(QLatin1String("more")));
        } else {
            EXPECT_EQ(last.Text, c.MoreLine);
            EXPECT_EQ(last.Color, inputs.Display.StatusHeaderColor);
            EXPECT_EQ(last.X, 10);
            // The count takes the line of the first row left out: with four rows drawn that is 65
            // + 4 * 25 = 165, and its 20 pixels end exactly at 185.
            EXPECT_EQ(last.Y, FirstRow + c.Drawn * Pitch);
            EXPECT_LE(last.Y + 20, c.Height) << "the counting line fits";
        }
        ASSERT_TRUE(layout.PauseFilePeriod) << "the pause file still gets the period";
    }
}

// On a busy day the rows to come stay in view: passed rows give way first, the latest of them kept.
TEST(NewsLayout, PassedRowsGiveWayWhenNotAllFit)
{
    struct Case
    {
        const char* Name;
        std::vector<int> Minutes; // each row's minute from now, in list order; below -2 it has passed
        int Lines;                // lines of rows the window has room for
        int TextHeight;           // the font's line height (20 for the rows of the other tests)
        QStringList Shown;        // the lines from the first row down, rows by their minute
    };
    // Counting lines take room from the rows. Five rows on four lines leave three beside one
    // count, so two passed rows go. Seven rows, five of them upcoming, need both counts: 2
    // earlier, two rows drawn, 3 more. On two lines both counts would leave no row, so the list is
    // cut at its end alone, even with a passed row on top.
    const Case cases[] = {
        {"everything fits", {-60, -30, 10, 20}, 4, 20, {"-60", "-30", "10", "20"}},
        {"passed rows dropped, the latest kept",
         {-90, -60, -30, 10, 20},
         4,
         20,
         {"\u2026 2 earlier", "-30", "10", "20"}},
        {"every passed row dropped", {-90, -60, 10, 20, 30}, 4, 20, {"\u2026 2 earlier", "10", "20", "30"}},
        {"upcoming alone still too many",
         {-60, -30, 10, 20, 30, 40, 50},
         4,
         20,
         {"\u2026 2 earlier", "10", "20", "\u2026 3 more"}},
        {"no passed row", {10, 20, 30, 40, 50}, 4, 20, {"10", "20", "30", "\u2026 2 more"}},
        {"latest passed by time, shown in list order",
         {-30, -90, -60, 10},
         3,
         20,
         {"\u2026 2 earlier", "-30", "10"}},
        {"a larger font, a larger pitch", {-90, -60, -30, 10, 20}, 3, 30, {"\u2026 3 earlier", "10", "20"}},
        {"too small for counting both ends", {-60, -30, 10, 20}, 2, 20, {"-60", "\u2026 3 more"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        NewsList news;
        for (const int minute : c.Minutes)
            news.Append(
                Event(Noon + minute / MinutesPerDay, "USD", "HIGH", qPrintable(QString::number(minute))));
        FakeMetrics metrics;
        // The row pitch expected below follows the height set for "A"; the status line has its own
        // text and stays 20 high.
        metrics.Heights[QStringLiteral("A")] = c.TextHeight;
        const int pitch = c.TextHeight + 5;
        const int firstRow = StatusBottom + pitch + 5;
        NewsLayoutInputs inputs = Inputs();
        // Room for exactly c.Lines rows, with no space below the last. For three lines of height
        // 30 the pitch is 35 and the first row is at 75, which gives 75 + 70 + 30 = 175.
        inputs.Height = firstRow + (c.Lines - 1) * pitch + c.TextHeight;
        Selections selections;
        selections.Filter = 2; // yesterday to tomorrow: every row is in the period
        // With impact and day hidden a row starts with its time and then its title, which is why
        // the second text is taken below; a counting line has a single text.
        selections.DispImpact = selections.DispDate = false;
        const NewsLayout layout = LayoutNews(news, selections, inputs, metrics, Noon);

        QStringList shown;
        // Looks one line further than the window has room for, so a row drawn below the bottom
        // would show up as an extra entry.
        for (int line = 0; line < c.Lines + 1; ++line) {
            const QStringList texts = TextsAt(layout, firstRow + line * pitch);
            if (!texts.isEmpty())
                shown << (texts.size() == 1 ? texts[0] : texts[1]); // a row's title follows its time
        }
        EXPECT_EQ(shown, c.Shown);
        for (const DrawOp& op : layout.Ops) {
            if (op.Text.startsWith(QStringLiteral("\u2026 "))) {
                EXPECT_EQ(op.Color, inputs.Display.StatusHeaderColor);
            }
        }
        EXPECT_TRUE(layout.PauseFilePeriod) << "the pause file is not affected";
    }
}

// A title wider than its column ends in an ellipsis within the column, so the column space before
// the next column stays; as the last column it is drawn whole.
TEST(NewsLayout, LongTitlesEndInAnEllipsisBeforeTheNextColumn)
{
    // 38 characters of 10 pixels fill the title column's 380 exactly, so one more character is the
    // first that does not fit.
    const QString fits = QString(38, QLatin1Char('a'));
    const QString tooLong = QStringLiteral("Event number 0000 with a long tail of words");
    struct Case
    {
        const char* Name;
        QString Title;
        bool ColumnsAfter;
        QString Drawn;
    };
    // The ellipsis is one character wide itself, so 37 of the title remain: 37 + 1 = 38
    // characters, again 380 pixels. The long title has 43 characters, which would need 430.
    const Case cases[] = {
        {"fits its column", fits, true, fits},
        {"one character too wide", fits + QLatin1Char('b'), true,
         QString(37, QLatin1Char('a')) + QStringLiteral("\u2026")},
        {"much too wide", tooLong, true, tooLong.left(37) + QStringLiteral("\u2026")},
        {"no column after it", tooLong, false, tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        NewsList news;
        // Event reads the bytes back as Latin-1, so the titles in the table must be plain ASCII to
        // come through unchanged.
        news.Append(Event(Noon, "USD", "HIGH", qPrintable(c.Title)));
        Selections s;
        // Switches the three columns right of the title together; with them off the title is the
        // last column and has no neighbour to run into.
        s.DispCurrency = s.DispForecast = s.DispPrevious = c.ColumnsAfter;
        const NewsLayout layout = LayoutNews(news, s, Inputs(), FakeMetrics{}, Noon);
        const QStringList row = TextsAt(layout, FirstRow);
        // Impact, day, time and title come first in a row, so index 3 is the title whether or not
        // other columns follow.
        ASSERT_GE(row.size(), 4);
        EXPECT_EQ(row.at(3), c.Drawn);
        if (c.ColumnsAfter) {
            // A title cut to the full width ends at 250 + 380 = 630, and the space of 10 brings it
            // to 640, where the currency starts.
            EXPECT_LE(250 + FakeMetrics{}.TextWidth(row.at(3), false) + 10, 640)
                << "the column space is kept";
        }
    }
}

TEST(NewsLayout, ATitleWithALineBreakIsDrawnOnOneLine)
{
    NewsList news;
    // The line break and the tab each become one blank. The result has 23 characters, well below
    // the column's 38, so no ellipsis comes into it.
    news.Append(Event(Noon, "USD", "HIGH", "GDP q/q\nRevised,\tSecond"));
    const NewsLayout layout = LayoutNews(news, Selections{}, Inputs(), FakeMetrics{}, Noon);
    EXPECT_EQ(TextsAt(layout, FirstRow).at(3), QStringLiteral("GDP q/q Revised, Second"));
}
