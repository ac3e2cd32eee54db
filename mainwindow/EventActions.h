// An event's actions, as the Week page's rows and the overlay's rows offer them: a menu with "Alarm
// me N minutes before…", which asks the lead once (alarm 1's by default) and sets a one-off alarm.
#pragma once

#include "news/TNewsItem.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

class QWidget;
class Session;

// Asks the lead time for a one-off alarm for the event described by eventText, offering suggested
// minutes; nothing when the user cancels. Tests put their own in place of the dialog.
using LeadChooser = std::function<std::optional<int>(const QString& eventText, int suggested)>;

// "CPI m/m · USD · High · Tue 17.12. 14:30", how the actions name an event.
QString EventActionsText(const TNewsItem& event);

// The program's own lead chooser: a small dialog above the overlay, 1 to 240 minutes.
std::optional<int> ChooseLeadInDialog(const QString& eventText, int suggested);

// Opens the event's menu at globalPos (without waiting: it closes by itself) over parent. Its alarm
// entry asks chooser and sets the one-off alarm in session; an alarm set for the event already can be
// removed from it too.
void OpenEventActions(QWidget* parent, Session& session, const TNewsItem& event, const QPoint& globalPos,
                      const LeadChooser& chooser);
