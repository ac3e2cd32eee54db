// What the overlay reads of the main window. The main window implements it with its controls; tests
// implement it with plain values. The overlay asks nothing of the main window: it announces what
// happened by its signals, and the main window decides what to do.
#pragma once

#include "news/Selections.h"
#include "platform/DateTime.h"

class MainWindowLink
{
public:
    virtual ~MainWindowLink() = default;

    // The checked states of the selection, display and alarm controls, read afresh at each use.
    virtual Selections CurrentSelections() const = 0;
    virtual bool PauseFileEnabled() const = 0; // "Generate pause file"
    // The clock the main window was given: the program's one source of the time.
    virtual TDateTime CurrentTime() const = 0;
};
