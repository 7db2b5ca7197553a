#pragma once

#include <sys/types.h>

/** The processes whose parent is the given one, as the system lists them now. */
struct ChildProcessCount
{
    int children = 0;

    /** Those that have ended and wait to be reaped. */
    int zombies = 0;

    static ChildProcessCount of (pid_t parent);
};
