// Fuzzes the pause file's line for one event: whatever its title, country and impact, the file holds
// exactly one line of seven fields in Windows-1252 ending in CR LF, or nothing.
//
// Input: eight bytes, the event's moment as a signed little-endian count of milliseconds since
// 30 December 1899; one byte of which bit 0 keeps the whole days in NewsTime (as the merge's input
// has them); then title, country and impact as UTF-8, separated by the byte 0xFF.
#include "pausefile/PauseFile.h"
#include "platform/Windows1252.h"

#include <QDateTime>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

void Check(bool property)
{
    if (!property)
        __builtin_trap();
}

// The moment all events are measured against: Monday 15 January 2024, noon.
const TDateTime FixedNow = EncodeDate(2024, 1, 15) + 0.5;

Selections Everything()
{
    Selections selections;
    selections.Countries.fill(true);
    selections.Impact.fill(true);
    return selections;
}

bool IsKnownCurrency(const QString& country)
{
    for (const char* code : CurrencyCodes)
        if (country == QLatin1StringView(code))
            return true;
    return false;
}

// The title field: one byte per character, a comma as ";", a control character as a blank,
// printable ASCII and Latin-1 letters as themselves, anything else a Windows-1252 byte or "?".
void CheckTitle(const QByteArray& field, const QString& title)
{
    const QList<uint> codePoints = title.toUcs4();
    Check(field.size() == codePoints.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const uint c = codePoints[i];
        const auto b = static_cast<unsigned char>(field[i]);
        if (c == ',')
            Check(b == ';');
        else if (c < 0x20 || c == 0x7F)
            Check(b == ' ');
        else if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            Check(b == c);
        else
            Check(b == '?' || (b >= 0x80 && b <= 0x9F));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    std::int64_t msecs = 0;
    std::memcpy(&msecs, data, sizeof msecs);
    const bool wholeDaysInTime = data[8] & 1;

    const auto* at = reinterpret_cast<const char*>(data) + 9;
    const char* end = reinterpret_cast<const char*>(data) + size;
    const auto nextPart = [&] {
        const char* stop = static_cast<const char*>(std::memchr(at, 0xFF, size_t(end - at)));
        if (!stop)
            stop = end;
        const QString text = QString::fromUtf8(at, qsizetype(stop - at));
        at = stop == end ? end : stop + 1;
        return text;
    };

    TNewsItem item;
    const TDateTime moment = double(msecs) / MSecsPerDay;
    item.NewsDate = DatePart(moment);
    item.NewsTime = wholeDaysInTime ? moment : TimePart(moment);
    item.Title = nextPart();
    item.Country = nextPart();
    item.Impact = nextPart();
    NewsList news;
    news.Append(item);

    const TDateTime eventMoment = EventMoment(item);
    const QByteArray bytes =
        EncodeWindows1252(PauseFileText(PauseFileLines(news, Everything(), 0, FixedNow + 36501, FixedNow)));

    const QString impactKey = ImpactKey(item);
    const bool passes = IsPlausibleMoment(eventMoment, FixedNow) && IsKnownCurrency(item.Country) &&
                        (impactKey == u"HIGH" || impactKey == u"MEDIUM" || impactKey == u"LOW");
    if (!passes) {
        Check(bytes.isEmpty());
        return 0;
    }

    Check(bytes.endsWith("\r\n"));
    const QByteArray line = bytes.chopped(2);
    Check(!line.contains('\r') && !line.contains('\n'));
    const QList<QByteArray> fields = line.split(',');
    Check(fields.size() == 7);

    // The first five fields are the moment's digits, by Qt's calendar in UTC.
    const qint64 msecsSinceDayZero = std::llround(eventMoment * MSecsPerDay);
    const QDateTime when = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(msecsSinceDayZero);
    const QByteArray digits = when.toString(QStringLiteral("yyyy,MM,dd,HH,mm")).toLatin1();
    Check(fields.mid(0, 5).join(',') == digits);

    CheckTitle(fields[5], item.Title);
    Check(fields[6] == impactKey.toLatin1());
    Check(fields[6] == "HIGH" || fields[6] == "MEDIUM" || fields[6] == "LOW");
    return 0;
}
