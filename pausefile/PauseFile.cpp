// The pause file's lines and its atomic Windows-1252 writer.
#include "pausefile/PauseFile.h"

#include "news/SelectedEvents.h"
#include "platform/AtomicFile.h"
#include "platform/Windows1252.h"

#include <QDir>
#include <string>

namespace {

void AppendDigits(QString& out, int value, int width)
{
    // Pads with leading zeros, so a 7 of width 2 comes out as "07". The width is a minimum: a
    // longer value is never cut.
    out += QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString PauseFileLine(const TNewsItem& item, TDateTime moment, const QString& impactKey)
{
    const DateParts p = DecodeDateTime(moment);
    QString line;
    // The date fields with their commas take 17 characters and the comma after the title one more,
    // which leaves six for the impact key. A longer key only costs another allocation.
    line.reserve(item.Title.size() + 24);
    AppendDigits(line, p.Year, 4);
    line += QLatin1Char(',');
    AppendDigits(line, p.Month, 2);
    line += QLatin1Char(',');
    AppendDigits(line, p.Day, 2);
    line += QLatin1Char(',');
    AppendDigits(line, p.Hour, 2);
    line += QLatin1Char(',');
    AppendDigits(line, p.Minute, 2);
    line += QLatin1Char(',');
    // A comma in the title would shift the fields a reader splits on, and a line break would add a
    // line of its own.
    line += OneLine(item.Title).replace(QLatin1Char(','), QLatin1Char(';'));
    line += QLatin1Char(',');
    line += impactKey;
    return line;
}

[[noreturn]] void RaiseFileError(const char* what, const QString& path, const QString& reason)
{
    throw EPauseFileError(std::string(what) + " \"" + QDir::toNativeSeparators(path).toStdString() + "\". " +
                          reason.toStdString());
}

} // namespace

QStringList PauseFileLines(const NewsList& news, const Selections& selections, TDateTime startTime,
                           TDateTime endTime, TDateTime now)
{
    QStringList lines;
    // The time written is the event's own moment to the minute, seconds dropped; the calendar file
    // gives the same event in UTC.
    for (const TNewsItem* item : SelectedEvents(news, selections, {startTime, endTime}, now))
        lines.append(PauseFileLine(*item, EventMoment(*item), ImpactKey(*item)));
    return lines;
}

QString PauseFileText(const QStringList& lines)
{
    QString text;
    // Counts two more characters per line for its CR LF, so the text is built in one allocation.
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1StringView("\r\n");
    }
    return text;
}

bool WritePauseFile(const QString& path, const QString& text)
{
    // Refused here, so that the message gives this reason rather than the system's error for an
    // empty name.
    if (path.isEmpty())
        RaiseFileError("Cannot create file", path, QStringLiteral("No file name given."));
    // Encoded before the comparison with the old file: two texts that differ only in characters
    // Windows-1252 cannot hold count as unchanged.
    const QByteArray bytes = EncodeWindows1252(text);
    // A trading program reading the file never sees it half-written, and an unchanged file is not
    // replaced at every repaint.
    try {
        return WriteFileAtomically(path, bytes, IfUnchanged::Skip);
    } catch (const EAtomicWriteError& error) {
        // Create covers all that fails before the temporary file is open, a refused link included;
        // later failures, the rename among them, read as "Cannot write file".
        const bool creating = error.FailedAt() == EAtomicWriteError::Stage::Create;
        RaiseFileError(creating ? "Cannot create file" : "Cannot write file", path, error.Reason());
    }
}

std::optional<qsizetype> WriteNewsToPauseFile(const QString& path, const NewsList& news,
                                              const Selections& selections, const DisplayPeriod& period,
                                              TDateTime now)
{
    const QStringList lines = PauseFileLines(news, selections, period.StartTime, period.EndTime, now);
    // No value means that the file already held these lines. It differs from 0, which means that a
    // file without lines was written.
    if (!WritePauseFile(path, PauseFileText(lines)))
        return std::nullopt;
    return lines.size();
}
