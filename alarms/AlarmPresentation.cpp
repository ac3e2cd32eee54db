// The alarm presentation's tick steps.
#include "alarms/AlarmPresentation.h"

namespace {

constexpr int EndTick = 6;

} // namespace

PresentationStart AlarmPresentation::Start(int alarmId)
{
    PresentationStart start;
    // A presentation started during another takes it over on the running timer's beat.
    start.StartFlashingTimer = FlashDone;
    TickCount = 0;
    // Cleared only after StartFlashingTimer has been read from it; the other way round, the timer
    // would never be started.
    FlashDone = false;
    AlarmId = alarmId;
    return start;
}

PresentationTick AlarmPresentation::Tick(const AlarmBoxes& alarm1, const AlarmBoxes& alarm2,
                                         bool soundFileEmpty)
{
    PresentationTick tick;
    if (FlashDone)
        return tick;
    // This branch returns before the increment, so TickCount stays at 6 until the next Start.
    if (TickCount >= EndTick) {
        tick.End = true;
        FlashDone = true;
        return tick;
    }
    // Odd ticks hide without reading the boxes, so a picture already shown goes away even if
    // Visual was unticked meanwhile.
    if (TickCount % 2 == 1) {
        tick.HidePicture = true;
    } else if (AlarmId == 1 || AlarmId == 2) {
        const AlarmBoxes& boxes = AlarmId == 1 ? alarm1 : alarm2;
        tick.ShowPicture = boxes.Visual;
        tick.StartSound = boxes.Sound && !soundFileEmpty;
    }
    ++TickCount;
    return tick;
}
