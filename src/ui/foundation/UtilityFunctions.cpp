#include "ui/foundation/UtilityFunctions.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
// The byte count in front of the data comes from stored text: a count that the characters after
// the dot cannot hold would make JUCE allocate that much (or wrap a negative one), so such text
// decodes to nothing.
bool hasPlausibleByteCount (const juce::String& encoded)
{
    const auto dot = encoded.indexOfChar ('.');

    if (dot <= 0 || dot > 10 || ! encoded.substring (0, dot).containsOnly ("0123456789"))
        return false;

    juce::int64 count = 0;

    for (int i = 0; i < dot; ++i)
        count = count * 10 + (encoded[i] - '0');

    const auto dataChars = (juce::int64) encoded.length() - dot - 1;
    return count <= (dataChars * 6) / 8;
}
}

juce::File getCommonDocumentsFolder()
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("ZEPHRIN_COMMON_ROOT", {});

    // A relative root would land in whatever folder the host happens to run in.
    if (root.isNotEmpty() && juce::File::isAbsolutePath (root))
        return juce::File (root);

    return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
}

juce::String GetUserFolder (bool commonToAllUsers)
{
    if (commonToAllUsers)
        return getCommonDocumentsFolder().getFullPathName() + "/RavodiZarid";

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName();
}

juce::File GetLogFolder()
{
    return juce::File (GetUserFolder (false) + "/Zephrin/").getChildFile ("Logs");
}

juce::String ReplaceWithNiceMenuChars (const juce::String& text)
{
    return text;
}

juce::String EncryptTextToBase64String (const juce::String& text, const juce::String& key)
{
    if (text.isEmpty())
        return {};

    const juce::BlowFish cipher (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());

    juce::MemoryBlock data (text.toRawUTF8(), text.getNumBytesAsUTF8());
    cipher.encrypt (data);
    return data.toBase64Encoding();
}

juce::String DecryptTextFromBase64String (const juce::String& encoded, const juce::String& key)
{
    if (encoded.isEmpty())
        return {};

    const juce::BlowFish cipher (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());

    if (! hasPlausibleByteCount (encoded))
        return {};

    juce::MemoryBlock data;
    data.fromBase64Encoding (encoded);

    // A length that is no multiple of 8 is left as it is; bad padding keeps the full length.
    const auto size = cipher.decrypt (data.getData(), data.getSize());

    if (size >= 0)
        data.setSize ((size_t) size);

    // Decoding stops at a zero byte, so a stray lead byte at the end cannot read past the data.
    data.append ("", 1);
    return juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (data.getData())));
}
