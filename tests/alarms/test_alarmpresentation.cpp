// The presentation's tick steps: the timeline for each pair of boxes, take-over and the end.
#include "alarms/AlarmPresentation.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// One letter per effect of a tick: S show, H hide, P play the sound, E end, - nothing.
std::string Describe(const PresentationTick& tick)
{
    // The letters come in a fixed order whatever the tick does first, so a picture and a sound
    // together always read "SP".
    std::string s;
    if (tick.ShowPicture)
        s += 'S';
    if (tick.HidePicture)
        s += 'H';
    if (tick.StartSound)
        s += 'P';
    if (tick.End)
        s += 'E';
    // The dash keeps a tick without effect visible, so a timeline still shows how many ticks ran.
    return s.empty() ? "-" : s;
}

// Sets just the two boxes these tests vary; the others keep their defaults.
AlarmBoxes Boxes(bool visual, bool sound)
{
    AlarmBoxes boxes;
    boxes.Visual = visual;
    boxes.Sound = sound;
    return boxes;
}

// Runs ticks until the end (at most 20) and describes them, space-separated.
std::string RunToEnd(AlarmPresentation& presentation, const AlarmBoxes& alarm1, const AlarmBoxes& alarm2,
                     bool soundFileEmpty = false)
{
    std::string timeline;
    // Done is asked before each tick, so the timeline stops right after the ending one. The limit
    // keeps a presentation that never ends from hanging the test.
    for (int i = 0; i < 20 && !presentation.Done(); ++i) {
        if (!timeline.empty())
            timeline += ' ';
        timeline += Describe(presentation.Tick(alarm1, alarm2, soundFileEmpty));
    }
    return timeline;
}

} // namespace

TEST(AlarmPresentation, TimelineForEachPairOfBoxes)
{
    struct Case
    {
        bool visual, sound;
        const char* timeline; // ticks at 500, 1000, ... 3500 ms
    };
    // Ticks 1, 3 and 5 show the picture and play the sound as the boxes allow, ticks 2, 4 and 6
    // hide the picture, and tick 7 ends. The hiding takes place even when the Visual box is off.
    const Case cases[] = {
        {true, true, "SP H SP H SP H E"},
        {true, false, "S H S H S H E"},
        {false, true, "P H P H P H E"},
        {false, false, "- H - H - H E"},
    };
    for (int alarmId : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "alarm " << alarmId << " visual " << c.visual << " sound " << c.sound);
            // The other alarm's boxes are the opposite, so reading the wrong ones shows.
            const AlarmBoxes active = Boxes(c.visual, c.sound), other = Boxes(!c.visual, !c.sound);
            // A new object for each case, so Start finds no presentation running and must ask for
            // the flashing timer.
            AlarmPresentation presentation;
            const PresentationStart start = presentation.Start(alarmId);
            EXPECT_TRUE(start.StopRepaintTimer);
            EXPECT_TRUE(start.StartFlashingTimer);
            EXPECT_EQ(presentation.ActiveAlarmId(), alarmId);
            EXPECT_EQ(alarmId == 1 ? RunToEnd(presentation, active, other)
                                   : RunToEnd(presentation, other, active),
                      c.timeline);
            EXPECT_TRUE(presentation.Done());
            // Seven ticks have run but the count is 6, because the ending tick is not counted.
            EXPECT_EQ(presentation.FlashTickCount(), 6);
        }
    }
}

TEST(AlarmPresentation, NoSoundWithoutASoundFile)
{
    AlarmPresentation presentation;
    presentation.Start(1);
    // Both boxes are on, so the missing P can only come from the last argument, the empty sound
    // file.
    EXPECT_EQ(RunToEnd(presentation, Boxes(true, true), Boxes(true, true), true), "S H S H S H E");
}

TEST(AlarmPresentation, TakeOverAtTickThree)
{
    AlarmPresentation presentation;
    // The two alarms have opposite boxes, so the letters tell which alarm's boxes a tick has read.
    const AlarmBoxes alarm1 = Boxes(true, false), alarm2 = Boxes(false, true);
    presentation.Start(1);
    std::string before;
    for (int i = 0; i < 3; ++i)
        before += Describe(presentation.Tick(alarm1, alarm2, false));
    // Stops after an odd tick, when the first alarm's picture has just been shown and the
    // presentation is midway.
    EXPECT_EQ(before, "SHS");

    const PresentationStart start = presentation.Start(2);
    EXPECT_TRUE(start.StopRepaintTimer);
    EXPECT_FALSE(start.StartFlashingTimer); // the running timer keeps its beat
    EXPECT_FALSE(presentation.Done());
    // The count starts again from zero, so the second alarm gets its full seven ticks and not the
    // four that were left of the first.
    EXPECT_EQ(presentation.FlashTickCount(), 0);
    EXPECT_EQ(presentation.ActiveAlarmId(), 2);
    EXPECT_EQ(RunToEnd(presentation, alarm1, alarm2), "P H P H P H E");
}

TEST(AlarmPresentation, BoxChangedDuringThePresentationCountsAtTheNextEvenTick)
{
    AlarmPresentation presentation;
    presentation.Start(1);
    const AlarmBoxes off = Boxes(false, false), on = Boxes(true, false);
    // With the box off the first tick does nothing. It is on from the second tick, but that one
    // only hides; the third, reached with a count of 2, is the first that can show the picture.
    std::string timeline = Describe(presentation.Tick(off, off, false));
    timeline += Describe(presentation.Tick(on, off, false));
    timeline += Describe(presentation.Tick(on, off, false));
    EXPECT_EQ(timeline, "-HS");
}

TEST(AlarmPresentation, IdleBeforeAndAfter)
{
    AlarmPresentation presentation;
    // An object that was never started counts as done, and a tick on it has no effect even with
    // both boxes on.
    EXPECT_TRUE(presentation.Done());
    EXPECT_EQ(Describe(presentation.Tick(Boxes(true, true), Boxes(true, true), false)), "-");

    presentation.Start(1);
    RunToEnd(presentation, Boxes(true, true), Boxes(true, true));
    EXPECT_EQ(Describe(presentation.Tick(Boxes(true, true), Boxes(true, true), false)), "-");
    // The extra tick after the end leaves the count at 6; Start is what sets it back to zero.
    EXPECT_EQ(presentation.FlashTickCount(), 6);

    // A new presentation after the end starts the timer afresh.
    EXPECT_TRUE(presentation.Start(2).StartFlashingTimer);
    EXPECT_EQ(presentation.FlashTickCount(), 0);
}
