#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The process-wide cache of parsed SVG drawings, keyed by the address of their bytes and
    shared with a use count; a drawing is destroyed with its last use.

    Callers keep the bytes alive and unchanged at that address while they hold a use.
    Message thread only; no lock. */
class SVNCache
{
public:
    struct SVNCacheData
    {
        std::unique_ptr<juce::DrawableComposite> drawing;
        const void* source = nullptr;
        int sourceSize = 0;
        int useCount = 0;
    };

    SVNCache() = default;
    /** Destroys every drawing whatever its use count, and clears svnc. */
    ~SVNCache();

    /** The cached drawing for these bytes, parsed on first use; one use is taken for the
        caller. Null when the bytes are not an SVG document. */
    static juce::DrawableComposite* getFromMemory (const void* data, int size);

    /** Takes one more use of a cached drawing; null, changing nothing, when it is not cached. */
    static juce::DrawableComposite* IncrementUse (juce::DrawableComposite* drawing);

    /** Returns one use; the drawing is destroyed when its last use comes back. */
    static void remove (juce::DrawableComposite* drawing);

    /** For inspection: entries held, and the use count of a drawing (0 when not cached). */
    int getNumEntries() const noexcept  { return (int) entries.size(); }
    int getUseCount (const juce::DrawableComposite* drawing) const noexcept;

    /** Deletes the cache, if any, with every drawing in it. Nothing else deletes it. */
    static void deleteInstance();

    static SVNCache* svnc;

private:
    static SVNCache& get();

    std::vector<SVNCacheData> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SVNCache)
};

/** Whether image bytes look like SVG text: "svg" in any case within the first 128 bytes,
    before any zero byte. */
bool IsSVG (const void* data, int size);
