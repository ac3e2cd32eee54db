// The week as an iCalendar file (RFC 5545) for the trader's calendar program: one event per release
// in UTC, a UID that stays the same from one export to the next (so a calendar updates its events
// rather than adding them twice), and the atomic writer that replaces the file only when its events
// changed. Written by hand: the format is a few escaped, folded lines.
#pragma once

#include "news/NewsList.h"
#include "news/Selections.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

// How long each event lasts in the calendar: a release is a moment, shown as a short block.
inline constexpr int CalendarEventMinutes = 15;

// The event's moment as a UTC date-time: the feed's, else its local moment's.
QDateTime UtcMoment(const TNewsItem& item);

// The event's UID: a hash of its title as the merge matches it (trimmed, a-z upper-cased), its UTC
// moment and its currency, "@kalvora": "3f1c…@kalvora". Equal for the same event in every export.
QString CalendarEventUid(const TNewsItem& item);

// The events of the list whose currency and impact are selected, whatever their day, in list order
// (what `kalvora-pausefile --ics` keeps).
std::vector<const TNewsItem*> SelectedCalendarEvents(const NewsList& news, const Selections& selections,
                                                     TDateTime now);

// The whole file, UTF-8 with CR LF line ends and lines folded at 75 octets: one VEVENT per event
// with DTSTART and DTEND in UTC, DTSTAMP stamp (UTC), SUMMARY "USD · High · CPI m/m", DESCRIPTION
// "Forecast: 0.3%\nPrevious: 0.2%" (blank fields left out), TRANSP TRANSPARENT. Events of one UID
// (the same event twice) get "-2", "-3" after the first.
QByteArray CalendarText(const std::vector<const TNewsItem*>& events, const QDateTime& stamp);

// The first DTSTAMP of a file CalendarText wrote; nothing when there is none.
std::optional<QDateTime> CalendarStamp(const QByteArray& text);

// A calendar file that could not be written; what() names the path and the reason.
class ECalendarFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Replaces the file at path with the events, stamped now, atomically. A file that holds these events
// already (the same text under its own stamp) is left alone, so a calendar that follows the file
// sees it change only when an event did. Answers whether it was written; raises ECalendarFileError.
bool WriteCalendarFile(const QString& path, const std::vector<const TNewsItem*>& events, TDateTime now);
