#include "presets/PresetDB.h"

#include "core/JavaModule.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/ZephrinToolTipManager.h"
#include "settings/ZephrinPrefs.h"

namespace
{
/** The child of folder named by the text made legal, or none when that is not one plain entry
    directly inside folder. */
juce::File legalChild (const juce::File& folder, const juce::String& text)
{
    // Leading dots would hide the file or name a parent folder.
    const auto legal = juce::File::createLegalFileName (text).trim().trimCharactersAtStart (". ");

    if (legal.isEmpty() || legal == "." || legal == ".." || legal.getNumBytesAsUTF8() > (size_t) MAX_FILE_NAME_BYTES)
        return {};

    const auto child = folder.getChildFile (legal);
    return child.getParentDirectory() == folder && child.getFileName() == legal ? child : juce::File();
}
}

JUCE_IMPLEMENT_SINGLETON (PresetDB)

PresetDB::PresetDB()
{
    install (this);
}

PresetDB::~PresetDB()
{
    if (get() == this)
        install (nullptr);

    clearSingletonInstance();
}

juce::File PresetDB::GetDefaultPresetFolder()
{
    return juce::File (ZephrinPrefs::GetZephrinAppFolder (false)).getChildFile ("Presets");
}

juce::String PresetDB::GetFactoryPresetFolder()
{
    bool machineWide = false;
    ZephrinPrefs::callIfAlive ([&machineWide] (ZephrinPrefs& prefs) { machineWide = prefs.ShouldUseCommonMachineLevelArea(); });
    return ZephrinPrefs::GetZephrinAppFolder (machineWide) + FACTORY_PRESET_FOLDER + "/";
}

bool PresetDB::IsFactoryPreset (juce::String presetPath)
{
    if (! juce::File::isAbsolutePath (presetPath))
        return false;

    const auto root = juce::File (presetPath).getParentDirectory().getParentDirectory().getParentDirectory();
    return root.getFullPathName().isNotEmpty() && root.isDirectory() && root.getFileName() == FACTORY_PRESET_FOLDER;
}

juce::String PresetDB::GetFactoryPresetPath (juce::String presetPath)
{
    if (! juce::File::isAbsolutePath (presetPath))
        return {};

    const juce::File file (presetPath);
    const auto category = file.getParentDirectory();
    const auto collection = category.getParentDirectory();
    const auto candidate = juce::File (GetFactoryPresetFolder()).getChildFile (collection.getFileName())
                                                                 .getChildFile (category.getFileName())
                                                                 .getChildFile (file.getFileName());
    return candidate.existsAsFile() ? candidate.getFullPathName() : juce::String();
}

bool PresetDB::HasFactoryPreset (juce::String presetPath)
{
    return GetFactoryPresetPath (presetPath).isNotEmpty();
}

juce::File PresetDB::GetModulePresetFolder()
{
    const juce::File root (userPresetRoot.isNotEmpty() && juce::File::isAbsolutePath (userPresetRoot) ? juce::File (userPresetRoot)
                                                                                                      : GetDefaultPresetFolder());
    const auto folder = root.getChildFile (PD_MODULE_PRESET_FOLDER_NAME);

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File PresetDB::ModulePackageFolder (const juce::String& packageName)
{
    return legalChild (GetModulePresetFolder(), packageName);
}

juce::File PresetDB::ModulePresetFile (const juce::String& packageName, const juce::String& name)
{
    const auto folder = ModulePackageFolder (packageName);

    if (folder == juce::File())
        return {};

    const auto file = legalChild (folder, name + MODULE_PRESET_EXTENSION);
    return file.getFileName().endsWith (MODULE_PRESET_EXTENSION) ? file : juce::File();
}

juce::Array<juce::File> PresetDB::GetModulePresetFiles (juce::String packageName)
{
    const auto folder = ModulePackageFolder (packageName);

    if (folder == juce::File() || ! folder.isDirectory())
        return {};

    return folder.findChildFiles (juce::File::findFiles, false, "*" + MODULE_PRESET_EXTENSION);
}

juce::StringArray PresetDB::GetModulePresets (juce::String packageName)
{
    juce::StringArray names;

    for (auto& file : GetModulePresetFiles (packageName))
        names.add (file.getFileNameWithoutExtension());

    return names;
}

bool PresetDB::LoadModulePreset (JavaModule* module, juce::String name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (module == nullptr)
        return false;

    const auto package = module->GetPackageName();
    const int index = GetModulePresets (package).indexOf (name);
    const auto files = GetModulePresetFiles (package);

    if (index < 0 || index >= files.size())
        return false;

    juce::FileInputStream in (files.getReference (index));

    if (! in.openedOk())
        return false;

    const auto tree = JavaModule::ReadCheckedTree (in);

    if (! tree.isValid())
        return false;

    auto* rack = module->zephrinObjects != nullptr ? module->zephrinObjects->cabinetMgr : nullptr;
    auto* tips = rack != nullptr ? rack->toolTipManager.get() : nullptr;

    if (tips != nullptr)
    {
        tips->suspendTips = true;
        tips->stopTimer (ZephrinToolTipManager::housekeepingTimerId);
    }

    module->loadingModulePreset = true;
    module->LoadFromPresetTree (tree);
    module->loadingModulePreset = false;

    if (tips != nullptr)
    {
        tips->suspendTips = false;

        if (! tips->isTimerRunning (ZephrinToolTipManager::housekeepingTimerId))
            tips->startTimer (ZephrinToolTipManager::housekeepingTimerId, ZephrinToolTipManager::housekeepingMs);
    }

    return true;
}

bool PresetDB::SaveModulePreset (JavaModule* module, juce::String name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (module == nullptr)
        return false;

    const auto file = ModulePresetFile (module->GetPackageName(), name);

    if (file == juce::File() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::ValueTree tree (MODULE_PRESET_TREE_TYPE);
    module->SaveToPresetTree (tree);

    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);
    return file.replaceWithData (bytes.getData(), bytes.getDataSize());
}
