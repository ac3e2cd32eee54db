// A real, nearly full file system for write-failure tests: a small tmpfs mounted on a temporary
// folder (possible when the tests run as root), filled until only a little space is left.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

class FullFileSystem
{
public:
    // Mounts a tmpfs of totalKiB on a fresh folder. IsMounted() says whether that worked; a test
    // then falls back to FileSizeLimit.
    explicit FullFileSystem(int totalKiB = 256)
    {
        if (!Folder.isValid() || ::geteuid() != 0)
            return;
        const QByteArray options = "size=" + QByteArray::number(totalKiB) + "k";
        Mounted =
            ::mount("tmpfs", Folder.path().toLocal8Bit().constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~FullFileSystem()
    {
        if (Mounted)
            ::umount2(Folder.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool IsMounted() const { return Mounted; }
    QString Path() const { return Folder.path(); }
    QString FilePath(const QString& name) const { return Folder.filePath(name); }

    // Takes up all free space but about freeBytes (rounded to whole pages) with a filler file.
    void LeaveFree(qint64 freeBytes)
    {
        QFile filler(FilePath(QStringLiteral("filler")));
        filler.open(QIODevice::Append);
        const QByteArray page(4096, 'f');
        while (Free() > freeBytes && filler.write(page) == page.size() && filler.flush()) {
        }
    }

    // Remounts the file system read-only, as a folder on a read-only medium or share is.
    bool MakeReadOnly()
    {
        return Mounted && ::mount(nullptr, Folder.path().toLocal8Bit().constData(), nullptr,
                                  MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    qint64 Free() const
    {
        struct statvfs info
        {
        };
        if (::statvfs(Folder.path().toLocal8Bit().constData(), &info) != 0)
            return 0;
        return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    }

private:
    QTemporaryDir Folder;
    bool Mounted = false;
};
