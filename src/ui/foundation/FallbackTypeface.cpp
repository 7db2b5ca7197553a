/*
 * Shares text out among faces. Layout puts the text in visual order, cuts it into runs of one
 * slot, lets that slot's face place the run and tags the glyph numbers with the slot; the outline
 * and edge table calls read the tag to reach the same face. Slots are appended and never removed,
 * so glyph numbers handed out earlier stay valid. The typeface's lock guards the slots and is
 * taken before the lock of the shared Faces.
 */
#include "FallbackTypeface.h"

namespace
{
// Far beyond any character: every face draws it with its missing-glyph box.
constexpr juce::juce_wchar missingCharacter = 0x10fffd;

// The sides a letter connects on: right joins the letter before it, dual joins both neighbours,
// causing makes its neighbours join without changing shape itself, and transparent is passed over
// when neighbours are sought.
enum class Joining { none, right, dual, causing, transparent };

struct ArabicLetter
{
    juce::juce_wchar forms;  // isolated, final, initial, medial follow from here
    Joining joining;
};

/** The basic Arabic letters U+0621-U+064A and their presentation forms. */
ArabicLetter arabicLetter (juce::juce_wchar c)
{
    // Indexed by c - 0x621, so the zero rows must stay to keep the later ones in place. U+0628 is
    // row 7: isolated 0xfe8f, final 0xfe90, initial 0xfe91, medial 0xfe92.
    static constexpr ArabicLetter letters[] = {
        { 0xfe80, Joining::none },  { 0xfe81, Joining::right }, { 0xfe83, Joining::right }, { 0xfe85, Joining::right },
        { 0xfe87, Joining::right }, { 0xfe89, Joining::dual },  { 0xfe8d, Joining::right }, { 0xfe8f, Joining::dual },
        { 0xfe93, Joining::right }, { 0xfe95, Joining::dual },  { 0xfe99, Joining::dual },  { 0xfe9d, Joining::dual },
        { 0xfea1, Joining::dual },  { 0xfea5, Joining::dual },  { 0xfea9, Joining::right }, { 0xfeab, Joining::right },
        { 0xfead, Joining::right }, { 0xfeaf, Joining::right }, { 0xfeb1, Joining::dual },  { 0xfeb5, Joining::dual },
        { 0xfeb9, Joining::dual },  { 0xfebd, Joining::dual },  { 0xfec1, Joining::dual },  { 0xfec5, Joining::dual },
        { 0xfec9, Joining::dual },  { 0xfecd, Joining::dual },  { 0, Joining::none },       { 0, Joining::none },
        { 0, Joining::none },       { 0, Joining::none },       { 0, Joining::none },       { 0, Joining::causing },
        { 0xfed1, Joining::dual },  { 0xfed5, Joining::dual },  { 0xfed9, Joining::dual },  { 0xfedd, Joining::dual },
        { 0xfee1, Joining::dual },  { 0xfee5, Joining::dual },  { 0xfee9, Joining::dual },  { 0xfeed, Joining::right },
        { 0xfeef, Joining::right }, { 0xfef1, Joining::dual },
    };

    if (c >= 0x621 && c <= 0x64a)
        return letters[c - 0x621];

    if ((c >= 0x64b && c <= 0x65f) || c == 0x670)
        return { 0, Joining::transparent };

    return { 0, Joining::none };
}

bool isDigit (juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 0x660 && c <= 0x669) || (c >= 0x6f0 && c <= 0x6f9);
}

bool isRightToLeft (juce::juce_wchar c)
{
    // The last range holds the forms joinArabic writes, so its output still counts as
    // right-to-left when visualOrder looks for runs. Digits are ruled out first because two of
    // their ranges lie inside 0x590-0x8ff.
    return ! isDigit (c) && ((c >= 0x590 && c <= 0x8ff) || (c >= 0xfb1d && c <= 0xfdff) || (c >= 0xfe70 && c <= 0xfeff));
}

/** Neither a letter of a script nor a digit: it takes the direction of the run around it. */
bool isNeutral (juce::juce_wchar c)
{
    return ! isRightToLeft (c) && ! isDigit (c) && ! juce::CharacterFunctions::isLetter (c);
}

bool joinsForward (Joining j)   { return j == Joining::dual || j == Joining::causing; }
bool joinsBackward (Joining j)  { return j == Joining::dual || j == Joining::right || j == Joining::causing; }

