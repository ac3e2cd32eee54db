// The settings in hand and their change signal.
#include "settings/SettingsModel.h"

// Holds one current set of values and announces changes to it: Replace goes through Edit, which
// compares the values before and after and emits Changed only on a difference. The two free
// functions then let a listener judge what a change touches.
SettingsModel::SettingsModel(QObject* parent) : QObject(parent)
{
}

void SettingsModel::Replace(const SettingValues& values)
{
    Edit([&values](SettingValues& current) { current = values; });
}

void SettingsModel::Edit(const std::function<void(SettingValues&)>& edit)
{
    const SettingValues before = Current;
    edit(Current);
    if (!(Current == before))
        emit Changed(before);
}

// Works by exclusion: fields blanked in both copies are ignored, and any other field that differs
// counts.
bool TableDiffers(const SettingValues& a, const SettingValues& b)
{
    const auto table = [](const SettingValues& v) {
        Selections s = v.Selected;
        s.Alarm1 = {};
        s.Alarm2 = {};
        DisplaySettings d = v.Display;
        d.StatusHeaderColor = 0;
        d.Alarm1LeadMinutes = 0;
        d.Alarm2LeadMinutes = 0;
        d.OverlayLeft = 0;
        d.OverlayTop = 0;
        return std::make_pair(s, d);
    };
    return table(a) != table(b);
}

bool PauseFileSelectionDiffers(const SettingValues& a, const SettingValues& b)
{
    return a.Selected.Filter != b.Selected.Filter || a.Selected.Countries != b.Selected.Countries ||
           a.Selected.Impact != b.Selected.Impact;
}
