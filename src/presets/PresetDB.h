#pragma once

#include "rack/ModulePresetHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

class JavaModule;

/** The process-wide preset database. Of it so far: the module presets, one folder per module
    package below "__Module_Presets__" in the preset root, one ".modpreset" file per preset.
    Typed names never leave that folder: they become legal file names, and a name that cannot
    is refused. Message thread. */
class PresetDB : public ModulePresetHost,
                 private juce::DeletedAtShutdown
{
public:
    PresetDB();
    ~PresetDB() override;

    JUCE_DECLARE_SINGLETON (PresetDB, false)

    /** The per-user "Presets" folder. */
    static juce::File GetDefaultPresetFolder();

    /** The factory preset root, ending in "/": in the machine-wide area when that is in use. */
    static juce::String GetFactoryPresetFolder();

    /** Whether the file exists three folders deep below a folder named "Factory Presets". */
    static bool IsFactoryPreset (juce::String presetPath);

    /** The factory file with the same collection, category and file name, or empty when none exists. */
    static juce::String GetFactoryPresetPath (juce::String presetPath);

    /** Whether a factory file stands behind the user preset at the path. */
    static bool HasFactoryPreset (juce::String presetPath);

    /** The module-preset folder below the preset root, created when missing. */
    juce::File GetModulePresetFolder() override;

    /** The ".modpreset" files of a package, in the order the file system lists them. */
    juce::Array<juce::File> GetModulePresetFiles (juce::String packageName) override;

    /** Their names without extension, in the same order. */
    juce::StringArray GetModulePresets (juce::String packageName) override;

    /** Applies the named preset of the module's package; false when it is missing or unreadable. */
    bool LoadModulePreset (JavaModule* module, juce::String name) override;

    /** Stores the module's state as the named preset; false when the name makes no file name or
        the file cannot be written. */
    bool SaveModulePreset (JavaModule* module, juce::String name) override;

    /** The folder of a package's presets, or none when the name cannot be one folder directly
        inside the module-preset folder. */
    juce::File ModulePackageFolder (const juce::String& packageName);

    /** The file of a named preset of a package, or none when the names cannot make a file inside
        the package's folder. */
    juce::File ModulePresetFile (const juce::String& packageName, const juce::String& name);

    /** The user preset root; empty means the default preset folder. */
    juce::String userPresetRoot;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDB)
};
