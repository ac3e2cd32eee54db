// A window system held in memory, for follow mode's rules without an X server: other applications'
// windows with their rectangles in stacking order, which the test moves and destroys; the watches hear
// of it as a real window system's would.
#pragma once

#include "desktop/WindowSystem.h"

#include <QPoint>
#include <QRect>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

class FakeWindowSystem final : public WindowSystem::Layer
{
public:
    using WindowId = WindowSystem::WindowId;

    // A window on top of the others; with id 0 it gets an id of its own, far from Qt's.
    WindowId AddWindow(QRect bounds, WindowId id = 0)
    {
        if (id == 0)
            id = NextId++;
        Stacking.push_back(id);
        Bounds[id] = bounds;
        return id;
    }
    void Move(WindowId window, QPoint to)
    {
        Bounds[window].moveTopLeft(to);
        for (Watcher* watcher : Watchers)
            if (watcher->Window == window)
                watcher->Moved();
    }
    // Minimises (false) or restores (true) the window, as its user does.
    void SetShown(WindowId window, bool shown)
    {
        if (shown)
            Hidden.erase(window);
        else
            Hidden.insert(window);
        for (Watcher* watcher : Watchers)
            if (watcher->Window == window)
                watcher->Moved();
    }
    void Destroy(WindowId window)
    {
        Stacking.erase(std::remove(Stacking.begin(), Stacking.end(), window), Stacking.end());
        Bounds.erase(window);
        for (Watcher* watcher : Watchers)
            if (watcher->Window == window)
                watcher->Gone();
    }

    // False: the window system tells nothing of moves, as where it has no such events.
    bool GivesEvents = true;
    // The windows the last WindowFromPoint was told to look through.
    std::vector<WindowId> LastIgnored;
    int WatchesAlive() const { return int(Watchers.size()); }

    WindowId WindowFromPoint(int x, int y, const std::vector<WindowId>& ignore) override
    {
        LastIgnored = ignore;
        for (auto window = Stacking.rbegin(); window != Stacking.rend(); ++window)
            if (Bounds[*window].contains(x, y) &&
                std::find(ignore.begin(), ignore.end(), *window) == ignore.end())
                return *window;
        return 0;
    }
    bool GetWindowRect(WindowId window, WindowSystem::Rect& rect) override
    {
        const auto found = Bounds.find(window);
        if (found == Bounds.end())
            return false;
        const QRect& r = found->second;
        rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        return true;
    }
    bool IsWindow(WindowId window) override { return Bounds.count(window) > 0; }
    bool IsShown(WindowId window) override { return IsWindow(window) && Hidden.count(window) == 0; }
    std::unique_ptr<WindowSystem::WindowWatch> Watch(WindowId window, std::function<void()> moved,
                                                     std::function<void()> gone) override
    {
        if (!GivesEvents || !IsWindow(window))
            return nullptr;
        return std::make_unique<Watcher>(*this, window, std::move(moved), std::move(gone));
    }
    void MakeColourKeyed(WindowId) override {}
    WindowSystem::Transparency OverlayTransparency() override { return WindowSystem::Transparency::None; }
    void SetShape(WindowId, const std::vector<WindowSystem::Rect>&) override {}
    bool TakeShapeAway(WindowId) override { return false; }
    void SetInputRegion(WindowId, const std::vector<WindowSystem::Rect>&) override {}
    std::unique_ptr<WindowSystem::WindowWatch> WatchTransparency(std::function<void()>) override
    {
        return nullptr;
    }
    WindowSystem::WindowName NameOf(WindowId window) override
    {
        return IsWindow(window) ? Names[window] : WindowSystem::WindowName{};
    }
    void SetKeepOnTop(WindowId window, bool onTop) override { KeptOnTop[window] = onTop; }
    void RaiseTopmost(WindowId) override {}
    void KeepOffTaskbar(WindowId) override {}
    std::unique_ptr<WindowSystem::RequestMark> MarkRequests() override { return nullptr; }

    // What NameOf answers for each window, and what SetKeepOnTop was last told.
    std::map<WindowId, WindowSystem::WindowName> Names;
    std::map<WindowId, bool> KeptOnTop;

private:
    struct Watcher final : WindowSystem::WindowWatch
    {
        Watcher(FakeWindowSystem& system, WindowId window, std::function<void()> moved,
                std::function<void()> gone)
            : System(system), Window(window), Moved(std::move(moved)), Gone(std::move(gone))
        {
            System.Watchers.push_back(this);
        }
        ~Watcher() override
        {
            System.Watchers.erase(std::remove(System.Watchers.begin(), System.Watchers.end(), this),
                                  System.Watchers.end());
        }
        FakeWindowSystem& System;
        WindowId Window;
        std::function<void()> Moved;
        std::function<void()> Gone;
    };

    std::vector<WindowId> Stacking; // bottom to top
    std::map<WindowId, QRect> Bounds;
    std::set<WindowId> Hidden; // minimised
    std::vector<Watcher*> Watchers;
    WindowId NextId = 0x7000000;
};
