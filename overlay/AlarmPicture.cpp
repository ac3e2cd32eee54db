// The alarm picture's window, its flashes and sound, and the waits of the presentation.
#include "overlay/AlarmPicture.h"

#include "desktop/Pictures.h"
#include "overlay/ColourKeyShape.h"
#include "settings/SharedValues.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <stdexcept>

namespace {

// The picture's design bounds 11, 11, 507 x 471 at 144 dpi, on the overlay.
constexpr QRect AlarmPictureBounds(7, 7, 338, 314);
constexpr int FlashingInterval = 500;
// A display server that never reports the picture on the screen holds the flashes this long at most.
constexpr int OnScreenWaitLimit = 3000;

} // namespace

AlarmPicture::AlarmPicture(QWidget& overlay, QTimer& repaintTimer, WindowSystem::Layer& windows,
                           const SharedValues& shared, std::function<Selections()> selections,
                           std::function<void(const QString&)> showMessage)
    : Overlay(overlay), RepaintTimer(repaintTimer), Windows(windows), Shared(shared),
      CurrentSelections(std::move(selections)), ShowMessage(std::move(showMessage)),
      AlarmSound(shared.AppFolder)
{
    TimerFlashing = new QTimer(&Overlay);
    TimerFlashing->setObjectName(QStringLiteral("TimerFlashing"));
    TimerFlashing->setInterval(FlashingInterval);
    // The flashes keep their 500 ms rhythm instead of drifting with a coarse timer.
    TimerFlashing->setTimerType(Qt::PreciseTimer);
    connect(TimerFlashing, &QTimer::timeout, this, &AlarmPicture::TimerFlashingTimer);
    OnScreenWait = new QTimer(&Overlay);
    OnScreenWait->setSingleShot(true);
    OnScreenWait->setInterval(OnScreenWaitLimit);
    connect(OnScreenWait, &QTimer::timeout, this, &AlarmPicture::PictureOnScreen);
    AlarmSound.Failed = [this](const QString& reason) { emit SoundFailed(reason); };
}

AlarmPicture::~AlarmPicture() = default;

void AlarmPicture::CreateWindow()
{
    if (ImageAlarm != nullptr)
        return;
    // The picture is a small window of its own over the overlay, passed over by the window manager.
    // A flash then maps and unmaps it instead of reshaping the overlay, whose shape (every text pixel
    // of a full table) a window manager copies so slowly that the picture came late or not at all.
    ImageAlarm = new QLabel(&Overlay, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                          Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                                          Qt::WindowTransparentForInput);
    ImageAlarm->setObjectName(QStringLiteral("ImageAlarm"));
    ImageAlarm->setAttribute(Qt::WA_ShowWithoutActivating);
    ImageAlarm->resize(AlarmPictureBounds.size());
    ImageAlarm->setAlignment(Qt::AlignCenter);
    // Black around the picture is the key colour; the program's visual style is not for this window.
    ImageAlarm->setStyleSheet(QStringLiteral("background: black; border: none; margin: 0; padding: 0;"));
    ImageAlarm->hide();
    Windows.MakeColourKeyed(ImageAlarm->winId());
    ImageAlarm->windowHandle()->installEventFilter(this);
    Region = NothingShown(); // no picture yet: the alarm loads its own
    if (Windows.NeedsShapeMask())
        ImageAlarm->windowHandle()->setMask(Region);
    Place();
}

void AlarmPicture::Place()
{
    if (ImageAlarm != nullptr)
        ImageAlarm->move(Overlay.pos() + AlarmPictureBounds.topLeft());
}

void AlarmPicture::Hide()
{
    if (ImageAlarm != nullptr)
        ImageAlarm->hide();
}

void AlarmPicture::Present(const QString& imageFileName, int alarmId)
{
    CreateWindow();
    if (QFileInfo(imageFileName).isFile()) {
        Load(imageFileName);
    } else {
        ShowMessage(QStringLiteral("Image file not found: ") + imageFileName);
        // The last picture shown stays; before any, the built-in one.
        if (ImageAlarm->pixmap().isNull())
            SetPicture(BuiltInPicture(QStringLiteral(":/overlay/default-alarm.png")));
    }

    const PresentationStart start = State.Start(alarmId);
    ShowsAlone = !Overlay.isVisible();
    if (start.StopRepaintTimer)
        RepaintTimer.stop();
    // The flashing timer runs exactly while a presentation runs: a take-over keeps its beat, since
    // starting it again would restart its period.
    if (start.StartFlashingTimer)
        TimerFlashing->start();
    WaitForPresentationEnd();
}

