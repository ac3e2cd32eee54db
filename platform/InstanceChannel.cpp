// The desktop program's lock and local server names, and the service's question to it.
#include "platform/InstanceChannel.h"

#include "platform/LocalPeer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <iterator>

#ifdef Q_OS_WIN
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace {

constexpr int AnswerWithinMs = 2000;
constexpr qsizetype MaxAnswerBytes = 64 * 1024;

// The machine's name as QLockFile records it.
QString MachineName()
{
#ifdef Q_OS_WIN
    return qEnvironmentVariable("COMPUTERNAME");
#else
    return QSysInfo::machineHostName();
#endif
}

// The file name of process pid's executable without its extension (as QLockFile records it); empty
// when the process has ended or cannot be looked at. exists tells the last two apart.
QString ProgramOfProcess(qint64 pid, bool& exists)
{
#ifdef Q_OS_WIN
    exists = false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (process == nullptr)
        return {}; // ended, or another user's: either way no copy of ours
    DWORD exitCode = 0;
    wchar_t path[MAX_PATH * 4];
    DWORD length = DWORD(std::size(path));
    exists = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    const bool named = exists && QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    return named ? QFileInfo(QString::fromWCharArray(path, length)).completeBaseName() : QString();
#else
    exists = ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
    return exists ? QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().section(u'/', -1)
                  : QString();
#endif
}

} // namespace

QString InstanceLockPath(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral(".kalvora.lock"));
}

bool InstanceLockIsLeftOver(const QLockFile& lock)
{
    qint64 pid = 0;
    QString machine;
    QString program;
    if (!lock.getLockInfo(&pid, &machine, &program))
        return false;
    if (!machine.isEmpty() && machine != MachineName())
        return false;
    if (pid == QCoreApplication::applicationPid())
        return true;
    bool exists = false;
    const QString running = ProgramOfProcess(pid, exists);
    // A process that runs but whose program cannot be read (another user's on Unix) may be a copy.
    if (!exists)
        return true;
    return !running.isEmpty() && running.compare(program, Qt::CaseInsensitive) != 0;
}

QString InstanceServerName(const QString& dataFolder)
{
    // The name follows the folder, so copies for other folders do not meet.
    const QByteArray folder = QDir(dataFolder).canonicalPath().toUtf8();
    return PrivateLocalServerName(
        QStringLiteral("kalvora-") +
        QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24)));
}

QByteArray PauseFileAnswer(const QString& pathWritten)
{
    if (pathWritten.isEmpty())
        return "writes nothing\n";
    // A line break in the path would end the answer early; such a path is no file name anyway.
    QString oneLine = pathWritten;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return "writes " + oneLine.toUtf8() + "\n";
}

DesktopPauseFileQuery::DesktopPauseFileQuery(QString dataFolder, QObject* parent)
    : QObject(parent), ServerName(InstanceServerName(dataFolder))
{
    Deadline.setSingleShot(true);
    Deadline.setInterval(AnswerWithinMs);
    connect(&Deadline, &QTimer::timeout, this, [this] { Finish(Result::NoDesktop); });
}

DesktopPauseFileQuery::~DesktopPauseFileQuery() = default;

void DesktopPauseFileQuery::Ask()
{
    Socket.reset();
    Received.clear();
    Open = true;
    if (ServerName.isEmpty()) {
        QTimer::singleShot(0, this, [this] { Finish(Result::NoDesktop); });
        return;
    }
    Socket = std::make_unique<QLocalSocket>();
    connect(Socket.get(), &QLocalSocket::connected, this, [this] {
        // Another user's process under the name is not our program, whatever it answers.
        if (!LocalPeerIsThisUser(Socket->socketDescriptor())) {
            Finish(Result::NoDesktop);
            return;
        }
        Socket->write(PauseFileRequest);
    });
    connect(Socket.get(), &QLocalSocket::readyRead, this, [this] {
        Received += Socket->read(MaxAnswerBytes - Received.size());
        const qsizetype end = Received.indexOf('\n');
        if (end < 0) {
            if (Received.size() >= MaxAnswerBytes)
                Finish(Result::NoDesktop);
            return;
        }
        const QByteArray line = Received.left(end);
        if (line == "writes nothing")
            Finish(Result::WritesNothing);
        else if (line.startsWith("writes ") && line.size() > 7)
            Finish(Result::Writes, QString::fromUtf8(line.mid(7)));
        else
            Finish(Result::NoDesktop); // an older program that does not know the question
    });
    connect(Socket.get(), &QLocalSocket::errorOccurred, this, [this] { Finish(Result::NoDesktop); });
    Deadline.start();
    Socket->connectToServer(ServerName);
}

void DesktopPauseFileQuery::Finish(Result result, const QString& path)
{
    if (!Open)
        return;
    Open = false;
    Deadline.stop();
    if (Socket) {
        Socket->disconnect(this);
        Socket->abort();
        Socket.release()->deleteLater();
    }
    emit Answered(result, path);
}
