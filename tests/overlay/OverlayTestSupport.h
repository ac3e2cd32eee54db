// What the overlay tests share: a main window stand-in that records what the overlay asks of it,
// and a few events of today for the table.
#pragma once

#include "overlay/MainWindowLink.h"
#include "platform/DateTime.h"
#include "settings/SharedValues.h"

#include <QWidget>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

class FakeMainWindow : public MainWindowLink
{
public:
    Selections CurrentSelections() const override { return Choices; }
    bool AutoMinimize() const override { return Minimize; }
    bool PauseFileEnabled() const override { return PauseFile; }
    void MinimizeMainWindow() override { ++MinimizeCalls; }
    void FontSizeChanged() override { ++FontSizeChanges; }
    void StopAlarmTimer() override { ++AlarmTimerStops; }
    void SetLockButtonImage(bool locked) override { LockImages.push_back(locked); }

    Selections Choices;
    bool Minimize = false;
    bool PauseFile = false;

    int MinimizeCalls = 0;
    int FontSizeChanges = 0;
    int AlarmTimerStops = 0;
    std::vector<bool> LockImages;
};

// Three USD events later today (so none is drawn as passed), one per impact.
inline std::unique_ptr<NewsList> TodaysNews()
{
    auto news = std::make_unique<NewsList>();
    const TDateTime today = DatePart(Now());
    const char* impacts[] = {"High", "Medium", "Low"};
    for (int i = 0; i < 3; ++i) {
        TNewsItem item;
        item.Impact = QString::fromLatin1(impacts[i]);
        item.NewsDate = today;
        item.NewsTime = EncodeTime(23, 50 + i, 0, 0);
        item.Country = QStringLiteral("USD");
        item.Title = QStringLiteral("Event number %1").arg(i + 1);
        item.Forecast = QStringLiteral("0.%1%").arg(i);
        item.Previous = QStringLiteral("0.%1%").arg(i + 1);
        news->Append(item);
    }
    return news;
}
