/*
 * Builds a rack on a running engine, fills it with test modules and runs audio blocks through its
 * I/O panel. SetUp assembles the shared objects record step by step, and TearDown takes it apart
 * in a fixed order while the engine is still there. Modules are loaded into the user cabinet,
 * cabled by sub-jacks looked up by name, and judged by the samples that mix returns.
 */
#include "jvm/support/PatchTest.h"

#include "core/JavaHelpers.h"
#include "jvm/support/EntryLibraryContext.h"
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "ui/foundation/ResourceManager.h"

#include <cmath>

void PatchTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE (RunningEngineTest::SetUp());

    // The record holds plain pointers and the fixture's unique_ptrs own the objects behind them,
    // so both have to be set and cleared together.
    exitThread = std::make_unique<ExitThread>();
    objects.exitThread = exitThread.get();
    common = std::make_unique<ZephrinCommonImpl> (&objects);
    objects.commonInterface = common.get();

    ASSERT_TRUE (EntryLibraryContext::enter (objects));

    rack = std::make_unique<CabinetMgr> (&objects, true);
    // io and cables belong to the rack and must not be used after it is reset.
    io = rack->ioModule.get();
    ASSERT_NE (io, nullptr);
    cables = rack->cableMgr.get();
    cabinet = rack->Add (-1, false);
    ASSERT_NE (cabinet, nullptr);
}

void PatchTest::TearDown()
{
    // Running animations jump to their end now, while the rack's components still exist.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    rack.reset();
    objects.cabinetMgr = nullptr;

    EntryLibraryContext::leave (objects);

    // Lets messages posted by the steps above run before the remaining objects go.
    pumpMessages (20);
    JavaEngine::ForgetZephrinObjects (&objects);

    // The global reference needs a JNI environment to be released, so this comes before the base
    // class deletes the engine.
    if (objects.javaZephrinObjects != nullptr && env() != nullptr)
        env()->DeleteGlobalRef (objects.javaZephrinObjects);

    objects.commonInterface = nullptr;
    common.reset();
    objects.exitThread = nullptr;
    exitThread.reset();
    ZephrinWeb::deleteInstance();
    ResourceManager::deleteInstance();
    RunningEngineTest::TearDown();
}

JavaModule* PatchTest::load (const juce::String& name)
{
    auto module = std::make_unique<JavaModule> (&objects);
    const auto path = juce::File (ZEPHRIN_TEST_MODULES_DIR).getChildFile (name + ".module").getFullPathName();
    const auto className = "zephrintest/" + name;
    auto& catalog = *ZephrinWeb::getInstance()->catalog;
    TCatItem item;

    // Listed as an owned product, so that undo can make the module again from its class.
    if (catalog.GetItemByFullyQualifiedPackageName (className, item) < 0)
    {
        // Done once per class: when the lookup gives zero or more, a further load leaves the
        // catalogue as it is.
        item.productID = name;
        item.name = name;
        item.productType = "modules";
        item.fullyQualifiedPackage = className;
        item.filePath = path;
        item.bOwnedByUser = true;
        item.revisionNumber = 1;
        catalog.items.add (item);
    }

    EXPECT_TRUE (module->Load (path)) << name;
    // From here the fixture no longer owns the module, and the returned pointer is borrowed. A
    // failed Load is recorded, but the module is added all the same.
    auto* raw = module.release();
    cabinet->Add (raw, { -1, 0 }, false);
    return raw;
}

void PatchTest::loadHalfRampPatch (JavaModule*& source, JavaModule*& gain)
{
    source = load ("SourceModule");
    gain = load ("GainModule");
    ASSERT_NE (connect (subJack (source, "Out"), subJack (gain, "In")), nullptr);
    ASSERT_NE (connect (subJack (gain, "Out"), subJack (io, "Output 2L")), nullptr);
    // The first undo in a test then reverts a step of its own, not the set-up.
    rack->undoManager.clearUndoHistory();
}

juce::String PatchTest::takeModuleLog (JavaModule* module)
{
    auto* env = this->env();

    if (module == nullptr || module->javaObject == nullptr || env == nullptr)
        return {};

    JniLocalRef<jclass> type (env, env->GetObjectClass (module->javaObject));
    auto* method = env->GetStaticMethodID (type.get(), "takeLog", "()Ljava/lang/String;");
    JniLocalRef<jstring> log (env, method != nullptr ? static_cast<jstring> (env->CallStaticObjectMethod (type.get(), method)) : nullptr);
    EXPECT_EQ (takeException(), "");
    return javaStringToText (env, log.get());
}

// A null module or a component of another type gives null, which subJack and connect pass on, so
// one check at the end of the chain is enough.
ZephrinMultiJack* PatchTest::multiJack (Module* module, const juce::String& name)
{
    return module != nullptr ? dynamic_cast<ZephrinMultiJack*> (module->GetZephrinComponentByName (name)) : nullptr;
}

ZephrinJack* PatchTest::subJack (Module* module, const juce::String& name, int index)
{
    auto* holder = multiJack (module, name);
    return holder != nullptr ? holder->GetJack (index) : nullptr;
}

Cable* PatchTest::connect (ZephrinJack* output, ZephrinJack* input, bool undoable)
{
    if (output == nullptr || input == nullptr)
        return nullptr;

    return cables->AddAndConnectCable (output->zephrinID, input->zephrinID, undoable, nullptr);
}

std::vector<float> PatchTest::mix (int n)
{
    // The buffers start silent, so a sound in the third one was put there by the panel.
    std::vector<std::vector<float>> channels (8, std::vector<float> ((size_t) n, 0.0f));
    juce::MidiBuffer midi;
    io->MixSamples (n, channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data(),
                    channels[4].data(), channels[5].data(), channels[6].data(), channels[7].data(), midi);
    return channels[2];
}

bool PatchTest::carriesHalfRamp (const std::vector<float>& block)
{
    if (block.empty())
        return false;

    // The source's sample s is (s % 100 + 1) / 100; the first sample tells where the ramp stands.
    const auto start = (long) std::lround (block[0] / 0.5 * 100.0) - 1;

    // A first sample of 0.125 gives start 24. The expected value then rises to 0.5 at i = 75 and
    // falls back to 0.005 at i = 76, where the remainder wraps to 0. The comparison is exact,
    // after the same narrowing to float. A silent block gives start -1 and fails at the second
    // sample, where 0.005 is due.
    for (size_t i = 0; i < block.size(); ++i)
        if (block[i] != (float) (((long) (start + (long) i) % 100 + 1) / 100.0 * 0.5))
            return false;

    return true;
}

// An empty block counts as silent, while carriesHalfRamp refuses one.
bool PatchTest::isSilent (const std::vector<float>& block)
{
    for (auto sample : block)
        if (sample != 0.0f)
            return false;

    return true;
}
