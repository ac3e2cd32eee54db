// Program entry.
#include "app/StartUp.h"
#include "news/FeedRetrieval.h"

// Passes RunKalvora's result on as the exit code of the process.
int main(int argc, char* argv[])
{
    return RunKalvora(argc, argv, DefaultFeedUrl());
}
