// A private X server with two monitors side by side, for tests of scaled and offset screens: Xorg
// with the dummy video driver (two RandR outputs, 1920 x 1080 each, the second at x 1920). Xorg
// needs to run as root; where it cannot start, IsRunning() is false and DISPLAY is left alone.
#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The constructor does all the work in stages: write the configuration, start Xorg, learn its
// display number, arrange the outputs with xrandr, then point DISPLAY at it. A stage that fails
// returns early with Running still false.
class DualMonitorXServer
{
public:
    DualMonitorXServer()
    {
        if (::geteuid() != 0 || !Folder.isValid())
            return;
        const std::string config = (Folder.path() + QStringLiteral("/xorg.conf")).toStdString();
        const std::string log = (Folder.path() + QStringLiteral("/xorg.log")).toStdString();
        if (std::FILE* file = std::fopen(config.c_str(), "w")) {
            std::fputs("Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 256000\n"
                       "EndSection\n"
                       "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  DefaultDepth 24\n"
                       "  SubSection \"Display\"\n    Depth 24\n    Virtual 3840 1080\n  EndSubSection\n"
                       "EndSection\n",
                       file);
            // Closing writes out the buffered text, which must be on disk before the forked child
            // starts Xorg with this file.
            std::fclose(file);
        }
        // With -displayfd, Xorg picks a free display number itself and writes it, with a newline,
        // to this pipe once it is ready. The write end is not close-on-exec, so it survives the
        // exec.
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        Pid = ::fork();
        if (Pid == 0) {
            ::close(pipeFds[0]);
            const std::string fd = std::to_string(pipeFds[1]);
            // Xorg reports on its standard error; the log file keeps the same.
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::execlp("Xorg", "Xorg", "-displayfd", fd.c_str(), "-config", config.c_str(), "-logfile",
                     log.c_str(), "-noreset", "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        std::string number;
        char chunk[16];
        ssize_t got = 0;
        // The number may arrive in pieces, so reading goes on until the newline. The parent has
        // closed its own write end; if Xorg exits early, read returns 0 and the loop ends instead
        // of waiting for ever.
        while (number.find('\n') == std::string::npos && (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0)
            number.append(chunk, static_cast<size_t>(got));
        ::close(pipeFds[0]);
        if (Pid < 0 || number.find('\n') == std::string::npos) {
            Stop();
            return;
        }
        // For example, "12" and a newline become display ":12".
        number.erase(number.find('\n'));
        const std::string display = ":" + number;
        // Both outputs get a 1920 x 1080 mode and stand side by side.
        const std::vector<std::vector<std::string>> setUp = {
            {"--newmode", "kalvora1080", "173.00", "1920", "2048", "2248", "2576", "1080", "1083", "1088",
             "1120", "-hsync", "+vsync"},
            {"--addmode", "DUMMY0", "kalvora1080"},
            {"--addmode", "DUMMY1", "kalvora1080"},
            {"--output", "DUMMY0", "--mode", "kalvora1080", "--pos", "0x0", "--output", "DUMMY1", "--mode",
             "kalvora1080", "--pos", "1920x0"},
        };
        // The order matters: the mode must exist before an output can be given it, and both
        // outputs must have it before the last command selects it.
        for (const auto& arguments : setUp)
            if (!RunXrandr(display, arguments)) {
                Stop();
                return;
            }
        ::setenv("DISPLAY", display.c_str(), 1);
        Running = true;
    }
    // Stop() runs before the members are destroyed, so Xorg has ended when Folder removes its
    // configuration and log.
    ~DualMonitorXServer() { Stop(); }
    DualMonitorXServer(const DualMonitorXServer&) = delete;
    DualMonitorXServer& operator=(const DualMonitorXServer&) = delete;

    bool IsRunning() const { return Running; }

private:
    // The display is passed explicitly because DISPLAY is changed only after every xrandr call has
    // succeeded.
    static bool RunXrandr(const std::string& display, const std::vector<std::string>& arguments)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<char*> argv{const_cast<char*>("xrandr"), const_cast<char*>("-display"),
                                    const_cast<char*>(display.c_str())};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execvp("xrandr", argv.data());
            ::_exit(127);
        }
        int status = 0;
        // A failed fork gives -1, which must not reach waitpid, where it means any child, Xorg
        // included. A missing xrandr exits with 127 and so counts as failure.
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    void Stop()
    {
        // Pid is -1 after a failed fork, and kill(-1) would signal every process it may reach.
        // Resetting Pid to 0 makes a second call harmless, as when the destructor follows a failed
        // constructor stage.
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
        }
        Pid = 0;
        Running = false;
    }

    QTemporaryDir Folder;
    pid_t Pid = 0;
    bool Running = false;
};
