#pragma once

#include <juce_core/juce_core.h>

/** The root that every machine-wide folder hangs from: JUCE's common documents folder, or the
    folder named by ZEPHRIN_COMMON_ROOT when that is an absolute path. */
juce::File getCommonDocumentsFolder();

/** The base folder of the program's data, without a trailing separator: for all users the
    common documents folder + "/RavodiZarid", per user the user's application-data folder. */
juce::String GetUserFolder (bool commonToAllUsers);

/** The per-user folder of the log files (and of the Java runtime's crash reports). */
juce::File GetLogFolder();

/** Menu key-shortcut texts as the platform shows them; unchanged outside macOS. */
juce::String ReplaceWithNiceMenuChars (const juce::String& text);

/** Blowfish-enciphers the text's UTF-8 bytes (padded, each 8-byte block on its own) with the
    caller's key and returns JUCE's memory-block Base64 form; empty in, empty out. */
juce::String EncryptTextToBase64String (const juce::String& text, const juce::String& key);

/** The inverse of EncryptTextToBase64String. A wrong key or damaged input gives some other
    text, never an error, so callers compare the result with what they expect. */
juce::String DecryptTextFromBase64String (const juce::String& encoded, const juce::String& key);
