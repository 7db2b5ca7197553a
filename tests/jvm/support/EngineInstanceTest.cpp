/*
 * Builds an engine instance around one objects context and takes it apart again. SetUp starts the
 * engine, wires the exit thread, natives object and rack to the context, and enters it in the
 * entry library last. endInstance leaves the entry library first, runs pending messages, then
 * frees widgets, rack and the Java reference before the natives object.
 */
#include "jvm/support/EngineInstanceTest.h"

#include "jvm/support/EntryLibraryContext.h"

#include "core/JavaModule.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "ui/foundation/ResourceManager.h"

namespace
{
class StandalonePanel : public Module
{
public:
    explicit StandalonePanel (ZephrinObjects* objects) : Module (objects, 300, 360) {}
    juce::String GetTooltipText (ZephrinComponent*) override  { return {}; }
};
}

void EngineInstanceTest::SetUp()
{
    JavaEngineTest::SetUp();
    layOutWorking();
    ASSERT_TRUE (startEngine().IsEngineOK());

    if (handsOverTestClasses())
        addAllClassFiles();

    e = env();
    objects.exitThread = &exitThread;
    common = makeCommon();
    objects.commonInterface = common.get();
    rack = std::make_unique<CabinetMgr> (&objects, false);

    ASSERT_TRUE (EntryLibraryContext::enter (objects));
}

void EngineInstanceTest::TearDown()
{
    // Runs before the base TearDown because it still needs a JNI environment to delete the global
    // reference.
    endInstance();
    JavaEngineTest::TearDown();
}

std::unique_ptr<ZephrinCommonImpl> EngineInstanceTest::makeCommon()
{
    return std::make_unique<ZephrinCommonImpl> (&objects);
}

void EngineInstanceTest::endInstance()
{
    EntryLibraryContext::leave (objects);
    pumpMessages (20);
    releaseOwnParts();

    // A JUCE component does not delete its children by itself, so they are freed while their panel
    // still exists.
    for (auto& panel : panels)
        panel->deleteAllChildren();

    panels.clear();
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    rack.reset();
    cabinet = nullptr;
    objects.cabinetMgr = nullptr;
    JavaEngine::ForgetZephrinObjects (&objects);

    if (objects.javaZephrinObjects != nullptr)
    {
        env()->DeleteGlobalRef (objects.javaZephrinObjects);
        // Cleared so that a second call does not delete the same reference again.
        objects.javaZephrinObjects = nullptr;
    }

    // Cleared before the object goes, so the context never points at a destroyed one.
    objects.commonInterface = nullptr;
    common.reset();
    objects.exitThread = nullptr;
    ZephrinWeb::refCount = 0;
    ZephrinWeb::deleteInstance();
    ResourceManager::deleteInstance();
}

juce::String EngineInstanceTest::moduleFile (const juce::String& name)
{
    return juce::File (ZEPHRIN_TEST_MODULES_DIR).getChildFile (name + ".module").getFullPathName();
}

JavaModule* EngineInstanceTest::loadModule (const juce::String& name, bool expectConnected)
{
    // Made by the first load: a cabinet takes a widget id, which panels-only fixtures leave alone.
    if (cabinet == nullptr)
        cabinet = rack->Add (-1, false);

    auto module = std::make_unique<JavaModule> (&objects);
    // The module joins the cabinet whatever Load returned, so a test can also examine one that did
    // not connect.
    EXPECT_EQ (module->Load (moduleFile (name)), expectConnected) << name;
    return cabinet->Add (std::move (module), { -1, 0 }, false);
}

Module& EngineInstanceTest::addPanel()
{
    panels.push_back (std::make_unique<StandalonePanel> (&objects));
    // The reference stays valid when the vector grows, as only the unique_ptrs move.
    return *panels.back();
}
