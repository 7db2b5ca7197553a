/*
 * Keeps parsed SVG drawings in one shared list, each with its source address and a use count.
 * getFromMemory parses a document once and counts further requests for the same address;
 * IncrementUse adds a use and remove takes one away, destroying the drawing with the last. The
 * cache keeps ownership, so callers must not delete what they get. IsSVG is a separate check on
 * raw bytes.
 */
#include "ui/foundation/SVNCache.h"

SVNCache* SVNCache::svnc = nullptr;

SVNCache::~SVNCache()
{
    if (svnc == this)
        svnc = nullptr;
}

SVNCache& SVNCache::get()
{
    if (svnc == nullptr)
        svnc = new SVNCache();

    return *svnc;
}

void SVNCache::deleteInstance()
{
    delete svnc;
    svnc = nullptr;
}

juce::DrawableComposite* SVNCache::getFromMemory (const void* data, int size)
{
    auto& cache = get();

    for (auto& entry : cache.entries)
    {
        // The address alone is the key; neither size nor content is compared, so the bytes must
        // stay unchanged while the entry lives.
        if (entry.source == data)
        {
            ++entry.useCount;
            return entry.drawing.get();
        }
    }

    if (data == nullptr || size <= 0)
        return nullptr;

    // Only an SVG document is parsed here: JUCE's own fallback would hand other bytes to its
    // bitmap readers, which must never see bytes from outside.
    const auto xml = juce::parseXML (juce::String::createStringFromData (data, size));
    auto parsed = xml != nullptr && xml->hasTagName ("svg") ? juce::Drawable::createFromSVG (*xml) : nullptr;

    auto* composite = dynamic_cast<juce::DrawableComposite*> (parsed.get());

    if (composite == nullptr)
        return nullptr;

    // Released only after the cast succeeded, so a drawing of another type is still deleted by
    // parsed.
    parsed.release();
    cache.entries.push_back ({ std::unique_ptr<juce::DrawableComposite> (composite), data, size, 1 });
    return composite;
}

juce::DrawableComposite* SVNCache::IncrementUse (juce::DrawableComposite* drawing)
{
    auto& cache = get();

    for (auto& entry : cache.entries)
    {
        if (entry.drawing.get() == drawing && drawing != nullptr)
        {
            ++entry.useCount;
            return drawing;
        }
    }

    return nullptr;
}

void SVNCache::remove (juce::DrawableComposite* drawing)
{
    // Returns without creating a cache, unlike the methods that go through get.
    if (svnc == nullptr || drawing == nullptr)
        return;

    auto& entries = svnc->entries;

    for (auto i = entries.size(); i-- > 0;)
    {
        if (entries[i].drawing.get() != drawing)
            continue;

        if (entries[i].useCount <= 1)
        {
            entries.erase (entries.begin() + (std::ptrdiff_t) i);

            // With 3 entries in room for 8 the storage shrinks; with 4 it stays.
            if (entries.size() * 2 < entries.capacity())
                entries.shrink_to_fit();
        }
        else
        {
            --entries[i].useCount;
        }

        return;
    }
}

int SVNCache::getUseCount (const juce::DrawableComposite* drawing) const noexcept
{
    for (auto& entry : entries)
        if (entry.drawing.get() == drawing)
            return entry.useCount;

    return 0;
}

bool IsSVG (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const int limit = juce::jmin (size, 128);
    int matched = 0;
    const char pattern[] = "svg";

    for (int i = 0; i < limit && bytes[i] != 0; ++i)
    {
        // Latin-1 letters: only ASCII ones can match, so an ASCII lower-casing suffices.
        const auto c = (char) (bytes[i] >= 'A' && bytes[i] <= 'Z' ? bytes[i] + 32 : bytes[i]);

        if (c == pattern[matched])
        {
            if (++matched == 3)
                return true;
        }
        else
        {
            // A mismatching letter may itself start the word: in "ssvg" the second s sets the
            // count back to 1 and the match still completes.
            matched = (c == pattern[0]) ? 1 : 0;
        }
    }

    return false;
}
