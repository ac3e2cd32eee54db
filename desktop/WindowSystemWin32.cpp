// The window-system layer on Windows: user32's window functions and the layered window (per-pixel
// alpha, or the colour key).
#include "desktop/WindowSystem.h"

#include "desktop/QtLayeredWin32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

namespace WindowSystem {
namespace {

// A wide string of the system's as UTF-8.
std::string Utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string bytes(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

HWND Handle(WindowId window)
{
    return reinterpret_cast<HWND>(window);
}

bool Ignored(const std::vector<WindowId>& ignore, HWND window)
{
    for (const WindowId w : ignore)
        if (Handle(w) == window)
            return true;
    return false;
}

class Win32Watch;
std::vector<Win32Watch*> Watches;

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The watch hooks the window's thread for its location and destruction events, delivered out of
// context through this thread's message loop (which Qt's event loop runs). A check every 100 ms
// stands beside the hook: Wine, for one, sends no such events.
class Win32Watch final : public WindowWatch
{
public:
    Win32Watch(HWND target, std::function<void()> moved, std::function<void()> gone)
        : Target(target), Moved(std::move(moved)), Gone(std::move(gone))
    {
        DWORD process = 0;
        const DWORD thread = GetWindowThreadProcessId(Target, &process);
        if (thread == 0 || !::GetWindowRect(Target, &Last))
            return;
        Hook = SetWinEventHook(EVENT_OBJECT_DESTROY, EVENT_OBJECT_LOCATIONCHANGE, nullptr, OnWinEvent,
                               process, thread, WINEVENT_OUTOFCONTEXT);
        Check = SetTimer(nullptr, 0, 100, OnCheck);
        Watches.push_back(this);
    }
    ~Win32Watch() override
    {
        if (Hook != nullptr)
            UnhookWinEvent(Hook);
        StopCheck();
        Watches.erase(std::remove(Watches.begin(), Watches.end(), this), Watches.end());
    }
    Win32Watch(const Win32Watch&) = delete;
    Win32Watch& operator=(const Win32Watch&) = delete;

    bool Watching() const { return Hook != nullptr || Check != 0; }

private:
    void StopCheck()
    {
        if (Check != 0)
            KillTimer(nullptr, Check);
        Check = 0;
    }

    static void CALLBACK OnWinEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                    DWORD, DWORD)
    {
        if (object != OBJID_WINDOW || child != CHILDID_SELF)
            return;
        for (Win32Watch* watch : Watches) {
            if (watch->Hook != hook || watch->Target != window)
                continue;
            if (event == EVENT_OBJECT_LOCATIONCHANGE) {
                ::GetWindowRect(window, &watch->Last);
                watch->Moved();
            } else if (event == EVENT_OBJECT_DESTROY) {
                watch->StopCheck();
                watch->Gone();
            }
        }
    }

    // The 100 ms check, a thread timer dispatched by the thread's message loop (Qt's event loop).
    static void CALLBACK OnCheck(HWND, UINT, UINT_PTR timer, DWORD)
    {
        for (Win32Watch* watch : Watches) {
            if (watch->Check != timer)
                continue;
            RECT now;
            if (!::IsWindow(watch->Target) || !::GetWindowRect(watch->Target, &now)) {
                watch->StopCheck();
                watch->Gone();
                return;
            }
            // A minimised window keeps its rectangle (off screen) or moves it: either way its
            // visibility is news too.
            const bool shown =
                IsWindowVisible(watch->Target) && !IsIconic(GetAncestor(watch->Target, GA_ROOT));
            if (!SameRect(now, watch->Last) || shown != watch->Shown) {
                watch->Last = now;
                watch->Shown = shown;
                watch->Moved();
            }
            return;
        }
    }

    HWND Target;
    HWINEVENTHOOK Hook = nullptr;
    UINT_PTR Check = 0; // the thread timer of the 100 ms check, 0 once it has stopped
    RECT Last{};
    bool Shown = true;
    std::function<void()> Moved;
    std::function<void()> Gone;
};

class Win32Layer final : public Layer
{
public:
    WindowId WindowFromPoint(int x, int y, const std::vector<WindowId>& ignore) override
    {
        const POINT point{x, y};
        // The layered window lets the point through the overlay's see-through pixels by itself.
        // The window is the top-level one, not the control under the point: a top-level window
        // is what the user drags, and what the move events come for.
        HWND hit = ::WindowFromPoint(point);
        if (hit == nullptr)
            return 0;
        HWND top = GetAncestor(hit, GA_ROOT);
        if (!Ignored(ignore, top))
            return reinterpret_cast<WindowId>(top);
        // An ignored window's opaque pixel is there: look on down the stacking order.
        for (HWND w = GetWindow(top, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
            RECT rect;
            if (!IsWindowVisible(w) || IsIconic(w) || Ignored(ignore, w) || !::GetWindowRect(w, &rect) ||
                !PtInRect(&rect, point))
                continue;
            return reinterpret_cast<WindowId>(w);
        }
        return 0;
    }

    bool GetWindowRect(WindowId window, Rect& rect) override
    {
        RECT r;
        if (window == 0 || !::GetWindowRect(Handle(window), &r))
            return false;
        rect = Rect{r.left, r.top, r.right, r.bottom};
        return true;
    }

    bool IsWindow(WindowId window) override { return window != 0 && ::IsWindow(Handle(window)); }

    bool IsShown(WindowId window) override
    {
        HWND hwnd = Handle(window);
        return window != 0 && ::IsWindow(hwnd) && IsWindowVisible(hwnd) &&
               !IsIconic(GetAncestor(hwnd, GA_ROOT));
    }

    std::unique_ptr<WindowWatch> Watch(WindowId window, std::function<void()> moved,
                                       std::function<void()> gone) override
    {
        if (window == 0)
            return nullptr;
        auto watch = std::make_unique<Win32Watch>(Handle(window), std::move(moved), std::move(gone));
        if (!watch->Watching())
            return nullptr;
        return watch;
    }

    void MakeColourKeyed(WindowId window) override
    {
        HWND hwnd = Handle(window);
        // Qt would take WS_EX_LAYERED away again at the window's next flush (see QtLayeredWin32.h).
        KeepQtWindowLayered(window);
        SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED);
        // Key black: black pixels are not drawn and let clicks through; the rest is opaque. Qt's own
        // call set the alpha alone; this one sets both.
        SetLayeredWindowAttributes(hwnd, RGB(0, 0, 0), 255, LWA_COLORKEY | LWA_ALPHA);
    }

