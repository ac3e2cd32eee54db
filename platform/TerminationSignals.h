// The requests of the system to end the program (SIGTERM, SIGINT), delivered to the user-interface
// thread, so the program can end as it decides: the settings saved when asked, without waiting on
// a person. A program without windows may also take SIGHUP as a request to read its settings again.
#pragma once

#include <functional>

class QObject;

// Calls handler from the event loop (any loop, a nested one included) each time such a request
// arrives. Call once, before anything can wait in an event loop; owner (the application object)
// outlives the handler's use.
void CallOnTerminationSignal(QObject& owner, std::function<void()> handler);

// Whether such a request has arrived: set by the signal handler itself, at once, so that work that
// keeps the event loop waiting (the reading of a long document) can stop before the loop hears of
// it. False until CallOnTerminationSignal has been called; never false again once true.
bool TerminationRequested();

// Calls handler from the event loop each time the system asks for the settings to be read again
// (SIGHUP, as daemons take it). Call after CallOnTerminationSignal; without it SIGHUP keeps its
// default action. Does nothing on Windows.
void CallOnReloadSignal(std::function<void()> handler);
