// A helper program the tests start beside themselves (an X server, a window manager, a tray):
// started from the PATH, ended with SIGTERM when the object goes.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts arguments[0] with arguments. quiet: its standard output and error go nowhere. The
    // child inherits the descriptors not marked close-on-exec. False when it cannot be started.
    bool Start(const std::vector<std::string>& arguments, bool quiet = true)
    {
        Stop();
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        Pid = ::fork();
        if (Pid == 0) {
            if (quiet) {
                const int devNull = ::open("/dev/null", O_WRONLY);
                ::dup2(devNull, 1);
                ::dup2(devNull, 2);
            }
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return Pid > 0;
    }

    // Sends SIGTERM and waits for the end; nothing when it does not run.
    void Stop()
    {
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
        }
        Pid = 0;
    }

    bool Started() const { return Pid > 0; }

    // Runs arguments[0] to its end, quietly; true when it exited with status 0.
    static bool Run(const std::vector<std::string>& arguments)
    {
        ChildProcess child;
        if (!child.Start(arguments))
            return false;
        int status = 0;
        const bool ended = ::waitpid(child.Pid, &status, 0) == child.Pid;
        child.Pid = 0;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t Pid = 0;
};
