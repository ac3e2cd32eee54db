// What the overlay needs of the window system beyond Qt: other applications' windows (the window
// under a point, its rectangle, whether it still exists, news of its moves) and the overlay's colour
// key and stacking. Plain types only: this header and the Win32 implementation compile without Qt;
// the X11 implementation works on the xcb connection that Qt holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace WindowSystem {

// A native window: an X11 window id or a Win32 HWND. 0 is no window.
using WindowId = std::uintptr_t;

// A window's rectangle in screen pixels, frame or border included; Right and Bottom are exclusive.
struct Rect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// Whether the graphical session the program would show its windows on can be reached: on X11, an
// X display that accepts a connection. Called before the application object exists.
bool DisplayAvailable();

// Tells about another application's window while it lives (see Layer::Watch).
class WindowWatch
{
public:
    virtual ~WindowWatch() = default;
};

// The window system the program's windows are shown on.
class Layer
{
public:
    virtual ~Layer() = default;

    // The application window under the screen point (x, y): the top-most shown window whose
    // rectangle holds the point, skipping the windows in ignore (and their window-manager frames).
    // Under a window manager it is the application's own window, not the frame around it. 0 when
    // there is none.
    virtual WindowId WindowFromPoint(int x, int y, const std::vector<WindowId>& ignore) = 0;

    // The screen rectangle of window. False (rect unchanged) when the window does not exist.
    virtual bool GetWindowRect(WindowId window, Rect& rect) = 0;

    // False once the window has been destroyed. Asking about a destroyed window neither fails nor
    // prints anything.
    virtual bool IsWindow(WindowId window) = 0;

    // Whether the window is on the screen: mapped (with every window above it up to the root) and
    // not minimised. False for a destroyed window.
    virtual bool IsShown(WindowId window) = 0;

    // While the returned watch lives, moved is called when window, or a window-manager frame around
    // it, moves, changes size, or is shown or hidden (minimised), and gone once window is destroyed. Both are
    // called from the event loop, possibly several times in one turn; neither may delete the watch. Null
    // where the window system tells nothing (the window is already gone, or it has no such news): the caller
    // checks by itself.
    virtual std::unique_ptr<WindowWatch> Watch(WindowId window, std::function<void()> moved,
                                               std::function<void()> gone) = 0;

    // Makes the window's exactly black pixels see-through and click-through for the window's life
    // (the layered colour key). Does nothing where the shape mask does that job instead.
    virtual void MakeColourKeyed(WindowId window) = 0;

    // True where the colour key is emulated: the caller shapes the window to its non-black pixels
    // (their outline is both what is seen and what takes clicks). False on Windows, which has the
    // real colour key, and without a window system.
    virtual bool NeedsShapeMask() const = 0;

    // Raises the window to the top of the always-on-top windows without moving, resizing or
    // activating it, and frees it from any owner window, so that minimizing the program's main
    // window leaves it shown.
    virtual void RaiseTopmost(WindowId window) = 0;

    // Keeps the window out of the task bar and the pager while it stays an ordinary window that a
    // click activates. Call before each show: window managers forget it when a window is hidden.
    virtual void KeepOffTaskbar(WindowId window) = 0;
};

// The layer for the window system the application object runs on: X11 when Qt runs on xcb, Win32
// on Windows, and NoWindowSystem where the program knows none (Qt's offscreen platform, Wayland
// without XWayland). Call after the application object exists; the layer must not outlive it.
std::unique_ptr<Layer> Open();

// Where the program knows no window system: no other window is ever found, every window is gone,
// nothing is watched, and the colour key, stacking and task bar are left to Qt.
class NoWindowSystem final : public Layer
{
public:
    WindowId WindowFromPoint(int, int, const std::vector<WindowId>&) override { return 0; }
    bool GetWindowRect(WindowId, Rect&) override { return false; }
    bool IsWindow(WindowId) override { return false; }
    bool IsShown(WindowId) override { return false; }
    std::unique_ptr<WindowWatch> Watch(WindowId, std::function<void()>, std::function<void()>) override
    {
        return nullptr;
    }
    void MakeColourKeyed(WindowId) override {}
    bool NeedsShapeMask() const override { return false; }
    void RaiseTopmost(WindowId) override {}
    void KeepOffTaskbar(WindowId) override {}
};

} // namespace WindowSystem
