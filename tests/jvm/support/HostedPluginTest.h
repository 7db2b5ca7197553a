#pragma once

#include "jvm/support/HostedVst3.h"
#include "support/TestFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

/** A built plug-in hosted as a host would, with the Java runtime laid out in the test's common
    root; the instance goes before the message manager. */
class HostedPluginTest : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        layOutJavaInstall (commonRoot(), juce::File (ZEPHRIN_JAVA_HOME), juce::File (ZEPHRIN_COMMON_LIBRARY), juce::File (ZEPHRIN_JAR));
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        instance.reset();
        gui.reset();
        TempFoldersTest::TearDown();
    }

    /** Loads the bundle's plug-in, optionally in a layout, and prepares it to play. */
    void load (const char* bundle, double rate, int blockSize, const juce::AudioProcessor::BusesLayout* layout = nullptr)
    {
        juce::String error;
        instance = loadVst3 (bundle, rate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;

        if (layout != nullptr)
            ASSERT_TRUE (instance->setBusesLayout (*layout));

        instance->prepareToPlay (rate, blockSize);
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
