/*
 * Walks the numbered directories of /proc, one for each process, and reads the stat text of each;
 * processes may come and go during the walk.
 */
#include "support/ChildProcessCount.h"

#include <juce_core/juce_core.h>

ChildProcessCount ChildProcessCount::of (pid_t parent)
{
    ChildProcessCount count;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();

        // Other entries, such as "self" or "sys", are not named by a process id.
        if (! name.containsOnly ("0123456789"))
            continue;

        // "pid (command) state ppid ...": the command may hold blanks and parentheses.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");

        // A process that ended since it was listed leaves no text, hence no fields.
        if (fields.size() < 2 || fields[1].getIntValue() != (int) parent)
            continue;

        ++count.children;

        if (fields[0] == "Z")
            ++count.zombies;
    }

    return count;
}
