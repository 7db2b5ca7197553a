#include "support/ScopedFullDisk.h"

#include <csignal>

ScopedFullDisk::ScopedFullDisk()
{
    std::signal (SIGXFSZ, SIG_IGN);
    ::getrlimit (RLIMIT_FSIZE, &previous);
    auto limit = previous;
    limit.rlim_cur = 0;
    ::setrlimit (RLIMIT_FSIZE, &limit);
}

ScopedFullDisk::~ScopedFullDisk()
{
    ::setrlimit (RLIMIT_FSIZE, &previous);
}
