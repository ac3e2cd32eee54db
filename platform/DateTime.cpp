// Day-count date-time arithmetic, the run-time library's integer and time readers, and the
// conversion from UTC to local time through the C library's time-zone database.
#include "platform/DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace {

constexpr int DateDelta = 693594; // days from 0001-01-01 to 1899-12-30
// 1970-01-01 as a day count, the value TryEncodeDate gives for that date.
constexpr TDateTime UnixDateDelta = 25569.0;
// An integer, so that DecodeDateTime splits days and milliseconds without floating-point error.
constexpr std::int64_t MSecsPerDayInt = 86400000;
constexpr std::time_t LastCrtSecond = 32535215999; // 3000-12-31 23:59:59 UTC, the end of Windows' range

bool IsLeapYear(int year)
{
    // 1900 is no leap year, 2000 is.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// month must lie in 1..12, since it indexes the table unchecked; TryEncodeDate therefore tests the
// month before it calls this.
int DaysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1899-12-30 to a calendar date (proleptic Gregorian).
void CivilFromDays(std::int64_t serial, int& year, int& month, int& day)
{
    // Shift to days since 0000-03-01 (the algorithm of H. Hinnant's civil_from_days).
    const std::int64_t z = serial - 25569 + 719468;
    // An era is 400 years or 146097 days. The shift for negative z makes the division round down:
    // z = -1 gives era -1, where plain division would give 0 and leave a negative day within the
    // era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The era's last day, doe 146096, gives
    // (146096 - 100 + 4 - 1) / 365 = 399, not a year 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // The day within a year that starts on 1 March, so a leap day comes last and shifts no other
    // month.
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0, and their lengths follow the 153-days-in-five-months pattern.
    // For doy 31, mp is 157 / 153 = 1, April, and the day is 31 - 155 / 5 + 1 = 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February end the March-based year, so they belong to the next calendar year.
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// std::tm counts years from 1900 and months from 0, while the encoders take the calendar numbers.
TDateTime LocalFromTm(const std::tm& tm, int msec)
{
    TDateTime date = 0, time = 0;
    TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, date);
    // A leap second (tm_sec 60) is folded into the last second of its minute.
    TryEncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, msec, time);
    return CombineDateTime(date, time);
}

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A cursor over a time text, with the scanning rules of the run-time library.
class TimeScanner
{
public:
    // The scanner keeps a view, not a copy: the text must outlive it.
    explicit TimeScanner(QStringView text) : Text(text) {}

    void SkipBlanks()
    {
        while (Pos < Text.size() && Text[Pos] == QLatin1Char(' '))
            ++Pos;
    }
    bool AtEnd() const { return Pos >= Text.size(); }

    // Moves past c only when it comes next. Blanks are skipped either way, which does no harm
    // because every scan skips them first, so a caller can try one alternative after another.
    bool ScanChar(QChar c)
    {
        SkipBlanks();
        if (Pos < Text.size() && Text[Pos] == c) {
            ++Pos;
            return true;
        }
        return false;
    }

    bool ScanString(QLatin1StringView symbol)
    {
        SkipBlanks();
        if (Text.mid(Pos, symbol.size()).compare(symbol, Qt::CaseInsensitive) == 0) {
            Pos += symbol.size();
            return true;
        }
        return false;
    }

    // Reads decimal digits; stops once the number reaches 1000, as the library does.
    bool ScanNumber(int& number)
    {
        SkipBlanks();
        const qsizetype start = Pos;
        int n = 0;
        // The limit is tested before each digit, so "12345" yields 1234 and leaves the "5" for the
        // next scan. It also keeps n below 10000, out of reach of an overflow.
        while (Pos < Text.size() && Text[Pos] >= QLatin1Char('0') && Text[Pos] <= QLatin1Char('9') &&
               n < 1000) {
            n = n * 10 + (Text[Pos].unicode() - '0');
            ++Pos;
        }
        // Without a digit, number keeps its old value.
        if (Pos == start)
            return false;
        number = n;
        return true;
    }

    // -1 for no marker, 0 for AM, 12 for PM.
    int ScanMarker()
    {
        if (ScanString(QLatin1StringView("AM")))
            return 0;
        if (ScanString(QLatin1StringView("PM")))
            return 12;
        return -1;
    }

private:
    QStringView Text;
    qsizetype Pos = 0;
};

} // namespace

// Accepts the years 1 to 9999; result is set only on success. The month is checked ahead of the
// day because DaysInMonth needs a valid one.
bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    int dayOfYear = day;
    for (int m = 1; m < month; ++m)
        dayOfYear += DaysInMonth(year, m);
    const int y = year - 1;
    // Days of the full years before, plus the day of the year, less the offset of day 0. For
    // 1899-12-30, y is 1898: 692770 + 474 - 18 + 4 + 364 = 693594, and less DateDelta that is 0.
    result = static_cast<TDateTime>(y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - DateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EDateError("Invalid argument to date encode");
    return result;
}

