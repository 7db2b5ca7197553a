#pragma once

#include <juce_core/juce_core.h>

/** Small texts that Java modules keep from one run to the next: one table per module type and
    one per maker, shared by every instance in the process and stored in two XML files of the
    per-user "Settings" folder.

    Keys are identifier + "-" + property name and compare without regard to case. Every access
    to a table takes `lock`, which module threads and the message thread share; the maker
    natives use `manufacturerProperties` directly under it. AddInstance and DestroyInstance
    belong to the message thread.
*/
class GlobalProperties
{
public:
    GlobalProperties() = default;

    /** Creates the store on first use and counts one more user. */
    static void AddInstance();

    /** Counts one user less; the last one deletes the store (without writing the files). */
    static void DestroyInstance();

    void SetModuleGlobalProperty (const juce::String& identifier, const juce::String& name, const juce::String& value);

    /** The value, or an empty text when the key is absent. */
    juce::String GetModuleGlobalProperty (const juce::String& identifier, const juce::String& name);

    /** Writes both tables to their files. Each file is written beside the old one and then
        renamed over it, so a failed write leaves the previous file as it was. */
    void WriteProperties();

    /** Adds the entries stored in both files to the tables. */
    void ReadProperties();

    /** The folder that holds both files. */
    static juce::File getPropertiesFolder();

    juce::CriticalSection lock;
    juce::int32 userCount = 0;
    juce::StringPairArray moduleProperties { true };
    juce::StringPairArray manufacturerProperties { true };

    static GlobalProperties* mGlobInstance;

private:
    JUCE_DECLARE_NON_COPYABLE (GlobalProperties)
};
