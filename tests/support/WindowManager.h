// A window manager (openbox) on the current X server, for tests of what a user's desktop does to the
// program's windows: frames, stacking, focus. Where openbox is not installed, IsRunning() is false.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs openbox as a child process for as long as the object lives. The constructor forks it, then
// polls the X server through Claimed until the root window carries a claim, and keeps the outcome
// for IsRunning; the destructor ends and reaps the child. Child and polling both find the server
// through DISPLAY, which must be set beforehand.
class WindowManager
{
public:
    WindowManager()
    {
        Pid = ::fork();
        if (Pid == 0) {
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Running once it has claimed the root window (EWMH: _NET_SUPPORTING_WM_CHECK).
        for (int waited = 0; Pid > 0 && waited < 5000 && !Running; waited += 20) {
            // At most 250 tries, about five seconds of sleep; if openbox cannot be started, they
            // run out and Running stays false.
            Running = Claimed();
            if (!Running)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~WindowManager()
    {
        // The guard matters after a failed fork: kill with -1 would signal every process the user
        // may signal.
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool IsRunning() const { return Running; }

private:
    static bool Claimed()
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        bool claimed = false;
        if (xcb_connection_has_error(connection) == 0) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            const char name[] = "_NET_SUPPORTING_WM_CHECK";
            // Asks only for an existing atom, so polling does not create the name itself.
            auto* atom = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
            if (atom != nullptr && atom->atom != XCB_NONE) {
                auto* property = xcb_get_property_reply(
                    connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                    nullptr);
                // One window id is 4 bytes; a missing property has length 0.
                claimed = property != nullptr && xcb_get_property_value_length(property) == 4;
                std::free(property);
            }
            std::free(atom);
        }
        // Needed even after a failed connect, which still returns an object to release.
        xcb_disconnect(connection);
        return claimed;
    }

    pid_t Pid = 0;
    bool Running = false;
};
