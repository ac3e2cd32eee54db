// The settings file's values: the selections held in controls, the display settings held as shared
// values, and the program's own few boxes; their reading from and writing to an INI file, driven by
// one table of section, key, type, bounds and place. The main window moves these values into and out
// of its controls and the shared values.
#pragma once

#include "news/DisplaySettings.h"
#include "news/Selections.h"
#include "settings/SharedValues.h"

#include <QString>

class TIniFile;

// The settings file's name inside the data folder.
inline constexpr const char* SettingsFileName = "Vorakal.ini";

// Every setting of the file. A default-constructed value holds the defaults that apply when the
// file, the section or the key is missing or unreadable (each stated once, in the member types).
struct SettingValues
{
    Selections Selected;     // period, currencies, impacts, columns and the alarms' boxes
    DisplaySettings Display; // font, spacing, colours, the overlay's place, date format, lead times
    // The program's own boxes, named after their controls, and the pause file's path.
    bool chkAutoStart = false;
    bool chkMinimize = false;
    bool chkSave = true;
    bool chkPauseFile = false;
    bool chkKeepAlarms = false; // "Keep alarms while the overlay is hidden"
    QString edPausefile;        // the edit box's text

    bool operator==(const SettingValues&) const = default;
};

// The selections a program runs with: the file's, with the first currency (USD) turned on when
// Autostart is on, as the desktop program does at its start. The service applies the same rule, so
// both write the same pause file from one settings file.
Selections RunningSelections(const SettingValues& values);

// Reads every setting, each key at most once, in the file's reading order. A missing or unreadable
// value gives its default; an integer outside its bounds (the period: -1 to 2) is brought within
// them. Never fails.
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
