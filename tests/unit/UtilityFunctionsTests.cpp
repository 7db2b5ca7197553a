/*
 * Checks that text enciphered with a key comes back with the same key, and pins down the encoded
 * form: padded blocks of 8 bytes, each enciphered alone, then written as JUCE's base64 with the
 * byte count in front. Damaged input and a wrong key must be survived without an error being
 * reported.
 */
#include "ui/foundation/UtilityFunctions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A plain const char* is taken as ASCII by juce::String, so text with bytes above 127 has to be
// marked as UTF-8.
juce::String utf8 (const char* text)  { return juce::String (juce::CharPointer_UTF8 (text)); }
}

TEST (TextCipher, TextsComeBackWithTheSameKey)
{
    // Lengths 7 and 8 lie on both sides of a block's edge. The literal with umlauts is split
    // before its "e", which would otherwise be read as another digit of the hex escape.
    const juce::String texts[] =
    {
        "a",
        "1234567",
        "12345678",
        "user@example.com",
        utf8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93 \xf0\x9f\x8e\xb9"),
        juce::String::repeatedString ("long text ", 300),
    };

    const juce::String keys[] = { "k", "a rather longer key of many words, longer than Blowfish uses", utf8 ("cl\xc3\xa9") };

    for (const auto& key : keys)
        for (const auto& text : texts)
        {
            const auto encoded = EncryptTextToBase64String (text, key);
            EXPECT_NE (encoded, text);
            EXPECT_EQ (DecryptTextFromBase64String (encoded, key), text) << key << " / " << text.substring (0, 20);
        }
}

TEST (TextCipher, EncodingIsPaddedBlocksInJuceBase64WithNoRandomPart)
{
    // The prefix is the byte count after padding: "1234567" gets 1 pad byte and gives "8.",
    // "12345678" gets 8 and gives "16.".
    struct Case { const char* text; const char* lengthPrefix; };

    // 1 to 8 pad bytes: a whole block is added when the text fills its blocks exactly.
    const Case cases[] =
    {
        { "1234567",   "8." },
        { "12345678",  "16." },
        { "123456789", "16." },
        { "x",         "8." },
    };

    for (const auto& c : cases)
    {
        const auto encoded = EncryptTextToBase64String (c.text, "key");
        EXPECT_TRUE (encoded.startsWith (c.lengthPrefix)) << c.text << " -> " << encoded;
        EXPECT_TRUE (encoded.fromFirstOccurrenceOf (".", false, false)
                         .containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"));
        EXPECT_EQ (encoded, EncryptTextToBase64String (c.text, "key"));
    }

    // Blocks are enciphered one by one: equal blocks give equal output.
    const auto twice = EncryptTextToBase64String ("ABCDEFGHABCDEFGH", "key");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (bytes.fromBase64Encoding (twice));
    // 16 characters plus a full block of padding make 24 bytes; the first two blocks are both
    // "ABCDEFGH" and are compared below.
    ASSERT_EQ (bytes.getSize(), 24u);
    EXPECT_EQ (std::memcmp (bytes.getData(), static_cast<const char*> (bytes.getData()) + 8, 8), 0);
}

TEST (TextCipher, EmptyInputGivesEmptyOutput)
{
    // Empty text is an exception to the padding rule: it gets no pad block and no count.
    EXPECT_EQ (EncryptTextToBase64String ({}, "key"), "");
    EXPECT_EQ (DecryptTextFromBase64String ({}, "key"), "");
}

TEST (TextCipher, AnotherKeyGivesAnotherTextWithoutAnError)
{
    const auto encoded = EncryptTextToBase64String ("secret login data", "right key");
    // A wrong key gives no sign of failure, so a caller cannot learn from the result that the key
    // was wrong.
    EXPECT_NE (DecryptTextFromBase64String (encoded, "wrong key"), "secret login data");
}

TEST (TextCipher, DamagedInputDecodesToSomeTextWithoutHarm)
{
    const auto good = EncryptTextToBase64String ("some stored text", "key");

    // Where mustBeEmpty is false, the decoded text is left open and the test only needs the call
    // to return.
    struct Case { juce::String encoded; bool mustBeEmpty; };

    const Case cases[] =
    {
        { "-1.abcdefgh",                         true },   // a negative count
        { "2147483647.A",                        true },   // a count far beyond the data
        { "99999999999999999999.AAAA",           true },   // a count no integer holds
        { "no dot at all",                       true },
        { ".AAAA",                               true },
        { "7.AAAAAAAAAA",                        false },  // no whole block: nothing deciphered
        { good.dropLastCharacters (3),           false },
        { good.replaceCharacter ('A', 'B'),      false },
        { "16.????????????????????????",         false },
    };

    for (const auto& c : cases)
    {
        const auto text = DecryptTextFromBase64String (c.encoded, "key");

        if (c.mustBeEmpty)
            EXPECT_EQ (text, "") << c.encoded;
    }
}

TEST (MenuText, ShortcutTextsStayAsTheyAreOnLinux)
{
    for (const juce::String text : { "shift + command + S", "Ctrl + Backspace", "Tab", "cursor left" })
        EXPECT_EQ (ReplaceWithNiceMenuChars (text), text);
}
