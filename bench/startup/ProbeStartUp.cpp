// The program's own start-up (settings, both windows, style, first show), ended as soon as the main
// window is on the screen: whole-process timings of this against MinimalWindow give the start-up
// cost. Run with HOME pointing at a scratch folder so the measurement touches no real settings.
#include "QuitWhenShown.h"
#include "app/StartUp.h"

Q_COREAPP_STARTUP_FUNCTION(InstallQuitWhenShown)

int main(int argc, char* argv[])
{
    // A refused address: an Autostart setting in the scratch folder must not reach a network.
    return RunKalvora(argc, argv, QStringLiteral("http://127.0.0.1:9/ff_calendar_thisweek.xml"));
}
