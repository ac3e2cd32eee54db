// What the overlay needs of the window system beyond Qt: other applications' windows (the window
// under a point, its rectangle, whether it still exists, news of its moves) and the overlay's
// transparency and stacking. Plain types only: this header and the Win32 implementation compile without Qt;
// the X11 implementation works on the xcb connection that Qt holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

// What a window is called, as a window manager shows it: its class (X11: WM_CLASS's class part;
// Win32: the window class) and its title (UTF-8).
struct WindowName
{
    std::string Class;
    std::string Title;

    bool operator==(const WindowName&) const = default;
};

// How the overlay keeps its meaning (black is see-through and lets clicks through, the rest is
// opaque and takes them) on the window system it is shown on.
enum class Transparency
{
    None,      // no window system known (Qt's offscreen platform): nothing beyond Qt's own window
    ColourKey, // Windows at 256 colours or fewer: the layered window's colour key does it all
    Alpha,     // a 32-bit window painted transparent where black, its text cells at the lowest alpha:
               // on a compositing X desktop with no bounding shape and an input region of the cells;
               // on Windows a layered window with per-pixel alpha, whose pixels of alpha 0 let clicks
               // through
    Shape,     // X without compositing: the bounding shape cut to the non-black pixels
};

// What an X server reports that decides the overlay's transparency.
struct XServerFacts
{
    bool CompositingManager = false; // the selection _NET_WM_CM_S<screen> has an owner
    bool ArgbVisual = false;         // the screen offers a 32-bit TrueColor visual (alpha in the top byte)
    bool Shape = false;              // the SHAPE extension
    bool InputShape = false;         // SHAPE 1.1 or later: an input region apart from the bounding shape
};

// The overlay's transparency on an X server that reports facts: the alpha window needs a compositing
// manager to blend it, a 32-bit visual to carry the alpha and an input region to let clicks through;
// without one of them the bounding shape does both jobs; without SHAPE nothing can.
inline Transparency ChooseTransparency(const XServerFacts& facts)
{
    if (facts.CompositingManager && facts.ArgbVisual && facts.InputShape)
        return Transparency::Alpha;
    return facts.Shape ? Transparency::Shape : Transparency::None;
}

// Whether the graphical session the program would show its windows on can be reached: on X11, an
// X display that accepts a connection. Called before the application object exists.
bool DisplayAvailable();

// Tells about another application's window while it lives (see Layer::Watch).
class WindowWatch
{
public:
    virtual ~WindowWatch() = default;
};

// A mark after the requests made of the window system so far (Layer::MarkRequests).
class RequestMark
{
public:
    virtual ~RequestMark() = default;
    // Whether the window system has done every request made before the mark; never waits.
    virtual bool Reached() = 0;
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
    // (the layered colour key). Does nothing where the window system has no colour key.
    virtual void MakeColourKeyed(WindowId window) = 0;

    // How the overlay is to be made see-through now: asks the window system each time (a compositing
    // manager may have started or stopped). A window made for Alpha must be made anew for Shape and
    // the other way round: the alpha channel is chosen when a window is made.
    virtual Transparency OverlayTransparency() = 0;

    // Sets the window's bounding shape to the union of rects (window pixels; they may overlap and
    // come in any order): only they are seen and take clicks. No rectangle shows nothing. For a
    // window shown the Shape way; does nothing where the window system has no shapes.
    virtual void SetShape(WindowId window, const std::vector<Rect>& rects) = 0;

    // Before a shaped window moves or takes another shape. An X server without a compositing
    // manager repaints what such a window uncovers piece by piece against the pieces of each window
    // beneath, at a cost that grows with the square of the shape's rectangles (half a second for a
    // busy week); a window that shows nothing for that moment uncovers them whole. Takes the shape
    // away (shows nothing) from the window, or from the shaped frame its window manager put round it,
    // where that helps and answers true: the caller sets the window's shape again at once after its
    // move, or sets its new shape (a frame's manager copies it from there). Answers false and changes
    // nothing elsewhere.
    virtual bool TakeShapeAway(WindowId window) = 0;

    // Sets the window's input region to the union of rects (window pixels): clicks elsewhere go to
    // the windows beneath. Does nothing where the window system has no input regions.
    virtual void SetInputRegion(WindowId window, const std::vector<Rect>& rects) = 0;

    // While the returned watch lives, changed is called from the event loop when the answer of
    // OverlayTransparency may have changed (a compositing manager started or stopped). Null where
    // the window system tells nothing: the caller asks at each paint.
    virtual std::unique_ptr<WindowWatch> WatchTransparency(std::function<void()> changed) = 0;

    // The window's class and title; empty when the window does not exist.
    virtual WindowName NameOf(WindowId window) = 0;

    // Puts the window into the always-on-top windows (onTop) or takes it out of them, without
    // moving, raising or activating it. Out of them, a window the user activates comes over it. A
    // window that bypasses the window manager (X11's override-redirect) is stacked here itself:
    // on top of every window, or just beneath the window that has the keyboard.
    virtual void SetKeepOnTop(WindowId window, bool onTop) = 0;

    // Raises the window to the top of the always-on-top windows without moving, resizing or
    // activating it, and frees it from any owner window, so that minimizing the program's main
    // window leaves it shown.
    virtual void RaiseTopmost(WindowId window) = 0;

    // Keeps the window out of the task bar and the pager while it stays an ordinary window that a
    // click activates. Call before each show: window managers forget it when a window is hidden.
    virtual void KeepOffTaskbar(WindowId window) = 0;

    // A mark after every request made so far (a move, a shape), to learn when the window system
    // has done them: an X server works through them in its own time. Null where each request is
    // done when it returns.
    virtual std::unique_ptr<RequestMark> MarkRequests() = 0;
};

// The layer for the window system the application object runs on: X11 when Qt runs on xcb, Win32
// on Windows, and NoWindowSystem where the program knows none (Qt's offscreen platform, Wayland
// without XWayland). Call after the application object exists; the layer must not outlive it.
std::unique_ptr<Layer> Open();

// Where the program knows no window system: no other window is ever found, every window is gone,
// nothing is watched, and the transparency, stacking and task bar are left to Qt.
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
    Transparency OverlayTransparency() override { return Transparency::None; }
    void SetShape(WindowId, const std::vector<Rect>&) override {}
    bool TakeShapeAway(WindowId) override { return false; }
    void SetInputRegion(WindowId, const std::vector<Rect>&) override {}
    std::unique_ptr<WindowWatch> WatchTransparency(std::function<void()>) override { return nullptr; }
    WindowName NameOf(WindowId) override { return {}; }
    void SetKeepOnTop(WindowId, bool) override {}
    void RaiseTopmost(WindowId) override {}
    void KeepOffTaskbar(WindowId) override {}
    std::unique_ptr<RequestMark> MarkRequests() override { return nullptr; }
};

} // namespace WindowSystem
