// The settings file's keys as one table that drives both reading and writing.
#include "settings/Settings.h"

#include "news/TNewsItem.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <variant>

namespace {

// Each key reaches its value through a small accessor; the value's type is the key's type, and its
// value in a default-constructed SettingValues is the key's default.
using BoolField = bool& (*)(SettingValues&);
using IntField = int& (*)(SettingValues&);
using ColorField = TColor& (*)(SettingValues&);
using TextField = QString& (*)(SettingValues&);
using Field = std::variant<BoolField, IntField, ColorField, TextField>;

// An inclusive range for an integer key. Left out of a table row, it spans the whole of int, so
// the clamp in Read changes nothing.
struct Bounds
{
    int Lowest = std::numeric_limits<int>::min();
    int Highest = std::numeric_limits<int>::max();
};

// One row of the reading table: where a value stands in the file and how to reach it in
// SettingValues. The accessor's return type also settles which Read and Write overloads handle the
// key, so a row states its type nowhere else. The names are views of string literals, which live
// as long as the program.
struct SettingKey
{
    std::string_view Section;
    std::string_view Key;
    Field Target;
    // Passed for every type, because one call serves them all; the bool, colour and text overloads
    // of Read ignore it.
    Bounds Within{}; // integers only
};

// The member pointer is a template argument, so each use is a plain function whose address fits
// one alternative of Field: Own<&V::Autostart> returns bool& and becomes a BoolField. The
// reference is not const because loading assigns through it.
template <auto member> auto& Own(SettingValues& values)
{
    return values.*member;
}

template <auto member> auto& Selected(SettingValues& values)
{
    return values.Selected.*member;
}

template <auto member> auto& Display(SettingValues& values)
{
    return values.Display.*member;
}

// Two member pointers chained: the first picks the alarm, the second its box. AlarmBox<&S::Alarm2,
// &A::High> reaches values.Selected.Alarm2.High, so the sections Alarm and Alarm2 share one
// accessor.
template <auto alarm, auto box> bool& AlarmBox(SettingValues& values)
{
    return (values.Selected.*alarm).*box;
}

// The index is fixed at compile time because an accessor receives nothing but the values. The
// table uses 0 to 8, so Countries must hold at least nine entries.
template <std::size_t entry> bool& Country(SettingValues& values)
{
    return values.Selected.Countries[entry];
}

template <std::size_t entry> bool& Impact(SettingValues& values)
{
    return values.Selected.Impact[entry];
}

using V = SettingValues;
using S = Selections;
using D = DisplaySettings;
using A = AlarmBoxes;

// In the order the settings are read.
constexpr std::array<SettingKey, 61> ReadingOrder{{
    // The period group has the entries 0 to 2, or none (-1).
    {"Settings", "RGFilter", Selected<&S::Filter>, {-1, 2}},
    {"Settings", "chkAutoStart", Own<&V::Autostart>},
    {"Settings", "chkMinimize", Own<&V::MinimizeOnNews>},
    {"Settings", "chkSave", Own<&V::SaveOnExit>},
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
    {"Font", "FontName", Display<&D::NewsFontName>},
    {"Alarm", "Enable", AlarmBox<&S::Alarm1, &A::Enabled>},
    {"Alarm2", "Enable", AlarmBox<&S::Alarm2, &A::Enabled>},
    {"Alarm", "Visual", AlarmBox<&S::Alarm1, &A::Visual>},
    {"Alarm2", "Visual", AlarmBox<&S::Alarm2, &A::Visual>},
    {"Alarm", "Sound", AlarmBox<&S::Alarm1, &A::Sound>},
    {"Alarm2", "Sound", AlarmBox<&S::Alarm2, &A::Sound>},
    {"Display", "ImpactField", Selected<&S::DispImpact>},
    {"Display", "DateField", Selected<&S::DispDate>},
    {"Display", "CurrencyField", Selected<&S::DispCurrency>},
    {"Display", "ForecastField", Selected<&S::DispForecast>},
    {"Display", "PreviousField", Selected<&S::DispPrevious>},
    {"Display", "ColumnHeaderFields", Selected<&S::DispColumnHeader>},
    {"Alarm", "High", AlarmBox<&S::Alarm1, &A::High>},
    {"Alarm2", "High", AlarmBox<&S::Alarm2, &A::High>},
    {"Alarm", "Medium", AlarmBox<&S::Alarm1, &A::Medium>},
    {"Alarm2", "Medium", AlarmBox<&S::Alarm2, &A::Medium>},
    {"Alarm", "Low", AlarmBox<&S::Alarm1, &A::Low>},
    {"Alarm2", "Low", AlarmBox<&S::Alarm2, &A::Low>},
    {"Alarm", "TimeBefore1", Display<&D::Alarm1LeadMinutes>},
    {"Alarm2", "TimeBefore2", Display<&D::Alarm2LeadMinutes>},
    {"News", "Space", Display<&D::ColumnSpace>, {0, LargestSpace}},
    {"News", "Height", Display<&D::RowSpace>, {0, LargestSpace}},
    {"Colors", "HighCol", Display<&D::HighColor>},
    {"Colors", "MedCol", Display<&D::MediumColor>},
    {"Colors", "LowCol", Display<&D::LowColor>},
    {"Colors", "OldCol", Display<&D::OldColor>},
    {"Colors", "FetchCol", Display<&D::StatusHeaderColor>},
    {"Colors", "ColumnHeaderCol", Display<&D::ColumnHeaderColor>},
    {"Position", "PosTop", Display<&D::OverlayTop>},
    {"Position", "PosLeft", Display<&D::OverlayLeft>},
    {"Font", "Size", Display<&D::NewsFontSize>, {SmallestNewsFontSize, LargestNewsFontSize}},
    {"Display", "DateFormat", Display<&D::DisplayDateFormat>},
    {"Pause", "MakeFile", Own<&V::PauseFileEnabled>},
    {"Pause", "PauseFile", Own<&V::PauseFilePath>},
    // Newer than the rest: older files lack them, and they read as their defaults.
    {"Alarm", "KeepWhenHidden", Own<&V::KeepAlarmsWhileHidden>},
    {"Session", "OverlayShown", Own<&V::OverlayShown>},
    {"Session", "MainWindowHidden", Own<&V::MainWindowHidden>},
    {"Session", "MainWindowPlaced", Own<&V::MainWindowPlaced>},
    {"Session", "MainWindowLeft", Own<&V::MainWindowLeft>},
    {"Session", "MainWindowTop", Own<&V::MainWindowTop>},
    {"Session", "FollowedClass", Own<&V::FollowedClass>},
    {"Session", "FollowedTitle", Own<&V::FollowedTitle>},
    {"Session", "TrayNoticeShown", Own<&V::TrayNoticeShown>},
    {"Display", "OutlineText", Display<&D::OutlineText>},
}};

// Names a row of ReadingOrder without repeating its accessor or bounds, so these are stated in one
// place only.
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
    {"Alarm", "KeepWhenHidden"},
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
    {"Display", "OutlineText"},
    {"Pause", "MakeFile"},
    {"Pause", "PauseFile"},
    {"Session", "OverlayShown"},
    {"Session", "MainWindowHidden"},
    {"Session", "MainWindowPlaced"},
    {"Session", "MainWindowLeft"},
    {"Session", "MainWindowTop"},
    {"Session", "FollowedClass"},
    {"Session", "FollowedTitle"},
    {"Session", "TrayNoticeShown"},
}};

