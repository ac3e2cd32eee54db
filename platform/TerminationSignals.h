// The requests of the system to end the program (SIGTERM, SIGINT), delivered to the user-interface
// thread, so the program can end as it decides: the settings saved when asked, without waiting on
// a person.
#pragma once

#include <functional>

class QObject;

// Calls handler from the event loop (any loop, a nested one included) each time such a request
// arrives. Call once, before anything can wait in an event loop; owner (the application object)
// outlives the handler's use.
void CallOnTerminationSignal(QObject& owner, std::function<void()> handler);
