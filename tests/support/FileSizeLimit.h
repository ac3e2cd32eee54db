// A limit on the size of the files this process writes (RLIMIT_FSIZE), for imitating a full disk
// where no small file system can be mounted. Restores the limit and the SIGXFSZ handler on every
// path, also when an assertion fails while it is in force.
#pragma once

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &Saved);
        // Writing past the limit then fails with EFBIG instead of ending the process.
        PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = Saved;
        limit.rlim_cur = bytes;
        Active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, PreviousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool IsActive() const { return Active; }

private:
    rlimit Saved{};
    void (*PreviousHandler)(int) = SIG_DFL;
    bool Active = false;
};
