// What the overlay reads from and asks of the main window. The main window implements it with its
// controls; tests implement it with plain values.
#pragma once

#include "news/Selections.h"

class MainWindowLink
{
public:
    virtual ~MainWindowLink() = default;

    // The checked states of the selection, display and alarm controls, read afresh at each use.
    virtual Selections CurrentSelections() const = 0;
    virtual bool AutoMinimize() const = 0;     // "Auto minimize"
    virtual bool PauseFileEnabled() const = 0; // "Generate pause file"

    virtual void MinimizeMainWindow() = 0;
    // The overlay's keys changed NewsFontSize; the main window shows the new size.
    virtual void FontSizeChanged() = 0;
    virtual void StopAlarmTimer() = 0;
    // The lock button shows "Lock" while the overlay follows a window, "Unlock" otherwise.
    virtual void SetLockButtonImage(bool locked) = 0;
};
