// Reading and writing the record files.
#include "session/RecordFile.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <optional>

namespace {

// Year first and zero-padded, so text order is time order; AnnouncedAlarms::Record relies on this
// when it compares entries with its oldest moment as strings.
constexpr char MomentFormat[] = "yyyy-MM-dd HH:mm";

} // namespace

std::vector<QList<QByteArray>> ReadRecordFile(const QString& path, qint64 maxBytes)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = ReadRegularFile(path, maxBytes);
    } catch (const EFileReadError&) {
        return {};
    }
    std::vector<QList<QByteArray>> lines;
    // Lines are not checked here: an empty one comes back as one empty field, and callers must
    // test the field count before indexing.
    if (bytes)
        for (const QByteArray& line : bytes->split('\n'))
            lines.push_back(line.split('\t'));
    return lines;
}

bool WriteRecordFile(const QString& path, const QByteArray& text)
{
    try {
        WriteFileAtomically(path, text, IfUnchanged::Skip);
        return true;
    } catch (const EAtomicWriteError&) {
        return false;
    }
}

// Seconds are left out, not rounded, so 14:30:40 gives "14:30".
QString RecordMomentText(TDateTime moment)
{
    const DateParts p = DecodeDateTime(moment);
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute))
        .toString(QLatin1String(MomentFormat));
}

bool ReadRecordMoment(const QByteArray& text, TDateTime& moment)
{
    const QDateTime read = QDateTime::fromString(QString::fromUtf8(text), QLatin1String(MomentFormat));
    TDateTime day = 0;
    TDateTime time = 0;
    // The text must parse as a real date and time, so "2026-02-30 10:00" is refused; moment is
    // assigned only once every step has succeeded.
    if (!read.isValid() || !TryEncodeDate(read.date().year(), read.date().month(), read.date().day(), day) ||
        !TryEncodeTime(read.time().hour(), read.time().minute(), 0, 0, time))
        return false;
    moment = CombineDateTime(day, time);
    return true;
}
