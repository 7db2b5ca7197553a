#include "ui/foundation/AtomicFileWriter.h"

#include "core/ZephrinConstants.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int maxNameAttempts = 8;
constexpr int temporaryDigits = 16;
constexpr size_t streamBufferBytes = 16384;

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

    if (::fsync (fd) != 0)
        juce::Logger::writeToLog ("Could not flush the folder " + folder.getFullPathName() + ": " + juce::String (std::strerror (errno)));

    ::close (fd);
}

/** Why a write failed with the error, in the user's words. */
juce::String reasonFor (int error)
{
    switch (error)
    {
        case ENOSPC:
        case EDQUOT:  return FILE_WRITE_NO_SPACE;
        case EFBIG:   return FILE_WRITE_TOO_LARGE;
        case EROFS:   return FILE_WRITE_READ_ONLY;
        case EACCES:
        case EPERM:   return FILE_WRITE_NO_PERMISSION;
        case ENOENT:
        case ENOTDIR: return FILE_WRITE_NO_FOLDER;
        case EIO:     return FILE_WRITE_DISK_ERROR;
        default:      return FILE_WRITE_OTHER + " (" + juce::String (std::strerror (error)) + ").";
    }
}

/** A temporary beside the file, made new and locked by this call: its descriptor, or -1 with
    the error in failure. */
int createLockedTemporary (const juce::File& file, juce::File& temporary, int& failure)
{
    juce::Random random;
    failure = EEXIST;

    for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
    {
        // A short name, so that a file name near the file system's limit still leaves room.
        const auto digits = juce::String::toHexString (random.nextInt64()).paddedLeft ('0', temporaryDigits);
        temporary = file.getSiblingFile (AtomicFileWriter::temporaryPrefix + digits);

        const auto fd = ::open (temporary.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (fd < 0)
        {
            failure = errno;

            if (failure == EEXIST)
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

/** A buffered stream over a descriptor that checks every write, short ones included. The first
    failure sticks: nothing is written after it, and its error is what the writer reports. */
class CheckedStream : public juce::OutputStream
{
public:
    explicit CheckedStream (int descriptor) : fd (descriptor), buffer (streamBufferBytes) {}

    bool write (const void* data, size_t size) override
    {
        if (error != 0)
            return false;

        if (used + size <= streamBufferBytes)
        {
            std::memcpy (buffer + used, data, size);
            used += size;
        }
        else if (! drain() || ! writeAll (static_cast<const char*> (data), size))
        {
            return false;
        }

        position += (juce::int64) size;
        return true;
    }

    void flush() override                         { drain(); }
    juce::int64 getPosition() override            { return position; }
    bool setPosition (juce::int64 place) override { return place == position; }

    int failure() const noexcept  { return error; }

private:
    bool drain()
    {
        const auto pending = std::exchange (used, (size_t) 0);
        return error == 0 && writeAll (buffer, pending);
    }

    bool writeAll (const char* data, size_t size)
    {
        // A full disk first takes part of a write, then refuses the rest.
        while (size > 0)
        {
            const auto n = ::write (fd, data, size);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                error = n < 0 ? errno : ENOSPC;
                return false;
            }

            data += n;
            size -= (size_t) n;
        }

        return true;
    }

    int fd;
    int error = 0;
    juce::int64 position = 0;
    juce::HeapBlock<char> buffer;
    size_t used = 0;
};

/** The new bytes of one file in their locked temporary, written, flushed and checked, until they
    are renamed over the file or dropped. */
class WrittenTemporary
{
public:
    explicit WrittenTemporary (const juce::File& file) : target (file) {}
    ~WrittenTemporary()  { drop(); }

    juce::Result write (const std::function<bool (juce::OutputStream&)>& writeContents,
                        const std::function<bool (const juce::File&)>& checkWritten)
    {
        int failure = 0;
        fd = createLockedTemporary (target, temporary, failure);

        if (fd < 0)
            return juce::Result::fail (reasonFor (failure));

        CheckedStream out (fd);
        const bool made = writeContents (out);
        out.flush();

        if (out.failure() != 0)
            return juce::Result::fail (reasonFor (out.failure()));

        if (! made)
            return juce::Result::fail (FILE_WRITE_NOT_WHOLE);

        if (::fsync (fd) != 0)
            return juce::Result::fail (reasonFor (errno));

        // The lock stays with the original descriptor; a duplicate's close reports what a file
        // system keeps back until a close.
        if (const auto probe = ::dup (fd); probe < 0 || (::close (probe) != 0 && errno != EINTR))
            return juce::Result::fail (reasonFor (errno));

        struct stat written {};

        if (::fstat (fd, &written) != 0 || written.st_size != (off_t) out.getPosition())
            return juce::Result::fail (FILE_WRITE_NOT_WHOLE);

        if (checkWritten != nullptr && ! checkWritten (temporary))
            return juce::Result::fail (FILE_WRITE_NOT_WHOLE);

        return juce::Result::ok();
    }

    /** The bytes reach the disk before the new name does, and the name before this returns. The
        lock is held until the rename, so no clean-up takes the temporary while it is written. */
    juce::Result rename()
    {
        if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return juce::Result::fail (reasonFor (errno));

        syncFolder (target.getParentDirectory());
        ::close (std::exchange (fd, -1));
        return juce::Result::ok();
    }

    void drop()
    {
        if (fd < 0)
            return;

        ::unlink (temporary.getFullPathName().toRawUTF8());
        ::close (std::exchange (fd, -1));
    }

private:
    juce::File target, temporary;
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (WrittenTemporary)
};

juce::Result logged (const juce::File& file, const juce::Result& result)
{
    if (result.failed())
        juce::Logger::writeToLog ("Could not write " + file.getFullPathName() + ": " + result.getErrorMessage());

    return result;
}

std::function<bool (juce::OutputStream&)> bytesOf (const void* data, size_t size)
{
    return [data, size] (juce::OutputStream& out) { return out.write (data, size); };
}
} // namespace

//==============================================================================
bool AtomicFileWriter::write (const juce::File& file, const void* data, size_t size)
{
    return replace (file, data, size).wasOk();
}

bool AtomicFileWriter::write (const juce::File& file, const std::function<bool (juce::OutputStream&)>& writeContents)
{
    return replace (file, writeContents).wasOk();
}

juce::Result AtomicFileWriter::replace (const juce::File& file, const void* data, size_t size)
{
    return replace (file, bytesOf (data, size));
}

juce::Result AtomicFileWriter::replace (const juce::File& file, const std::function<bool (juce::OutputStream&)>& writeContents,
                                        const std::function<bool (const juce::File&)>& checkWritten)
{
    WrittenTemporary temporary (file);

    if (auto written = temporary.write (writeContents, checkWritten); written.failed())
        return logged (file, written);

    return logged (file, temporary.rename());
}

juce::Result AtomicFileWriter::replaceAll (const std::vector<Contents>& files)
{
    std::vector<std::unique_ptr<WrittenTemporary>> written;

    for (const auto& contents : files)
    {
        written.push_back (std::make_unique<WrittenTemporary> (contents.file));

        if (auto result = written.back()->write (bytesOf (contents.bytes.getData(), contents.bytes.getSize()), nullptr); result.failed())
            return logged (contents.file, result);
    }

    for (size_t i = 0; i < files.size(); ++i)
        if (auto result = written[i]->rename(); result.failed())
            return logged (files[i].file, result);

    return juce::Result::ok();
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
