/*
 * Builds the benchmarks' shared instances on demand and takes them down in a fixed order. The
 * getters call what they depend on first: folders and environment variables, then JUCE, then a
 * processor or the hosted bundle, then the test module. The instances stay in file-level pointers,
 * so later calls get the same objects. Nothing here locks, so the calls belong on one thread.
 */
#include "BenchInstance.h"

#include "core/JavaEngine.h"
#include "core/JavaModule.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Cabinet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
// Children of the benchmark program share their parent's folders.
constexpr const char* sharedRootVariable = "ZEPHRIN_BENCH_ROOT";

// As the install step does: the class-data archive for the jar at its place in this root.
void makeClassArchive (const juce::File& product)
{
    juce::ChildProcess tool;

    // Stream flags of 0 leave the tool's output uncaptured, so it cannot stall on a full pipe that
    // nobody reads.
    if (tool.start (juce::StringArray { ZEPHRIN_CLASS_ARCHIVE_TOOL, ZEPHRIN_JAVA_HOME,
                                        product.getChildFile ("zephrin.jar").getFullPathName(),
                                        product.getChildFile (CLASS_ARCHIVE_FILE_NAME).getFullPathName() },
                    0))
        tool.waitForProcessToFinish (60000);
}

// The root this process made, which it removes in release(); children only share it.
juce::File ownRoot;

juce::File makeFolders()
{
    // A child inherits HOME and ZEPHRIN_COMMON_ROOT along with this variable, so it need not set
    // them. ownRoot stays empty there, which keeps release() from deleting folders the parent
    // still uses.
    if (const char* shared = std::getenv (sharedRootVariable))
        return juce::File (juce::String (shared));

    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("zephrin-bench-" + juce::String (juce::Time::getMillisecondCounter()));
    auto product = root.getChildFile ("common/Zephrin");
    // Creates the missing parents too, so the link and the copies below have a folder to go in.
    product.getChildFile ("ZRE17").createDirectory();
    // A link spares copying the whole runtime. deleteRecursively() does not follow links by
    // default, so release() removes the link and leaves the runtime itself alone.
    juce::File (ZEPHRIN_JAVA_HOME).createSymbolicLink (product.getChildFile ("ZRE17/64"), true);
    juce::File (ZEPHRIN_COMMON_LIBRARY).copyFileTo (product.getChildFile ("libZephrinCommon.so"));
    // An older build's archive may go with an older bundle (ZEPHRIN_BENCH_VST3).
    const char* jar = std::getenv ("ZEPHRIN_BENCH_JAR");
    juce::File (jar != nullptr ? juce::String (jar) : juce::String (ZEPHRIN_JAR)).copyFileTo (product.getChildFile ("zephrin.jar"));
    // The tool reads the jar at its path in this root, so the copy has to come first.
    makeClassArchive (product);
    root.getChildFile ("home").createDirectory();

    ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    ::setenv ("ZEPHRIN_COMMON_ROOT", root.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
    ::setenv (sharedRootVariable, root.getFullPathName().toRawUTF8(), 1);
    ownRoot = root;
    return root;
}

bool foldersLaidOut = false;
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
std::unique_ptr<ZephrinPluginAudioProcessor> processor;
std::unique_ptr<ZephrinPluginAudioProcessor> secondProcessor;
std::unique_ptr<juce::AudioPluginInstance> hosted;
}

void BenchInstance::layOutFolders()
{
    if (! foldersLaidOut)
    {
        makeFolders();
        foldersLaidOut = true;
    }
}

void BenchInstance::prepareProcess()
{
    // The variables are set before JUCE starts and before any processor exists, so whatever reads
    // HOME from then on finds the private folder.
    layOutFolders();

    if (gui == nullptr)
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

ZephrinPluginAudioProcessor& BenchInstance::get()
{
    prepareProcess();

    if (processor == nullptr)
        processor = std::make_unique<ZephrinPluginAudioProcessor> (ZephrinPluginAudioProcessor::Bundle::effect);

    return *processor;
}

ZephrinPluginAudioProcessor& BenchInstance::getSecond()
{
    get();

    if (secondProcessor == nullptr)
        secondProcessor = std::make_unique<ZephrinPluginAudioProcessor> (ZephrinPluginAudioProcessor::Bundle::effect);

    return *secondProcessor;
}

std::unique_ptr<juce::PluginDescription> BenchInstance::effectDescription()
{
    prepareProcess();

    const char* chosen = std::getenv ("ZEPHRIN_BENCH_VST3");
    const juce::File bundle (chosen != nullptr ? juce::String (chosen) : juce::String (ZEPHRIN_EFFECT_VST3));
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
        return {};

    // The first description stands for the bundle; it is copied because the array deletes its own
    // objects on return.
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

std::unique_ptr<juce::AudioPluginInstance> BenchInstance::createHosted (const juce::PluginDescription& description,
                                                                         double rate, int blockSize)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::String error;
    return formats.createPluginInstance (description, rate, blockSize, error);
}

juce::AudioPluginInstance* BenchInstance::hostedEffect (double rate, int blockSize)
{
    // A failed load leaves the pointer null, so the next call tries again.
    if (hosted == nullptr)
        if (const auto description = effectDescription())
            hosted = createHosted (*description, rate, blockSize);

    if (hosted != nullptr)
    {
        // The bundle is loaded once and kept across settings: going from 44100/1024 to 48000/64
        // releases the old resources, then sets the new details, then prepares.
        hosted->releaseResources();
        hosted->setRateAndBufferSizeDetails (rate, blockSize);
        hosted->prepareToPlay (rate, blockSize);
    }

    return hosted.get();
}

JavaModule* BenchInstance::addTestModule (Cabinet& cabinet)
{
    auto* objects = get().getZephrinObjects();
    auto module = std::make_unique<JavaModule> (objects);

    if (objects == nullptr || ! module->Load (ZEPHRIN_BENCH_MODULE))
        return nullptr;

    return cabinet.Add (std::move (module), { -1, 0 }, false);
}

JavaModule* BenchInstance::sharedTestModule()
{
    // The initialiser runs once, so a null from a failed start is kept as well and not retried.
    static JavaModule* module = []() -> JavaModule*
    {
        auto* objects = get().getZephrinObjects();

        if (objects == nullptr || objects->cabinetMgr == nullptr || JavaEngine::mEngine == nullptr
            || ! JavaEngine::mEngine->IsEngineOK())
            return nullptr;

        auto* cabinet = objects->cabinetMgr->Add (-1, false);
        return cabinet != nullptr ? addTestModule (*cabinet) : nullptr;
    }();

    return module;
}

void BenchInstance::release()
{
    // Plug-in instances go while JUCE still runs; the folders they use go last.
    hosted.reset();
    secondProcessor.reset();
    processor.reset();
    gui.reset();

    // An empty ownRoot means that this process made no folders.
    if (ownRoot != juce::File())
        ownRoot.deleteRecursively();
}

bool BenchInstance::once()
{
    // Only presence counts, so a value of 0 also turns it on. Benchmark registration calls this
    // before main(), so it must not start anything.
    return std::getenv ("ZEPHRIN_BENCH_ONCE") != nullptr;
}
