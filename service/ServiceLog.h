// The log file of the service that has no console (kalvora-pausefile-w): standard error appended to
// a file in the data folder, which is started afresh when it has grown large.
#pragma once

#include <QString>
#include <QtGlobal>

// Past this size the log is kept as kalvora-pausefile.old.log (replacing an older one) and a new
// one begun, at the service's start.
inline constexpr qint64 ServiceLogLimitBytes = 1024 * 1024;

// Sends standard error to the end of ServiceLogFileName in dataFolder (which ends with a separator).
// Empty, or why it cannot.
QString OpenServiceLog(const QString& dataFolder);