    Transparency OverlayTransparency() override
    {
        // Per-pixel alpha (Qt draws a translucent frameless window with UpdateLayeredWindowIndirect)
        // needs more than 256 colours: with fewer, ULW_ALPHA acts as ULW_OPAQUE.
        HDC screen = GetDC(nullptr);
        const int bits =
            screen != nullptr ? GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES) : 0;
        if (screen != nullptr)
            ReleaseDC(nullptr, screen);
        return bits > 8 ? Transparency::Alpha : Transparency::ColourKey;
    }

    // A layered window lets clicks through its pixels of alpha 0, or of the key colour, by itself.
    void SetShape(WindowId, const std::vector<Rect>&) override {}
    bool TakeShapeAway(WindowId) override { return false; }
    void SetInputRegion(WindowId, const std::vector<Rect>&) override {}
    std::unique_ptr<WindowWatch> WatchTransparency(std::function<void()>) override { return nullptr; }

    WindowName NameOf(WindowId window) override
    {
        HWND hwnd = Handle(window);
        if (!::IsWindow(hwnd))
            return {};
        wchar_t className[256] = {};
        GetClassNameW(hwnd, className, 256);
        wchar_t title[512] = {};
        GetWindowTextW(hwnd, title, 512);
        return {Utf8(className), Utf8(title)};
    }

    void SetKeepOnTop(WindowId window, bool onTop) override
    {
        SetWindowPos(Handle(window), onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    }

    void RaiseTopmost(WindowId window) override
    {
        HWND hwnd = Handle(window);
        // No owner window, so that minimizing the main window does not take the overlay along.
        SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, 0);
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    }

    void KeepOffTaskbar(WindowId window) override
    {
        HWND hwnd = Handle(window);
        // A tool window stays activatable; it only leaves the task bar and the Alt+Tab list.
        const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
        SetWindowLongPtrW(hwnd, GWL_EXSTYLE,
                          (style | WS_EX_TOOLWINDOW) & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW));
    }

    // SetWindowPos has moved the window when it returns.
    std::unique_ptr<RequestMark> MarkRequests() override { return nullptr; }
};

} // namespace

bool DisplayAvailable()
{
    return true; // a Windows session always has its desktop
}

std::unique_ptr<Layer> Open()
{
    return std::make_unique<Win32Layer>();
}

} // namespace WindowSystem