/** Each Arabic letter replaced by the form its neighbours call for, in logical order. */
void joinArabic (juce::Array<juce::juce_wchar>& chars)
{
    const auto n = chars.size();
    // Forms go into a copy because neighbours are looked up by their original letters: the table
    // has no rows for presentation forms, so a neighbour already replaced would seem unjoined.
    juce::Array<juce::juce_wchar> joined (chars);

    for (int i = 0; i < n; ++i)
    {
        const auto letter = arabicLetter (chars[i]);

        if (letter.forms == 0)
            continue;

        auto before = Joining::none, after = Joining::none;

        for (int j = i - 1; j >= 0; --j)
            if (const auto k = arabicLetter (chars[j]).joining; k != Joining::transparent)
            {
                before = k;
                break;
            }

        for (int j = i + 1; j < n; ++j)
            if (const auto k = arabicLetter (chars[j]).joining; k != Joining::transparent)
            {
                after = k;
                break;
            }

        const auto joinsPrevious = joinsForward (before) && joinsBackward (letter.joining);
        const auto joinsNext = joinsForward (letter.joining) && joinsBackward (after);
        int form = 0;

        // For U+0628 followed by U+0627, the first joins forward and becomes 0xfe8f + 2 = 0xfe91,
        // the second joins backward and becomes 0xfe8d + 1 = 0xfe8e.
        if (letter.joining == Joining::dual)
            form = joinsPrevious ? (joinsNext ? 3 : 1) : (joinsNext ? 2 : 0);
        else if (letter.joining == Joining::right)
            form = joinsPrevious ? 1 : 0;

        joined.set (i, letter.forms + (juce::juce_wchar) form);
    }

    chars.swapWith (joined);
}
}

//==============================================================================
FallbackTypeface::Faces::Faces (juce::StringArray preferredFamilies)
    : families (std::move (preferredFamilies))
{
    // Preferred families that are not installed are dropped, from the end so that the indexes
    // still to visit hold; the other installed ones follow without duplicates. After this the
    // order is fixed, since loaded and found both refer to families by index.
    auto installed = juce::Font::findAllTypefaceNames();
    for (int i = families.size(); --i >= 0;)
        if (! installed.contains (families[i]))
            families.remove (i);

    for (const auto& family : installed)
        families.addIfNotAlreadyThere (family);

    loaded.resize (families.size());
}

bool FallbackTypeface::Faces::hasGlyph (juce::Typeface& face, juce::juce_wchar c)
{
    juce::Path glyph, missing;
    // A missing character can still yield an outline, the box, so a successful call is not enough
    // and the two outlines are compared.
    face.getOutlineForGlyph ((int) missingCharacter, missing);

    if (! face.getOutlineForGlyph ((int) c, glyph))
        return false;

    return glyph != missing;
}

juce::Typeface::Ptr FallbackTypeface::Faces::candidate (int index)
{
    // Loaded on first need, under the lock faceFor holds. A face that fails to load stays null and
    // is tried again at the next call.
    if (loaded[index] == nullptr)
    {
        // Straight from the installed file: the look and feel's name mapping is not wanted here.
        const juce::Font font (families[index], juce::Font::getDefaultStyle(), 12.0f);
        loaded.set (index, juce::Typeface::createSystemTypefaceFor (font));
    }

    return loaded[index];
}

juce::Typeface::Ptr FallbackTypeface::Faces::faceFor (juce::juce_wchar c)
{
    const juce::ScopedLock sl (lock);

    if (const auto known = found.find (c); known != found.end())
        return known->second >= 0 ? candidate (known->second) : nullptr;

    for (int i = 0; i < families.size(); ++i)
        if (auto face = candidate (i); face != nullptr && hasGlyph (*face, c))
        {
            found[c] = i;
            return face;
        }

    // The miss is remembered too, since finding it out may load every installed face.
    found[c] = -1;
    return nullptr;
}

//==============================================================================
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr mainFace, Faces::Ptr fallbackFaces)
    : juce::Typeface (mainFace->getName(), mainFace->getStyle()),
      main (std::move (mainFace)), fallbacks (std::move (fallbackFaces))
{
    // -1 marks a character not looked up yet. Slot 0 stands for the main face, which is why it is
    // added before any fallback.
    latinSlots.fill (-1);
    slots.add (main);
}

juce::String FallbackTypeface::visualOrder (const juce::String& text)
{
    bool anyRightToLeft = false;

    for (auto t = text.getCharPointer(); ! t.isEmpty() && ! anyRightToLeft;)
        anyRightToLeft = isRightToLeft (t.getAndAdvance());

    if (! anyRightToLeft)
        return text;

    juce::Array<juce::juce_wchar> chars;

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        chars.add (t.getAndAdvance());

    // Joining needs the neighbours in logical order, so it comes before the reversal.
    joinArabic (chars);

    // A run starts at a right-to-left letter and takes the digits and neutrals up to the last
    // right-to-left letter or digit before a left-to-right letter; numbers keep their own order.
    for (int start = 0; start < chars.size();)
    {
        if (! isRightToLeft (chars[start]))
        {
            ++start;
            continue;
        }

        int end = start + 1;

        for (int i = start + 1; i < chars.size() && (isRightToLeft (chars[i]) || isDigit (chars[i]) || isNeutral (chars[i])); ++i)
            if (! isNeutral (chars[i]))
                end = i + 1;

        // With A and B right-to-left letters, "A 12 B!" has a run that ends after B. Reversed it
        // reads "B 21 A", and the loop below turns the digits back to give "B 12 A!", the mark
        // staying outside the run.
        std::reverse (chars.begin() + start, chars.begin() + end);

        for (int i = start; i < end;)
        {
            int digitsEnd = i;

            while (digitsEnd < end && isDigit (chars[digitsEnd]))
                ++digitsEnd;

            std::reverse (chars.begin() + i, chars.begin() + digitsEnd);
            i = juce::jmax (i + 1, digitsEnd);
        }

        start = end;
    }

    juce::String result;
    result.preallocateBytes ((size_t) text.getNumBytesAsUTF8() + 16);

    for (auto c : chars)
        result += juce::String::charToString (c);

    return result;
}

