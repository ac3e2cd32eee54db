// The alarm picture's window, its flashes and sound.
#include "overlay/AlarmPicture.h"

#include "desktop/Pictures.h"
#include "overlay/ColourKeyShape.h"
#include "settings/Folders.h"

#include <QDir>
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

// picture centred on black, in an image of size logical pixels at ratio device pixels per pixel.
QImage OverBlack(const QPixmap& picture, QSize size, qreal ratio = 1.0)
{
    QImage composed(size * ratio, QImage::Format_RGB32);
    composed.setDevicePixelRatio(ratio);
    composed.fill(Qt::black);
    QPainter painter(&composed);
    painter.drawPixmap(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, picture.size(), QRect(QPoint(0, 0), size)),
        picture);
    return composed;
}

// The black pixels of image fully transparent, every other one opaque.
QImage BlackTransparent(const QImage& image)
{
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            line[x] = (line[x] & 0xFFFFFF) == 0 ? 0 : (line[x] | 0xFF000000);
    }
    return keyed;
}

} // namespace

AlarmPicture::AlarmPicture(QWidget& overlay, QTimer& repaintTimer, WindowSystem::Layer& windows,
                           const Folders& folders, std::function<Selections()> selections,
                           std::function<void(const QString&)> showMessage)
    : Overlay(overlay), RepaintTimer(repaintTimer), Windows(windows), Paths(folders),
      CurrentSelections(std::move(selections)), ShowMessage(std::move(showMessage)),
      AlarmSound(folders.AppFolder)
{
    FlashTimer = new QTimer(&Overlay);
    FlashTimer->setObjectName(QStringLiteral("TimerFlashing"));
    FlashTimer->setInterval(FlashingInterval);
    // The flashes keep their 500 ms rhythm instead of drifting with a coarse timer.
    FlashTimer->setTimerType(Qt::PreciseTimer);
    connect(FlashTimer, &QTimer::timeout, this, &AlarmPicture::FlashStep);
    OnScreenWait = new QTimer(&Overlay);
    OnScreenWait->setSingleShot(true);
    OnScreenWait->setInterval(OnScreenWaitLimit);
    connect(OnScreenWait, &QTimer::timeout, this, &AlarmPicture::PictureOnScreen);
    AlarmSound.Failed = [this](const QString& reason) { emit SoundFailed(reason); };
}

AlarmPicture::~AlarmPicture() = default;

void AlarmPicture::CreateWindow(WindowSystem::Transparency transparency)
{
    if (ImageAlarm != nullptr && transparency == Kind)
        return;
    // The alpha channel is chosen when a window is made.
    delete ImageAlarm;
    Kind = transparency;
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
    // Around the picture is the key colour (in an alpha window, full transparency); the program's
    // visual style is not for this window.
    const bool alpha = Kind == WindowSystem::Transparency::Alpha;
    ImageAlarm->setAttribute(Qt::WA_TranslucentBackground, alpha);
    ImageAlarm->setStyleSheet(
        alpha ? QStringLiteral("background: transparent; border: none; margin: 0; padding: 0;")
              : QStringLiteral("background: black; border: none; margin: 0; padding: 0;"));
    ImageAlarm->hide();
    // The native window is made now: its events are watched below.
    const WindowSystem::WindowId window = ImageAlarm->winId();
    if (Kind == WindowSystem::Transparency::ColourKey)
        Windows.MakeColourKeyed(window);
    ImageAlarm->windowHandle()->installEventFilter(this);
    Region = NothingShown();
    if (!Picture.isNull())
        SetPicture(Picture);
    else if (Kind == WindowSystem::Transparency::Shape)
        Windows.SetShape(ImageAlarm->winId(), {}); // no picture yet: the alarm loads its own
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
    CreateWindow(Windows.OverlayTransparency());
    if (QFileInfo(imageFileName).isFile()) {
        Load(imageFileName);
    } else {
        ShowMessage(QStringLiteral("Image file not found: ") + imageFileName);
        // The last picture shown stays; before any, the built-in one.
        if (Picture.isNull())
            SetPicture(BuiltInPicture(QStringLiteral(":/overlay/default-alarm.png")));
    }

    const PresentationStart start = State.Start(alarmId);
    ShowsAlone = !Overlay.isVisible();
    if (start.StopRepaintTimer)
        RepaintTimer.stop();
    // The flashing timer runs exactly while a presentation runs: a take-over keeps its beat, since
    // starting it again would restart its period.
    if (start.StartFlashingTimer)
        FlashTimer->start();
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
    Picture = picture;
    const QSize box = ImageAlarm->size();
    // Centred; made smaller, keeping its proportions, when it does not fit; never made larger.
    const QPixmap scaled = picture.width() > box.width() || picture.height() > box.height()
                               ? picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                               : picture;
    if (Kind == WindowSystem::Transparency::Alpha) {
        // Over the key colour first, as everywhere: what comes out black is see-through, the rest
        // opaque.
        ImageAlarm->setPixmap(QPixmap::fromImage(BlackTransparent(OverBlack(scaled, scaled.size()))));
        return;
    }
    ImageAlarm->setPixmap(scaled);

    // The picture as its window shows it, over the window's black, in the window's own pixels.
    const qreal ratio = ImageAlarm->devicePixelRatioF();
    const QImage composed = OverBlack(scaled, box, ratio);
    const std::vector<QRect> rects = NonBlackRectangles(composed);
    Region = rects.empty() ? NothingShown() : LogicalRegion(rects, ratio);
    if (Kind != WindowSystem::Transparency::Shape)
        return;
    Windows.SetShape(ImageAlarm->winId(), DeviceRects(rects));
}

void AlarmPicture::FlashStep()
{
    const Selections selections = CurrentSelections();
    const PresentationTick tick =
        State.Tick(selections.Alarm1, selections.Alarm2, Paths.AlarmSoundFile.isEmpty());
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
        AlarmSound.PlayFile(Paths.AlarmSoundFile);
        emit SoundStarted(Paths.AlarmSoundFile);
    }
    if (tick.End) {
        OnScreenWait->stop();
        FlashTimer->stop();
        RepaintTimer.start();
        emit PresentationEnded();
    }
}

void AlarmPicture::AwaitPictureOnScreen()
{
    if (ImageAlarm->windowHandle()->isExposed())
        return; // already there: the timer's beat goes on
    FlashTimer->stop();
    OnScreenWait->start();
}

void AlarmPicture::PictureOnScreen()
{
    if (!OnScreenWait->isActive() && !State.Running())
        return;
    OnScreenWait->stop();
    // The visible half starts now.
    if (State.Running() && !FlashTimer->isActive())
        FlashTimer->start();
}

bool AlarmPicture::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && OnScreenWait->isActive() && ImageAlarm != nullptr &&
        watched == ImageAlarm->windowHandle() && ImageAlarm->windowHandle()->isExposed())
        PictureOnScreen();
    return QObject::eventFilter(watched, event);
}
