// Follow mode: the lock, the target's moves, and the end when the target is gone.
#include "overlay/FollowMode.h"

#include "overlay/ScreenMapping.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace {

constexpr int TrackInterval = 250; // the slow check, where the window system gives no events

} // namespace

FollowMode::FollowMode(QWidget& overlay, WindowSystem::Layer& windows,
                       std::function<void(const QPoint&)> moveOverlay)
    : Overlay(overlay), Windows(windows), MoveOverlay(std::move(moveOverlay))
{
}

FollowMode::~FollowMode() = default;

void FollowMode::Toggle()
{
    if (Active) {
        EndFollowMode();
        return;
    }
    if (!Overlay.isVisible())
        return;
    IdentifyTargetWindow();
    if (TargetWnd != 0)
        StartFollowing();
}

bool FollowMode::Restore(const WindowSystem::WindowName& name)
{
    if (Active)
        EndFollowMode();
    if (!Overlay.isVisible())
        return false;
    IdentifyTargetWindow();
    if (TargetWnd == 0)
        return false;
    if (!(Windows.NameOf(TargetWnd) == name)) {
        TargetWnd = 0;
        return false;
    }
    StartFollowing();
    return true;
}

WindowSystem::WindowName FollowMode::TargetName() const
{
    return Active && TargetWnd != 0 ? Windows.NameOf(TargetWnd) : WindowSystem::WindowName{};
}

void FollowMode::StartFollowing()
{
    Active = true;
    Watch = Windows.Watch(
        TargetWnd, [this] { ScheduleFollow(); }, [this] { ScheduleFollow(); });
    if (Watch == nullptr) {
        // No events to be had: a slow check stands in.
        TrackTimer = new QTimer(this);
        TrackTimer->setObjectName(QStringLiteral("TrackTimer"));
        TrackTimer->setInterval(TrackInterval);
        connect(TrackTimer, &QTimer::timeout, this, &FollowMode::KeepBesideTarget);
        TrackTimer->start();
    }
    emit FollowModeSet(true);
    // The target may have moved between the pick and the watch.
    ScheduleFollow();
}

void FollowMode::OverlayMoved()
{
    if (Active)
        ScheduleFollow();
}

void FollowMode::ScheduleFollow()
{
    if (FollowPending)
        return;
    FollowPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FollowPending = false;
            KeepBesideTarget();
        },
        Qt::QueuedConnection);
}

bool FollowMode::IsOwnWindow(WindowSystem::WindowId window) const
{
    // Only windows that exist natively already: asking another for its id would create it.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->testAttribute(Qt::WA_WState_Created) && widget->winId() == window)
            return true;
    return false;
}

void FollowMode::IdentifyTargetWindow()
{
    // The window system counts device pixels, Qt logical ones: they differ on a scaled screen.
    const QPoint corner = LogicalToNative(CurrentScreens(), Overlay.pos());
    TargetWnd = Windows.WindowFromPoint(corner.x(), corner.y(), {Overlay.winId()});
    WindowSystem::Rect rect;
    if (TargetWnd != 0 && !IsOwnWindow(TargetWnd) && Windows.GetWindowRect(TargetWnd, rect)) {
        Offset = corner - QPoint(rect.Left, rect.Top);
        return;
    }
    TargetWnd = 0;
    Active = false;
    emit FollowModeSet(false);
}

void FollowMode::KeepBesideTarget()
{
    if (!Active || TargetWnd == 0)
        return;
    WindowSystem::Rect rect;
    if (!Windows.IsWindow(TargetWnd) || !Windows.GetWindowRect(TargetWnd, rect)) {
        EndFollowMode();
        TargetWnd = 0;
        return;
    }
    // The overlay goes and comes back with the window it belongs to (minimised, unmapped).
    const bool shown = Windows.IsShown(TargetWnd);
    if (!shown) {
        if (Overlay.isVisible()) {
            HiddenWithTarget = true;
            Overlay.hide();
        }
        return;
    }
    PlaceBeside(rect);
    if (HiddenWithTarget) {
        HiddenWithTarget = false;
        Overlay.show();
        Overlay.raise();
    }
}

void FollowMode::PlaceBeside(const WindowSystem::Rect& target)
{
    const QPoint place = NativeToLogical(CurrentScreens(), QPoint(target.Left, target.Top) + Offset);
    if (Overlay.pos() != place)
        MoveOverlay(place);
    emit OverlayLed();
}

void FollowMode::EndFollowMode()
{
    Active = false;
    // Hidden only because of the target: shown again, where it was led.
    if (HiddenWithTarget) {
        HiddenWithTarget = false;
        Overlay.show();
    }
    Watch.reset();
    if (TrackTimer != nullptr) {
        TrackTimer->stop();
        // This may run inside the timer's own tick.
        TrackTimer->deleteLater();
        TrackTimer = nullptr;
    }
    emit FollowModeSet(false);
}
