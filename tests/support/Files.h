// Whole files read and written by tests, the fixtures in tests/data, and the bytes of UTF-16 files.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

// The file's bytes; empty when it cannot be read.
inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's text, read as UTF-8; empty when it cannot be read.
inline QString ReadText(const QString& path)
{
    return QString::fromUtf8(ReadFile(path));
}

// The fixture tests/data/<name>; a fixture that cannot be read (or is empty) fails the test.
inline QByteArray TestData(const char* name)
{
    const QByteArray bytes = ReadFile(QStringLiteral(KALVORA_TEST_DATA "/") + QLatin1String(name));
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return bytes;
}

// Writes bytes as the whole file, making its folder first. Not written whole: the test fails.
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

// text as a UTF-16 file holds it, byte-order mark first: little-endian, or big-endian.
inline QByteArray Utf16LE(const QString& text)
{
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}
inline QByteArray Utf16BE(const QString& text)
{
    QByteArray bytes("\xFE\xFF");
    for (QChar c : text) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xFF);
    }
    return bytes;
}
