#include "media/SoundReaders.h"

#include <FLAC/stream_decoder.h>

#include <cstring>

namespace
{
// The converter's buffers are sized by the header's channels times its rate over the module's, so a
// header past any real recording's could ask for gigabytes.
constexpr double maxDataSampleRate = 768000.0;
constexpr unsigned int maxDataChannels = 64;

// JUCE's names of its readers' formats.
const char* const wavName = "WAV file";
const char* const aiffName = "AIFF file";
const char* const flacName = "FLAC file";
const char* const mp3Name = "MP3 file";

/** Reads the bytes of a reader's stream at any position and puts the stream back where it was. */
class StreamPeek
{
public:
    explicit StreamPeek (juce::InputStream& streamToPeek)
        : stream (streamToPeek), start (streamToPeek.getPosition()), size (streamToPeek.getTotalLength()) {}

    ~StreamPeek()  { stream.setPosition (start); }

    bool read (juce::int64 at, void* dest, int count)
    {
        return at >= 0 && at + count <= size && stream.setPosition (at) && stream.read (dest, count) == count;
    }

    juce::InputStream& stream;
    const juce::int64 start;
    const juce::int64 size;

    JUCE_DECLARE_NON_COPYABLE (StreamPeek)
};

//==============================================================================
/** Where the sample frames of a RIFF (WAV) or FORM (AIFF) file start, walking its chunks as the
    readers do; the last data chunk counts, as there. -1 without one. */
juce::int64 pcmDataStart (StreamPeek& peek, bool aiff)
{
    juce::int64 found = -1;
    char chunk[16];

    for (juce::int64 at = 12; peek.read (at, chunk, 8);)
    {
        const auto length = (juce::int64) (aiff ? juce::ByteOrder::bigEndianInt (chunk + 4)
                                                : juce::ByteOrder::littleEndianInt (chunk + 4));

        if (! aiff && std::memcmp (chunk, "data", 4) == 0)
            found = at + 8;

        // The sound data chunk starts with the offset of the first frame and a block size.
        if (aiff && std::memcmp (chunk, "SSND", 4) == 0 && peek.read (at + 8, chunk + 8, 4))
            found = at + 16 + (juce::int64) juce::ByteOrder::bigEndianInt (chunk + 8);

        at += 8 + length + (length & 1);
    }

    return found;
}

juce::int64 pcmHeldLength (StreamPeek& peek, const juce::AudioFormatReader& reader, bool aiff)
{
    const auto bytesPerFrame = (juce::int64) (reader.numChannels * reader.bitsPerSample / 8);
    const auto start = pcmDataStart (peek, aiff);

    if (bytesPerFrame <= 0 || start < 0 || start >= peek.size)
        return 0;

    return (peek.size - start) / bytesPerFrame;
}

//==============================================================================
/** Asks libFLAC, with a decoder of its own over the reader's stream, which samples it can seek to:
    a seek reaches a sample only when the frame holding it is there whole. */
class FlacReach
{
public:
    explicit FlacReach (juce::InputStream& streamToRead) : stream (streamToRead)
    {
        stream.setPosition (0);

        if (decoder != nullptr
            && FLAC__stream_decoder_init_stream (decoder, read, seek, tell, length, eof, write, metadata, error, this)
                   == FLAC__STREAM_DECODER_INIT_STATUS_OK)
            FLAC__stream_decoder_process_until_end_of_metadata (decoder);
    }

    ~FlacReach()
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    /** The claimed length when its last sample is reached, else the end of the last whole frame. */
    juce::int64 heldLength (juce::int64 claimed)
    {
        claimed = juce::jmin (claimed, (juce::int64) totalSamples);

        if (claimed <= 0 || reaches (claimed - 1))
            return juce::jmax ((juce::int64) 0, claimed);

        if (! reaches (0))
            return 0;

        juce::int64 reached = 0, missing = claimed - 1;

        while (missing - reached > 1)
        {
            const auto middle = reached + (missing - reached) / 2;
            (reaches (middle) ? reached : missing) = middle;
        }

        return reached + 1;
    }

private:
    bool reaches (juce::int64 sample)
    {
        if (FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) sample))
            return true;

        FLAC__stream_decoder_flush (decoder);   // out of the seek error, for the next seek
        return false;
    }

    static FlacReach& of (void* data)  { return *static_cast<FlacReach*> (data); }

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
    {
        const auto got = of (data).stream.read (buffer, (int) juce::jmin (*bytes, (size_t) (1 << 20)));
        *bytes = (size_t) juce::jmax (0, got);
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
    {
        return of (data).stream.setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                   : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
    {
        *offset = (FLAC__uint64) of (data).stream.getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* size, void* data)
    {
        *size = (FLAC__uint64) juce::jmax ((juce::int64) 0, of (data).stream.getTotalLength());
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eof (const FLAC__StreamDecoder*, void* data)  { return of (data).stream.isExhausted(); }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*)
    {
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data)
    {
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO)
            of (data).totalSamples = block->data.stream_info.total_samples;
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    juce::InputStream& stream;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    FLAC__uint64 totalSamples = 0;

    JUCE_DECLARE_NON_COPYABLE (FlacReach)
};

//==============================================================================
struct Mp3Frame
{
    int bytes = 0;
    int samples = 0;
    /** Bytes of side information after the header, where an encoder's tag frame names itself. */
    int sideInfoBytes = 0;
};

bool parseMp3Header (juce::uint32 header, Mp3Frame& frame)
{
    static constexpr int kilobits[5][15] = {
        { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },   // MPEG-1 layer I
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },      // MPEG-1 layer II
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },       // MPEG-1 layer III
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },      // MPEG-2 and 2.5 layer I
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } };         // MPEG-2 and 2.5 layers II, III
    static constexpr int mpeg1Rates[3] = { 44100, 48000, 32000 };

    const int version = (int) (header >> 19) & 3;   // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    const int layer = 4 - ((int) (header >> 17) & 3);
    const int bitrateIndex = (int) (header >> 12) & 15;
    const int rateIndex = (int) (header >> 10) & 3;

    // Free-format frames (bitrate 0) have no size in their header: the walk ends there.
    if ((header >> 21) != 0x7ff || version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;

    const bool mpeg1 = version == 3;
    const bool mono = ((header >> 6) & 3) == 3;
    const int rate = mpeg1Rates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
    const int kbps = kilobits[mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4)][bitrateIndex];
    const int padding = (int) (header >> 9) & 1;

    frame.samples = layer == 1 ? 384 : (layer == 3 && ! mpeg1 ? 576 : 1152);
    frame.bytes = layer == 1 ? (12000 * kbps / rate + padding) * 4 : frame.samples / 8 * 1000 * kbps / rate + padding;
    frame.sideInfoBytes = layer != 3 ? 0 : (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    return frame.bytes > 4;
}

