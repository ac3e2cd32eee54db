// The atomic writer's temporary files as its tests see them: their names, and dating one back so that
// a later write takes it for a killed writer's.
#pragma once

#include "platform/AtomicFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

// Hidden, beside the file, named after it, with six random letters or digits.
inline bool IsTemporaryOf(const QString& name, const QString& fileName)
{
    const QRegularExpression pattern(
        QStringLiteral("^\\.%1\\.kalvora-[A-Za-z0-9]{6}\\.new$").arg(QRegularExpression::escape(fileName)));
    return pattern.match(name).hasMatch();
}

// Dates a file (a link itself, not what it leads to) back a minute past the age of any live write.
inline bool MakeAbandoned(const QString& path)
{
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(AbandonedTemporaryAge).count() + 60;
    const timespec then{std::time(nullptr) - age, 0};
    const timespec times[2] = {then, then};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
