// A program of a user's desktop on the current X server, for tests of what it does to the program's
// windows: a window manager (openbox: frames, stacking, focus), a notification-area tray (trayer, an
// XEmbed tray) or a compositing manager (picom with its XRender back end, which needs no OpenGL, or
// the simpler xcompmgr). It runs while the object lives; where it is not installed, IsRunning() is
// false.
#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XClient.h"

#include <string>
#include <vector>

class DesktopProgram
{
public:
    enum class Kind
    {
        WindowManager,   // running once it has claimed the screen and manages a window mapped then
        Tray,            // running once it owns the tray selection
        Compositor,      // picom; running once it owns the compositing manager's selection
        PlainCompositor, // xcompmgr; the same
    };

    explicit DesktopProgram(Kind kind)
    {
        Running = Process.Start(Command(kind)) && WaitUntil([kind] { return Ready(kind); }, 5000) &&
                  (kind != Kind::WindowManager || XClient().WindowManagerManages());
    }
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    bool IsRunning() const { return Running; }

    // Ends it now, as a user may while the program runs; false when it was not running.
    bool Stop()
    {
        Process.Stop();
        const bool wasRunning = Running;
        Running = false;
        return wasRunning;
    }

    // The program's name, for messages.
    static const char* Name(Kind kind) { return Command(kind).front().c_str(); }

private:
    static const std::vector<std::string>& Command(Kind kind)
    {
        static const std::vector<std::string> commands[] = {
            {"openbox", "--sm-disable"},
            {"trayer", "--edge", "top", "--align", "right"},
            {"picom", "--backend", "xrender", "--config", "/dev/null"},
            {"xcompmgr"},
        };
        return commands[static_cast<int>(kind)];
    }

    static bool Ready(Kind kind)
    {
        XClient x;
        if (!x.Connected())
            return false;
        switch (kind) {
        case Kind::WindowManager:
            return x.WindowManagerClaimed();
        case Kind::Tray:
            return x.SelectionOwned("_NET_SYSTEM_TRAY_S0");
        case Kind::Compositor:
        case Kind::PlainCompositor:
            return x.SelectionOwned("_NET_WM_CM_S0");
        }
        return false;
    }

    ChildProcess Process;
    bool Running = false;
};
