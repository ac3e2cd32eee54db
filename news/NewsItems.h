// Items the program makes itself: the placeholder shown when no calendar can be had, and the
// hidden diagnostic command's seven test items.
#pragma once

#include "news/TNewsItem.h"

#include <functional>
#include <vector>

// "Local file missing. Wait for server.", HIGH, USD: dated today, NewsTime now + 1 minute (whole).
TNewsItem PlaceholderItem(TDateTime now);

// The seven test items, in order. clock is read afresh for each item (pass Now in the program);
// NewsDate is the day of that reading and NewsTime the reading plus the item's offset, whole.
std::vector<TNewsItem> TestItems(const std::function<TDateTime()>& clock);
