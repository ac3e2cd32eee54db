// POSIX signals reach the event loop through a socket pair: the signal handler only writes one byte,
// and a socket notifier calls the program's handler on the user-interface thread.
#include "platform/TerminationSignals.h"

#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int SignalSockets[2] = {-1, -1};
std::function<void()> ReloadHandler;
// Set from the signal handler, so it must be lock-free.
std::atomic<bool> Requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Writes the signal's number, so the loop's side tells a hang-up from a termination.
void OnSignal(int signal)
{
    if (signal != SIGHUP)
        Requested.store(true, std::memory_order_relaxed);
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(SignalSockets[0], &byte, 1);
    errno = saved;
}

} // namespace

void CallOnTerminationSignal(QObject& owner, std::function<void()> handler)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalSockets) != 0)
        return; // the program still runs; the system's default action ends it on a signal
    // A burst of signals must never block the handler.
    ::fcntl(SignalSockets[0], F_SETFL, ::fcntl(SignalSockets[0], F_GETFL) | O_NONBLOCK);

    auto* notifier = new QSocketNotifier(SignalSockets[1], QSocketNotifier::Read, &owner);
    QObject::connect(notifier, &QSocketNotifier::activated, &owner, [handler = std::move(handler)] {
        char bytes[16];
        const ssize_t got = ::read(SignalSockets[1], bytes, sizeof bytes);
        bool terminate = false;
        bool reload = false;
        for (ssize_t i = 0; i < got; ++i)
            (bytes[i] == SIGHUP ? reload : terminate) = true;
        if (reload && ReloadHandler)
            ReloadHandler();
        if (terminate)
            handler();
    });

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool TerminationRequested()
{
    return Requested.load(std::memory_order_relaxed);
}

void CallOnReloadSignal(std::function<void()> handler)
{
    if (SignalSockets[0] < 0)
        return;
    ReloadHandler = std::move(handler);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGHUP, &action, nullptr);
}
