// Replacing a whole file so that a reader sees either the old content or the new one, never a part
// or a mix: the bytes go to a temporary file beside it, are flushed and checked, and the temporary
// file is then renamed over the old one. Every file the program writes goes through here.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// A file that could not be replaced. The old file is then unchanged and no temporary file is left.
class EAtomicWriteError : public std::runtime_error
{
public:
    enum class Stage
    {
        Create, // the temporary file could not be made (missing folder, no right to write there)
        Write   // the bytes could not be written, flushed or put in place (a full disk)
    };
    EAtomicWriteError(Stage stage, const QString& reason);
    Stage FailedAt() const { return StageValue; }
    // The system's text for the error.
    const QString& Reason() const { return ReasonValue; }

private:
    Stage StageValue;
    QString ReasonValue;
};

enum class IfUnchanged
{
    Skip,   // a file that already holds exactly these bytes is left as it is
    Rewrite // the file is replaced all the same (its time becomes the time of this write)
};

// Replaces the file at path with bytes. Answers true when it wrote, false when it skipped an
// unchanged file. Raises EAtomicWriteError on failure.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, IfUnchanged ifUnchanged);
