// kalvora-pausefile: the pause file for trading programs, without a display.
#include "news/FeedRetrieval.h"
#include "service/PauseFileService.h"

int main(int argc, char* argv[])
{
    return RunPauseFileService(argc, argv, DefaultFeedUrl());
}
