#include "core/InstanceParts.h"

#include "core/ExitThread.h"
#include "core/ZephrinCommonImpl.h"
#include "interface/ZephrinInterface.h"
#include "media/ZephSoundManager.h"
#include "presets/PresetManager.h"
#include "presets/SaveCabinetDialog.h"
#include "rack/CabinetMgr.h"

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

void InstanceParts::createParts (const juce::String& interfaceVersion)
{
    soundManager.set (std::make_unique<ZephSoundManager>());

    auto* shown = mainInterface.set (std::make_unique<ZephrinInterface> (objects.get(), interfaceVersion, nullptr, juce::StringArray()));

    // The rack builds the built-in panels' Java modules, which need the message-manager lock.
    const juce::MessageManagerLock lock;
    shown->SetCabinetMgr (cabinetMgr.set (std::make_unique<CabinetMgr> (objects.get(), true)));
    presetManager.set (std::make_unique<PresetManager> (objects.get(), shown));
    shown->StartPresetDatabase();
    SaveCabinetDialog::installAsSaveCabinetWindow();
}
