#include "core/JavaModule.h"

#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/ModuleStateUndo.h"

JavaModule::JavaModule (ZephrinObjects* objects)
    : Module (objects, 200, 360)
{
}

JavaModule::JavaModule (JavaModule* source)
    : Module (source)
{
    infoClassName = source->infoClassName;
    infoHeight = source->infoHeight;
    infoWidth = source->infoWidth;
    copyrightMessage = source->copyrightMessage;
    buildNumber = source->buildNumber;
    apiLevel = source->apiLevel;
    hasApiLevel = source->hasApiLevel;
}

JavaModule::~JavaModule() = default;

bool JavaModule::Load (juce::String path)
{
    juce::Logger::writeToLog ("Loading module from file: " + path);

    juce::FileInputStream stream { juce::File (path) };

    if (! stream.openedOk())
        return false;

    return Load (&stream);
}

bool JavaModule::Load (juce::InputStream* stream)
{
    if (stream == nullptr)
        return false;

    const auto root = juce::ValueTree::readFromStream (*stream);

    if (! root.isValid())
        return false;

    const bool hasResources = root.getChildWithName ("resources").isValid();
    bool lookupRegistered = false;

    if (auto lookup = root.getChildWithName ("resourceLookup"); lookup.isValid())
        lookupRegistered = LoadResourceLookup (lookup);

    if (! hasResources && ! lookupRegistered)
        return false;

    if (auto info = root.getChildWithName ("info"); info.isValid())
    {
        infoClassName = info.getProperty ("class").toString();
        infoHeight = info.getProperty ("height");
        infoWidth = info.getProperty ("width");
        copyrightMessage = info.getProperty ("copyright").toString();
        buildNumber = info.getProperty ("buildNumber");

        if (info.hasProperty ("apiLevel"))
        {
            apiLevel = info.getProperty ("apiLevel");
            hasApiLevel = true;
        }
    }

    // Java classes need the engine, which defines and instantiates them; without it they cannot be made.
    if (root.getChildWithName ("code").isValid())
        return false;

    if (infoHeight > 0)
        setBounds (getX(), getY(), getWidth(), infoHeight);

    return true;
}

juce::String JavaModule::ModuleClassName (bool shortName)
{
    if (shortName)
        return infoClassName.fromLastOccurrenceOf ("/", false, false);

    return infoClassName;
}

juce::String JavaModule::GetTooltipText (ZephrinComponent*)
{
    return {};
}

void JavaModule::CopyExtraStuff (Module* source, bool undoable)
{
    if (source == nullptr || ! source->ShouldSaveToPresetTree())
        return;

    juce::ValueTree before ("stateInfo");
    SaveToPresetTree (before);

    juce::ValueTree state ("stateInfo");
    source->SaveToPresetTree (state);
    LoadFromPresetTree (state);

    auto* rack = zephrinObjects != nullptr ? zephrinObjects->cabinetMgr : nullptr;

    if (undoable && rack != nullptr)
        rack->undoManager.perform (std::make_unique<ModuleStateUndo> (zephrinObjects, uuid.toString(), before, state).release());
}
