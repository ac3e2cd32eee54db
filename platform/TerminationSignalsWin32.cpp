// Windows asks a console program to end through its console's control events (Ctrl+C, Ctrl+Break,
// the console closed, log-off, shut-down); they arrive on a thread of their own and are passed to
// the user-interface thread. A windowed program is ended by closing its windows, which the main
// window already handles; one that borrowed its starter's console hears that console's Ctrl+C too.
#include "platform/TerminationSignals.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <atomic>

namespace {

QPointer<QObject> Owner;
std::function<void()> Handler;
std::atomic<bool> Requested{false};

BOOL WINAPI OnControlEvent(DWORD event)
{
    if (Owner.isNull())
        return FALSE;
    Requested.store(true, std::memory_order_relaxed);
    QMetaObject::invokeMethod(
        Owner.data(), [] { Handler(); }, Qt::QueuedConnection);
    // For Ctrl+C and Ctrl+Break the program goes on by itself. For the other events the system ends
    // the process as soon as this returns (and after about five seconds in any case): wait here, so
    // that the program ends its own way first (the process ends this thread when main returns).
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        Sleep(4500);
    return TRUE;
}

} // namespace

void CallOnTerminationSignal(QObject& owner, std::function<void()> handler)
{
    Owner = &owner;
    Handler = std::move(handler);
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

bool TerminationRequested()
{
    return Requested.load(std::memory_order_relaxed);
}

void CallOnReloadSignal(std::function<void()>)
{
    // Windows has no such request; the service also reads its settings file again when it changes.
}
