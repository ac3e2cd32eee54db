// The values that more than one part of the program reads or writes: folders and file paths,
// display and alarm settings held as plain values, and run-time values passed between windows.
// One instance lives for the whole run; both windows hold a reference to it.
#pragma once

#include "news/DisplaySettings.h"
#include "news/NewsList.h"
#include "news/Selections.h"

#include <QString>
#include <cstdint>
#include <memory>

struct SharedValues : DisplaySettings
{
    // Fixed once at start-up (FixFolders).
    QString DataFolder;      // Documents folder + "Kalvora" + separator
    QString AppFolder;       // the executable's folder, with a trailing separator
    QString AlarmSoundFile;  // AppFolder + "newsalarm.wav"
    QString Alarm1ImageFile; // AppFolder + "alarm.png"
    QString Alarm2ImageFile; // AppFolder + "alarm2.png"

    // The news list exists from the main window's first show to its close.
    std::unique_ptr<NewsList> News;

    // Always equal to the text of the pause-file edit box.
    QString PauseFilePath;

    // Run-time values.
    QString FeedSource; // "Server" or "Local" once a feed has loaded
    int FetchTickCount = 0;
};

// Fills the folders and the three asset paths and creates the data folder (with its parents) when
// it does not exist. documentsFolder is the user's Documents folder without a trailing separator
// (empty when unknown); executablePath the full path of the running program.
void FixFolders(SharedValues& shared, const QString& documentsFolder, const QString& executablePath);
