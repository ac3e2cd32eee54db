// Reading a whole file that must be an ordinary file of bounded size: the settings, the saved week.
// Something else at the path (a FIFO, a device, a folder) is refused at once, never waited on.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

// A file that is there but cannot be used; what() and Reason() say why for a person
// ("/x/news.xml is not a regular file", "/x/news.xml is larger than 33554432 bytes").
class EFileReadError : public std::runtime_error
{
public:
    explicit EFileReadError(const QString& reason);
    const QString& Reason() const { return ReasonValue; }

private:
    QString ReasonValue;
};

// The whole content of the regular file at path (a symbolic link to one is followed), or nullopt
// when nothing is at path. Raises EFileReadError when what is there is not a regular file, holds
// more than maxBytes, or cannot be read. Never blocks on a FIFO.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes);