/** Walks an MP3's frames as the decoder meets them: past an ID3v2 tag, from the first frame
    header, frame after whole frame; an encoder's tag frame holds no sound. */
struct Mp3Walk
{
    juce::int64 samples = 0;
    /** A frame of other than 1152 samples: the decoder counts and seeks every frame as 1152. */
    bool misread = false;

    explicit Mp3Walk (StreamPeek& peek)
    {
        juce::int64 at = 0;
        juce::uint8 bytes[10];

        if (peek.read (0, bytes, 10) && std::memcmp (bytes, "ID3", 3) == 0 && bytes[4] != 0xff
            && ((bytes[6] | bytes[7] | bytes[8] | bytes[9]) & 0x80) == 0)
            at = 10 + (((juce::int64) bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9]);

        // The decoder looks this far for its first frame.
        const auto searchEnd = at + 32768;
        Mp3Frame frame;

        while (at < searchEnd && peek.read (at, bytes, 4) && ! parseMp3Header (juce::ByteOrder::bigEndianInt (bytes), frame))
            ++at;

        int frames = 0;

        for (; peek.read (at, bytes, 4) && parseMp3Header (juce::ByteOrder::bigEndianInt (bytes), frame); ++frames)
        {
            if (at + frame.bytes > peek.size)
                break;

            misread = misread || frame.samples != 1152;

            if (! (frames == 0 && isTagFrame (peek, at, frame)))
                samples += frame.samples;

            at += frame.bytes;
        }

        // A lone header-like pattern in other data is no MP3: the decoder would play it as noise.
        if (frames < 2)
            samples = 0;
    }

    static bool isTagFrame (StreamPeek& peek, juce::int64 at, const Mp3Frame& frame)
    {
        char name[4];
        return frame.sideInfoBytes > 0 && peek.read (at + 4 + frame.sideInfoBytes, name, 4)
               && (std::memcmp (name, "Xing", 4) == 0 || std::memcmp (name, "Info", 4) == 0);
    }
};

//==============================================================================
bool playable (const juce::AudioFormatReader& reader)
{
    return reader.numChannels > 0 && reader.numChannels <= maxDataChannels
           && reader.sampleRate > 0.0 && reader.sampleRate <= maxDataSampleRate;
}

/** The reader as the project keeps it, its length cut to what is there; none when refused. */
std::unique_ptr<juce::AudioFormatReader> checked (std::unique_ptr<juce::AudioFormatReader> reader)
{
    if (reader == nullptr || ! playable (*reader) || reader->input == nullptr)
        return {};

    if (reader->getFormatName() == mp3Name)
    {
        StreamPeek peek (*reader->input);

        // Layer III below 32 kHz (MPEG-2 and 2.5) and layer I: read at twice their length or more,
        // with gaps, and sought to the wrong place.
        if (Mp3Walk (peek).misread)
            return {};
    }

    const auto claimed = reader->lengthInSamples;
    reader->lengthInSamples = SoundReaders::heldLength (*reader);

    // A header that promises sound where there is none.
    if (claimed > 0 && reader->lengthInSamples == 0)
        return {};

    return reader;
}
}

//==============================================================================
juce::int64 SoundReaders::heldLength (juce::AudioFormatReader& reader)
{
    const auto claimed = juce::jmax ((juce::int64) 0, reader.lengthInSamples);

    if (reader.input == nullptr)
        return claimed;

    StreamPeek peek (*reader.input);
    const auto format = reader.getFormatName();
    auto held = claimed;

    if (format == wavName || format == aiffName)
        held = pcmHeldLength (peek, reader, format == aiffName);
    else if (format == flacName)
        held = FlacReach (peek.stream).heldLength (claimed);
    else if (format == mp3Name)
        held = Mp3Walk (peek).samples;

    // Ogg Vorbis takes its length from the last whole page there is.
    return juce::jmin (claimed, held);
}

std::unique_ptr<juce::AudioFormatReader> SoundReaders::forStream (juce::AudioFormatManager& formats,
                                                                  std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return {};

    const auto start = stream->getPosition();

    for (auto* format : formats)
    {
        if (auto* made = format->createReaderFor (stream.get(), false))
        {
            stream.release();   // the reader owns it now
            return checked (std::unique_ptr<juce::AudioFormatReader> (made));
        }

        stream->setPosition (start);
    }

    return {};
}

std::unique_ptr<juce::AudioFormatReader> SoundReaders::forFile (juce::AudioFormatManager& formats, const juce::File& file)
{
    // Opened as it is: a name that lies about the content reads as the content does.
    return forStream (formats, file.createInputStream());
}
