// The start-up values of the display and alarm settings: the defaults of the settings file, the
// shared values before it is read, and the table layout's inputs all come from here.
#pragma once

#include <cstdint>

// 24-bit colour, red in the low byte, green in the next, blue in the third.
using TColor = std::uint32_t;

namespace DisplayDefaults {
inline constexpr char NewsFontName[] = "Arial";
inline constexpr int NewsFontSize = 12;
inline constexpr int ColumnSpace = 10;
inline constexpr int RowSpace = 5;
inline constexpr TColor HighColor = 0x0000FF;         // red
inline constexpr TColor MediumColor = 0x0080FF;       // orange
inline constexpr TColor LowColor = 0x008000;          // green
inline constexpr TColor OldColor = 0xC0C0C0;          // silver
inline constexpr TColor StatusHeaderColor = 0x808080; // grey
inline constexpr TColor ColumnHeaderColor = 0xAF8005; // steel blue
inline constexpr int OverlayTop = 50;
inline constexpr int OverlayLeft = 50;
inline constexpr char DisplayDateFormat[] = "DD.MM.YYYY";
inline constexpr int Alarm1LeadMinutes = 3;
inline constexpr int Alarm2LeadMinutes = 12;
} // namespace DisplayDefaults
