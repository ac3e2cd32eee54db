// The one selection of events for the table and the pause file.
#include "news/SelectedEvents.h"

#include "news/TNewsItem.h"

std::vector<const TNewsItem*> SelectedEvents(const NewsList& news, const Selections& selections,
                                             const DisplayPeriod& period, TDateTime now)
{
    std::vector<const TNewsItem*> selected;
    for (const TNewsItem& item : news) {
        const TDateTime moment = EventMoment(item);
        if (IsPlausibleMoment(moment, now) && moment >= period.StartTime && moment <= period.EndTime &&
            IsSelectedEvent(selections, item))
            selected.push_back(&item);
    }
    return selected;
}
