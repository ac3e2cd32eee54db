// The 41 settings of the settings file as plain values, and their reading from and writing to an
// INI file. The main window moves these values into and out of its controls and the shared values.
#pragma once

#include "news/Selections.h"
#include "settings/SharedValues.h"

#include <QString>
#include <array>

class TIniFile;

// The settings file's name inside the data folder.
inline constexpr const char* SettingsFileName = "Vorakal.ini";

// Every setting of the file. A default-constructed value holds the defaults that apply when the
// file, the section or the key is missing or unreadable. Members named after a control hold that
// control's state; the display settings are the shared values of the same name.
struct SettingValues : DisplaySettings
{
    // Controls of the "Setting" page.
    int RGFilter = 0; // item index: 0, 1, 2, or -1 for none
    bool chkAutoStart = false;
    bool chkMinimize = false;
    bool chkSave = true;
    std::array<bool, CurrencyCodes.size()> chkCountries{true,  false, false, false, false,
                                                        false, false, false, false};
    std::array<bool, ImpactNames.size()> chkImpact{true, true, true};
    bool chkDispImpact = true;
    bool chkDispDate = true;
    bool chkDispCurrency = true;
    bool chkDispForecast = true;
    bool chkDispPrevious = true;
    bool chkDispColumnHeader = true;

    // Controls of the "Alarms" page.
    bool chkAlarm = false;
    bool chkAlarm2 = false;
    bool chkVisualAlarm = true;
    bool chkVisualAlarm2 = true;
    bool chkSoundAlarm = true;
    bool chkSoundAlarm2 = true;
    bool ChkHigh = true;
    bool chkHigh2 = true;
    bool chkMedium = true;
    bool chkMedium2 = true;
    bool chklow = false;
    bool chkLow2 = false;

    // Controls of the "Pause file" page.
    bool chkPauseFile = false;
    QString edPausefile; // the edit box's text

    bool operator==(const SettingValues&) const = default;
};

// Reads every setting, each key at most once, in the file's reading order. A missing or unreadable
// value gives its default; RGFilter is clamped to -1..2. Never fails.
SettingValues LoadSettingValues(TIniFile& ini);

// Writes every setting in the file's writing order (a new file gets its sections and keys in that
// order), edPausefile trimmed of blanks and control characters at both ends, then writes the file
// once through TIniFile::UpdateFile. Raises EIniFileException ("Unable to write to <path>") when the
// file cannot be written; the file on disk is then left as it was.
void SaveSettingValues(TIniFile& ini, const SettingValues& values);

// The settings that live in the shared values, copied between the two places. ToShared also sets
// PauseFilePath to edPausefile, as the edit box's change handler does when the settings are loaded.
void CopySettingsToShared(const SettingValues& values, SharedValues& shared);
void CopySettingsFromShared(const SharedValues& shared, SettingValues& values);