// Gives a fraction of a day in [0, 1), so 06:00 is 0.25; result is set only on success. 24:00 and
// second 60 are refused, which is why LocalFromTm folds a leap second first.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result)
{
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || msec < 0 ||
        msec >= 1000)
        return false;
    result = (((hour * 60 + minute) * 60 + second) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime result = 0;
    if (!TryEncodeTime(hour, minute, second, msec, result))
        throw EDateError("Invalid argument to time encode");
    return result;
}

// Cuts towards zero, because before day 0 the fraction still counts the time of day: -1.25 is day
// -1 at 06:00.
TDateTime DatePart(TDateTime value)
{
    return std::trunc(value);
}

TDateTime TimePart(TDateTime value)
{
    return std::abs(value - std::trunc(value));
}

// The inverse of DatePart and TimePart: before day 0 the time is subtracted, so day -2 at 06:00 is
// -2.25. A plain sum would give -1.75, which reads as day -1 at 18:00.
TDateTime CombineDateTime(TDateTime date, TDateTime time)
{
    return date < 0 ? date - time : date + time;
}

DateParts DecodeDateTime(TDateTime value)
{
    // Rounded to the millisecond as a whole, so 23:59:59.9999 becomes the next day's 00:00.
    const auto total = static_cast<std::int64_t>(std::llround(value * MSecsPerDay));
    // Division and remainder both cut towards zero, which matches the day count's form: -1.25 is
    // -108000000 ms, so day -1 and a remainder of -21600000, whose magnitude is 06:00.
    const std::int64_t days = total / MSecsPerDayInt;
    std::int64_t ms = total % MSecsPerDayInt;
    if (ms < 0)
        ms = -ms;
    DateParts parts;
    CivilFromDays(days, parts.Year, parts.Month, parts.Day);
    parts.Hour = static_cast<int>(ms / 3600000);
    parts.Minute = static_cast<int>(ms / 60000 % 60);
    parts.Second = static_cast<int>(ms / 1000 % 60);
    parts.MSec = static_cast<int>(ms % 1000);
    return parts;
}

// Reads blanks, an optional sign, an optional hexadecimal prefix ("$", "x" or "0x") and digits to
// the very end; a trailing blank makes it fail. value is set only on success.
bool TryStrToInt(QStringView text, int& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i < n && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Refuses an empty text, and a sign or prefix with no digit after it.
    if (i >= n)
        return false;
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        magnitude = magnitude * base + digit;
        // Checked after each digit, so the 64-bit magnitude cannot wrap however long the text is.
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    if (base == 10) {
        // The negative range reaches one further: "-2147483648" is read, "2147483648" is not. The
        // negation below is done in 64 bits because that magnitude does not fit an int.
        if (magnitude > (negative ? 2147483648ull : 2147483647ull))
            return false;
        value =
            negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
        return true;
    }
    // Hexadecimal covers the full 32 bits, as the library reads "$FFFFFFFF" as -1.
    const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    // The sign applies after the bits are read as a signed number, so "-$FFFFFFFF" gives 1.
    value = negative ? static_cast<int>(-static_cast<std::int64_t>(bits)) : bits;
    return true;
}

// Reads hours, then optional minutes, seconds and milliseconds, with AM or PM before or after: "5"
// is 05:00 and "PM 1:30" is 13:30. value is set only when the whole text fits.
bool TryStrToTime(QStringView text, TDateTime& value)
{
    TimeScanner scan(text);
    int baseHour = scan.ScanMarker();
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!scan.ScanNumber(hour))
        return false;
    if (scan.ScanChar(QLatin1Char(':'))) {
        if (!scan.ScanNumber(minute))
            return false;
        if (scan.ScanChar(QLatin1Char(':'))) {
            if (!scan.ScanNumber(second))
                return false;
            // The digits after the point or comma are a count of milliseconds, not a decimal
            // fraction: "12:00:01.5" means 5 ms.
            if (scan.ScanChar(QLatin1Char('.')) || scan.ScanChar(QLatin1Char(','))) {
                if (!scan.ScanNumber(msec))
                    return false;
            }
        }
    }
    // A marker at the end is looked for only when none stood in front; a second one is left over
    // and fails the end check.
    if (baseHour < 0)
        baseHour = scan.ScanMarker();
    if (baseHour >= 0) {
        // With a marker the hour must be 1 to 12, and 12 counts as 0: "12:10 AM" becomes 00:10 and
        // "12:10 PM" 12:10.
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    scan.SkipBlanks();
    if (!scan.AtEnd())
        return false;
    // The scanner takes numbers of up to four digits; the ranges are checked here, so "25:00" and
    // "10:75" fail.
    return TryEncodeTime(hour, minute, second, msec, value);
}