// Finds the row by section and key together, as the key alone is ambiguous: "Enable" is row 17
// under "Alarm" and row 18 under "Alarm2". It is constexpr so that the check below can run while
// compiling.
constexpr std::size_t ReadingIndex(const KeyName& name)
{
    for (std::size_t i = 0; i < ReadingOrder.size(); ++i)
        if (ReadingOrder[i].Section == name.Section && ReadingOrder[i].Key == name.Key)
            return i;
    // Not found: one past the last row, which must not be used as an index.
    return ReadingOrder.size();
}

// Every key is written exactly once: each written key is a read key, and no two are the same.
constexpr bool WritingOrderCoversEveryKey()
{
    std::array<bool, ReadingOrder.size()> seen{};
    for (const KeyName& name : WritingOrder) {
        const std::size_t index = ReadingIndex(name);
        // The test for a missing row must come first, since seen has no element at that index.
        if (index == ReadingOrder.size() || seen[index])
            return false;
        seen[index] = true;
    }
    // Both tables have the same length, so 61 different matches among 61 rows leave no row out. A
    // key listed twice in ReadingOrder fails too: the search stops at the first of the two, and
    // the second can never be matched.
    return true;
}
// A new setting needs a row in both tables. With the array size raised but no row added to
// WritingOrder, its last entry is an empty pair that matches nothing, and the build stops here.
static_assert(WritingOrderCoversEveryKey());

