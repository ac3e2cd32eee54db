// Fuzzes the date-time layer's readers and date encoding: whatever they accept must read back the same
// after it is written out again, and dates must agree with Qt's own calendar.
//
// Input: an integer text, a byte 0xFF, a time text, a byte 0xFF, then twelve bytes holding year, month
// and day as 32-bit little-endian integers (missing bytes are zero). Texts are UTF-8; a part missing
// from the input is empty. 0xFF never occurs in UTF-8, so no text loses a character to the split.
#include "platform/DateTime.h"

#include <QDate>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

void Check(bool property)
{
    if (!property)
        __builtin_trap();
}

QString ThreeDigits(int value)
{
    return QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0'));
}

void CheckInteger(const QString& text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        return;
    int again = 0;
    Check(TryStrToInt(QString::number(value), again) && again == value);
    // Written as the settings file writes integers, with the blanks a hand-edited file may have.
    Check(TryStrToInt(QLatin1StringView("  ") + QString::number(value), again) && again == value);
}

void CheckTime(const QString& text)
{
    TDateTime value = 0;
    if (!TryStrToTime(text, value))
        return;
    Check(value >= 0 && value < 1);
    const DateParts p = DecodeDateTime(value);
    Check(p.Year == 1899 && p.Month == 12 && p.Day == 30);
    TDateTime encoded = 0;
    Check(TryEncodeTime(p.Hour, p.Minute, p.Second, p.MSec, encoded) && encoded == value);

    TDateTime again = -1;
    Check(TryStrToTime(FormatLongTime(value) + QLatin1Char('.') + ThreeDigits(p.MSec), again));
    Check(again == value);
    // The same moment on a 12-hour clock, with the marker after the numbers and then before them.
    const int hour12 = p.Hour % 12 == 0 ? 12 : p.Hour % 12;
    const QString marker = p.Hour < 12 ? QStringLiteral("am") : QStringLiteral("PM");
    const QString clock = QStringLiteral("%1:%2:%3,%4")
                              .arg(hour12)
                              .arg(p.Minute, 2, 10, QLatin1Char('0'))
                              .arg(p.Second, 2, 10, QLatin1Char('0'))
                              .arg(ThreeDigits(p.MSec));
    again = -1;
    Check(TryStrToTime(clock + QLatin1Char(' ') + marker, again) && again == value);
    again = -1;
    Check(TryStrToTime(marker + clock, again) && again == value);
}

void CheckDate(int year, int month, int day)
{
    TDateTime value = 0;
    const bool accepted = TryEncodeDate(year, month, day, value);
    const QDate date(year, month, day);
    // Qt's proleptic Gregorian calendar agrees on every year the day count covers.
    if (year >= 1 && year <= 9999)
        Check(accepted == date.isValid());
    if (!accepted) {
        try {
            EncodeDate(year, month, day);
            Check(false);
        } catch (const EDateError&) {
        }
        return;
    }
    Check(date.isValid() && value == double(QDate(1899, 12, 30).daysTo(date)));
    Check(EncodeDate(year, month, day) == value);
    const DateParts p = DecodeDateTime(value);
    Check(p.Year == year && p.Month == month && p.Day == day);
    Check(p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.MSec == 0);
    Check(FormatIsoDate(value) == date.toString(Qt::ISODate));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* begin = reinterpret_cast<const char*>(data);
    const char* end = begin + size;
    const auto nextPart = [&](const char*& at) {
        const char* stop = static_cast<const char*>(std::memchr(at, 0xFF, size_t(end - at)));
        if (!stop)
            stop = end;
        const QString text = QString::fromUtf8(at, qsizetype(stop - at));
        at = stop == end ? end : stop + 1;
        return text;
    };
    const char* at = begin;
    CheckInteger(nextPart(at));
    CheckTime(nextPart(at));

    std::int32_t fields[3] = {};
    std::memcpy(fields, at, std::min(sizeof fields, size_t(end - at)));
    CheckDate(fields[0], fields[1], fields[2]);
    return 0;
}
