/*
 * Fills in the defaults that have to be computed: the recording folder, the three library trees
 * and the store's authorisation text.
 */
#include "settings/PrefSettings.h"

PrefSettings::PrefSettings()
    : RecordingFolder (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                           .getChildFile ("Zephrin Zaviviv")
                           .getFullPathName())
{
    for (int tab = 0; tab < 3; ++tab)
        libpref.add (juce::ValueTree ("libpref" + juce::String (tab)));

    // The in-class defaults of both strings are already set when this body runs.
    const auto credentials = StoreClientID + ":" + StoreClientSecret;
    StoreBasicAuthCode = juce::Base64::toBase64 (credentials.toRawUTF8(), credentials.getNumBytesAsUTF8());
}
