// A private X server for one test program, so that tests that read screen pixels never see the
// windows of tests running beside them: Xvfb with one 1920 x 1080 screen, or Xorg with the dummy
// video driver and two 1920 x 1080 monitors side by side (the second at x 1920) for scaled and
// offset screens. DISPLAY points at it from its start, before any connection to X is made; where it
// cannot start, IsRunning() is false and DISPLAY is left as it was.
#pragma once

#include "tests/support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

class XServer
{
public:
    enum class Screens
    {
        One,
        TwoMonitors, // Xorg needs to run as root
        XWayland,    // Xwayland under weston's headless Wayland compositor (its window manager too)
    };

    explicit XServer(Screens screens = Screens::One)
    {
        const std::string display = screens == Screens::One           ? StartXvfb()
                                    : screens == Screens::TwoMonitors ? StartTwoMonitors()
                                                                      : StartXWayland();
        if (display.empty()) {
            Server.Stop();
            return;
        }
        ::setenv("DISPLAY", display.c_str(), 1);
        Running = true;
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool IsRunning() const { return Running; }

private:
    std::string StartXvfb()
    {
        // -noreset: a server resets when its last client leaves and drops connections meanwhile, so
        // a helper polling it with short connections could lose the window manager's.
        return Launch({"Xvfb", "-screen", "0", "1920x1080x24", "-noreset", "-nolisten", "tcp"}, false);
    }

    std::string StartTwoMonitors()
    {
        if (::geteuid() != 0 || !Folder.isValid())
            return {};
        const std::string config = (Folder.path() + QStringLiteral("/xorg.conf")).toStdString();
        const std::string log = (Folder.path() + QStringLiteral("/xorg.log")).toStdString();
        if (std::FILE* file = std::fopen(config.c_str(), "w")) {
            std::fputs("Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 256000\n"
                       "EndSection\n"
                       "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  DefaultDepth 24\n"
                       "  SubSection \"Display\"\n    Depth 24\n    Virtual 3840 1080\n  EndSubSection\n"
                       "EndSection\n",
                       file);
            std::fclose(file);
        }
        // Xorg reports on its standard error; the log file keeps the same.
        const std::string display =
            Launch({"Xorg", "-config", config, "-logfile", log, "-noreset", "-nolisten", "tcp"}, true);
        if (display.empty())
            return {};
        // Both outputs get a 1920 x 1080 mode and stand side by side.
        const std::vector<std::vector<std::string>> setUp = {
            {"--newmode", "kalvora1080", "173.00", "1920", "2048", "2248", "2576", "1080", "1083", "1088",
             "1120", "-hsync", "+vsync"},
            {"--addmode", "DUMMY0", "kalvora1080"},
            {"--addmode", "DUMMY1", "kalvora1080"},
            {"--output", "DUMMY0", "--mode", "kalvora1080", "--pos", "0x0", "--output", "DUMMY1", "--mode",
             "kalvora1080", "--pos", "1920x0"},
        };
        for (const auto& arguments : setUp) {
            std::vector<std::string> xrandr{"xrandr", "-display", display};
            xrandr.insert(xrandr.end(), arguments.begin(), arguments.end());
            if (!ChildProcess::Run(xrandr))
                return {};
        }
        return display;
    }

    // weston on its headless back end, with Xwayland for X clients: weston starts it and names its
    // display in its log. Its Wayland socket is "kalvora-test".
    std::string StartXWayland()
    {
        if (!Folder.isValid())
            return {};
        const QString runtime = Folder.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Its screenshooter (allowed by --debug) finds it through this folder: see WestonScreen.
        ::setenv("KALVORA_TEST_WESTON_RUNTIME", runtime.toLocal8Bit().constData(), 1);
        const std::string log = (Folder.path() + QStringLiteral("/weston.log")).toStdString();
        const std::string command =
            "XDG_RUNTIME_DIR='" + runtime.toStdString() +
            "' exec weston --backend=headless-backend.so --use-pixman --debug --xwayland "
            "--socket=kalvora-test --width=1920 --height=1080 --idle-time=0 >'" +
            log + "' 2>&1";
        if (!Server.Start({"sh", "-c", command}, true))
            return {};
        for (int tries = 0; tries < 100; ++tries) {
            QFile file(QString::fromStdString(log));
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray text = file.readAll();
                const qsizetype at = text.indexOf("xserver listening on display :");
                if (at >= 0) {
                    const QByteArray rest = text.mid(at + 30);
                    const qsizetype end = rest.indexOf('\n');
                    return ":" + (end < 0 ? rest : rest.left(end)).trimmed().toStdString();
                }
            }
            ::usleep(100'000);
        }
        return {};
    }

    // Starts the server with -displayfd and answers its display (":N") once it accepts connections,
    // or nothing when it did not start.
    std::string Launch(std::vector<std::string> command, bool quiet)
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return {};
        ::fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
        command.insert(command.begin() + 1, {"-displayfd", std::to_string(pipeFds[1])});
        const bool started = Server.Start(command, quiet);
        ::close(pipeFds[1]);
        // The server writes its display number once it accepts connections.
        std::string number;
        char chunk[16];
        ssize_t got = 0;
        while (started && number.find('\n') == std::string::npos &&
               (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0)
            number.append(chunk, static_cast<size_t>(got));
        ::close(pipeFds[0]);
        if (number.find('\n') == std::string::npos)
            return {};
        number.erase(number.find('\n'));
        return ":" + number;
    }

    QTemporaryDir Folder; // the two-monitor server's configuration and log
    ChildProcess Server;  // last: ends before its folder goes
    bool Running = false;
};
