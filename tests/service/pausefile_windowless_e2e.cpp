// kalvora-pausefile as its windowless Windows build runs it, with the log in a file: the same start-up,
// with the feed address of the test's local server.
#include "service/PauseFileService.h"

int main(int argc, char* argv[])
{
    return RunPauseFileService(argc, argv, QStringLiteral(KALVORA_SERVICE_E2E_FEED_URL),
                               ServiceOutput::LogFile);
}
