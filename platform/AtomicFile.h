// Replacing a whole file so that a reader sees either the old content or the new one, never a part
// or a mix, even while other programs write the same file: each write puts its bytes in a temporary
// file of its own beside the file, flushes and checks them, and renames that file over the old one.
// Every file the program writes goes through here.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <stdexcept>

// A file that could not be replaced. The old file is then unchanged and no temporary file is left.
class EAtomicWriteError : public std::runtime_error
{
public:
    enum class Stage
    {
        // Nothing was written: the temporary file could not be made (missing folder, no right to
        // write there), or the path was refused (not a regular file, a symbolic link not to follow).
        Create,
        Write // the bytes could not be written, flushed or put in place (a full disk)
    };
    EAtomicWriteError(Stage stage, const QString& reason);
    Stage FailedAt() const { return StageValue; }
    // Why, for a person: the system's text for the error ("No space left on device"), or a sentence
    // naming the path ("/tmp/pause.txt is not a regular file").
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

// A temporary file of this writer's that has not been changed for this long belongs to no live write
// (one takes well under a second); a later write of the same file removes it.
inline constexpr std::chrono::minutes AbandonedTemporaryAge{10};

// On Windows a reader that holds the file open without sharing its deletion (as fopen and most
// programs open a file) makes the rename over it fail. The rename is tried again, with pauses that
// double from 10 ms, for up to ReaderWait; the call waits meanwhile (the file is then the old one,
// whole). A file whose last replacement failed that way is given LastingReaderWait only, until a
// replacement succeeds, so that a reader that keeps the file open does not hold up every write.
inline constexpr std::chrono::milliseconds ReaderWait{2000};
inline constexpr std::chrono::milliseconds LastingReaderWait{250};

// Replaces the file at path with bytes. Answers true when it wrote, false when it skipped an
// unchanged file. Raises EAtomicWriteError on failure, and without reading or waiting when something
// other than a regular file is at path (a FIFO, a device, a folder, a socket).
//
// A symbolic link at path stays a link and the file it leads to is replaced; a link the system would
// not follow for us is refused: in a folder that anyone may write to and that has the sticky bit
// (like /tmp), a link owned neither by this user nor by the folder's owner. A new file gets the mode
// an ordinary create gives (0666 less the umask); a replaced one keeps its mode. A path that holds
// U+FFFD (a name read from bytes that were not UTF-8) is refused rather than written under another
// name.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, IfUnchanged ifUnchanged);
