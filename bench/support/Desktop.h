// The desktop programs a whole-window benchmark runs under, from its options: openbox with --wm, a
// compositing manager with --compositor picom|xcompmgr (both may be given).
#pragma once

#include "bench/support/Options.h"
#include "tests/support/DesktopProgram.h"

#include <QByteArray>
#include <cstdio>
#include <memory>
#include <vector>

// Starts what the options ask for on the X server in DISPLAY and keeps it running while the answer
// lives. False in started when one did not start (said on stderr, after benchmark's name).
inline std::vector<std::unique_ptr<DesktopProgram>> StartDesktop(int argc, char** argv, const char* benchmark,
                                                                 bool& started)
{
    std::vector<DesktopProgram::Kind> kinds;
    if (Flag(argc, argv, "--wm"))
        kinds.push_back(DesktopProgram::Kind::WindowManager);
    const QByteArray compositor = TextOption(argc, argv, "--compositor", "");
    if (!compositor.isEmpty())
        kinds.push_back(compositor == "xcompmgr" ? DesktopProgram::Kind::PlainCompositor
                                                 : DesktopProgram::Kind::Compositor);
    std::vector<std::unique_ptr<DesktopProgram>> desktop;
    started = true;
    for (const DesktopProgram::Kind kind : kinds) {
        desktop.push_back(std::make_unique<DesktopProgram>(kind));
        if (!desktop.back()->IsRunning()) {
            std::fprintf(stderr, "%s: %s did not start\n", benchmark, DesktopProgram::Name(kind));
            started = false;
            break;
        }
    }
    return desktop;
}
