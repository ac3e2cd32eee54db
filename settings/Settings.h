// The settings file's values: the selections, the display settings and the program's own few boxes;
// their reading from and writing to an INI file, driven by one table of section, key, type, bounds
// and place.
#pragma once

#include "news/DisplaySettings.h"
#include "news/Selections.h"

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
    // The program's own boxes and the pause file's path.
    bool Autostart = false;             // "Autostart": fetch at start-up
    bool MinimizeOnNews = false;        // "Auto minimize": minimise the main window when news shows
    bool SaveOnExit = true;             // "Save settings on exit"
    bool PauseFileEnabled = false;      // "Generate pause file"
    bool KeepAlarmsWhileHidden = false; // "Keep alarms while the overlay is hidden"
    QString PauseFilePath;              // as typed or chosen

    // The set-up as the program ended, brought back at its next start. Older files lack these keys:
    // a start without them is a first start.
    bool OverlayShown = false;     // the overlay was shown
    bool MainWindowHidden = false; // the main window was hidden in the notification area
    bool MainWindowPlaced = false; // MainWindowLeft and MainWindowTop hold where it was
    int MainWindowLeft = 0;
    int MainWindowTop = 0;
    QString FollowedClass; // the window the overlay followed (class and title); empty: none
    QString FollowedTitle;
    bool TrayNoticeShown = false; // "keeps running in the notification area" has been said once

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
// order), PauseFilePath trimmed of blanks and control characters at both ends, then writes the file
// once through TIniFile::UpdateFile. Raises EIniFileException ("Unable to write to <path>") when the
// file cannot be written; the file on disk is then left as it was.
void SaveSettingValues(TIniFile& ini, const SettingValues& values);

// The settings file at path read into values (a missing or unreadable file gives the defaults), and
// values written to it; the writer raises as SaveSettingValues does.
SettingValues LoadSettingsFile(const QString& path);
void SaveSettingsFile(const QString& path, const SettingValues& values);
