// Turns a calendar document into news items, carrying alarm flags over from the items it replaces.
#pragma once

#include "news/NewsList.h"
#include "platform/XmlDocument.h"

// Replaces the content of list with one item per usable "event" child of the document's root, in
// document order, converted from the feed's UTC to local time. Items whose preservation key matches
// a flagged old item get that item's two alarm flags (the last flagged old item wins per key).
// Unusable events (bad date or time, impossible date, a child that is not plain text) are skipped.
// The list is replaced in one step: it never holds a half-built result.
void ProcessXMLAndFillNewsList(const XmlDocument& doc, NewsList& list);

// In: itemDate a whole UTC day, itemDateTime a UTC date-time on that day. Out: itemDate the whole
// local day, itemDateTime the local time of day (no whole days). Local time follows TZ.
void ConvertToLocalTime(TDateTime& itemDateTime, TDateTime& itemDate);

// Title upper-cased (a-z) then trimmed, "|", NewsDate as "yyyy-mm-dd". Events with the same title
// on the same local day share a key.
QString PreservationKey(const TNewsItem& item);
