// Which events the overlay's table shows and the pause file lists: one rule for both, so that the
// file lists what the table shows.
#pragma once

#include "news/DisplayPeriod.h"
#include "news/NewsList.h"
#include "news/Selections.h"
#include "platform/DateTime.h"

#include <vector>

// The items, in list order, whose moment is plausible (against now) and lies in the period, and whose
// currency and impact are selected (IsSelectedEvent). The pointers point into news.
std::vector<const TNewsItem*> SelectedEvents(const NewsList& news, const Selections& selections,
                                             const DisplayPeriod& period, TDateTime now);
