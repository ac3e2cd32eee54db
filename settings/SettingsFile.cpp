// The settings file read whole, with a word for every way it cannot be.
#include "settings/SettingsFile.h"

#include "platform/IniFile.h"
#include "platform/RegularFile.h"

#include <QDir>

namespace {

// Whether the text ends with a line end, in the file's own encoding (UTF-16 with a byte-order
// mark, or 8-bit).
bool EndsWithLineEnd(const QByteArray& bytes)
{
    // The unit is compared whole because single bytes mislead in UTF-16: a little-endian file
    // ending FF FE 0A 00 has 00 as its last byte, yet high 00 and low 0A give U+000A.
    const auto endsWithUnit = [&](char16_t unit, bool bigEndian) {
        // The mark and one unit take 4 bytes, so a shorter file holds no line end; an odd size
        // means the last unit was cut in two.
        if (bytes.size() < 4 || bytes.size() % 2 != 0)
            return false;
        const auto high = static_cast<unsigned char>(bytes[bytes.size() - (bigEndian ? 2 : 1)]);
        const auto low = static_cast<unsigned char>(bytes[bytes.size() - (bigEndian ? 1 : 2)]);
        return char16_t(high << 8 | low) == unit;
    };
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool bigEndian = bytes.startsWith("\xFE\xFF");
        return endsWithUnit(u'\n', bigEndian) || endsWithUnit(u'\r', bigEndian);
    }
    return bytes.endsWith('\n') || bytes.endsWith('\r');
}

} // namespace

bool HoldsPauseFileKey(const QString& path)
{
    // A value no file can hold tells a missing key from an empty one.
    const QString absent(QChar(0xFFFF));
    // A line "PauseFile=" without a value reads as empty text, which differs from the default, so
    // the key still counts as held.
    return TIniFile(path).ReadString(QStringLiteral("Pause"), QStringLiteral("PauseFile"), absent) != absent;
}

SettingsFileReading ReadSettingsFile(const QString& path, bool expectPauseFileKey)
{
    // Result starts as Missing, so the branch for an absent file sets only Why.
    SettingsFileReading reading;
    const QString shown = QDir::toNativeSeparators(path);
    try {
        const std::optional<QByteArray> bytes = ReadRegularFile(path, MaxSettingsFileBytes);
        if (!bytes) {
            reading.Why = QStringLiteral("the settings file %1 does not exist").arg(shown);
            return reading;
        }
        // Kept before the checks below, so an Empty or HalfWritten reading carries its bytes too.
        reading.Bytes = *bytes;
    } catch (const EFileReadError& error) {
        reading.Result = SettingsFileReading::State::Unreadable;
        reading.Why = QStringLiteral("the settings file cannot be read: %1").arg(error.Reason());
        return reading;
    }
    // Must come before the line-end check, which an empty file would also fail and be reported as
    // HalfWritten.
    if (reading.Bytes.isEmpty()) {
        reading.Result = SettingsFileReading::State::Empty;
        reading.Why = QStringLiteral("the settings file %1 is empty").arg(shown);
        return reading;
    }
    if (!EndsWithLineEnd(reading.Bytes)) {
        reading.Result = SettingsFileReading::State::HalfWritten;
        reading.Why = QStringLiteral("the settings file %1 ends inside a line (half-written?)").arg(shown);
        return reading;
    }
    if (expectPauseFileKey && !HoldsPauseFileKey(path)) {
        reading.Result = SettingsFileReading::State::HalfWritten;
        reading.Why =
            QStringLiteral("the settings file %1 lacks [Pause] PauseFile (half-written?)").arg(shown);
        return reading;
    }
    TIniFile ini(path);
    reading.Values = LoadSettingValues(ini);
    reading.Result = SettingsFileReading::State::Read;
    return reading;
}
