/*
 * Builds the parts of one instance in two stages and hands each to its holder. The constructor
 * makes the shared objects, the exit thread and the common interface; createParts() then adds the
 * sound manager, the main interface and what that interface made.
 */
#include "core/InstanceParts.h"

#include "core/ExitThread.h"
#include "core/ZephrinCommonImpl.h"
#include "interface/ZephrinInterface.h"
#include "media/ZephSoundManager.h"
#include "presets/PresetManager.h"
#include "presets/SaveCabinetDialog.h"
#include "rack/CabinetMgr.h"

// The other members are initialised from *objects, so objects must stay declared before them.
InstanceParts::InstanceParts (std::function<void (ZephrinObjects&)> releaseJavaTwin)
    : objects (std::make_unique<ZephrinObjects>()),
      commonInterface (objects->commonInterface),
      javaTwin { std::move (releaseJavaTwin), *objects },
      exitThread (objects->exitThread),
      soundManager (objects->soundManager),
      presetManager (objects->presetManager),
      cabinetMgr (objects->cabinetMgr),
      mainInterface (objects->mainInterface)
{
    exitThread.set (std::make_unique<ExitThread>());
    commonInterface.set (std::make_unique<ZephrinCommonImpl> (objects.get()));
}

InstanceParts::~InstanceParts() = default;

void InstanceParts::createParts (const juce::String& interfaceVersion, juce::AudioDeviceManager* deviceManager,
                                 const juce::StringArray& commandLine)
{
    // Set before the main interface is constructed, which receives the same shared objects.
    soundManager.set (std::make_unique<ZephSoundManager>());

    // The interface makes the rack and the preset manager in its own order; the instance takes
    // them over so that they go after the interface.
    auto* shown = mainInterface.set (std::make_unique<ZephrinInterface> (objects.get(), interfaceVersion,
                                                                         deviceManager, commandLine));

    // A null result leaves the holder as it was; the same goes for the preset manager below.
    if (auto rack = shown->releaseMadeRack())
        cabinetMgr.set (std::move (rack));

    if (auto presets = shown->releaseMadePresetManager())
        presetManager.set (std::move (presets));
    SaveCabinetDialog::installAsSaveCabinetWindow();
}
