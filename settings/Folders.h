// The folders and files the program finds at start-up, fixed for the whole run: the data folder
// under the user's Documents and the program's own folder with its sound and pictures.
#pragma once

#include <QString>

struct Folders
{
    QString DataFolder;      // Documents folder + "Kalvora" + separator
    QString AppFolder;       // the executable's folder, with a trailing separator
    QString AlarmSoundFile;  // AppFolder + "newsalarm.wav"
    QString Alarm1ImageFile; // AppFolder + "alarm.png"
    QString Alarm2ImageFile; // AppFolder + "alarm2.png"
};

// The folders and the three asset paths, with the data folder created (with its parents) when it
// does not exist and its name can be used (DataFolderProblem). documentsFolder is the user's Documents folder
// without a trailing separator (empty when unknown); executablePath the full path of the running program.
Folders FixFolders(const QString& documentsFolder, const QString& executablePath);

// The user's Documents folder as the desktop names it, after the home folder has been settled
// (SettleHomeFolder); empty when the system names none.
QString DocumentsFolder();

// Why a data folder cannot be used as it is named, or empty when it can: a name that holds bytes
// which are no text in the system's encoding would be written as another name, in another place.
QString DataFolderProblem(const Folders& folders);
