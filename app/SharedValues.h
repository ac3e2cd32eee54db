// The values that more than one part of the program reads or writes: folders and file paths,
// display and alarm settings held as plain values, and run-time values passed between windows.
// One instance lives for the whole run; both windows hold a reference to it.
#pragma once

#include "news/NewsList.h"
#include "news/Selections.h"

#include <QString>
#include <cstdint>
#include <memory>

// 24-bit colour, red in the low byte, green in the next, blue in the third.
using TColor = std::uint32_t;

struct SharedValues
{
    // Fixed once at start-up (FixFolders).
    QString DataFolder;      // Documents folder + "Kalvora" + separator
    QString AppFolder;       // the executable's folder, with a trailing separator
    QString AlarmSoundFile;  // AppFolder + "newsalarm.wav"
    QString Alarm1ImageFile; // AppFolder + "alarm.png"
    QString Alarm2ImageFile; // AppFolder + "alarm2.png"

    // The news list exists from the main window's first show to its close.
    std::unique_ptr<NewsList> News;

    // Display and alarm settings, with their start-up values (the settings file's defaults).
    QString NewsFontName = QStringLiteral("Arial");
    int NewsFontSize = 12;
    int ColumnSpace = 10;
    int RowSpace = 5;
    TColor HighColor = 0x0000FF;         // red
    TColor MediumColor = 0x0080FF;       // orange
    TColor LowColor = 0x008000;          // green
    TColor OldColor = 0xC0C0C0;          // silver
    TColor StatusHeaderColor = 0x808080; // grey
    TColor ColumnHeaderColor = 0xAF8005; // steel blue
    int OverlayTop = 50;
    int OverlayLeft = 50;
    QString DisplayDateFormat = QStringLiteral("DD.MM.YYYY");
    int Alarm1LeadMinutes = 3;
    int Alarm2LeadMinutes = 12;
    QString PauseFilePath; // always equal to the text of the pause-file edit box

    // Run-time values.
    QString FeedSource; // "Server" or "Local" once a feed has loaded
    int FetchTickCount = 0;
    bool FollowTarget = false;
};

// Fills the folders and the three asset paths and creates the data folder (with its parents) when
// it does not exist. documentsFolder is the user's Documents folder without a trailing separator
// (empty when unknown); executablePath the full path of the running program.
void FixFolders(SharedValues& shared, const QString& documentsFolder, const QString& executablePath);
