// What the overlay needs of the window system beyond Qt: other applications' windows (the window
// under a point, its rectangle, whether it still exists) and the overlay's colour key and stacking.
// Plain types only, so that every implementation compiles without Qt.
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

// The application window under the screen point (x, y): the top-most shown window whose rectangle
// holds the point, skipping the windows in ignore (and their window-manager frames). Under a
// window manager it is the application's own window, not the frame around it. 0 when there is none
// or when the program runs without a window system it knows (no X display, Qt's offscreen platform).
WindowId WindowFromPoint(int x, int y, const std::vector<WindowId>& ignore);

// The screen rectangle of window. False (rect unchanged) when the window does not exist.
bool GetWindowRect(WindowId window, Rect& rect);

// False once the window has been destroyed. Asking about a destroyed window neither fails nor
// prints anything.
bool IsWindow(WindowId window);

// Tells about another application's window while the watch lives: Moved when the window, or a
// window-manager frame around it, moves or changes size; Gone once the window is destroyed. Both are
// called from the event loop, possibly several times in one turn; neither may delete the watch.
class WindowWatch
{
public:
    WindowWatch(WindowId window, std::function<void()> moved, std::function<void()> gone);
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // False where the window system tells nothing (the window was already gone, or no window
    // system the layer knows): the caller checks by itself.
    bool Watching() const;

    struct Impl;

private:
    std::unique_ptr<Impl> P;
};

// Makes the window's exactly black pixels see-through and click-through for the window's life
// (the layered colour key). Does nothing where the shape mask does that job instead.
void MakeColourKeyed(WindowId window);

// True where the colour key is emulated: the caller shapes the window to its non-black pixels
// (their outline is both what is seen and what takes clicks). False on Windows, which has the real
// colour key, and without a window system.
bool NeedsShapeMask();

// Raises the window to the top of the always-on-top windows without moving, resizing or
// activating it, and frees it from any owner window, so that minimizing the program's main window
// leaves it shown.
void RaiseTopmost(WindowId window);

// Keeps the window out of the task bar and the pager while it stays an ordinary window that a
// click activates. Call before each show: window managers forget it when a window is hidden.
void KeepOffTaskbar(WindowId window);

} // namespace WindowSystem
