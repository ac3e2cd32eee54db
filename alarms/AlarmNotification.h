// What an alarm's desktop notification says: which events are coming, and when.
#pragma once

#include "news/TNewsItem.h"
#include "platform/DateTime.h"

#include <QString>
#include <vector>

// "Alarm 1: at 14:30" for one event, "Alarm 1: 2 events at 14:30" or "Alarm 1: 3 events from 14:29"
// for more, alarm being 1 or 2. The clock time is the fact: a countdown would be wrong a minute later
// in a notification that stays on the screen.
QString AlarmNotificationSummary(int alarm, const std::vector<TNewsItem>& events);
// The same for one-off alarms: "Alarm: at 14:30", "Alarm: 2 events at 14:30".
QString OneOffNotificationSummary(const std::vector<TNewsItem>& events);

// One line per event, in the given order: "CPI m/m · USD · High at 14:30". Blank fields are left out;
// the impact is written as a word ("High").
QString AlarmNotificationBody(const std::vector<TNewsItem>& events);

// How long the notification stays: until the last of the events has passed, at least a minute.
qint64 AlarmNotificationMilliseconds(const std::vector<TNewsItem>& events, TDateTime now);
