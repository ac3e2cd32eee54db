// Fuzzes the settings file: any bytes as Vorakal.ini are loaded, saved and loaded again. The second load
// must give the same settings, and the save must keep the file's encoding and every line no key touches.
#include "news/TNewsItem.h"
#include "platform/IniFile.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

void Check(bool property)
{
    if (!property)
        __builtin_trap();
}

struct KeyName
{
    QString Section;
    QString Key;
};

std::unique_ptr<QTemporaryDir> Folder;
QString FilePath;
// Every key the program writes, taken from the file it writes from scratch.
std::vector<KeyName> ProgramKeys;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The file's text encoding, by its byte-order mark, as the INI file reads it.
struct Encoding
{
    QByteArray Bom;
    QStringConverter::Encoding Converter = QStringConverter::Utf8;
    bool Wide = false;
    bool BigEndian = false;
};

Encoding EncodingOf(const QByteArray& content)
{
    if (content.startsWith("\xFF\xFE"))
        return {"\xFF\xFE", QStringConverter::Utf16LE, true, false};
    if (content.startsWith("\xFE\xFF"))
        return {"\xFE\xFF", QStringConverter::Utf16BE, true, true};
    if (content.startsWith("\xEF\xBB\xBF"))
        return {"\xEF\xBB\xBF", QStringConverter::Utf8, false, false};
    return {};
}

// The odd last byte of a UTF-16 file, which is no code unit: it stays at the file's end, after any
// line the save adds, so that those lines stay readable.
QByteArray StrayByte(const QByteArray& content, const Encoding& encoding)
{
    return encoding.Wide && (content.size() - encoding.Bom.size()) % 2 != 0 ? content.right(1) : QByteArray();
}

// The raw lines after the mark, each with its line end: CR LF, LF or a lone CR, in code units of the
// encoding, without a stray last byte.
std::vector<QByteArray> SplitLines(const QByteArray& whole, const Encoding& encoding)
{
    const QByteArray content = whole.first(whole.size() - StrayByte(whole, encoding).size());
    const qsizetype unit = encoding.Wide ? 2 : 1;
    const auto unitAt = [&](qsizetype i) -> char16_t {
        const auto first = static_cast<unsigned char>(content[i]);
        if (!encoding.Wide)
            return first;
        const auto second = static_cast<unsigned char>(content[i + 1]);
        return encoding.BigEndian ? char16_t(first << 8 | second) : char16_t(first | second << 8);
    };
    std::vector<QByteArray> lines;
    qsizetype start = encoding.Bom.size();
    qsizetype i = start;
    while (i + unit <= content.size()) {
        const char16_t c = unitAt(i);
        i += unit;
        if (c == u'\r' && i + unit <= content.size() && unitAt(i) == u'\n')
            i += unit;
        if (c == u'\r' || c == u'\n') {
            lines.push_back(content.mid(start, i - start));
            start = i;
        }
    }
    if (start < content.size())
        lines.push_back(content.mid(start));
    return lines;
}

