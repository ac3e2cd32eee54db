// The alarm presentation's steps as a small state machine: a picture shown and hidden three times
// and the sound started three times over seven 500 ms ticks. The overlay owns the timers, the
// picture and the sound, and does what each call returns.
#pragma once

#include "news/Selections.h"

// What the overlay does when a presentation starts (after loading the picture).
struct PresentationStart
{
    bool StopRepaintTimer = true; // always: the table stays still while an alarm flashes
    // Start the 500 ms flashing timer, which runs exactly while a presentation runs. False when a
    // presentation is already running and this one takes it over: the running timer keeps its period.
    bool StartFlashingTimer = true;
};

// What the overlay does at one tick of the flashing timer.
struct PresentationTick
{
    bool ShowPicture = false;
    bool HidePicture = false;
    bool StartSound = false; // play the alarm sound file once, without waiting
    // The presentation has ended: stop the flashing timer and start the repaint timer (a fresh
    // period). Done() is true from here on.
    bool End = false;
};

class AlarmPresentation
{
public:
    // Starts a presentation of alarm alarmId (1 or 2), or takes over the running one: the tick
    // count goes back to 0 and the new alarm's boxes apply from the next tick.
    PresentationStart Start(int alarmId);

    // One tick. Reads the boxes of the active alarm (alarm1 for id 1, alarm2 for id 2) afresh, so a
    // box changed during the presentation counts from the next even tick. soundFileEmpty: no sound
    // is started without a sound file. Ticks 0, 2, 4 show and sound, ticks 1, 3, 5 hide, tick 6
    // ends; a tick while nothing runs does nothing.
    PresentationTick Tick(const AlarmBoxes& alarm1, const AlarmBoxes& alarm2, bool soundFileEmpty);

    // The presentation has ended (true before the first one too); a caller that waits for its
    // presentation waits until this is true.
    bool Done() const { return FlashDone; }
    bool Running() const { return !FlashDone; }
    int FlashTickCount() const { return TickCount; }
    int ActiveAlarmId() const { return AlarmId; }

private:
    int TickCount = 0;
    bool FlashDone = true;
    int AlarmId = 0;
};
