#pragma once

/** Counts the heap allocations that the current thread makes while the counter exists, so a
    test can show that a path allocates nothing; other threads and tests are not counted. Under
    AddressSanitizer the sanitizer's allocation hook counts, which sees malloc as well as new. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    int count() const;

    /** Whether this build counts malloc too, not only operator new. */
    static bool countsMalloc();
};
