// The pause file for trading programs: one line per selected upcoming event, as plain logic, and
// the writer that replaces the file atomically, in Windows-1252, for readers built for Windows.
#pragma once

#include "news/NewsList.h"
#include "news/Selections.h"
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// The display period shared by the overlay table and the pause file; both ends are inclusive.
struct DisplayPeriod
{
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
};

// The period of the period group's item index, today being the date of now: 0 today 00:00 to
// tomorrow 00:00; 1 today 00:00 to tomorrow 23:59; 2 yesterday 00:00 to tomorrow 23:59.
// std::nullopt for any other index (no item selected).
std::optional<DisplayPeriod> DisplayPeriodFor(int filterIndex, TDateTime now);

// False for a moment before 1 January 1900 00:00 or later than now plus 36500 days: such items
// (a date never set, a garbled feed) are left out of the table and the pause file.
bool IsPlausibleMoment(TDateTime moment, TDateTime now);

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

// Does nothing when enabled is false ("Generate pause file" unchecked). Otherwise rewrites the file
// with the lines for the period; the plausibility limit is taken from the clock (Now()) at the time
// of writing. Answers and raises as WritePauseFile does.
bool WriteNewsToPauseFile(bool enabled, const QString& path, const NewsList& news,
                          const Selections& selections, TDateTime startTime, TDateTime endTime);
