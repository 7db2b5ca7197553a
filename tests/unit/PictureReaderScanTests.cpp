/*
 * Scans the program's source text for calls that give bytes to JUCE's bitmap readers and fails
 * with a list of those not permitted. Every .cpp, .h and .mm file below src is compared line by
 * line with a list of call names. PictureBytes.cpp is exempt as a whole, and files that show
 * built-in pictures are exempt for named calls only.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <map>

namespace
{
/** Calls that hand bytes to JUCE's own bitmap readers (Drawable's image-data factories fall back
    to them for anything that is not SVG). */
const juce::StringArray& readerCalls()
{
    // These are matched as plain text, so spacing counts: decodeImage is found only when a space
    // and a bracket follow it. A match inside a comment counts too.
    static const juce::StringArray calls {
        "ImageFileFormat::loadFrom", "ImageCache::getFromMemory", "ImageCache::getFromFile",
        "findImageFormatForStream", "findImageFormatForFileExtension", "decodeImage (",
        "Drawable::createFromImageData", "Drawable::createFromImageFile"
    };
    return calls;
}

/** Files that read only pictures of the program's own bundle, with the calls they may make. */
const std::map<juce::String, juce::StringArray>& embeddedResourceReaders()
{
    // Keys are paths relative to src with forward slashes and must match exactly, so a file that
    // is moved or renamed loses its permission until its key is changed.
    static const std::map<juce::String, juce::StringArray> allowed {
        { "ui/foundation/ColorPicker.cpp", { "ImageCache::getFromMemory", "Drawable::createFromImageData" } },
        { "ui/foundation/SafeDialog.cpp", { "ImageCache::getFromMemory" } },
        { "ui/foundation/ZephrinLookAndFeel.cpp", { "ImageCache::getFromMemory" } },
        { "ui/foundation/EmbeddedPicture.cpp", { "Drawable::createFromImageData" } },
        { "routing/BuiltInPanelArt.cpp", { "ImageCache::getFromMemory" } },
        { "routing/CableMgr.cpp", { "ImageCache::getFromMemory", "Drawable::createFromImageData" } },
        { "rack/ModuleNoteTape.cpp", { "ImageCache::getFromMemory" } },
        { "performance/MTK.cpp", { "ImageCache::getFromMemory" } },
        { "interface/AboutBox.cpp", { "Drawable::createFromImageData" } },
        // Our own reader of GIF data has a member of that name.
        { "ui/foundation/GifDecoder.cpp", { "decodeImage (" } },
        { "ui/foundation/GifDecoder.h", { "decodeImage (" } },
    };
    return allowed;
}
}

TEST (PictureReaders, OnlyPictureBytesAndEmbeddedResourcesReachJuceBitmapReaders)
{
    const auto src = juce::File (ZEPHRIN_SOURCE_ROOT).getChildFile ("src");
    ASSERT_TRUE (src.isDirectory());
    juce::StringArray offences;
    int filesRead = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (src, true, "*.cpp;*.h;*.mm", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        // Windows paths use backslashes, which would never match the keys above.
        const auto relative = file.getRelativePathFrom (src).replaceCharacter ('\\', '/');

        if (relative == "ui/foundation/PictureBytes.cpp")
            continue;

        ++filesRead;
        // A file without an entry gets an empty list, so any reader call in it is an offence.
        const auto allowed = embeddedResourceReaders().count (relative) != 0 ? embeddedResourceReaders().at (relative)
                                                                              : juce::StringArray();
        const auto lines = juce::StringArray::fromLines (file.loadFileAsString());

        for (int i = 0; i < lines.size(); ++i)
            for (const auto& call : readerCalls())
                if (lines[i].contains (call) && ! allowed.contains (call))
                    offences.add (relative + ":" + juce::String (i + 1) + ": " + lines[i].trim());
    }

    // Guards against a scan that passes because it found hardly any sources.
    EXPECT_GT (filesRead, 100);
    EXPECT_TRUE (offences.isEmpty()) << "Bytes from outside must be read through PictureBytes:\n"
                                     << offences.joinIntoString ("\n");
}
