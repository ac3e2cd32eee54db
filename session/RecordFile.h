// The data folder's small record files (what the alarms announced, the one-off alarms): one entry a
// line, its fields apart by tabs, in UTF-8, read whole within a bound and written atomically. A
// record that cannot be read is no record; one that cannot be written is left as it was.
#pragma once

#include "platform/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

// The fields of each line of the file at path; none when there is no file or it cannot be read (a
// FIFO, a folder, more than maxBytes).
std::vector<QList<QByteArray>> ReadRecordFile(const QString& path, qint64 maxBytes);

// Replaces the file at path with text (unchanged bytes are not written again); false when it could
// not be written.
bool WriteRecordFile(const QString& path, const QByteArray& text);

// A moment to the minute as the records keep it, "2026-12-16 14:30"; RecordMoment reads one back,
// false for a text that is none.
QString RecordMomentText(TDateTime moment);
bool ReadRecordMoment(const QByteArray& text, TDateTime& moment);
