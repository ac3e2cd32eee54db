// Standard descriptors held open on /dev/null where the starter closed them, and text written to
// them in UTF-8.
#include "platform/StandardDescriptors.h"

#include <QFile>
#include <QString>
#include <QtGlobal>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

void WriteUtf8(std::FILE* stream, QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void EnsureStandardDescriptors()
{
#ifdef Q_OS_UNIX
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is this one: the ones below it are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0)
            ::close(opened);
    }
#endif
}

bool AppendStandardErrorTo(const QString& path)
{
    // A second stream on the file first: when it cannot be opened, standard error stays open.
    std::FILE* probe = std::fopen(QFile::encodeName(path).constData(), "a");
    if (probe == nullptr)
        return false;
    std::fclose(probe);
    return std::freopen(QFile::encodeName(path).constData(), "a", stderr) != nullptr;
}

void WriteStandardOutput(QStringView text)
{
    WriteUtf8(stdout, text);
}

void WriteStandardError(QStringView text)
{
    WriteUtf8(stderr, text);
}
