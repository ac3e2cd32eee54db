// Windows ends a windowed program by closing its windows, which the main window already handles.
#include "platform/TerminationSignals.h"

void CallOnTerminationSignal(QObject&, std::function<void()>)
{
}

void CallOnReloadSignal(std::function<void()>)
{
}
