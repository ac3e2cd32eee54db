// INI reading and editing with the rules of the Windows profile functions, over lines kept in memory.
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "platform/RegularFile.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

namespace {

// The profile functions read at most this many characters of a value.
constexpr qsizetype MaxValueLength = 2047;

const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LEBom("\xFF\xFE");
const QByteArray Utf16BEBom("\xFE\xFF");

// The blanks the profile functions strip around names and values (Ctrl-Z included, an old
// end-of-file mark).
bool IsProfileBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r') || u == 0x1A;
}

QString TrimProfileBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsProfileBlank(text[begin]))
        ++begin;
    while (end > begin && IsProfileBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

// A value enclosed in a pair of matching quotes is read without them.
QString StripQuotes(const QString& value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// A value as the file holds it: in double quotes where reading it bare would change it (blanks at
// either end, or a pair of matching quotes around it), so that it reads back the same.
QString QuotedIfNeeded(const QString& value)
{
    const bool blankAtEnd =
        !value.isEmpty() && (IsProfileBlank(value.front()) || IsProfileBlank(value.back()));
    return blankAtEnd || StripQuotes(value) != value ? u'"' + value + u'"' : value;
}

QString CutToMaxLength(const QString& value)
{
    if (value.size() <= MaxValueLength)
        return value;
    qsizetype length = MaxValueLength;
    if (value[length - 1].isHighSurrogate())
        --length; // never leave half a character
    return value.left(length);
}

// Length of the CR LF, LF or CR that ends the text, 0 when there is none.
qsizetype LineEndLength(const QString& text)
{
    if (text.endsWith(u"\r\n"))
        return 2;
    return text.endsWith(u'\n') || text.endsWith(u'\r') ? 1 : 0;
}

bool IsUtf8BeyondAscii(const QByteArray& content)
{
    const bool ascii = std::all_of(content.begin(), content.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return false;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(content);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

QStringConverter::Encoding ConverterEncoding(TIniFile::Encoding encoding)
{
    switch (encoding) {
    case TIniFile::Encoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TIniFile::Encoding::Utf16BE:
        return QStringConverter::Utf16BE;
    default:
        return QStringConverter::Utf8;
    }
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : FileNameValue(fileName)
{
    // Only a regular file is read: a FIFO at the path would otherwise wait for a writer for good.
    std::optional<QByteArray> content;
    try {
        content = ReadRegularFile(fileName, TIniFile::MaxFileBytes);
    } catch (const EFileReadError&) {
        Unreadable = true;
        return;
    }
    if (content)
        Parse(*content);
}

void TIniFile::Parse(const QByteArray& content)
{
    if (content.startsWith(Utf16LEBom)) {
        EncodingValue = Encoding::Utf16LE;
        Bom = Utf16LEBom;
    } else if (content.startsWith(Utf16BEBom)) {
        EncodingValue = Encoding::Utf16BE;
        Bom = Utf16BEBom;
    } else if (content.startsWith(Utf8Bom)) {
        EncodingValue = Encoding::Utf8Bom;
        Bom = Utf8Bom;
    } else if (IsUtf8BeyondAscii(content)) {
        // An ANSI file beyond ASCII is almost never valid UTF-8, while one saved as UTF-8 always is.
        EncodingValue = Encoding::Utf8;
    }

    const bool wide = EncodingValue == Encoding::Utf16LE || EncodingValue == Encoding::Utf16BE;
    QByteArray lines = content;
    if (wide && (content.size() - Bom.size()) % 2 != 0) {
        StrayByte = content.right(1);
        lines.chop(1);
    }
    ParseLines(lines, wide);
}

void TIniFile::ParseLines(const QByteArray& content, bool wide)
{
    // Lines end at CR LF, LF or a lone CR, counted in code units of the file's encoding.
    const qsizetype unit = wide ? 2 : 1;
    const auto unitAt = [&](qsizetype i) -> char16_t {
        if (!wide)
            return static_cast<unsigned char>(content[i]);
        const auto first = static_cast<unsigned char>(content[i]);
        const auto second = static_cast<unsigned char>(content[i + 1]);
        return EncodingValue == Encoding::Utf16LE ? char16_t(first | second << 8)
                                                  : char16_t(first << 8 | second);
    };

    qsizetype start = Bom.size();
    qsizetype i = start;
    while (i + unit <= content.size()) {
        const char16_t c = unitAt(i);
        i += unit;
        if (c == u'\r' && i + unit <= content.size() && unitAt(i) == u'\n')
            i += unit;
        if (c == u'\r' || c == u'\n') {
            Lines.push_back(MakeLine(content.mid(start, i - start)));
            start = i;
        }
    }
    if (start < content.size())
        Lines.push_back(MakeLine(content.mid(start)));
}

TIniFile::Line TIniFile::MakeLine(const QByteArray& raw) const
{
    Line line;
    line.Raw = raw;
    const QString text = TrimProfileBlanks(Decode(raw));
    line.IsBlank = text.isEmpty();
    if (text.isEmpty() || text.front() == u';')
        return line;
    if (text.front() == u'[') {
        const qsizetype close = text.lastIndexOf(u']');
        if (close > 0) {
            line.IsSection = true;
            line.Name = text.mid(1, close - 1);
            return line;
        }
    }
    const qsizetype equals = text.indexOf(u'=');
    if (equals > 0) {
        line.IsKey = true;
        line.Name = TrimProfileBlanks(QStringView(text).left(equals));
        line.Value = TrimProfileBlanks(QStringView(text).mid(equals + 1));
    }
    return line;
}

QString TIniFile::Decode(const QByteArray& bytes) const
{
    if (EncodingValue == Encoding::SystemCodePage)
        return DecodeSystemText(bytes); // no mark: the system's 8-bit code page, as the profile functions
    QStringDecoder decoder(ConverterEncoding(EncodingValue), QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QByteArray TIniFile::Encode(const QString& text) const
{
    if (EncodingValue == Encoding::SystemCodePage)
        return EncodeSystemText(text);
    QStringEncoder encoder(ConverterEncoding(EncodingValue), QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QByteArray TIniFile::LineEnd() const
{
    return Encode(QStringLiteral("\r\n"));
}

void TIniFile::MakeRoomFor(const QString& text)
{
    if (EncodingValue != Encoding::SystemCodePage || SystemCodePageHolds(text))
        return;
    std::vector<QString> texts;
    texts.reserve(Lines.size());
    for (const Line& line : Lines)
        texts.push_back(Decode(line.Raw));
    EncodingValue = Encoding::Utf16LE;
    Bom = Utf16LEBom;
    for (std::size_t i = 0; i < Lines.size(); ++i)
        Lines[i].Raw = Encode(texts[i]);
    Modified = true;
}

qsizetype TIniFile::FindSection(const QString& section) const
{
    for (qsizetype i = 0; i < qsizetype(Lines.size()); ++i)
        if (Lines[i].IsSection && Lines[i].Name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qsizetype TIniFile::FindKey(qsizetype sectionLine, const QString& key) const
{
    for (qsizetype i = sectionLine + 1; i < qsizetype(Lines.size()) && !Lines[i].IsSection; ++i)
        if (Lines[i].IsKey && Lines[i].Name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qsizetype TIniFile::SectionEnd(qsizetype sectionLine) const
{
    qsizetype end = sectionLine + 1;
    for (qsizetype i = sectionLine + 1; i < qsizetype(Lines.size()) && !Lines[i].IsSection; ++i)
        if (!Lines[i].IsBlank)
            end = i + 1;
    return end;
}

void TIniFile::InsertLine(qsizetype at, const QString& text)
{
    MakeRoomFor(text);
    // The line before may be the file's last one, stored without a line end.
    if (at > 0 && LineEndLength(Decode(Lines[at - 1].Raw)) == 0)
        Lines[at - 1].Raw += LineEnd();
    Lines.insert(Lines.begin() + at, MakeLine(Encode(text) + LineEnd()));
    Modified = true;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const qsizetype sectionLine = FindSection(section);
    const qsizetype keyLine = sectionLine < 0 ? -1 : FindKey(sectionLine, key);
    if (keyLine < 0)
        return defaultValue;
    return CutToMaxLength(StripQuotes(Lines[keyLine].Value));
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    int value = 0;
    return TryStrToInt(ReadString(section, key, QString()), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString stored = QuotedIfNeeded(value);
    const QString keyText = key + u'=' + stored;
    const qsizetype sectionLine = FindSection(section);
    if (sectionLine < 0) {
        InsertLine(qsizetype(Lines.size()), u'[' + section + u']');
        InsertLine(qsizetype(Lines.size()), keyText);
        return;
    }
    const qsizetype keyLine = FindKey(sectionLine, key);
    if (keyLine < 0) {
        InsertLine(SectionEnd(sectionLine), keyText);
        return;
    }
    Line& line = Lines[keyLine];
    if (StripQuotes(line.Value) == value)
        return; // an unchanged value keeps its line as it is, quotes and all
    // The changed line keeps the file's spelling of the key and the line's own line end.
    MakeRoomFor(stored);
    const QString oldText = Decode(line.Raw);
    const QString lineEnd = oldText.right(LineEndLength(oldText));
    line = MakeLine(Encode(line.Name + u'=' + stored + lineEnd));
    Modified = true;
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::UpdateFile()
{
    if (!Modified)
        return;
    const auto fail = [this] {
        throw EIniFileException(QStringLiteral("Unable to write to %1")
                                    .arg(QDir::toNativeSeparators(FileNameValue))
                                    .toStdString());
    };
    // Writing over a file whose content could not be read would lose that content.
    if (Unreadable)
        fail();
    QByteArray content = Bom;
    for (const Line& line : Lines)
        content += line.Raw;
    content += StrayByte;
    try {
        WriteFileAtomically(FileNameValue, content, IfUnchanged::Skip);
    } catch (const EAtomicWriteError&) {
        fail();
    }
    Modified = false;
}
