// Start-up as seen from outside: the time from starting a program until the X server maps its first
// window, read from the server's own map notifications (no polling), for the program and for the
// yardstick in turn. Each run gets a scratch home folder; a program still running after its window
// is mapped is ended with SIGTERM.
//
//   map_time [--runs N] PROGRAM YARDSTICK
//
// Needs an X server without a window manager (the windows are then mapped as children of the root).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Seconds from the start of program to the first map of a window on the root, or a negative number.
double OneRun(xcb_connection_t* connection, const char* program)
{
    char scratch[] = "/tmp/map-time.XXXXXX";
    if (mkdtemp(scratch) == nullptr)
        return -1;
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0)
            environment.emplace_back(*e);
    environment.push_back(std::string("HOME=") + scratch);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};

    // Anything queued from an earlier run is dropped first.
    while (xcb_generic_event_t* old = xcb_poll_for_event(connection))
        std::free(old);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    double seconds = -1;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::filesystem::remove_all(scratch);
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 10;
    std::vector<const char*> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            programs.push_back(argv[i]);
    }
    if (programs.size() != 2) {
        std::fprintf(stderr, "usage: map_time [--runs N] PROGRAM YARDSTICK\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "map_time: no X server\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    std::vector<double> times[2];
    for (int run = 0; run < runs + 1; ++run) {
        for (int p = 0; p < 2; ++p) {
            const double seconds = OneRun(connection, programs[p]);
            if (seconds < 0) {
                std::fprintf(stderr, "map_time: %s did not map a window\n", programs[p]);
                return 1;
            }
            if (run > 0) // the first round warms the file cache
                times[p].push_back(seconds);
        }
    }
    const double program = Median(times[0]);
    const double yardstick = Median(times[1]);
    std::printf("first window mapped, median of %d: %.3f s vs %.3f s (%.2fx)\n", runs, program, yardstick,
                program / yardstick);
    xcb_disconnect(connection);
    return 0;
}