// The caller holds the lock, because a first lookup writes to the tables and may add a slot. A
// character that no face has gets slot 0 and so appears as the main face draws it.
int FallbackTypeface::slotFor (juce::juce_wchar c)
{
    // The scripts below U+3000 are read from a table rather than the map: text is laid out often.
    if (c < (juce::juce_wchar) latinSlots.size() && latinSlots[(size_t) c] >= 0)
        return latinSlots[(size_t) c];

    if (const auto known = slotOfChar.find (c); known != slotOfChar.end())
        return known->second;

    int slot = 0;

    // Spaces and controls draw nothing in any face: the main face's advance stands.
    if (c > ' ' && ! Faces::hasGlyph (*main, c))
        if (auto face = fallbacks->faceFor (c))
        {
            // A face already in use keeps its one slot, so neighbouring characters it draws fall
            // into one run.
            slot = slots.indexOf (face);

            if (slot < 0)
            {
                slot = slots.size();
                slots.add (face);
            }
        }

    // The table holds signed chars, so a slot of 128 or more goes to the map; the table entry
    // stays -1 and later lookups go on to the map.
    if (c < (juce::juce_wchar) latinSlots.size() && slot < 128)
        latinSlots[(size_t) c] = (signed char) slot;
    else
        slotOfChar[c] = slot;

    return slot;
}

// The low 21 bits hold the face's own glyph, enough for code points up to 0x10ffff: glyph 0x1f600
// of slot 1 travels as 0x21f600. A slot that does not exist gives nullptr. The plain pointer may
// be used after the lock is released because slots keeps a reference to the face.
juce::Typeface* FallbackTypeface::faceOfGlyph (int glyphNumber, int& ownGlyph)
{
    const juce::ScopedLock sl (lock);
    ownGlyph = glyphNumber & ((1 << slotShift) - 1);
    return slots[glyphNumber >> slotShift].get();
}

float FallbackTypeface::getAscent() const                { return main->getAscent(); }
float FallbackTypeface::getDescent() const               { return main->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const  { return main->getHeightToPointsFactor(); }
bool FallbackTypeface::isHinted() const                  { return main->isHinted(); }

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    {
        const juce::ScopedLock sl (lock);
        bool mainAlone = true;

        for (auto t = text.getCharPointer(); ! t.isEmpty() && mainAlone;)
        {
            const auto c = t.getAndAdvance();
            // Right-to-left text takes the full layout even if the main face has its letters,
            // since joining changes the glyphs and with them the width.
            mainAlone = ! isRightToLeft (c) && slotFor (c) == 0;
        }

        if (mainAlone)
            return main->getStringWidth (text);
    }

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.getLast();
}

// Yields one offset more than glyphs, beginning with 0, so getStringWidth can take the last offset
// as the width.
void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    const auto shown = visualOrder (text);
    float x = 0.0f;
    xOffsets.add (x);

    const juce::ScopedLock sl (lock);

    // Each run of characters one face draws is laid out by that face, kerning included.
    for (auto t = shown.getCharPointer(); ! t.isEmpty();)
    {
        const auto slot = slotFor (*t);
        const auto start = t;

        // slotFor repeats its answer for the same character, so a run takes at least one character
        // and the outer loop advances.
        while (! t.isEmpty() && slotFor (*t) == slot)
            ++t;

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        const auto wholeText = start == shown.getCharPointer() && t.isEmpty();
        slots[slot]->getGlyphPositions (wholeText ? shown : juce::String (start, t), runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (runGlyphs[i] | (slot << slotShift));
            // A run's offsets count from its own start: after a run that ends at 30, offsets of 0,
            // 8 and 17 add 38 and 47.
            xOffsets.add (x + runOffsets[i + 1]);
        }

        x += runOffsets.getLast();
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    int own = 0;
    auto* face = faceOfGlyph (glyphNumber, own);
    return face != nullptr && face->getOutlineForGlyph (own, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    int own = 0;
    auto* face = faceOfGlyph (glyphNumber, own);
    return face != nullptr ? face->getEdgeTableForGlyph (own, transform, fontHeight) : nullptr;
}