TDateTime Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return UnixTimeToLocal(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

// msec must be 0 to 999, as TryEncodeTime refuses anything else; UtcToLocal prepares it that way.
TDateTime UnixTimeToLocal(qint64 secondsSinceEpoch, int msec)
{
    tzset(); // follow a TZ that changed while the program runs (tests pin zones this way)
    const auto t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    if (localtime_r(&t, &tm) != nullptr)
        return LocalFromTm(tm, msec);
    // The C run-time of Windows has no local time before 1970 or after 3000: such a moment takes the
    // zone's offset at the nearest moment it has, counted on the straight line of days.
    const std::time_t nearest = std::clamp<std::time_t>(t, 0, LastCrtSecond);
    std::tm local{};
    std::tm utc{};
    localtime_r(&nearest, &local);
    gmtime_r(&nearest, &utc);
    const TDateTime offset = LocalFromTm(local, 0) - LocalFromTm(utc, 0); // both after 1970
    const TDateTime linear = UnixDateDelta + (double(secondsSinceEpoch) * 1000 + msec) / MSecsPerDay + offset;
    // The straight line is put back into the day count's form: -1.25 on the line is day -2 plus
    // 0.75, which becomes -2.75, day -2 at 18:00.
    const TDateTime day = std::floor(linear);
    return CombineDateTime(day, linear - day);
}

TDateTime UtcToLocal(TDateTime utc)
{
    // Counted on a straight line of days: before day 0 the fraction counts forwards from the day.
    const TDateTime days = DatePart(utc) + TimePart(utc);
    // Rounding to whole milliseconds removes the error of the day fraction before the seconds are
    // split off.
    const auto ms = static_cast<std::int64_t>(std::llround((days - UnixDateDelta) * MSecsPerDay));
    std::int64_t seconds = ms / 1000;
    std::int64_t rest = ms % 1000;
    // Rounds the seconds down so that the rest is never negative: -1500 ms becomes second -2 and
    // 500 ms.
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    return UnixTimeToLocal(seconds, static_cast<int>(rest));
}

// Always ten characters, as the fixed array demands; a year above 9999 would show only its last
// four digits.
std::array<char16_t, 10> IsoDateCharacters(TDateTime value)
{
    // Written digit by digit: the merge forms one such date per event.
    const DateParts p = DecodeDateTime(value);
    return {char16_t(u'0' + p.Year / 1000 % 10),
            char16_t(u'0' + p.Year / 100 % 10),
            char16_t(u'0' + p.Year / 10 % 10),
            char16_t(u'0' + p.Year % 10),
            u'-',
            char16_t(u'0' + p.Month / 10),
            char16_t(u'0' + p.Month % 10),
            u'-',
            char16_t(u'0' + p.Day / 10),
            char16_t(u'0' + p.Day % 10)};
}

QString FormatIsoDate(TDateTime value)
{
    const std::array<char16_t, 10> text = IsoDateCharacters(value);
    // The array has no terminating zero, so the length is passed; the QString makes its own copy.
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// Seconds are cut, not rounded: 14:30:59 shows as "14:30".
QString FormatHourMinute(TDateTime value)
{
    const DateParts p = DecodeDateTime(value);
    return TwoDigits(p.Hour) + QLatin1Char(':') + TwoDigits(p.Minute);
}

QString FormatLongTime(TDateTime value)
{
    const DateParts p = DecodeDateTime(value);
    return TwoDigits(p.Hour) + QLatin1Char(':') + TwoDigits(p.Minute) + QLatin1Char(':') +
           TwoDigits(p.Second);
}

QString FormatStatusTime(TDateTime value)
{
    return FormatDisplayDate(QStringLiteral("DD.MM.YYYY"), value) + QLatin1Char(' ') +
           FormatHourMinute(value);
}

// Replaces "yyyy", "mm" and "dd" in either case and copies all else: "DD.MM.YYYY" on 5 March 2024
// gives "05.03.2024". "mm" is the month, never minutes, and a single "d" or a "yy" stays as it is.
QString FormatDisplayDate(const QString& pattern, TDateTime value)
{
    const DateParts p = DecodeDateTime(value);
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QStringView rest = QStringView(pattern).mid(i);
        if (rest.startsWith(QLatin1StringView("yyyy"), Qt::CaseInsensitive)) {
            out += QStringLiteral("%1").arg(p.Year, 4, 10, QLatin1Char('0'));
            i += 4;
        } else if (rest.startsWith(QLatin1StringView("dd"), Qt::CaseInsensitive)) {
            out += TwoDigits(p.Day);
            i += 2;
        } else if (rest.startsWith(QLatin1StringView("mm"), Qt::CaseInsensitive)) {
            out += TwoDigits(p.Month);
            i += 2;
        } else {
            out += pattern[i];
            ++i;
        }
    }
    return out;
}
