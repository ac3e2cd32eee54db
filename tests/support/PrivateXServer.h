// A private Xvfb for one test program: tests that read screen pixels must not see the windows of
// tests running beside them on the shared X server.
#pragma once

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class PrivateXServer
{
public:
    // Starts Xvfb and points DISPLAY at it, before any connection to X is made. When it cannot
    // start, DISPLAY is left as it was.
    PrivateXServer()
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        Pid = ::fork();
        if (Pid == 0) {
            ::close(pipeFds[0]);
            const std::string fd = std::to_string(pipeFds[1]);
            // -noreset: a server resets when its last client leaves and drops connections meanwhile,
            // so a helper polling it with short connections could lose the window manager's.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-noreset",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        char chunk[16];
        ssize_t got = 0;
        while (number.find('\n') == std::string::npos && (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0)
            number.append(chunk, static_cast<size_t>(got));
        ::close(pipeFds[0]);
        if (Pid < 0 || number.find('\n') == std::string::npos) {
            Stop();
            return;
        }
        number.erase(number.find('\n'));
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    ~PrivateXServer() { Stop(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

private:
    void Stop()
    {
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
        }
        Pid = 0;
    }

    pid_t Pid = 0;
};
