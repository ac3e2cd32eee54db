// The next selected event and its countdown, as the tray icon's tooltip shows them.
#pragma once

#include "news/NewsList.h"
#include "news/Selections.h"
#include "platform/DateTime.h"

#include <QString>

// The earliest event at or after now whose currency and impact are selected; null when none is.
const TNewsItem* NextSelectedEvent(const NewsList& news, const Selections& selections, TDateTime now);

// "CPI m/m · USD · High · in 42 min" for the next selected event; "No selected event ahead" when
// there is none, "No calendar yet" when the list is empty. Blank fields are left out.
QString NextEventText(const NewsList& news, const Selections& selections, TDateTime now);

// The time from now until moment (not before now): "in less than a minute", "in 42 min",
// "in 3 h 05 min", "in 2 d 4 h".
QString CountdownText(TDateTime moment, TDateTime now);
