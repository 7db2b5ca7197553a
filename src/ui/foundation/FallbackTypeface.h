#pragma once

#include <juce_graphics/juce_graphics.h>
#include <array>
#include <map>

/** A typeface that draws each character its main face lacks with an installed face that has
    it. JUCE's FreeType faces on Linux draw a missing character as the face's empty box, so a
    product or preset name with an emoji or Arabic letters would show boxes.

    Runs of Arabic letters are put in visual order and given their joined forms, which JUCE
    leaves to the platform's text layout and Linux's build does not do. */
class FallbackTypeface : public juce::Typeface
{
public:
    /** The installed faces tried for missing characters, and what each was found to have.
        One set serves every wrapped face. */
    class Faces : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Faces>;

        /** Families tried first, in order, before the other installed ones. */
        explicit Faces (juce::StringArray preferredFamilies = { "DejaVu Sans", "Noto Sans", "Droid Sans Fallback" });

        /** The installed face that draws c, or nullptr when none does. */
        juce::Typeface::Ptr faceFor (juce::juce_wchar c);

        /** True when face draws c with a glyph of its own rather than its missing-glyph box. */
        static bool hasGlyph (juce::Typeface& face, juce::juce_wchar c);

    private:
        juce::Typeface::Ptr candidate (int index);

        juce::StringArray families;
        juce::Array<juce::Typeface::Ptr> loaded;
        std::map<juce::juce_wchar, int> found;  // character -> index in families, -1 for none
        juce::CriticalSection lock;
    };

    FallbackTypeface (juce::Typeface::Ptr mainFace, Faces::Ptr fallbacks);

    /** The text as it is drawn left to right: Arabic runs reversed and joined. Same length. */
    static juce::String visualOrder (const juce::String& text);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

private:
    /** Glyph numbers of the main face are its own; a fallback's carry its face's slot above them. */
    static constexpr int slotShift = 21;

    int slotFor (juce::juce_wchar c);
    juce::Typeface* faceOfGlyph (int glyphNumber, int& ownGlyph);

    juce::Typeface::Ptr main;
    Faces::Ptr fallbacks;
    juce::Array<juce::Typeface::Ptr> slots;  // slot n + 1 holds the n-th fallback face used
    std::map<juce::juce_wchar, int> slotOfChar;
    std::array<signed char, 0x3000> latinSlots;
    juce::CriticalSection lock;
};
