// A program of a user's desktop on the current X server, for tests of what it does to the program's
// windows: a window manager (openbox: frames, stacking, focus) or a notification-area tray (trayer, an
// XEmbed tray). It runs while the object lives; where it is not installed, IsRunning() is false.
#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XClient.h"

class DesktopProgram
{
public:
    enum class Kind
    {
        WindowManager, // running once it has claimed the screen
        Tray,          // running once it owns the tray selection
    };

    explicit DesktopProgram(Kind kind)
    {
        const bool started = kind == Kind::WindowManager
                                 ? Process.Start({"openbox", "--sm-disable"})
                                 : Process.Start({"trayer", "--edge", "top", "--align", "right"});
        const auto ready = [kind] {
            XClient x;
            return x.Connected() && (kind == Kind::WindowManager ? x.WindowManagerClaimed()
                                                                 : x.SelectionOwned("_NET_SYSTEM_TRAY_S0"));
        };
        Running = started && WaitUntil(ready, 5000);
    }
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    bool IsRunning() const { return Running; }

private:
    ChildProcess Process;
    bool Running = false;
};
