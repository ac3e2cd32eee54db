// The run as the windows' tests need it: the settings in hand, a session on a clock the test holds or
// moves, and the folders, over a data folder of the test's own. Its feed address leads nowhere unless
// a test gives one.
#pragma once

#include "session/Session.h"
#include "settings/Folders.h"
#include "settings/SettingsModel.h"

#include <QString>
#include <memory>

struct TestRun
{
    // dataFolder ends with a separator; the sound and pictures are the built program's.
    explicit TestRun(const QString& dataFolder,
                     const QString& feedUrl = QStringLiteral("http://127.0.0.1:9/ff_calendar_thisweek.xml"))
    {
        Paths.DataFolder = dataFolder;
        Paths.AppFolder = QStringLiteral(KALVORA_RUNTIME_DIR "/");
        Paths.AlarmSoundFile = Paths.AppFolder + QStringLiteral("newsalarm.wav");
        Paths.Alarm1ImageFile = Paths.AppFolder + QStringLiteral("alarm.png");
        Paths.Alarm2ImageFile = Paths.AppFolder + QStringLiteral("alarm2.png");
        SessionOptions options;
        options.FeedUrl = feedUrl;
        options.DataFolder = dataFolder;
        options.Clock = [this] { return Clock; };
        options.Elapsed = [this] { return Monotonic; };
        Run = std::make_unique<Session>(options, Settings);
    }

    Session& operator*() { return *Run; }
    Session* operator->() { return Run.get(); }

    TDateTime Clock = EncodeDate(2026, 3, 5) + EncodeTime(12, 0, 0, 0);
    qint64 Monotonic = 1'000'000;
    Folders Paths;
    SettingsModel Settings;
    std::unique_ptr<Session> Run;
};
