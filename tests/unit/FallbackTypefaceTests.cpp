/*
 * Checks how text is reordered for drawing from left to right: Arabic letters take their joined
 * forms, right-to-left runs are reversed, and Latin text and digits keep their order. Inputs and
 * results are built from code points and compared as hex.
 */
#include "ui/foundation/FallbackTypeface.h"

#include <gtest/gtest.h>

namespace
{
juce::String codes (std::initializer_list<juce::juce_wchar> chars)
{
    juce::String s;

    for (auto c : chars)
        s += juce::String::charToString (c);

    return s;
}

// Turns a text into its code points, so that a failure prints readable numbers in place of letters
// that may look alike.
juce::String hex (const juce::String& s)
{
    juce::StringArray parts;

    for (auto t = s.getCharPointer(); ! t.isEmpty();)
        parts.add (juce::String::toHexString ((int) t.getAndAdvance()));

    return parts.joinIntoString (" ");
}
}

TEST (FallbackTypefaceOrder, ArabicRunsAreJoinedAndReversedAndTheRestStays)
{
    // سلام: seen initial, lam medial, alef final (it never joins onward), meem alone.
    const auto salam = codes ({ 0x633, 0x644, 0x627, 0x645 });
    // Listed as drawn, from left to right, so the last letter, meem, comes first.
    const auto salamShown = codes ({ 0xfee1, 0xfe8e, 0xfee0, 0xfeb3 });

    struct Case { const char* what; juce::String text, shown; };
    const Case cases[] {
        { "Latin alone", "Bass 1", "Bass 1" },
        { "one word", salam, salamShown },
        { "a word after Latin", "Pad " + salam, "Pad " + salamShown },
        { "two words keep their order right to left", salam + " " + codes ({ 0x628, 0x628 }),
          codes ({ 0xfe90, 0xfe91 }) + " " + salamShown },
        { "a number inside keeps its digits in order", salam + " 12 " + salam,
          salamShown + " 12 " + salamShown },
        { "a trailing blank stays at the end", salam + " ", salamShown + " " },
        { "vowel marks do not break the joining", codes ({ 0x628, 0x64e, 0x628 }), codes ({ 0xfe90, 0x64e, 0xfe91 }) },
        { "a letter that has no forms stays", codes ({ 0x621, 0x628 }), codes ({ 0xfe8f, 0xfe80 }) },
        { "Hebrew is reversed", codes ({ 0x5e9, 0x5dc, 0x5d5, 0x5dd }), codes ({ 0x5dd, 0x5d5, 0x5dc, 0x5e9 }) },
    };

    for (auto& c : cases)
    {
        const auto shown = FallbackTypeface::visualOrder (c.text);
        EXPECT_EQ (hex (shown), hex (c.shown)) << c.what;
        // Lam and alef remain two characters and are not merged into one ligature, so the length
        // never changes.
        EXPECT_EQ (shown.length(), c.text.length()) << c.what;
    }
}
