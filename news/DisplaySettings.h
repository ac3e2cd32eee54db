// The display and alarm settings held as plain values: the overlay's font, spacing, colours and
// place, the Day column's pattern and the alarms' lead times. A default-constructed value holds their
// start-up values, which are also the settings file's defaults: each is stated here and nowhere else.
#pragma once

#include <QString>
#include <cstdint>

// 24-bit colour, red in the low byte, green in the next, blue in the third.
using TColor = std::uint32_t;

// The ranges a settings file's font size and spacings are held to: the overlay's keys stop at the
// font sizes' ends, and beyond them the table is specks, blank or drawn off its window.
inline constexpr int SmallestNewsFontSize = 6;
inline constexpr int LargestNewsFontSize = 200;
inline constexpr int LargestSpace = 1000; // pixels, for ColumnSpace and RowSpace; the least is 0

struct DisplaySettings
{
    QString NewsFontName = QStringLiteral("Arial");
    int NewsFontSize = 12;               // points
    int ColumnSpace = 10;                // pixels between the overlay's columns
    int RowSpace = 5;                    // extra pixels between its rows
    TColor HighColor = 0x0000FF;         // red
    TColor MediumColor = 0x0080FF;       // orange
    TColor LowColor = 0x008000;          // green
    TColor OldColor = 0xC0C0C0;          // silver
    TColor StatusHeaderColor = 0x808080; // grey
    TColor ColumnHeaderColor = 0xAF8005; // steel blue
    int OverlayTop = 50;                 // screen position of the overlay's top-left corner
    int OverlayLeft = 50;
    QString DisplayDateFormat = QStringLiteral("DD.MM.YYYY");
    bool OutlineText = true; // a dark outline round the overlay's text, readable over any chart
    int Alarm1LeadMinutes = 3;
    int Alarm2LeadMinutes = 12;

    bool operator==(const DisplaySettings&) const = default;
};
