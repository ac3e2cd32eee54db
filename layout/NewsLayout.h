// The overlay's news table as plain logic: from the news list, the selections, the display
// values, text measurements and the clock to the list of texts to draw, and the period handed to
// the pause file. The overlay widget carries the result out with its painter.
#pragma once

#include "news/DisplayPeriod.h"
#include "news/DisplaySettings.h"
#include "news/NewsList.h"
#include "news/Selections.h"
#include "platform/DateTime.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// What the table reads at every paint besides the list and the selections: the display settings
// (spacing, colours, the Day column's pattern; the font itself is the metrics' business), the status
// line and the window's height.
struct NewsLayoutInputs
{
    DisplaySettings Display;
    QString LastUpdatedText; // the status line; empty until the overlay first shows news
    // The height of the window the table is drawn in: rows below it are not drawn, and the last
    // line that fits says how many are left out.
    int Height = 720;
};

// Text measurement in the overlay's current font (name and size are fixed by the implementer).
class TextMetrics
{
public:
    virtual ~TextMetrics() = default;
    // Width and height in pixels of the text cell of text, in the bold or the regular style.
    virtual int TextWidth(const QString& text, bool bold) const = 0;
    virtual int TextHeight(const QString& text, bool bold) const = 0;
};

// One text to draw with the top-left corner of its text cell at (X, Y), in the window's client
// coordinates. The cell is drawn unclipped.
struct DrawOp
{
    QString Text;
    int X = 0;
    int Y = 0;
    TColor Color = 0;
    bool Bold = false;

    bool operator==(const DrawOp&) const = default;
};

// A row of events drawn: the event's index in the list, and the row's band from Top (its text cells'
// top) to Top + Height (the next row's top).
struct LayoutRow
{
    int Item = -1;
    int Top = 0;
    int Height = 0;

    bool operator==(const LayoutRow&) const = default;
};

// The paint's result. The widget first clears the window to the key colour, then draws Ops in
// order; Rows says which event each drawn row shows. When PauseFilePeriod is set the paint reached the rows
// and the pause-file writer is to be called with that period and CurrentTime, the moment the table was laid
// out for: the paint's one clock reading, so the file lists what the table shows.
struct NewsLayout
{
    std::vector<DrawOp> Ops;
    std::vector<LayoutRow> Rows;
    std::optional<DisplayPeriod> PauseFilePeriod;
    TDateTime CurrentTime = 0;
};

// Lays out the table for the moment now. Reads the list and never changes it. A title wider than its
// column ends in "…" where another column follows it. When not every selected row fits above
// inputs.Height, passed rows give way first: the rows to come stay with as many of the latest passed
// ones as still fit, in list order, and the first row reads "… N earlier"; upcoming rows that still
// do not fit are counted by the last line that fits, "… N more". Both in the status line's colour.
NewsLayout LayoutNews(const NewsList& news, const Selections& selections, const NewsLayoutInputs& inputs,
                      const TextMetrics& metrics, TDateTime now);

// The minute difference between moment and now: (moment - now) * 1440 rounded half to even; 0 when
// the two lie 36525 days or more apart. The difference is taken in whole milliseconds first. A result
// below -2 with now after moment marks a passed event.
std::int64_t MinuteDifference(TDateTime moment, TDateTime now);
