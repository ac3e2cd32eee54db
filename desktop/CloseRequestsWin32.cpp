// The user's close comes through the window's system command (SC_CLOSE, which DefWindowProc turns
// into WM_CLOSE); another program posts WM_CLOSE itself.
#include "desktop/CloseRequests.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

bool SystemCommandClose = false; // SC_CLOSE is being handled: the WM_CLOSE inside it is the user's
bool UserClose = true;           // the WM_CLOSE being handled is the user's

class CloseRequestFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == SC_CLOSE)
            SystemCommandClose = true;
        else if (msg->message == WM_CLOSE) {
            UserClose = SystemCommandClose;
            SystemCommandClose = false;
        }
        return false;
    }
};

} // namespace

void WatchCloseRequests()
{
    static CloseRequestFilter filter;
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}

bool CloseAskedByTheUser()
{
    return UserClose;
}
