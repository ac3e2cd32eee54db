// kalvora-pausefile as the program tests run it: the same start-up, with the feed address of the
// test's local server instead of the build's.
#include "service/PauseFileService.h"

int main(int argc, char* argv[])
{
    return RunPauseFileService(argc, argv, QStringLiteral(KALVORA_SERVICE_E2E_FEED_URL));
}
