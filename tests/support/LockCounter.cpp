/*
 * Stands in front of the C library's mutex functions and counts the calls that come from the
 * program's own code while the thread is armed. Each call passes through noteLock and then goes on
 * to the real function. The total and the recorded callers are shared by the whole program, so
 * only one LockCounter may be alive at a time.
 */
#include "support/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>

// The program's own pthread_mutex_lock and pthread_mutex_trylock: calls from the program bind to
// these, which count and pass on to the C library's.

namespace
{
using LockFunction = int (*) (pthread_mutex_t*);

constexpr int maxRecorded = 8;

thread_local bool locksArmed = false;
// Keeps a lock taken while noteLock runs from entering it again without end.
thread_local bool insideCounter = false;
std::atomic<int> armedLocks { 0 };
std::array<void*, maxRecorded> recordedCallers {};

LockFunction next (const char* name)
{
    // RTLD_NEXT skips the program's own definition, which would otherwise call itself.
    return reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, name));
}

const void* programBase()
{
    static const void* base = []
    {
        Dl_info info {};
        dladdr (reinterpret_cast<const void*> (&programBase), &info);
        return info.dli_fbase;
    }();

    return base;
}

void noteLock (void* caller)
{
    if (! locksArmed || insideCounter)
        return;

    insideCounter = true;
    Dl_info info {};

    // The caller's address must lie in the program itself; locks taken inside shared libraries are
    // not counted.
    if (dladdr (caller, &info) != 0 && info.dli_fbase == programBase())
    {
        // Gives each lock a slot of its own: of ten locks all are counted and the first eight
        // recorded.
        const int index = armedLocks.fetch_add (1, std::memory_order_relaxed);

        if (index < maxRecorded)
            recordedCallers[(size_t) index] = caller;
    }

    insideCounter = false;
}

// Looked up before any test runs, so no lookup happens inside a lock.
const LockFunction realLock = next ("pthread_mutex_lock");
const LockFunction realTryLock = next ("pthread_mutex_trylock");
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    noteLock (__builtin_return_address (0));
    // Locks taken during start-up can come before realLock is initialised; it is still null then,
    // and the lookup is made on the spot.
    return (realLock != nullptr ? realLock : next ("pthread_mutex_lock")) (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    // Counts the attempt, whether or not the mutex is then obtained.
    noteLock (__builtin_return_address (0));
    return (realTryLock != nullptr ? realTryLock : next ("pthread_mutex_trylock")) (mutex);
}

LockCounter::LockCounter()
{
    // Finds the base address before arming, so that this first lookup is not part of the count.
    programBase();
    armedLocks = 0;
    locksArmed = true;
}

LockCounter::~LockCounter()  { locksArmed = false; }

int LockCounter::count() const  { return armedLocks.load(); }

std::vector<std::string> LockCounter::lockers() const
{
    std::vector<std::string> names;

    // Slots from an earlier counter are not cleared, so only those below the present count are
    // read.
    for (int i = 0; i < std::min (count(), maxRecorded); ++i)
    {
        Dl_info info {};
        std::string name = "?";

        // Hidden functions have no dynamic symbol: their offset in the program, for addr2line.
        if (dladdr (recordedCallers[(size_t) i], &info) != 0 && info.dli_sname == nullptr)
        {
            char offset[32];
            // With the program loaded at 0x400000, a caller at 0x401a40 gives "program+0x1a40".
            std::snprintf (offset, sizeof (offset), "program+0x%zx",
                           (size_t) ((const char*) recordedCallers[(size_t) i] - (const char*) info.dli_fbase));
            name = offset;
        }
        else if (info.dli_sname != nullptr)
        {
            int status = 0;
            char* demangled = abi::__cxa_demangle (info.dli_sname, nullptr, nullptr, &status);
            // Names that are not mangled, such as those of C functions, fail to demangle and are
            // kept as they are; demangled is then null, which free accepts.
            name = status == 0 ? demangled : info.dli_sname;
            std::free (demangled);
        }

        names.push_back (name);
    }

    return names;
}
