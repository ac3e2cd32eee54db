// The settings in hand while the program runs: every value of the settings file, held in one place
// and changed only through this model, which says so by its signal. The windows show and edit them;
// the session, the overlay and the service read them.
#pragma once

#include "settings/Settings.h"

#include <QObject>
#include <functional>

class SettingsModel : public QObject
{
    Q_OBJECT
public:
    explicit SettingsModel(QObject* parent = nullptr);

    const SettingValues& Values() const { return Current; }
    const Selections& Selected() const { return Current.Selected; }
    const DisplaySettings& Display() const { return Current.Display; }

    // Replaces every value (the settings file was read); Changed follows when any value differs.
    void Replace(const SettingValues& values);
    // Changes values through edit; Changed follows when any value differs.
    void Edit(const std::function<void(SettingValues&)>& edit);

signals:
    // Some value changed; before holds every value as it was.
    void Changed(const SettingValues& before);

private:
    SettingValues Current;
};

// Whether the overlay's table looks different between the two: the period, currency and impact
// selections, the columns, the font, spacing, colours and date pattern. The status line's colour
// is taken at the next repaint, the alarms' boxes and lead times draw nothing.
bool TableDiffers(const SettingValues& a, const SettingValues& b);

// Whether the pause file's lines may differ between the two: the period, currencies and impacts.
bool PauseFileSelectionDiffers(const SettingValues& a, const SettingValues& b);
