// How the desktop program for a data folder is found: its lock file in the folder, and a local
// server of the user's own through which a later start asks it to show its window and the
// display-less service asks which pause file it writes. The same names and requests for both ends.
#pragma once

#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

// The lock file the desktop program holds in the data folder while it runs.
QString InstanceLockPath(const QString& dataFolder);

// Whether the instance lock that could not be taken was left behind by a copy that is gone: it names
// this very process, which holds no lock yet, or a process of this machine that has ended or runs
// another program. Qt takes such a lock for a live one when the process number came back to a
// program of the same name (Wine hands out the same numbers again at once). A lock of another
// machine's (a shared folder) is never taken for left behind. Removing it is still safe only
// through QLockFile::removeStaleLockFile, which the system refuses while a live copy holds it.
bool InstanceLockIsLeftOver(const QLockFile& lock);

// The local server's name for the data folder, in a place only this user can make names in;
// empty when there is no such place (then no server is made and none is looked for).
QString InstanceServerName(const QString& dataFolder);

// The requests, one line each, and their answers.
inline constexpr char ShowWindowRequest[] = "show\n";
inline constexpr char WindowShownAnswer[] = "ok\n";
inline constexpr char PauseFileRequest[] = "pause-file\n";
// Answered "writes <path>\n" with the path in UTF-8, or "writes nothing\n".
QByteArray PauseFileAnswer(const QString& pathWritten);

// Asks the desktop program for a data folder, if one runs, which pause file it writes. Answered
// reports once, from the event loop, within two seconds of Ask.
class DesktopPauseFileQuery : public QObject
{
    Q_OBJECT
public:
    enum class Result
    {
        NoDesktop,     // none runs for the folder (or it cannot be reached)
        WritesNothing, // one runs and writes no pause file
        Writes,        // one runs and writes the pause file at Path
    };

    explicit DesktopPauseFileQuery(QString dataFolder, QObject* parent = nullptr);
    ~DesktopPauseFileQuery() override;

    // Asks now; a question still open is dropped.
    void Ask();

signals:
    void Answered(DesktopPauseFileQuery::Result result, const QString& path);

private:
    void Finish(Result result, const QString& path = {});

    QString ServerName;
    std::unique_ptr<QLocalSocket> Socket;
    QTimer Deadline;
    QByteArray Received;
    bool Open = false; // a question is asked and not yet answered
};
