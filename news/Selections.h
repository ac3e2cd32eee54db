// The fixed currency and impact tables, and a snapshot of the user's selections as the readers
// of the news list (overlay table, pause file, alarm scan) need them. The windows fill a snapshot
// from their controls at each use.
#pragma once

#include <QString>
#include <array>

inline constexpr std::array<const char*, 9> CurrencyCodes = {"USD", "AUD", "CAD", "CHF", "CNY",
                                                             "EUR", "GBP", "JPY", "NZD"};
inline constexpr std::array<const char*, 3> ImpactNames = {"HIGH", "MEDIUM", "LOW"};

// The boxes of one alarm on the alarm page, and its lead time in minutes.
struct AlarmBoxes
{
    bool Enabled = false;
    bool Visual = true;
    bool Sound = true;
    bool High = true;
    bool Medium = true;
    bool Low = false;
    int LeadMinutes = 3;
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
    AlarmBoxes Alarm1{};
    AlarmBoxes Alarm2{false, true, true, true, true, false, 12};
};

// Index j of the first checked currency entry whose code equals country exactly, or -1.
int MatchCurrency(const Selections& selections, const QString& country);
// True when some checked impact entry's name equals the impact key.
bool MatchImpact(const Selections& selections, const QString& impactKey);
