// Start-up computation of the folders the program reads and writes.
#include "settings/SharedValues.h"

#include <QDir>
#include <QFileInfo>

Folders FixFolders(const QString& documentsFolder, const QString& executablePath)
{
    Folders shared;
    const QString sep = QStringLiteral("/");
    shared.DataFolder = documentsFolder + sep + QStringLiteral("Kalvora") + sep;
    if (!QFileInfo(shared.DataFolder).isDir())
        QDir().mkpath(shared.DataFolder); // a failure shows later, when the settings are saved

    // absolutePath also resolves a bare program name, so the folder always ends with a separator.
    QString folder = QFileInfo(executablePath).absolutePath();
    if (!folder.endsWith(sep))
        folder += sep;
    shared.AppFolder = folder;
    shared.AlarmSoundFile = shared.AppFolder + QStringLiteral("newsalarm.wav");
    shared.Alarm1ImageFile = shared.AppFolder + QStringLiteral("alarm.png");
    shared.Alarm2ImageFile = shared.AppFolder + QStringLiteral("alarm2.png");
    return shared;
}