QString Decode(const QByteArray& bytes, const Encoding& encoding, bool* valid = nullptr)
{
    QStringDecoder decoder(encoding.Converter, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (valid)
        *valid = !decoder.hasError();
    return text;
}

// What a line is, by the profile functions' rules: blanks (and Ctrl-Z) around it do not count, ";"
// starts a comment, "[name]" a section (up to the last "]"), "name=value" a key.
struct LineKind
{
    bool IsSection = false;
    bool IsKey = false;
    QString Name;
};

QString TrimProfileBlanks(const QString& text)
{
    const auto blank = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u' ' || (u >= u'\t' && u <= u'\r') || u == 0x1A;
    };
    qsizetype begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

LineKind KindOf(const QString& decoded)
{
    const QString text = TrimProfileBlanks(decoded);
    if (text.isEmpty() || text.front() == u';')
        return {};
    if (text.front() == u'[' && text.lastIndexOf(u']') > 0)
        return {true, false, text.mid(1, text.lastIndexOf(u']') - 1)};
    const qsizetype equals = text.indexOf(u'=');
    if (equals > 0)
        return {false, true, TrimProfileBlanks(text.left(equals))};
    return {};
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The lines a save may change: for each key the program writes, the first line of that key in the
// first section of that name. Every other line (comments, other sections, unknown keys, repeated
// keys and sections) must stay as it is.
std::vector<bool> LinesKeysMayTouch(const std::vector<QByteArray>& lines, const Encoding& encoding)
{
    std::vector<LineKind> kinds;
    for (const QByteArray& line : lines)
        kinds.push_back(KindOf(Decode(line, encoding)));
    std::vector<bool> touched(lines.size(), false);
    for (const KeyName& key : ProgramKeys) {
        size_t section = 0;
        while (section < kinds.size() &&
               !(kinds[section].IsSection && SameName(kinds[section].Name, key.Section)))
            ++section;
        for (size_t i = section + 1; i < kinds.size() && !kinds[i].IsSection; ++i) {
            if (kinds[i].IsKey && SameName(kinds[i].Name, key.Key)) {
                touched[i] = true;
                break;
            }
        }
    }
    return touched;
}

void CheckUntouchedLinesKept(const QByteArray& before, const QByteArray& after, const Encoding& encoding)
{
    const std::vector<QByteArray> oldLines = SplitLines(before, encoding);
    const std::vector<QByteArray> newLines = SplitLines(after, encoding);
    const std::vector<bool> touched = LinesKeysMayTouch(oldLines, encoding);
    const QByteArray lineEnd = QStringEncoder(encoding.Converter).encode(QStringLiteral("\r\n"));

    // The untouched lines appear in the saved file in their order; the file's last line gains a line
    // end when something is added after it.
    size_t at = 0;
    for (size_t i = 0; i < oldLines.size(); ++i) {
        if (touched[i])
            continue;
        const QByteArray& line = oldLines[i];
        const bool last = i + 1 == oldLines.size();
        while (at < newLines.size() && newLines[at] != line && !(last && newLines[at] == line + lineEnd))
            ++at;
        Check(at < newLines.size());
        ++at;
    }

    // Lines the save wrote itself are in the file's encoding.
    for (const QByteArray& line : newLines) {
        if (std::find(oldLines.begin(), oldLines.end(), line) != oldLines.end() ||
            (!oldLines.empty() && line == oldLines.back() + lineEnd))
            continue;
        bool valid = false;
        Decode(line, encoding, &valid);
        Check(valid);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // In the temporary folder (TMPDIR): scripts/fuzz points it at a scratch folder in memory, so the
    // atomic writer's syncs cost nothing and a failed run leaves nothing behind.
    Folder = std::make_unique<QTemporaryDir>();
    if (!Folder->isValid())
        abort();
    FilePath = Folder->filePath(QLatin1StringView(SettingsFileName));

    TIniFile fresh(FilePath);
    SaveSettingValues(fresh, SettingValues());
    const QByteArray content = ReadAll(FilePath);
    QString section;
    for (const QByteArray& line : SplitLines(content, EncodingOf(content))) {
        const LineKind kind = KindOf(QString::fromUtf8(line));
        if (kind.IsSection)
            section = kind.Name;
        else if (kind.IsKey)
            ProgramKeys.push_back({section, kind.Name});
    }
    if (ProgramKeys.empty())
        abort();
    QFile::remove(FilePath);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray before(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!WriteAll(FilePath, before))
        return 0;

    TIniFile ini(FilePath);
    const SettingValues loaded = LoadSettingValues(ini);
    try {
        SaveSettingValues(ini, loaded);
    } catch (const EIniFileException&) {
        return 0; // a file that cannot be written tells nothing about the rules
    }
    const QByteArray after = ReadAll(FilePath);

    TIniFile again(FilePath);
    const SettingValues reloaded = LoadSettingValues(again);
    // The pause file's path is saved trimmed of blanks and control characters; all else as read.
    SettingValues expected = loaded;
    expected.PauseFilePath = TrimControls(loaded.PauseFilePath);
    Check(reloaded == expected);

    const Encoding encoding = EncodingOf(before);
    Check(after.startsWith(encoding.Bom));
    Check(EncodingOf(after).Bom == encoding.Bom);
    Check(StrayByte(after, encoding) == StrayByte(before, encoding));
    CheckUntouchedLinesKept(before, after, encoding);
    return 0;
}
