// Turns a calendar document into news items, carrying alarm flags over from the items it replaces.
#pragma once

#include "news/NewsList.h"
#include "platform/XmlDocument.h"

// The root element of the calendar feed.
inline constexpr char CalendarRootName[] = "weeklyevents";

// A calendar document as read: the name of its root element, and one item per usable "event" child
// of the root, in document order, converted from the feed's UTC to local time. Unusable events (bad
// date or time, impossible date, a child that is not plain text) are left out.
struct CalendarDocument
{
    QString RootName;
    NewsList Events;
};

// Reads bytes as a calendar document. Throws EXmlError when they are not a well-formed document
// within the reader's limits.
CalendarDocument LoadCalendar(const QByteArray& bytes);

// Replaces the content of list with the document's events. Items whose preservation key matches a
// flagged old item get that item's two alarm flags (the last flagged old item wins per key). The
// list is replaced in one step: it never holds a half-built result.
void ProcessXMLAndFillNewsList(CalendarDocument doc, NewsList& list);

// In: itemDate a whole UTC day, itemDateTime a UTC date-time on that day. Out: itemDate the whole
// local day, itemDateTime the local time of day (no whole days). Local time follows TZ.
void ConvertToLocalTime(TDateTime& itemDateTime, TDateTime& itemDate);

// Title upper-cased (a-z) then trimmed, "|", NewsDate as "yyyy-mm-dd". Events with the same title
// on the same local day share a key.
QString PreservationKey(const TNewsItem& item);
