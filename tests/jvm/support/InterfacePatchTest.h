#pragma once

#include "jvm/support/PatchTest.h"

#include "interface/ZephrinInterface.h"
#include "presets/PresetManager.h"

/** A patch test with the instance's interface and preset manager: the parts that write and read
    a host block. */
class InterfacePatchTest : public PatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        ui = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
        presets = std::make_unique<PresetManager> (&objects);
        objects.presetManager = presets.get();
    }

    void TearDown() override
    {
        ui.reset();
        objects.presetManager = nullptr;
        presets.reset();
        PatchTest::TearDown();
    }

    std::unique_ptr<ZephrinInterface> ui;
    std::unique_ptr<PresetManager> presets;
};
