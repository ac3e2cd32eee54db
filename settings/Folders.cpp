// Start-up computation of the folders the program reads and writes.
#include "settings/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

Folders FixFolders(const QString& documentsFolder, const QString& executablePath)
{
    Folders folders;
    const QString sep = QStringLiteral("/");
    folders.DataFolder = documentsFolder + sep + QStringLiteral("Kalvora") + sep;
    // A failure shows later, when the settings are saved; a name that is not text is never made
    // (DataFolderProblem says why).
    if (!QFileInfo(folders.DataFolder).isDir() && !folders.DataFolder.contains(QChar::ReplacementCharacter))
        QDir().mkpath(folders.DataFolder);

    // absolutePath also resolves a bare program name, so the folder always ends with a separator.
    QString folder = QFileInfo(executablePath).absolutePath();
    if (!folder.endsWith(sep))
        folder += sep;
    folders.AppFolder = folder;
    folders.AlarmSoundFile = folders.AppFolder + QStringLiteral("newsalarm.wav");
    folders.Alarm1ImageFile = folders.AppFolder + QStringLiteral("alarm.png");
    folders.Alarm2ImageFile = folders.AppFolder + QStringLiteral("alarm2.png");
    return folders;
}

QString DocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString DataFolderProblem(const Folders& folders)
{
    if (folders.DataFolder.contains(QChar::ReplacementCharacter))
        return QStringLiteral("The data folder %1 is named with bytes that are not text in this system's "
                              "encoding (UTF-8): it cannot be used.")
            .arg(QDir::toNativeSeparators(folders.DataFolder));
    return {};
}
