// The alarm scan as plain logic: which of today's events have come within an alarm's lead time.
// The main window reads its controls into a Selections snapshot, calls ScanAlarms with the clock,
// sets its label and starts the presentations the result asks for.
#pragma once

#include "news/DisplaySettings.h"
#include "news/NewsList.h"
#include "news/Selections.h"
#include "platform/DateTime.h"

#include <QString>
#include <optional>
#include <vector>

struct AlarmScanResult
{
    // The new caption of the "last scan" label, "Alarm check at: hh:mm:ss"; std::nullopt when the
    // scan did not run (neither alarm enabled, or an empty list) and the label keeps its text.
    std::optional<QString> LabelText;
    // Some event was newly marked for alarm 1 / alarm 2 in this scan (only an enabled alarm marks).
    bool Due1 = false;
    bool Due2 = false;
    // The events newly marked for alarm 1 / alarm 2, in list order, as they were when marked.
    std::vector<TNewsItem> Events1;
    std::vector<TNewsItem> Events2;
    // The presentations to start, in this order, each once: alarm 1 (id 1, its picture), then
    // alarm 2 (id 2). An alarm is presented only while its box is enabled.
    bool Present1 = false;
    bool Present2 = false;
};

// One scan at the local moment now, with the lead times of display. Sets AlarmTriggered / AlarmTriggered2 of
// each newly due item (never clears them). An item of today passes for alarm k when alarm k is enabled,
// its currency is selected, its impact key is ticked in alarm k's boxes, its flag k is still false and
// max(00:00, T - lead k) <= time of day of now <= T at millisecond resolution, T being its time of day.
// A disabled alarm marks nothing, so that, turned on, it announces the events still ahead within its lead
// time; an event that has passed is outside every window and never announced.
AlarmScanResult ScanAlarms(NewsList& news, const Selections& selections, const DisplaySettings& display,
                           TDateTime now);

// The window test of one alarm: true when eventTime - leadMinutes (not before 00:00) <= clockTime
// <= eventTime, both times of day in days, compared in whole milliseconds. An empty window for a
// negative lead time.
bool InAlarmWindow(TDateTime eventTime, int leadMinutes, TDateTime clockTime);
