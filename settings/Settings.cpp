// The settings file's keys as one table that drives both reading and writing.
#include "settings/Settings.h"

#include "news/TNewsItem.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <string_view>
#include <variant>

namespace {

// Each key reaches its member through a small accessor; the member's type is the key's type, and its
// value in a default-constructed SettingValues is the key's default.
using BoolField = bool& (*)(SettingValues&);
using IntField = int& (*)(SettingValues&);
using ColorField = TColor& (*)(SettingValues&);
using TextField = QString& (*)(SettingValues&);
using Field = std::variant<BoolField, IntField, ColorField, TextField>;

struct SettingKey
{
    std::string_view Section;
    std::string_view Key;
    Field Target;
};

template <auto member> auto& Of(SettingValues& values)
{
    return values.*member;
}

template <std::size_t entry> bool& Country(SettingValues& values)
{
    return values.chkCountries[entry];
}

template <std::size_t entry> bool& Impact(SettingValues& values)
{
    return values.chkImpact[entry];
}

using V = SettingValues;

// In the order the settings are read.
constexpr std::array<SettingKey, 51> ReadingOrder{{
    {"Settings", "RGFilter", Of<&V::RGFilter>},
    {"Settings", "chkAutoStart", Of<&V::chkAutoStart>},
    {"Settings", "chkMinimize", Of<&V::chkMinimize>},
    {"Settings", "chkSave", Of<&V::chkSave>},
    {"Countries", "Country0", Country<0>},
    {"Countries", "Country1", Country<1>},
    {"Countries", "Country2", Country<2>},
    {"Countries", "Country3", Country<3>},
    {"Countries", "Country4", Country<4>},
    {"Countries", "Country5", Country<5>},
    {"Countries", "Country6", Country<6>},
    {"Countries", "Country7", Country<7>},
    {"Countries", "Country8", Country<8>},
    {"Impact", "Impact0", Impact<0>},
    {"Impact", "Impact1", Impact<1>},
    {"Impact", "Impact2", Impact<2>},
    {"Font", "FontName", Of<&V::NewsFontName>},
    {"Alarm", "Enable", Of<&V::chkAlarm>},
    {"Alarm2", "Enable", Of<&V::chkAlarm2>},
    {"Alarm", "Visual", Of<&V::chkVisualAlarm>},
    {"Alarm2", "Visual", Of<&V::chkVisualAlarm2>},
    {"Alarm", "Sound", Of<&V::chkSoundAlarm>},
    {"Alarm2", "Sound", Of<&V::chkSoundAlarm2>},
    {"Display", "ImpactField", Of<&V::chkDispImpact>},
    {"Display", "DateField", Of<&V::chkDispDate>},
    {"Display", "CurrencyField", Of<&V::chkDispCurrency>},
    {"Display", "ForecastField", Of<&V::chkDispForecast>},
    {"Display", "PreviousField", Of<&V::chkDispPrevious>},
    {"Display", "ColumnHeaderFields", Of<&V::chkDispColumnHeader>},
    {"Alarm", "High", Of<&V::ChkHigh>},
    {"Alarm2", "High", Of<&V::chkHigh2>},
    {"Alarm", "Medium", Of<&V::chkMedium>},
    {"Alarm2", "Medium", Of<&V::chkMedium2>},
    {"Alarm", "Low", Of<&V::chklow>},
    {"Alarm2", "Low", Of<&V::chkLow2>},
    {"Alarm", "TimeBefore1", Of<&V::Alarm1LeadMinutes>},
    {"Alarm2", "TimeBefore2", Of<&V::Alarm2LeadMinutes>},
    {"News", "Space", Of<&V::ColumnSpace>},
    {"News", "Height", Of<&V::RowSpace>},
    {"Colors", "HighCol", Of<&V::HighColor>},
    {"Colors", "MedCol", Of<&V::MediumColor>},
    {"Colors", "LowCol", Of<&V::LowColor>},
    {"Colors", "OldCol", Of<&V::OldColor>},
    {"Colors", "FetchCol", Of<&V::StatusHeaderColor>},
    {"Colors", "ColumnHeaderCol", Of<&V::ColumnHeaderColor>},
    {"Position", "PosTop", Of<&V::OverlayTop>},
    {"Position", "PosLeft", Of<&V::OverlayLeft>},
    {"Font", "Size", Of<&V::NewsFontSize>},
    {"Display", "DateFormat", Of<&V::DisplayDateFormat>},
    {"Pause", "MakeFile", Of<&V::chkPauseFile>},
    {"Pause", "PauseFile", Of<&V::edPausefile>},
}};

struct KeyName
{
    std::string_view Section;
    std::string_view Key;
};

// In the order the settings are written, which is the layout of a new file.
constexpr std::array<KeyName, ReadingOrder.size()> WritingOrder{{
    {"Settings", "RGFilter"},
    {"Settings", "chkAutoStart"},
    {"Settings", "chkMinimize"},
    {"Settings", "chkSave"},
    {"Countries", "Country0"},
    {"Countries", "Country1"},
    {"Countries", "Country2"},
    {"Countries", "Country3"},
    {"Countries", "Country4"},
    {"Countries", "Country5"},
    {"Countries", "Country6"},
    {"Countries", "Country7"},
    {"Countries", "Country8"},
    {"Impact", "Impact0"},
    {"Impact", "Impact1"},
    {"Impact", "Impact2"},
    {"Alarm", "Enable"},
    {"Alarm2", "Enable"},
    {"Alarm", "Visual"},
    {"Alarm2", "Visual"},
    {"Alarm", "Sound"},
    {"Alarm2", "Sound"},
    {"Alarm", "TimeBefore1"},
    {"Alarm2", "TimeBefore2"},
    {"Alarm", "High"},
    {"Alarm2", "High"},
    {"Alarm", "Medium"},
    {"Alarm2", "Medium"},
    {"Alarm", "Low"},
    {"Alarm2", "Low"},
    {"News", "Space"},
    {"News", "Height"},
    {"Display", "ImpactField"},
    {"Display", "DateField"},
    {"Display", "CurrencyField"},
    {"Display", "ForecastField"},
    {"Display", "PreviousField"},
    {"Display", "ColumnHeaderFields"},
    {"Colors", "HighCol"},
    {"Colors", "MedCol"},
    {"Colors", "LowCol"},
    {"Colors", "OldCol"},
    {"Colors", "FetchCol"},
    {"Colors", "ColumnHeaderCol"},
    {"Position", "PosTop"},
    {"Position", "PosLeft"},
    {"Font", "Size"},
    {"Font", "FontName"},
    {"Display", "DateFormat"},
    {"Pause", "MakeFile"},
    {"Pause", "PauseFile"},
}};

constexpr std::size_t ReadingIndex(const KeyName& name)
{
    for (std::size_t i = 0; i < ReadingOrder.size(); ++i)
        if (ReadingOrder[i].Section == name.Section && ReadingOrder[i].Key == name.Key)
            return i;
    return ReadingOrder.size();
}

// Every key is written exactly once: each written key is a read key, and no two are the same.
constexpr bool WritingOrderCoversEveryKey()
{
    std::array<bool, ReadingOrder.size()> seen{};
    for (const KeyName& name : WritingOrder) {
        const std::size_t index = ReadingIndex(name);
        if (index == ReadingOrder.size() || seen[index])
            return false;
        seen[index] = true;
    }
    return true;
}
static_assert(WritingOrderCoversEveryKey());

QString Text(std::string_view latin1)
{
    return QString::fromLatin1(latin1.data(), qsizetype(latin1.size()));
}

// The target holds the default on entry and the file's value, if readable, on return.
void Read(const TIniFile& ini, const QString& section, const QString& key, bool& target)
{
    target = ini.ReadBool(section, key, target);
}

void Read(const TIniFile& ini, const QString& section, const QString& key, int& target)
{
    target = ini.ReadInteger(section, key, target);
}

void Read(const TIniFile& ini, const QString& section, const QString& key, TColor& target)
{
    target = static_cast<TColor>(ini.ReadInteger(section, key, static_cast<int>(target)));
}

void Read(const TIniFile& ini, const QString& section, const QString& key, QString& target)
{
    target = ini.ReadString(section, key, target);
}

void Write(TIniFile& ini, const QString& section, const QString& key, bool value)
{
    ini.WriteBool(section, key, value);
}

void Write(TIniFile& ini, const QString& section, const QString& key, int value)
{
    ini.WriteInteger(section, key, value);
}

void Write(TIniFile& ini, const QString& section, const QString& key, TColor value)
{
    ini.WriteInteger(section, key, static_cast<int>(value));
}

void Write(TIniFile& ini, const QString& section, const QString& key, const QString& value)
{
    ini.WriteString(section, key, value);
}

} // namespace

SettingValues LoadSettingValues(TIniFile& ini)
{
    SettingValues values;
    for (const SettingKey& entry : ReadingOrder) {
        std::visit([&](auto field) { Read(ini, Text(entry.Section), Text(entry.Key), field(values)); },
                   entry.Target);
    }
    // The radio group accepts no index beyond its entries.
    values.RGFilter = std::clamp(values.RGFilter, -1, 2);
    return values;
}

void SaveSettingValues(TIniFile& ini, const SettingValues& values)
{
    SettingValues stored = values;
    stored.edPausefile = TrimControls(values.edPausefile);
    for (const KeyName& name : WritingOrder) {
        const SettingKey& entry = ReadingOrder[ReadingIndex(name)];
        std::visit([&](auto field) { Write(ini, Text(entry.Section), Text(entry.Key), field(stored)); },
                   entry.Target);
    }
    ini.UpdateFile();
}

void CopySettingsToShared(const SettingValues& values, SharedValues& shared)
{
    static_cast<DisplaySettings&>(shared) = values;
    shared.PauseFilePath = values.edPausefile;
}

void CopySettingsFromShared(const SharedValues& shared, SettingValues& values)
{
    static_cast<DisplaySettings&>(values) = shared;
}
