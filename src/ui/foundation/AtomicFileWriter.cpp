#include "ui/foundation/AtomicFileWriter.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int maxNameAttempts = 8;
constexpr int temporaryDigits = 16;

/** Whether the descriptor's file is still the one the path names. */
bool namesOpenedFile (int fd, const juce::File& file)
{
    struct stat opened {};
    struct stat named {};

    return ::fstat (fd, &opened) == 0 && ::lstat (file.getFullPathName().toRawUTF8(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

/** Flushes the folder's entries, so that a rename done in it outlives a power cut. */
void syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return;

    ::fsync (fd);
    ::close (fd);
}

/** A temporary beside the file, made new and locked by this call: its descriptor, or -1. */
int createLockedTemporary (const juce::File& file, juce::File& temporary)
{
    juce::Random random;

    for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
    {
        // A short name, so that a file name near the file system's limit still leaves room.
        const auto digits = juce::String::toHexString (random.nextInt64()).paddedLeft ('0', temporaryDigits);
        temporary = file.getSiblingFile (AtomicFileWriter::temporaryPrefix + digits);

        const auto fd = ::open (temporary.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;

            return -1;
        }

        // A clean-up that came between the creation and the lock takes the file away: another
        // name then. Without locks on this file system the writer goes on unguarded.
        const bool locked = ::flock (fd, LOCK_EX | LOCK_NB) == 0;

        if ((locked || errno != EWOULDBLOCK) && namesOpenedFile (fd, temporary))
            return fd;

        ::close (fd);
    }

    return -1;
}
} // namespace

//==============================================================================
bool AtomicFileWriter::write (const juce::File& file, const void* data, size_t size)
{
    return write (file, [data, size] (juce::OutputStream& out) { return out.write (data, size); });
}

bool AtomicFileWriter::write (const juce::File& file, const std::function<bool (juce::OutputStream&)>& writeContents)
{
    juce::File temporary;
    const auto fd = createLockedTemporary (file, temporary);

    if (fd < 0)
        return false;

    bool written = false;

    {
        juce::FileOutputStream out (temporary);

        if (out.openedOk() && writeContents (out))
        {
            out.flush();
            written = out.getStatus().wasOk();
        }
    }

    // The bytes reach the disk before the new name does, and the name before this returns. The
    // lock is held until the rename, so no clean-up takes the temporary while it is written.
    if (written && ::fsync (fd) == 0
        && std::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
    {
        syncFolder (file.getParentDirectory());
        ::close (fd);
        return true;
    }

    ::unlink (temporary.getFullPathName().toRawUTF8());
    ::close (fd);
    return false;
}

//==============================================================================
bool AtomicFileWriter::isTemporary (const juce::File& file)
{
    const auto name = file.getFileName();

    if (! name.startsWith (temporaryPrefix))
        return false;

    // Earlier writers left the digits unpadded.
    const auto digits = name.substring ((int) std::strlen (temporaryPrefix));
    return digits.isNotEmpty() && digits.length() <= temporaryDigits && digits.containsOnly ("0123456789abcdef");
}

bool AtomicFileWriter::removeIfStale (const juce::File& file)
{
    if (! isTemporary (file))
        return false;

    const auto path = file.getFullPathName();
    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);

    if (fd < 0)
        return false;

    struct stat info {};
    bool stale = false;

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid())
    {
        // A writer's lock goes with its process, however that ended.
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            stale = true;
        else if (errno != EWOULDBLOCK)
            stale = std::time (nullptr) - info.st_mtime > (std::time_t) unlockableStaleMinutes * 60;
    }

    // Still the same file: its writer may have renamed it into place since it was opened.
    const bool removed = stale && namesOpenedFile (fd, file) && ::unlink (path.toRawUTF8()) == 0;
    ::close (fd);

    if (removed)
        juce::Logger::writeToLog ("Removed a temporary file that an interrupted save left: " + path);

    return removed;
}

int AtomicFileWriter::removeStaleTemporaries (const juce::File& folder)
{
    if (! folder.isDirectory())
        return 0;

    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String (temporaryPrefix) + "*", juce::File::findFiles))
        if (removeIfStale (entry.getFile()))
            ++removed;

    return removed;
}
