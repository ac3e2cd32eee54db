// An INI file read and edited the way the Windows profile functions do it, kept in memory and
// written back atomically in one piece.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <vector>

// Raised when the file cannot be written; the message is "Unable to write to <path>".
class EIniFileException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Section and key names are matched without regard to letter case; a name that occurs more than
// once means its first occurrence. Values are read with surrounding blanks removed and, when they
// are enclosed in a pair of matching quotes, without the quotes.
//
// Writes change the lines in memory: a key that exists is changed where it stands, a new key goes
// after the last line of its section, a new section at the end of the file; every other line keeps
// its bytes. UpdateFile puts the result on disk; writes not followed by it are dropped with the
// object. A file that starts with a UTF-16 byte-order mark stays UTF-16, one with a UTF-8 mark
// UTF-8, and so does one without a mark that is valid UTF-8 and not plain ASCII (as Notepad saves);
// any other file is in the system's 8-bit code page (UTF-8 on Linux, the ANSI code page on Windows).
// Such a file becomes UTF-16 (little-endian, with its mark, which the profile functions read too)
// when a text written to it is one its code page cannot hold, so that nothing becomes "?". New
// lines end with CR LF.
class TIniFile
{
public:
    // Far more than any settings file holds; a larger one is not read (and is left as it is). Each
    // line is kept with its parts, at about 200 bytes a line, so this bounds the memory too.
    static constexpr qint64 MaxFileBytes = 1024 * 1024;

    // Reads the file if it exists; a missing or unreadable file reads as empty. Nothing is written.
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return FileNameValue; }

    // The value, or the default when the section or key is missing. Texts are cut to 2047
    // characters. Integers: optional blanks and sign, then decimal digits or hexadecimal ones after
    // "0x", "$" or "x"; anything else gives the default. A Boolean is an integer, non-zero is true.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    // Change the file in memory only; call UpdateFile to store it. Booleans are written "1" or "0",
    // integers in decimal, texts unchanged.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    // Writes the whole file through a temporary file in the same folder that replaces the old one,
    // so a failure leaves the old file whole. Does nothing when nothing changed since it was read
    // or last stored. Raises EIniFileException when the file cannot be written, and also when an
    // existing file could not be read (writing would lose its content).
    void UpdateFile();

    // The file's text encoding, as found when it was read (SystemCodePage for a new file).
    enum class Encoding
    {
        SystemCodePage, // no byte-order mark: the system's 8-bit code page
        Utf8,           // no mark, but valid UTF-8 that is not plain ASCII
        Utf8Bom,
        Utf16LE,
        Utf16BE
    };

private:
    struct Line
    {
        QByteArray Raw; // the line's bytes as stored, with its line end
        bool IsBlank = false;
        bool IsSection = false;
        bool IsKey = false; // a "name=value" line inside a section
        QString Name;       // section name, or key name with surrounding blanks removed
        QString Value;      // key value with surrounding blanks removed
    };

    void Parse(const QByteArray& content);
    // Splits content (the BOM included, whole code units only) into Lines.
    void ParseLines(const QByteArray& content, bool wide);
    Line MakeLine(const QByteArray& raw) const;
    QString Decode(const QByteArray& bytes) const;
    QByteArray Encode(const QString& text) const;
    QByteArray LineEnd() const;
    // Turns a file in the system's code page into UTF-16 when that code page cannot hold text.
    void MakeRoomFor(const QString& text);

    // Index of the section line, or of the key line within the section starting there; -1 if none.
    qsizetype FindSection(const QString& section) const;
    qsizetype FindKey(qsizetype sectionLine, const QString& key) const;
    // Index one past the section's last non-blank line.
    qsizetype SectionEnd(qsizetype sectionLine) const;
    void InsertLine(qsizetype at, const QString& text);

    QString FileNameValue;
    Encoding EncodingValue = Encoding::SystemCodePage;
    QByteArray Bom;
    std::vector<Line> Lines;
    // A UTF-16 file of an odd number of bytes: the last one, kept at the very end when saving, so
    // that the lines before it and the lines added stay whole characters.
    QByteArray StrayByte;
    bool Modified = false;
    bool Unreadable = false; // the file exists but its content could not be read
};
