// The display period and the plausibility of a moment.
#include "news/DisplayPeriod.h"

namespace {

constexpr TDateTime MinutePerDay = 1.0 / MinutesPerDay;
constexpr TDateTime PlausibleDays = 36500.0;

} // namespace

std::optional<DisplayPeriod> DisplayPeriodFor(int filterIndex, TDateTime now)
{
    const TDateTime today = DatePart(now);
    switch (filterIndex) {
    case 0:
        return DisplayPeriod{today, today + 1};
    case 1:
        // Counted from today 00:00, two days less one minute is tomorrow 23:59. The end is
        // inclusive, so without the subtraction an event at midnight of the day after would be
        // shown too.
        return DisplayPeriod{today, today + 2 - MinutePerDay};
    case 2:
        return DisplayPeriod{today - 1, today + 2 - MinutePerDay};
    default:
        return std::nullopt;
    }
}

bool IsPlausibleMoment(TDateTime moment, TDateTime now)
{
    // Computed on the first call and kept for later ones.
    static const TDateTime firstOf1900 = EncodeDate(1900, 1, 1);
    return moment >= firstOf1900 && moment <= now + PlausibleDays;
}
