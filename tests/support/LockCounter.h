#pragma once

#include <string>
#include <vector>

/** Counts the mutexes that the current thread locks from code of the test program itself (the
    system and JUCE as linked into it) while the counter exists, so a test can show that a path
    takes no lock; locks taken inside shared libraries such as the Java runtime are not counted,
    nor are other threads'. */
class LockCounter
{
public:
    LockCounter();
    ~LockCounter();

    int count() const;

    /** The functions that locked, as far as the program's symbols name them; at most a few. */
    std::vector<std::string> lockers() const;
};
