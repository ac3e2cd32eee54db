// The fixed currency and impact tables, and a snapshot of the user's selections as the readers
// of the news list (overlay table, pause file, alarm scan) need them. The windows fill a snapshot
// from their controls at each use. A default-constructed snapshot holds the first start's states,
// which are also the settings file's defaults.
#pragma once

#include <QString>
#include <array>

struct TNewsItem;

inline constexpr std::array<const char*, 9> CurrencyCodes = {"USD", "AUD", "CAD", "CHF", "CNY",
                                                             "EUR", "GBP", "JPY", "NZD"};
inline constexpr std::array<const char*, 3> ImpactNames = {"HIGH", "MEDIUM", "LOW"};

// The boxes of one alarm on the alarm page (its lead time is a display setting).
struct AlarmBoxes
{
    bool Enabled = false;
    bool Visual = true;
    bool Sound = true;
    bool High = true;
    bool Medium = true;
    bool Low = false;

    bool operator==(const AlarmBoxes&) const = default;
};

struct Selections
{
    std::array<bool, CurrencyCodes.size()> Countries{true,  false, false, false, false,
                                                     false, false, false, false};
    std::array<bool, ImpactNames.size()> Impact{true, true, true};
    int Filter = 0; // item index of the period group: 0, 1, 2, or -1 for none
    bool DispImpact = true;
    bool DispDate = true;
    bool DispCurrency = true;
    bool DispForecast = true;
    bool DispPrevious = true;
    bool DispColumnHeader = true;
    AlarmBoxes Alarm1;
    AlarmBoxes Alarm2;

    bool operator==(const Selections&) const = default;
};

// Index j of the first checked currency entry whose code equals country exactly, or -1.
int MatchCurrency(const Selections& selections, const QString& country);
// True when some checked impact entry's name equals the impact key.
bool MatchImpact(const Selections& selections, const QString& impactKey);
// Whether the event's currency and its impact are both selected: the one test of the pause file, the
// tray's next event and the Week page's default rows.
bool IsSelectedEvent(const Selections& selections, const TNewsItem& item);
