// Day-count date-times: day 0 is 30 December 1899, the fraction is the time of day.
// All values the program keeps are local time; local time follows the TZ environment variable.
#pragma once

#include <QString>
#include <array>
#include <stdexcept>

using TDateTime = double;

// Raised for a date or time that does not exist (month 13, 30 February, hour 24).
class EDateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

inline constexpr double MSecsPerDay = 86400000.0;
inline constexpr double MinutesPerDay = 1440.0;

// Throws EDateError("Invalid argument to date encode") for an impossible date.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// Fraction of a day; false for hour >= 24, minute or second >= 60, msec >= 1000.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int msec);

// The whole-day part and the time-of-day part, as the run-time library's Int and Frac.
TDateTime DatePart(TDateTime value);
// The time of day, 0 <= t < 1, also before day 0, where the fraction counts from the day onwards.
TDateTime TimePart(TDateTime value);
// The moment at time of day time on day date, composed as the run-time library does: before day 0 the
// fraction is subtracted (-1.25 is 29 December 1899, 6:00), so the time of day stays the same.
TDateTime CombineDateTime(TDateTime date, TDateTime time);

struct DateParts
{
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, MSec = 0;
};
// Breaks a date-time into calendar date and clock time, rounded to the millisecond.
DateParts DecodeDateTime(TDateTime value);

// Integer reading of the run-time library: leading blanks, an optional sign, then decimal digits
// or hexadecimal digits after "$", "x" or "0x" (either case); nothing may follow. 32-bit range.
bool TryStrToInt(QStringView text, int& value);

// Clock-time reading with ":" as separator, "." or "," before milliseconds, and "AM"/"PM" in any
// case before or after the numbers. The result is a pure time of day (no whole days).
bool TryStrToTime(QStringView text, TDateTime& value);

// The local clock now.
TDateTime Now();

// A UTC moment to local time through the system's time-zone database (TZ honoured).
TDateTime UtcToLocal(TDateTime utc);
// Seconds since the Unix epoch (UTC) to a local date-time, for file times.
TDateTime UnixTimeToLocal(qint64 secondsSinceEpoch, int msec = 0);

// "yyyy-mm-dd", as the preservation key writes dates.
QString FormatIsoDate(TDateTime value);
// The same ten characters without a string, for callers that build many keys.
std::array<char16_t, 10> IsoDateCharacters(TDateTime value);
// Two-digit 24-hour hour, ":", two-digit minute of the time of day ("HH:MM").
QString FormatHourMinute(TDateTime value);
// "hh:mm:ss", the long time format of the alarm label.
QString FormatLongTime(TDateTime value);
// "DD.MM.YYYY HH:MM" as the overlay's status line shows file times.
QString FormatStatusTime(TDateTime value);
// The overlay's date patterns: DD, MM and YYYY replaced (any letter case), other characters copied.
QString FormatDisplayDate(const QString& pattern, TDateTime value);
