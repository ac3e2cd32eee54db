// The alarm's picture over the overlay and its presentation: the picture in a small window of its
// own, shown and hidden three times with the sound by a 500 ms timer; the end is announced by signal.
#pragma once

#include "alarms/AlarmPresentation.h"
#include "desktop/Sound.h"
#include "desktop/WindowSystem.h"
#include "news/Selections.h"

#include <QObject>
#include <QPixmap>
#include <QRegion>
#include <functional>

class QLabel;
class QTimer;
class QWidget;
struct Folders;

class AlarmPicture : public QObject
{
    Q_OBJECT

public:
    // overlay is the window the picture stands over; its repaint timer stands still while a
    // presentation runs. folders name the sound; selections gives the alarm boxes afresh at each
    // tick, showMessage tells the user. The picture's window and the flashing timer ("ImageAlarm",
    // "TimerFlashing") are the overlay's children. Everything given outlives this.
    AlarmPicture(QWidget& overlay, QTimer& repaintTimer, WindowSystem::Layer& windows, const Folders& folders,
                 std::function<Selections()> selections, std::function<void(const QString&)> showMessage);
    ~AlarmPicture() override;

    // Starts presenting alarm alarmId (1 or 2) with the picture at imageFileName and returns at
    // once; PresentationEnded follows when it has ended. A call made while another presentation runs
    // takes it over: the presentation ends once, at the end of the later one. A missing file shows
    // "Image file not found: <path>" and the last picture is used. A file that exists but cannot be
    // loaded raises std::runtime_error naming it, and nothing is presented.
    void Present(const QString& imageFileName, int alarmId);

    // Makes the picture's window for transparency, hidden, with its key colour and shape, unless it
    // exists for it: the first flash then only maps it. A window made for another transparency is
    // made anew, with the same picture.
    void CreateWindow(WindowSystem::Transparency transparency);
    // Puts the picture's window at the picture's place on the overlay.
    void Place();
    void Hide();

    const AlarmPresentation& Presentation() const { return State; }
    // The picture window's shape: the picture's non-black pixels, in its own coordinates.
    QRegion ShapeRegion() const { return Region; }

signals:
    // The presentation has ended (after every take-over).
    void PresentationEnded();
    // The alarm sound was started with this file.
    void SoundStarted(const QString& file);
    // The alarm sound could not be played, and why.
    void SoundFailed(const QString& reason);

protected:
    // Watches the picture's window for the moment it is on the screen.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FlashStep();
    // The picture was asked for: the flashing timer waits until it is on the screen, so its visible
    // half lasts its whole time however slowly the display server maps it.
    void AwaitPictureOnScreen();
    void PictureOnScreen();
    void Load(const QString& fileName);
    void SetPicture(const QPixmap& picture);

    QWidget& Overlay;
    QTimer& RepaintTimer;
    WindowSystem::Layer& Windows;
    const Folders& Paths;
    std::function<Selections()> CurrentSelections;
    std::function<void(const QString&)> ShowMessage;

    QTimer* FlashTimer = nullptr;
    // While a shown picture is not yet on the screen: the flashing timer waits for it, or at most
    // this long for a display server that never says.
    QTimer* OnScreenWait = nullptr;
    // The presentation began while the overlay was hidden (alarms kept while it is hidden): the
    // picture shows on its own.
    bool ShowsAlone = false;
    QLabel* ImageAlarm = nullptr; // made on the overlay's first show or the first alarm
    WindowSystem::Transparency Kind = WindowSystem::Transparency::None; // of ImageAlarm's window
    QPixmap Picture;                                                    // as last given, before scaling
    QRegion Region;
    AlarmPresentation State;
    Sound AlarmSound;
};
