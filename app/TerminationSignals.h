// Turns the requests of the system to end the program (SIGTERM, SIGINT) into a close of the main
// window, as if the user had closed it, so the settings are saved as on any other exit.
#pragma once

class QWidget;

// Call once, after the window exists; the window outlives the event loop.
void CloseOnTerminationSignal(QWidget& window);
