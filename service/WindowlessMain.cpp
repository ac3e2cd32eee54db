// kalvora-pausefile-w: the same service as a windowed program that opens no window, so that Windows
// starts it without a console (the log-on task does); it logs to a file in the data folder.
#include "news/FeedRetrieval.h"
#include "service/PauseFileService.h"

int main(int argc, char* argv[])
{
    return RunPauseFileService(argc, argv, DefaultFeedUrl(), ServiceOutput::LogFile);
}
