// The values that more than one part of the program reads or writes: folders and file paths,
// display and alarm settings held as plain values, the news list, and where its week came from.
// One instance lives for the whole run; both windows hold a reference to it.
#pragma once

#include "news/DisplaySettings.h"
#include "news/FeedRetrieval.h"
#include "news/NewsList.h"
#include "news/Selections.h"

#include <QString>
#include <cstdint>
#include <memory>

// The folders and files the program finds at start-up; fixed for the whole run.
struct Folders
{
    QString DataFolder;      // Documents folder + "Kalvora" + separator
    QString AppFolder;       // the executable's folder, with a trailing separator
    QString AlarmSoundFile;  // AppFolder + "newsalarm.wav"
    QString Alarm1ImageFile; // AppFolder + "alarm.png"
    QString Alarm2ImageFile; // AppFolder + "alarm2.png"
};

// The folders and the three asset paths, with the data folder created (with its parents) when it
// does not exist. documentsFolder is the user's Documents folder without a trailing separator
// (empty when unknown); executablePath the full path of the running program.
Folders FixFolders(const QString& documentsFolder, const QString& executablePath);

struct SharedValues : DisplaySettings, Folders
{
    // The news list exists from the main window's first show to its close.
    std::unique_ptr<NewsList> News;

    // Always equal to the text of the pause-file edit box.
    QString PauseFilePath;

    // Where the week in the list came from, for the overlay's status line.
    FeedSource Source = FeedSource::None;
};

// Puts the folders that start-up fixed into the shared values.
inline void UseFolders(SharedValues& shared, const Folders& folders)
{
    static_cast<Folders&>(shared) = folders;
}
