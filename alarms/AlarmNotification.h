// What an alarm's desktop notification says: which events are coming, and when.
#pragma once

#include "news/TNewsItem.h"
#include "platform/DateTime.h"

#include <QString>
#include <vector>

// "Alarm 1: 2 events in 3 min" (one event: "Alarm 1: in 3 min"), alarm being 1 or 2.
QString AlarmNotificationSummary(int alarm, const std::vector<TNewsItem>& events, TDateTime now);

// One line per event, in the given order: "CPI m/m · USD · High at 14:30 (in 3 min)". Blank fields are
// left out; the impact is written as a word ("High").
QString AlarmNotificationBody(const std::vector<TNewsItem>& events, TDateTime now);

// How long the notification stays: until the last of the events has passed, at least a minute.
qint64 AlarmNotificationMilliseconds(const std::vector<TNewsItem>& events, TDateTime now);
