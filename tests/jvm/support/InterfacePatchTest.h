#pragma once

#include "jvm/support/PatchTest.h"

#include "interface/ZephrinInterface.h"
#include "presets/PresetDB.h"
#include "support/MessageLoop.h"
#include "presets/PresetManager.h"

/** A patch test with the instance's interface and preset manager: the parts that write and read
    a host block. */
class InterfacePatchTest : public PatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        beforeInterface();
        // The interface makes a preset manager only for a context that has none.
        presets = std::make_unique<PresetManager> (&objects);
        objects.presetManager = presets.get();
        ui = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());

        // The interface starts the preset scanner: its first pass and the rebuild of the browser
        // lists it announces end before a test makes choices of its own.
        ASSERT_TRUE (pumpMessagesUntil ([] { return ! PresetManager::presetDB->IsScanning(); }, 60000));
        pumpMessages (50);
    }

    void TearDown() override
    {
        ui.reset();
        objects.presetManager = nullptr;
        presets.reset();
        afterInterface();
        PatchTest::TearDown();
    }

    /** Runs once the test's own folders exist, before the interface is made. */
    virtual void beforeInterface() {}

    /** Runs once the interface is gone, while the test's own folders still exist. */
    virtual void afterInterface() {}

    std::unique_ptr<ZephrinInterface> ui;
    std::unique_ptr<PresetManager> presets;
};