void AlarmPicture::Load(const QString& fileName)
{
    // The kind of picture follows the file's extension.
    QImageReader reader(fileName, QFileInfo(fileName).suffix().toLatin1());
    const QImage picture = reader.read();
    if (picture.isNull())
        throw std::runtime_error(QStringLiteral("Cannot load the picture %1: %2")
                                     .arg(QDir::toNativeSeparators(fileName), reader.errorString())
                                     .toStdString());
    SetPicture(QPixmap::fromImage(picture));
}

void AlarmPicture::SetPicture(const QPixmap& picture)
{
    const QSize box = ImageAlarm->size();
    // Centred; made smaller, keeping its proportions, when it does not fit; never made larger.
    const QPixmap shown = picture.width() > box.width() || picture.height() > box.height()
                              ? picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : picture;
    ImageAlarm->setPixmap(shown);

    // The picture as its window shows it, over the window's black.
    QImage composed(box, QImage::Format_RGB32);
    composed.fill(Qt::black);
    {
        QPainter painter(&composed);
        painter.drawPixmap(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, shown.size(), composed.rect()), shown);
    }
    Region = NonBlackRegion(composed);
    if (Region.isEmpty())
        Region = NothingShown();
    if (Windows.NeedsShapeMask() && ImageAlarm->windowHandle() != nullptr)
        ImageAlarm->windowHandle()->setMask(Region);
}

void AlarmPicture::TimerFlashingTimer()
{
    const Selections selections = CurrentSelections();
    const PresentationTick tick =
        State.Tick(selections.Alarm1, selections.Alarm2, Shared.AlarmSoundFile.isEmpty());
    // The picture is seen over a shown overlay, or on its own when the alarm came while the
    // overlay was hidden.
    if (tick.ShowPicture && (Overlay.isVisible() || ShowsAlone)) {
        Place();
        ImageAlarm->show();
        ImageAlarm->raise();
        AwaitPictureOnScreen();
    }
    if (tick.HidePicture)
        ImageAlarm->hide();
    if (tick.StartSound) {
        AlarmSound.PlayFile(Shared.AlarmSoundFile);
        emit SoundStarted(Shared.AlarmSoundFile);
    }
    if (tick.End) {
        OnScreenWait->stop();
        TimerFlashing->stop();
        RepaintTimer.start();
        // Every waiting call returns: the innermost (the latest) first, as the stack unwinds.
        for (QEventLoop* wait : AlarmWaits)
            wait->quit();
    }
}

void AlarmPicture::AwaitPictureOnScreen()
{
    if (ImageAlarm->windowHandle()->isExposed())
        return; // already there: the timer's beat goes on
    TimerFlashing->stop();
    OnScreenWait->start();
}

void AlarmPicture::PictureOnScreen()
{
    if (!OnScreenWait->isActive() && !State.Running())
        return;
    OnScreenWait->stop();
    // The visible half starts now.
    if (State.Running() && !TimerFlashing->isActive())
        TimerFlashing->start();
}

bool AlarmPicture::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && OnScreenWait->isActive() && ImageAlarm != nullptr &&
        watched == ImageAlarm->windowHandle() && ImageAlarm->windowHandle()->isExposed())
        PictureOnScreen();
    return QObject::eventFilter(watched, event);
}

void AlarmPicture::WaitForPresentationEnd()
{
    if (State.Done())
        return;
    // Blocks for events instead of polling, so the wait costs no processor time.
    QEventLoop wait;
    AlarmWaits.push_back(&wait);
    struct Unregister
    {
        std::vector<QEventLoop*>& Waits;
        QEventLoop* Wait;
        ~Unregister() { Waits.erase(std::find(Waits.begin(), Waits.end(), Wait)); }
    } unregister{AlarmWaits, &wait};
    wait.exec();
}
