// Reading the settings file whole, or knowing why it cannot be: a file that is missing, empty,
// oversized, unreadable or half-written is no settings file, and the caller keeps what it has.
#pragma once

#include "platform/IniFile.h"
#include "settings/Settings.h"

#include <QByteArray>
#include <QString>

// Far more than any settings file the program writes (a few KiB).
inline constexpr qint64 MaxSettingsFileBytes = TIniFile::MaxFileBytes;

struct SettingsFileReading
{
    enum class State
    {
        Read,        // Values holds the file's settings
        Missing,     // nothing at the path
        Empty,       // a file without a byte
        Unreadable,  // not a regular file, larger than MaxSettingsFileBytes, or no read access
        HalfWritten, // ends inside a line, or lacks a key it was expected to hold
    };
    State Result = State::Missing;
    SettingValues Values; // the file's settings when Read; the defaults otherwise
    QString Why;          // for a person, when not Read: "the settings file /x/Vorakal.ini is empty"
    QByteArray Bytes;     // the file's bytes as read, to see later whether it changed
};

// Reads the settings file at path. Every file the program writes ends with a line end and holds
// [Pause] PauseFile; with expectPauseFileKey, a file without that key is taken as half-written too
// (a writer that is not done yet), else only one that ends inside a line.
SettingsFileReading ReadSettingsFile(const QString& path, bool expectPauseFileKey);

// Whether the file holds [Pause] PauseFile, which every settings file the program writes holds.
bool HoldsPauseFileKey(const QString& path);
