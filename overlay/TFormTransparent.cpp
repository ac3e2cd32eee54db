// The news overlay window: paint, colour key, keys and the status line; follow mode and the alarm
// picture are parts of their own.
#include "overlay/TFormTransparent.h"

#include "desktop/MessageBox.h"
#include "layout/NewsLayout.h"
#include "news/FeedRetrieval.h"
#include "overlay/ColourKeyShape.h"
#include "overlay/MainWindowLink.h"
#include "overlay/NewsTableImage.h"
#include "pausefile/PauseFile.h"
#include "settings/SharedValues.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

// Resources of a static library are registered by hand; this must stand outside any namespace.
static void InitOverlayResources()
{
    Q_INIT_RESOURCE(overlay);
}

namespace {

// The client area: 1980 x 1080 at the design density of 144 dpi, in logical pixels.
constexpr QSize OverlaySize(1320, 720);
constexpr int RepaintInterval = 60000;
constexpr int MoveStep = 10;
constexpr int SmallestFontSize = 6;

} // namespace

TFormTransparent::TFormTransparent(SharedValues& shared, MainWindowLink& link, TFormTransparentHooks hooks,
                                   QWidget* parent)
    // An ordinary top-level window, not a tool window and not bypassing the window manager: the
    // window manager must give it the keyboard when its text is clicked. It stays off the task bar
    // through KeepOffTaskbar instead.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), Shared(shared),
      Link(link), Windows(WindowSystem::Open()), Hooks(std::move(hooks))
{
    InitOverlayResources();
    setAttribute(Qt::WA_QuitOnClose, false);
    // The paint covers every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(OverlaySize);
    setFocusPolicy(Qt::StrongFocus);

    Follower = std::make_unique<FollowMode>(*this, *Windows);
    connect(Follower.get(), &FollowMode::FollowModeSet, this, &TFormTransparent::FollowModeSet);
    // Kept as the arrow keys keep it, so the overlay stays where it was led when following ends.
    connect(Follower.get(), &FollowMode::OverlayLed, this, [this] {
        Shared.OverlayLeft = x();
        Shared.OverlayTop = y();
    });

    TimerRepaint = new QTimer(this);
    TimerRepaint->setObjectName(QStringLiteral("TimerRepaint"));
    TimerRepaint->setInterval(RepaintInterval);
    connect(TimerRepaint, &QTimer::timeout, this, &TFormTransparent::TimerRepaintTimer);
    TimerRepaint->start();

    Alarm = std::make_unique<AlarmPicture>(
        *this, *TimerRepaint, *Windows, Shared, [this] { return Link.CurrentSelections(); },
        [this](const QString& text) { ShowMessage(text); });
    connect(Alarm.get(), &AlarmPicture::SoundStarted, this, &TFormTransparent::AlarmSoundStarted);
    connect(Alarm.get(), &AlarmPicture::SoundFailed, this, &TFormTransparent::AlarmSoundFailed);

    // The native window, the picture's window and the table's images are made on the first show: a
    // start that never shows the overlay pays for none of them.
    Shape = NothingShown();
}

TFormTransparent::~TFormTransparent() = default;

void TFormTransparent::ShowMessage(const QString& text)
{
    if (Hooks.Message)
        Hooks.Message(text);
    else
        ShowMessageBox(text);
}

// ---- The window, its paint and its shape

NewsLayout TFormTransparent::RenderTable(QImage& image, const Selections& selections, TDateTime now) const
{
    static const NewsList noNews;
    const NewsLayoutInputs inputs{Shared, LastUpdatedText, height()};
    return PaintNewsTable(image, size(), devicePixelRatioF(), Shared.News ? *Shared.News : noNews, selections,
                          inputs, now);
}

void TFormTransparent::paintEvent(QPaintEvent*)
{
    const Selections selections = Link.CurrentSelections();
    const NewsLayout layout = RenderTable(Table, selections, Link.CurrentTime());
    TakeTable();
    {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), Table);
    }
    ApplyShape();
    // The file lists what the table shows: the same period, at the same moment.
    if (layout.PauseFilePeriod && Link.PauseFileEnabled())
        WriteNewsToPauseFile(selections, *layout.PauseFilePeriod, layout.CurrentTime);
}

