/*
 * Routes heap allocations through noteAllocation, either from the replaced forms of operator new
 * or from the sanitizer's hook. A thread-local flag decides whether an allocation counts, and one
 * atomic total, shared by the whole program, holds the sum. The constructor clears the total and
 * sets the flag, the destructor clears the flag, so counters must neither be nested nor be alive
 * in two threads at once.
 */
#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

// Only allocations made by a thread while it has armed the counter are counted, so the other
// tests of a binary are unaffected. Under AddressSanitizer the sanitizer owns operator new, so
// its allocation hook counts instead.

namespace
{
thread_local bool allocationsArmed = false;
std::atomic<int> armedAllocations { 0 };

// Runs inside operator new or the sanitizer's hook, so it must not allocate or throw itself.
void noteAllocation() noexcept
{
    if (allocationsArmed)
        armedAllocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

AllocationCounter::AllocationCounter()
{
    // Arming comes last, so the count starts at 0 and covers what the thread does afterwards.
    armedAllocations = 0;
    allocationsArmed = true;
}

AllocationCounter::~AllocationCounter()  { allocationsArmed = false; }

int AllocationCounter::count() const     { return armedAllocations.load(); }

bool AllocationCounter::countsMalloc()
{
   #if defined (__SANITIZE_ADDRESS__)
    return true;
   #else
    return false;
   #endif
}

#if defined (__SANITIZE_ADDRESS__)

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
void onSanitizerMalloc (const volatile void*, size_t) { noteAllocation(); }
void onSanitizerFree (const volatile void*) {}

// Initialising this constant is what installs the hooks; nothing reads it, hence maybe_unused.
[[maybe_unused]] const bool sanitizerHooksInstalled = __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree) != 0;
} // namespace

#else

namespace
{
void* countedAllocate (std::size_t size) noexcept
{
    noteAllocation();
    // malloc may return null for 0 bytes, which the throwing forms would take for exhausted
    // memory, so an empty request becomes 1 byte.
    return std::malloc (size == 0 ? 1 : size);
}

void* countedAllocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    void* p = nullptr;
    // posix_memalign wants at least pointer alignment: with 8-byte pointers a request for 4
    // becomes 8, while 64 stays 64.
    const auto align = std::max ((std::size_t) alignment, sizeof (void*));
    // The result is an error code, 0 for success, and p is used only then.
    return posix_memalign (&p, align, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

void* countedAllocateOrThrow (std::size_t size)
{
    if (auto* p = countedAllocate (size))
        return p;

    throw std::bad_alloc();
}

void* countedAllocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = countedAllocateAligned (size, alignment))
        return p;

    throw std::bad_alloc();
}
} // namespace

// The throwing forms turn null into bad_alloc, the nothrow forms pass it on. Single, array and
// aligned forms are replaced together, so that their blocks come from malloc or posix_memalign, as
// the deletes below need.
void* operator new (std::size_t size)                                   { return countedAllocateOrThrow (size); }
void* operator new[] (std::size_t size)                                 { return countedAllocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { return countedAllocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocate (size); }
void* operator new (std::size_t size, std::align_val_t a)               { return countedAllocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)             { return countedAllocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { return countedAllocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return countedAllocateAligned (size, a); }

// free takes blocks of both malloc and posix_memalign and ignores null, so size and alignment can
// be dropped here.
void operator delete (void* p) noexcept                                          { std::free (p); }
void operator delete[] (void* p) noexcept                                        { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                             { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                           { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept                   { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept                 { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                        { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                      { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept           { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept         { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept   { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

#endif
