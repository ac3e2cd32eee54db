// The alarm scan decision: marks today's events whose alarm window holds the clock.
#include "alarms/AlarmScan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

std::int64_t Milliseconds(TDateTime timeOfDay)
{
    return std::llround(timeOfDay * MSecsPerDay);
}

bool ImpactTicked(const AlarmBoxes& alarm, const QString& impactKey)
{
    return (impactKey == QLatin1StringView("HIGH") && alarm.High) ||
           (impactKey == QLatin1StringView("MEDIUM") && alarm.Medium) ||
           (impactKey == QLatin1StringView("LOW") && alarm.Low);
}

// Marks flag and reports true when the item is newly due for this alarm. An alarm that is off marks
// nothing: turned on later, it still announces the events ahead within its lead time.
bool MarkIfDue(bool& flag, const AlarmBoxes& alarm, int leadMinutes, const QString& impactKey,
               TDateTime eventTime, TDateTime clockTime)
{
    if (!alarm.Enabled || flag || !InAlarmWindow(eventTime, leadMinutes, clockTime) ||
        !ImpactTicked(alarm, impactKey))
        return false;
    flag = true;
    return true;
}

} // namespace

bool InAlarmWindow(TDateTime eventTime, int leadMinutes, TDateTime clockTime)
{
    const std::int64_t event = Milliseconds(eventTime);
    // An event earlier in the day than the lead time has its window open at midnight.
    const std::int64_t start = std::max<std::int64_t>(0, event - std::int64_t{leadMinutes} * 60000);
    const std::int64_t clock = Milliseconds(clockTime);
    return start <= clock && clock <= event;
}

AlarmScanResult ScanAlarms(NewsList& news, const Selections& selections, const DisplaySettings& display,
                           TDateTime now)
{
    AlarmScanResult result;
    if ((!selections.Alarm1.Enabled && !selections.Alarm2.Enabled) || news.Count() == 0)
        return result;
    const TDateTime today = DatePart(now);
    const TDateTime clockTime = TimePart(now);
    result.LabelText = QStringLiteral("Alarm check at: ") + FormatLongTime(now);
    for (TNewsItem& item : news) {
        const QString impactKey = ImpactKey(item);
        if (DatePart(item.NewsDate) != today || MatchCurrency(selections, item.Country) < 0)
            continue;
        const TDateTime eventTime = TimePart(item.NewsTime);
        if (MarkIfDue(item.AlarmTriggered, selections.Alarm1, display.Alarm1LeadMinutes, impactKey, eventTime,
                      clockTime)) {
            result.Due1 = true;
            result.Events1.push_back(item);
        }
        if (MarkIfDue(item.AlarmTriggered2, selections.Alarm2, display.Alarm2LeadMinutes, impactKey,
                      eventTime, clockTime)) {
            result.Due2 = true;
            result.Events2.push_back(item);
        }
    }
    result.Present1 = result.Due1 && selections.Alarm1.Enabled;
    result.Present2 = result.Due2 && selections.Alarm2.Enabled;
    return result;
}
