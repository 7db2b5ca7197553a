#include "core/CheckedTreeReader.h"

#include <cstring>
#include <limits>

namespace
{
/** Deeper trees are refused before JUCE's recursive reader sees them. */
constexpr int maxTreeDepth = 256;

/** Walks the bytes of a binary value tree exactly as JUCE's reader will, checking that every count
    and size it will trust is backed by bytes that are really there. */
class TreeBytesChecker
{
public:
    TreeBytesChecker (const void* bytes, size_t numBytes, const CheckedTreeReader::Limits& limitsToUse)
        : data (static_cast<const juce::uint8*> (bytes)), size (numBytes), limits (limitsToUse)
    {
    }

    bool isReadableTree()
    {
        bool stop = false;
        return tree (0, stop) && ! stop;
    }

private:
    size_t remaining() const  { return size - pos; }

    bool skip (size_t count)
    {
        if (count > remaining())
            return false;

        pos += count;
        return true;
    }

    bool readByte (juce::uint8& value)
    {
        if (remaining() < 1)
            return false;

        value = data[pos++];
        return true;
    }

    bool readCompressedInt (int& value)
    {
        juce::uint8 sizeByte = 0;

        if (! readByte (sizeByte))
            return false;

        value = 0;

        if (sizeByte == 0)
            return true;

        const int count = sizeByte & 0x7f;

        if (count > 4 || remaining() < (size_t) count)
            return false;

        juce::uint32 magnitude = 0;

        for (int i = 0; i < count; ++i)
            magnitude |= (juce::uint32) data[pos++] << (8 * i);

        // JUCE negates the magnitude as an int, which overflows for this one.
        if (magnitude > (juce::uint32) std::numeric_limits<int>::max())
            return false;

        value = (sizeByte & 0x80) != 0 ? - (int) magnitude : (int) magnitude;
        return true;
    }

    /** A null-terminated text; empty is reported, a missing terminator is not readable. */
    bool readString (bool& isEmpty)
    {
        if (remaining() == 0)
            return false;

        const auto* end = static_cast<const juce::uint8*> (std::memchr (data + pos, 0, remaining()));

        if (end == nullptr)
            return false;

        isEmpty = end == data + pos;
        pos = (size_t) (end - data) + 1;
        return true;
    }

    bool value (int arrayDepth = 0)
    {
        int numBytes = 0;

        if (! readCompressedInt (numBytes))
            return false;

        if (numBytes <= 0)
            return true;

        juce::uint8 marker = 0;

        if (! readByte (marker))
            return false;

        switch (marker)
        {
            case 1:          return skip (4);                       // int
            case 2: case 3:  return true;                           // booleans
            case 4:          return skip (8);                       // double
            case 6:          return skip (8);                       // int64
            case 5:                                                 // text
            case 8:          return skip ((size_t) numBytes - 1);   // binary
            case 7:          return array (arrayDepth);
            default:         return skip ((size_t) numBytes - 1);
        }
    }

    /** JUCE reads as many elements as the count claims, each taking at least one byte. */
    bool array (int arrayDepth)
    {
        int count = 0;

        if (arrayDepth >= limits.maxArrayDepth || ! readCompressedInt (count))
            return false;

        if (count > 0 && (size_t) count > remaining())
            return false;

        for (int i = 0; i < count; ++i)
            if (! value (arrayDepth + 1))
                return false;

        return true;
    }

    /** stop is raised where JUCE's reader ends early, so that what follows is never read. */
    bool tree (int depth, bool& stop)
    {
        if (depth > maxTreeDepth || ++numNodes > limits.maxNodes)
            return false;

        bool emptyType = false;

        if (! readString (emptyType))
            return false;

        if (emptyType)
        {
            stop = true;
            return true;
        }

        int numProperties = 0;

        if (! readCompressedInt (numProperties))
            return false;

        if (numProperties < 0)
        {
            stop = true;
            return true;
        }

        // JUCE looks each new property up among those before it, so their number is bounded too.
        if (numProperties > limits.maxPropertiesPerNode)
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            bool emptyName = false;

            if (! readString (emptyName))
                return false;

            if (! emptyName && ! value())
                return false;
        }

        int numChildren = 0;

        if (! readCompressedInt (numChildren))
            return false;

        // Storage for the children is reserved up front; each child takes bytes of its own.
        if (numChildren > 0 && (size_t) numChildren > remaining())
            return false;

        for (int i = 0; i < numChildren; ++i)
        {
            bool childStopped = false;

            if (! tree (depth + 1, childStopped))
                return false;

            if (childStopped)
                return true;
        }

        return true;
    }

    const juce::uint8* data;
    size_t size;
    size_t pos = 0;
    const CheckedTreeReader::Limits& limits;
    int numNodes = 0;
};
} // namespace

CheckedTreeReader::Limits CheckedTreeReader::unlimited()
{
    return { std::numeric_limits<size_t>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::max() };
}

bool CheckedTreeReader::isReadableTree (const void* bytes, size_t numBytes, const Limits& limits)
{
    return numBytes <= limits.maxBytes && TreeBytesChecker (bytes, numBytes, limits).isReadableTree();
}

juce::ValueTree CheckedTreeReader::read (juce::InputStream& stream)
{
    return read (stream, unlimited());
}

juce::ValueTree CheckedTreeReader::read (juce::InputStream& stream, const Limits& limits)
{
    // One byte more than allowed tells an oversized stream from a full one without reading it all.
    const auto maxRead = juce::jmin (limits.maxBytes, (size_t) std::numeric_limits<ssize_t>::max() - 1);
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, (ssize_t) maxRead + 1);

    if (! isReadableTree (bytes.getData(), bytes.getSize(), limits))
        return {};

    return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
}
