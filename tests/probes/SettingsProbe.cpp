// A second process for the settings tests: it stores or prints what a test asks for, with the
// HOME and ZEPHRIN_COMMON_ROOT that the test gives it.
//
//   prefs-write <zoom> <last settings page>
//   prefs-read                                   prints DefaultZoom=... and LastPrefPage=...
//   globals-write <module id> <name> <value> <maker key> <maker value>
//   globals-read <module id> <name> <maker key>  prints both values as JSON strings

#include "settings/GlobalProperties.h"
#include "settings/ZephrinPrefs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
void print (const juce::String& line)
{
    std::cout << line.toRawUTF8() << std::endl;
}

int prefsWrite (const juce::StringArray& args)
{
    auto* prefs = ZephrinPrefs::addInstanceReference();
    prefs->settings.DefaultZoom = args[1].getIntValue();
    prefs->settings.LastPrefPage = args[2];
    prefs->EnableLogging (false, false);
    ZephrinPrefs::releaseInstanceReference();
    return 0;
}

int prefsRead()
{
    auto* prefs = ZephrinPrefs::addInstanceReference();
    print ("DefaultZoom=" + juce::String (prefs->settings.DefaultZoom));
    print ("LastPrefPage=" + prefs->settings.LastPrefPage);
    prefs->EnableLogging (false, false);
    ZephrinPrefs::releaseInstanceReference();
    return 0;
}

int globalsWrite (const juce::StringArray& args)
{
    GlobalProperties::AddInstance();
    auto* store = GlobalProperties::mGlobInstance;
    store->ReadProperties();
    store->SetModuleGlobalProperty (args[1], args[2], args[3]);

    {
        const juce::ScopedLock sl (store->lock);
        store->manufacturerProperties.set (args[4], args[5]);
    }

    store->WriteProperties();
    GlobalProperties::DestroyInstance();
    return 0;
}

int globalsRead (const juce::StringArray& args)
{
    GlobalProperties::AddInstance();
    auto* store = GlobalProperties::mGlobInstance;
    store->ReadProperties();
    print (juce::JSON::toString (store->GetModuleGlobalProperty (args[1], args[2])));

    {
        const juce::ScopedLock sl (store->lock);
        print (juce::JSON::toString (store->manufacturerProperties.getValue (args[3], {})));
    }

    GlobalProperties::DestroyInstance();
    return 0;
}
}

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI gui;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    const auto command = args[0];

    if (command == "prefs-write" && args.size() == 3)
        return prefsWrite (args);

    if (command == "prefs-read" && args.size() == 1)
        return prefsRead();

    if (command == "globals-write" && args.size() == 6)
        return globalsWrite (args);

    if (command == "globals-read" && args.size() == 4)
        return globalsRead (args);

    std::cerr << "unknown command" << std::endl;
    return 2;
}
