// The windowless service's log file, kept to two generations.
#include "service/ServiceLog.h"

#include "platform/StandardDescriptors.h"
#include "service/PauseFileService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString OpenServiceLog(const QString& dataFolder)
{
    const QString log = dataFolder + ServiceLogFileName;
    if (QFileInfo(log).size() > ServiceLogLimitBytes) {
        const QString old = dataFolder + QStringLiteral("kalvora-pausefile.old.log");
        QFile::remove(old);
        // A reader holding the old one open keeps it; the log then goes on growing, whole.
        QFile::rename(log, old);
    }
    if (!AppendStandardErrorTo(log))
        return QStringLiteral("cannot write the log %1").arg(QDir::toNativeSeparators(log));
    return {};
}
