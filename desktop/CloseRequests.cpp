// X11 tells no program's close request from the user's (both are WM_DELETE_WINDOW): every close is
// the user's; another program ends Kalvora with a termination signal.
#include "desktop/CloseRequests.h"

void WatchCloseRequests()
{
}

bool CloseAskedByTheUser()
{
    return true;
}
