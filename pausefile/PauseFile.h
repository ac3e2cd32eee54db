// The pause file for trading programs: one line per selected upcoming event, as plain logic, and
// the writer that replaces the file atomically, in Windows-1252, for readers built for Windows.
#pragma once

#include "news/DisplayPeriod.h"
#include "news/NewsList.h"
#include "news/Selections.h"
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// The lines of the pause file, without line ends, in list order:
// "yyyy,mm,dd,hh,nn,<title>,<impact key>" for each item that is plausible
// (against now), lies in [startTime, endTime] and passes the currency and impact selections. In the
// title each control character becomes a blank and each "," a ";", so every event stays one line of
// seven fields.
QStringList PauseFileLines(const NewsList& news, const Selections& selections, TDateTime startTime,
                           TDateTime endTime, TDateTime now);

// The whole text of the file: every line followed by CR LF; empty when no line.
QString PauseFileText(const QStringList& lines);

// A pause file that could not be created, written or put in place. what() holds the path and the
// system's text for the error.
class EPauseFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Replaces the file at path with text encoded as Windows-1252 ("?" for each character it cannot
// hold). The new content goes to a temporary file in the same folder that is then renamed over
// the old one, so a reader sees either the old or the new file, never a part of one. A file that
// already holds exactly these bytes is left alone. Answers true when the file was written, false
// when it was already up to date. On failure the old file stays as it was and EPauseFileError is
// raised.
bool WritePauseFile(const QString& path, const QString& text);

// The one writer of the desktop program and the service: rewrites the file at path with the lines of
// news selected for period at the moment now. Answers the number of lines when the file was written,
// nothing when it already held them; raises as WritePauseFile does. Whether a pause file is wanted
// at all is the caller's to decide.
std::optional<qsizetype> WriteNewsToPauseFile(const QString& path, const NewsList& news,
                                              const Selections& selections, const DisplayPeriod& period,
                                              TDateTime now);
