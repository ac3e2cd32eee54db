// Follow mode: the overlay locked to another application's window, moved along with it at the same
// offset until the lock is released or the window is gone.
#pragma once

#include "desktop/WindowSystem.h"

#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>

class QTimer;
class QWidget;

class FollowMode : public QObject
{
    Q_OBJECT

public:
    // overlay is the window that follows, moved by moveOverlay; windows is the window system it asks.
    // Both outlive this.
    FollowMode(QWidget& overlay, WindowSystem::Layer& windows,
               std::function<void(const QPoint&)> moveOverlay);
    ~FollowMode() override;

    // The lock button: leaves follow mode when following; otherwise, while the overlay is shown,
    // takes the window under its top-left corner as the target and follows it: the overlay moves
    // once per event-loop turn in which the window system said the target moved.
    void Toggle();
    bool Following() const { return Active; }
    // A restart's lock: follows the window under the overlay's corner when it is called name (its
    // class and title as when it was locked). False, with nothing locked, when no such window is
    // there.
    bool Restore(const WindowSystem::WindowName& name);
    // The followed window's class and title; empty while not following.
    WindowSystem::WindowName TargetName() const;

    // Picks the window under the overlay's top-left corner into TargetWindow and fixes the offset.
    // The program's own windows are never picked: the overlay is looked through (its see-through
    // pixels show what lies beneath), and another window of the program under the corner means
    // there is nothing to follow. With nothing to follow, the target is 0 and follow mode is
    // announced off.
    void IdentifyTargetWindow();
    // One step: moves the overlay along with the target, or ends follow mode when the target no
    // longer exists. While the target is not on the screen (minimised, unmapped) the overlay is
    // hidden with it, and it comes back with it.
    void KeepBesideTarget();
    // The overlay was moved by other means (its keys): while following it goes back beside the
    // target at the next event-loop turn.
    void OverlayMoved();

    // The window followed (0 = none) and the overlay's offset from it (overlay left and top minus
    // the target's, in the window system's pixels), fixed when locking.
    WindowSystem::WindowId TargetWindow() const { return TargetWnd; }
    QPoint TargetOffset() const { return Offset; }
    // Whether the overlay follows its target by the window system's events. The slow check's timer
    // exists only while following where the window system gives no events.
    bool FollowsByEvents() const { return Watch != nullptr; }
    const QTimer* TrackingTimer() const { return TrackTimer; }

signals:
    // Follow mode was turned on or off; off also after a lock that found nothing to follow.
    void FollowModeSet(bool on);
    // A step put the overlay beside its target (or found it there already).
    void OverlayLed();

private:
    // Follows TargetWnd, picked already.
    void StartFollowing();
    void EndFollowMode();
    // Queues one step for the next event-loop turn, however often it is asked meanwhile.
    void ScheduleFollow();
    bool IsOwnWindow(WindowSystem::WindowId window) const;
    // Moves the overlay to its offset from the target's rectangle.
    void PlaceBeside(const WindowSystem::Rect& target);

    QWidget& Overlay;
    WindowSystem::Layer& Windows;
    std::function<void(const QPoint&)> MoveOverlay;
    bool Active = false;
    WindowSystem::WindowId TargetWnd = 0;
    QPoint Offset;
    std::unique_ptr<WindowSystem::WindowWatch> Watch; // only while following by events
    QTimer* TrackTimer = nullptr;                     // the slow check, only while following without events
    bool FollowPending = false;                       // a step is queued for the next turn
    bool HiddenWithTarget = false; // the overlay was hidden because its target was (minimised)
};
