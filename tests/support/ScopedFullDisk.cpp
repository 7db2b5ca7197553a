/*
 * Lowers the process's file-size limit for the object's life, then puts the saved limits back.
 */
#include "support/ScopedFullDisk.h"

#include <csignal>

ScopedFullDisk::ScopedFullDisk (rlim_t bytesPerFile)
{
    std::signal (SIGXFSZ, SIG_IGN);
    ::getrlimit (RLIMIT_FSIZE, &previous);
    auto limit = previous;
    // Only the soft limit drops; with the hard one untouched, the destructor may raise it again.
    limit.rlim_cur = bytesPerFile;
    ::setrlimit (RLIMIT_FSIZE, &limit);
}

ScopedFullDisk::~ScopedFullDisk()
{
    ::setrlimit (RLIMIT_FSIZE, &previous);
}
