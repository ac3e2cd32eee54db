// The one atomic writer: QSaveFile with the final flush checked by hand.
#include "platform/AtomicFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Writes all of bytes; a short write is followed by another, which fails with the system's reason.
bool WriteAll(QSaveFile& file, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

bool HoldsExactly(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    return file.readAll() == bytes;
}

} // namespace

EAtomicWriteError::EAtomicWriteError(Stage stage, const QString& reason)
    : std::runtime_error(reason.toStdString()), StageValue(stage), ReasonValue(reason)
{
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, IfUnchanged ifUnchanged)
{
    if (ifUnchanged == IfUnchanged::Skip && HoldsExactly(path, bytes))
        return false;
    QSaveFile file(path);
    // Unbuffered, a failing write reports the system's reason (a buffered one would fail later, in
    // the flush, as an "Unknown error").
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EAtomicWriteError(EAtomicWriteError::Stage::Create, file.errorString());
    // The flush is checked before the commit all the same: Qt 6.4's commit() does not notice a
    // buffered write that fails only while it is flushed, and would install the cut-short file.
    if (!WriteAll(file, bytes) || !file.flush() || !file.commit())
        throw EAtomicWriteError(EAtomicWriteError::Stage::Write, file.errorString());
    return true;
}
