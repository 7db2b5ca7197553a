#pragma once

#include "jvm/support/JavaEngineTest.h"

#include "core/ExitThread.h"
#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"

#include <memory>
#include <vector>

class Cabinet;
class JavaModule;

/** A running engine and one instance on it: the context with its exit flag, the instance's
    natives object, a rack without built-in panels, and the context entered in
    the entry library, through which natives find their instance. Packed test modules load into
    the cabinet; panels that come from no module file stand beside the rack. e is the test
    thread's environment. Fixtures that add to SetUp call this one through ASSERT_NO_FATAL_FAILURE. */
class EngineInstanceTest : public JavaEngineTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The instance's natives object; a fixture serving some natives itself returns its own. */
    virtual std::unique_ptr<ZephrinCommonImpl> makeCommon();

    /** Whether the compiled test classes (twins, engine test classes) are handed to the engine. */
    virtual bool handsOverTestClasses() const  { return false; }

    /** Called once natives can no longer find the instance and pending messages ran, before the
        panels and the rack go: a fixture frees here what it made on them. */
    virtual void releaseOwnParts() {}

    /** Everything SetUp built, taken apart in order; the engine stays. */
    void endInstance();

    static juce::String moduleFile (const juce::String& name);

    /** A module loaded from a packed test module file and put into the cabinet, made at the first load. */
    JavaModule* loadModule (const juce::String& name, bool expectConnected = true);

    /** A panel of 300 x 360 outside the rack, owned by the fixture. */
    Module& addPanel();

    /** The widget with that component id listed on the module, as W; null when there is none. */
    template <typename W>
    static W* widgetOn (Module& module, jlong id)
    {
        for (auto* widget : module.ListedWidgets())
            if (widget != nullptr && widget->zephrinID == (unsigned int) id)
                return dynamic_cast<W*> (widget);

        return nullptr;
    }

    jlong address() const  { return (jlong) reinterpret_cast<uintptr_t> (&objects); }

    ExitThread exitThread;
    ZephrinObjects objects;
    std::unique_ptr<ZephrinCommonImpl> common;
    std::unique_ptr<CabinetMgr> rack;
    Cabinet* cabinet = nullptr;
    std::vector<std::unique_ptr<Module>> panels;
    JNIEnv* e = nullptr;
};
