// The program as the end-to-end test runs it: the same start-up, with the feed address of the
// test's local server instead of the build's.
#include "app/StartUp.h"

int main(int argc, char* argv[])
{
    return RunKalvora(argc, argv, QStringLiteral(KALVORA_E2E_FEED_URL));
}