void TFormTransparent::TakeTable()
{
    // Scanning for the shape costs more than a fingerprint: most paints (the minute timer) change
    // nothing. A fingerprint instead of a copy keeps one image of the table, not two.
    const size_t fingerprint = qHashBits(Table.constBits(), size_t(Table.sizeInBytes()));
    if (fingerprint != TableFingerprint) {
        TableFingerprint = fingerprint;
        TableRegion = NonBlackRegion(Table);
    }
}

void TFormTransparent::ApplyShape()
{
    QRegion shape = TableRegion;
    if (shape.isEmpty())
        shape = NothingShown();
    if (shape == Shape)
        return;
    Shape = shape;
    // The shape goes to the native window only. As the widget's own mask it would also clip every
    // flush of the window to its thousands of rectangles, one image transfer each.
    if (Windows->NeedsShapeMask() && windowHandle() != nullptr)
        windowHandle()->setMask(Shape);
}

void TFormTransparent::showEvent(QShowEvent* event)
{
    // Runs before the window is mapped: it appears with its key colour and shape already in place.
    Windows->MakeColourKeyed(winId());
    Windows->KeepOffTaskbar(winId());
    // A window made just now has no shape yet: it starts with the last one (nothing, at first).
    if (Windows->NeedsShapeMask())
        windowHandle()->setMask(Shape);
    Alarm->CreateWindow();
    RenderTable(Table, Link.CurrentSelections(), Link.CurrentTime());
    TakeTable();
    ApplyShape();
    if (Windows->NeedsShapeMask()) {
        // Set once more on the mapped window, whatever the window system did while mapping it.
        QTimer::singleShot(0, this, [this] {
            if (windowHandle() != nullptr)
                windowHandle()->setMask(Shape);
        });
    }
    QWidget::showEvent(event);
}

void TFormTransparent::hideEvent(QHideEvent* event)
{
    Alarm->Hide();
    // The table is painted afresh on the next show; a hidden overlay keeps no image of it.
    Table = QImage();
    TableFingerprint.reset();
    TableRegion = QRegion();
    QWidget::hideEvent(event);
}

void TFormTransparent::moveEvent(QMoveEvent* event)
{
    Alarm->Place();
    QWidget::moveEvent(event);
}

void TFormTransparent::RePaintWindow()
{
    update();
}

void TFormTransparent::TimerRepaintTimer()
{
    RePaintWindow();
}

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

// ---- Status line, keys, closing

void TFormTransparent::ShowNews()
{
    move(Shared.OverlayLeft, Shared.OverlayTop);
    Windows->RaiseTopmost(winId());

    const std::optional<TDateTime> written = CacheFileTime(NewsCachePath(Shared.DataFolder));
    const QString firstPart = written ? QStringLiteral("News last updated: ") + FormatStatusTime(*written)
                                      : QStringLiteral("News last updated: Unknown (No file found)");
    LastUpdatedText = firstPart + QStringLiteral(" - ") + FeedSourceName(Shared.Source);
    update();

    emit NewsShown();
}

void TFormTransparent::keyPressEvent(QKeyEvent* event)
{
    // Only Shift counts; Ctrl and Alt change nothing.
    if (event->modifiers() & Qt::ShiftModifier) {
        if (event->key() == Qt::Key_Up) {
            ++Shared.NewsFontSize;
            emit FontSizeChanged();
            RePaintWindow();
        } else if (event->key() == Qt::Key_Down && Shared.NewsFontSize > SmallestFontSize) {
            --Shared.NewsFontSize;
            emit FontSizeChanged();
            RePaintWindow();
        }
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Left:
        move(x() - MoveStep, y());
        break;
    case Qt::Key_Up:
        move(x(), y() - MoveStep);
        break;
    case Qt::Key_Right:
        move(x() + MoveStep, y());
        break;
    case Qt::Key_Down:
        move(x(), y() + MoveStep);
        break;
    default:
        break;
    }
    Shared.OverlayTop = y();
    Shared.OverlayLeft = x();
    // A followed overlay goes back beside its target.
    Follower->OverlayMoved();
}

void TFormTransparent::closeEvent(QCloseEvent* event)
{
    emit Closed();
    event->accept();
}

// ---- Follow mode

void TFormTransparent::ToggleFollow()
{
    Follower->Toggle();
}

// ---- Alarm presentation

void TFormTransparent::TriggerAlarm(const QString& imageFileName, int AlarmId_)
{
    Alarm->Present(imageFileName, AlarmId_);
}