// The length is passed along because a string_view does not promise a terminating zero.
QString Text(std::string_view latin1)
{
    return QString::fromLatin1(latin1.data(), qsizetype(latin1.size()));
}

// The target holds the default on entry and the file's value, if readable, on return.
void Read(const TIniFile& ini, const QString& section, const QString& key, const Bounds&, bool& target)
{
    target = ini.ReadBool(section, key, target);
}

void Read(const TIniFile& ini, const QString& section, const QString& key, const Bounds& within, int& target)
{
    // The clamp comes after the fallback, so a default is held to the bounds as well. For
    // RGFilter, with -1 to 2, a stored 7 becomes 2 and a stored -5 becomes -1.
    target = std::clamp(ini.ReadInteger(section, key, target), within.Lowest, within.Highest);
}

// A colour is kept in the file as a plain integer and cast back here; no range is applied to it.
void Read(const TIniFile& ini, const QString& section, const QString& key, const Bounds&, TColor& target)
{
    target = static_cast<TColor>(ini.ReadInteger(section, key, static_cast<int>(target)));
}

void Read(const TIniFile& ini, const QString& section, const QString& key, const Bounds&, QString& target)
{
    target = ini.ReadString(section, key, target);
}

// The Write overloads take no bounds: an integer out of range is stored as it is and brought
// within them at the next load.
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
        // The lambda is compiled once for each alternative of Field, and the reference that
        // field(values) returns selects the overload. A further value type therefore needs an
        // alternative in Field and its own Read and Write.
        std::visit(
            [&](auto field) { Read(ini, Text(entry.Section), Text(entry.Key), entry.Within, field(values)); },
            entry.Target);
    }
    return values;
}

void SaveSettingValues(TIniFile& ini, const SettingValues& values)
{
    // The copy serves two ends: the accessors take values that are not const, and the path can be
    // trimmed without touching the caller's. The caller's PauseFilePath may thus differ from what
    // a later load returns.
    SettingValues stored = values;
    stored.PauseFilePath = TrimControls(values.PauseFilePath);
    for (const KeyName& name : WritingOrder) {
        // The index needs no check here, because the static_assert has proved that every written
        // name has a row.
        const SettingKey& entry = ReadingOrder[ReadingIndex(name)];
        std::visit([&](auto field) { Write(ini, Text(entry.Section), Text(entry.Key), field(stored)); },
                   entry.Target);
    }
    // Comes after the loop, so one update carries all the keys. Its exception is not caught here
    // and passes through SaveSettingsFile as well.
    ini.UpdateFile();
}

SettingValues LoadSettingsFile(const QString& path)
{
    TIniFile ini(path);
    return LoadSettingValues(ini);
}

void SaveSettingsFile(const QString& path, const SettingValues& values)
{
    TIniFile ini(path);
    SaveSettingValues(ini, values);
}

// Works on a copy, so the currency turned on for the run does not enter the values that would be
// saved.
Selections RunningSelections(const SettingValues& values)
{
    Selections selections = values.Selected;
    // Autostart only ever adds the first currency; when it is off, Countries[0] stays as the file
    // has it.
    if (values.Autostart)
        selections.Countries[0] = true;
    return selections;
}
