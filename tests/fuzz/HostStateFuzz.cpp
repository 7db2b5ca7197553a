#include "FuzzFolders.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgr.h"
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "store/ZephrinWeb.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <limits>

// The whole restore of a host block, on a rack without the Java runtime: no built-in panels, its
// preset manager and its interface, made once and reused for every input. The seeds' module
// classes are listed in the catalog as products not installed here, so a saved module becomes a
// placeholder as on a machine that lacks it. After each input the restored patch is written
// back as a host asks for it, then emptied, so that no input inherits the patch of the one before.

namespace juce
{
// The message loop's own step: runs one waiting message, or returns false at once when none waits.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// The classes of the packed test modules the seeds were written with.
constexpr const char* seedModuleClasses[] = { "zephrintest/SourceModule", "zephrintest/GainModule",
                                              "zephrintest/ControlModule", "zephrintest/MidiModule",
                                              "zephrintest/LevelModule", "zephrintest/TestModule" };

// Deferred work of one input runs before the next; a message that keeps posting itself cannot hold it.
constexpr int maxMessagesPerInput = 10000;

void runWaitingMessages()
{
    for (int i = 0; i < maxMessagesPerInput && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** The restore logs every module it loads; at the fuzzer's pace that would be all it does. */
class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

/** Never deleted: the process ends without running JUCE's shutdown among the static destructors. */
struct FuzzRack
{
    FuzzRack()
    {
        rack = std::make_unique<CabinetMgr> (&objects, false);
        objects.cabinetMgr = rack.get();
        ui = std::make_unique<ZephrinInterface> (&objects, "fuzz", nullptr, juce::StringArray());
        presets = std::make_unique<PresetManager> (&objects);
        objects.presetManager = presets.get();

        auto& catalog = *ZephrinWeb::getInstance()->catalog;
        const juce::ScopedLock lock (catalog.lock);

        for (const auto* className : seedModuleClasses)
        {
            TCatItem item;
            item.productID = juce::String (1000 + catalog.items.size());
            item.name = juce::String (className).fromLastOccurrenceOf ("/", false, false);
            item.productType = "modules";
            item.fullyQualifiedPackage = className;
            item.localProduct = true;  // nothing to fetch
            catalog.items.add (item);
        }

        runWaitingMessages();
    }

    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    std::unique_ptr<ZephrinInterface> ui;
    std::unique_ptr<PresetManager> presets;
};

juce::ScopedJuceInitialiser_GUI* juceRunning = nullptr;
FuzzRack* fuzzRack = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    useOwnFuzzFolders ("zephrin-host-state-fuzz");
    juce::Logger::setCurrentLogger (new SilentLogger());
    juceRunning = new juce::ScopedJuceInitialiser_GUI();
    fuzzRack = new FuzzRack();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return -1;

    auto& target = *fuzzRack;

    if (target.ui->LoadPluginState (data, (int) size, false))
    {
        runWaitingMessages();
        juce::MemoryOutputStream written;
        target.ui->CreatePluginStateTree().writeToStream (written);
    }

    target.presets->ClearPreset();
    runWaitingMessages();
    return 0;
}
