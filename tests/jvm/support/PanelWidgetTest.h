#pragma once

#include "jvm/support/EngineInstanceTest.h"

#include "widgets/ZephrinLabel.h"

#include <utility>

/** An instance with the test classes handed over and one panel beside the rack, on which the
    Java twins of widgettest make their widgets. */
class PanelWidgetTest : public EngineInstanceTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (EngineInstanceTest::SetUp());
        module = &addPanel();
    }

    bool handsOverTestClasses() const override  { return true; }

    jlong moduleID() const  { return (jlong) module->zephrinID; }

    /** A new object of the test class (dotted name); type gets its class. */
    jobject make (const char* className, jclass& type)
    {
        type = loadTestClass (className);
        EXPECT_NE (type, nullptr) << className;
        return type != nullptr ? newObject (type) : nullptr;
    }

    /** A label made by a LabelTwin with that initial text. */
    std::pair<jobject, ZephrinLabel*> makeLabel (const char* text)
    {
        jclass type = nullptr;
        auto* twin = make ("widgettest.LabelTwin", type);
        JniLocalRef<jstring> name (e, e->NewStringUTF ("title"));
        call (twin, "bindTo", "(JJLjava/lang/String;)V", address(), moduleID(), name.get());
        JniLocalRef<jstring> initial (e, text != nullptr ? e->NewStringUTF (text) : nullptr);
        const auto id = call<jlong> (twin, "create", "(Ljava/lang/String;)J", initial.get());
        return { twin, widgetOf<ZephrinLabel> (id) };
    }

    template <typename W>
    W* widgetOf (jlong id)  { return widgetOn<W> (*module, id); }

    Module* module = nullptr;
};
