// One calendar event as the program keeps it. Date-times are local time.
#pragma once

#include "platform/DateTime.h"

#include <QString>

struct TNewsItem
{
    QString Impact;
    TDateTime NewsDate = 0; // only the whole-day part counts
    TDateTime NewsTime = 0; // only the time-of-day part counts
    QString Country;
    QString Title;
    QString Forecast;
    QString Previous;
    bool AlarmTriggered = false;  // alarm 1 has fired for this event
    bool AlarmTriggered2 = false; // alarm 2 has fired for this event
    // The feed's moment in UTC, which the local date and time cannot always tell (the hour repeated
    // when the clocks go back); 0 when the event did not come from the feed.
    TDateTime Utc = 0;
};

// The event's moment: the day of NewsDate plus the time of day of NewsTime.
inline TDateTime EventMoment(const TNewsItem& item)
{
    return CombineDateTime(DatePart(item.NewsDate), TimePart(item.NewsTime));
}

// Removes every character with a code of 32 or less from both ends.
QString TrimControls(const QString& text);
// The text with each control character (U+0000 to U+001F and U+007F) replaced by a blank, so that
// it stays on one line.
QString OneLine(const QString& text);
// Upper-cases the letters a to z only.
QString UpperAscii(const QString& text);
// The impact as every reader compares it: trimmed, a-z upper-cased.
inline QString ImpactKey(const TNewsItem& item)
{
    return UpperAscii(TrimControls(item.Impact));
}
// The impact as a person reads it, one spelling everywhere: "High", "Medium", "Low", "Holiday".
QString ImpactWord(const TNewsItem& item);
