// The overlay's pause file: written for what a paint shows, and on the main window's request; a
// lasting failure reported once.
#include "overlay/TFormTransparent.h"

#include "overlay/MainWindowLink.h"
#include "pausefile/PauseFile.h"
#include "settings/SharedValues.h"

void TFormTransparent::RewritePauseFile()
{
    const Selections selections = Link.CurrentSelections();
    const TDateTime now = Link.CurrentTime();
    const std::optional<DisplayPeriod> period = DisplayPeriodFor(selections.Filter, now);
    // As after a paint: an empty list or no period leaves the file as it is.
    if (period && Shared.News && Shared.News->Count() > 0)
        WriteNewsToPauseFile(selections, *period, now);
}

void TFormTransparent::WriteNewsToPauseFile(const Selections& selections, const DisplayPeriod& period,
                                            TDateTime now)
{
    static const NewsList noNews;
    const NewsList& news = Shared.News ? *Shared.News : noNews;
    try {
        ::WriteNewsToPauseFile(Shared.PauseFilePath, news, selections, period, now);
        PauseFileFailureReported = false;
    } catch (const EPauseFileError& error) {
        // A lasting failure is reported once, not at every paint; again after a success or for
        // another path.
        if (PauseFileFailureReported && PauseFileFailurePath == Shared.PauseFilePath)
            return;
        PauseFileFailureReported = true;
        PauseFileFailurePath = Shared.PauseFilePath;
        // A modal box inside the paint would paint again beneath it: show it from the event loop.
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromUtf8(error.what())] { ShowMessage(text); },
            Qt::QueuedConnection);
    }
}
