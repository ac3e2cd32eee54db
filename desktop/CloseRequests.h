// Who asked to close a window: the user (its close button, Alt+F4, the task bar's menu) or another
// program (Windows' taskkill, an installer closing the program). A tray-resident program hides for
// the first and ends for the second, as it ends for a termination signal.
#pragma once

// Starts watching the window system's close requests; called once, after the application object
// exists. Where the window system does not tell the two apart, every close is the user's.
void WatchCloseRequests();

// Whether the close request being handled now came from the user.
bool CloseAskedByTheUser();
