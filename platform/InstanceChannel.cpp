// The desktop program's lock and local server names, and the service's question to it.
#include "platform/InstanceChannel.h"

#include "platform/LocalPeer.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

constexpr int AnswerWithinMs = 2000;
constexpr qsizetype MaxAnswerBytes = 64 * 1024;

} // namespace

QString InstanceLockPath(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral(".kalvora.lock"));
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
