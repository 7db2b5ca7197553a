#pragma once

#include "core/JavaEngine.h"
#include "core/PluginProcessor.h"
#include "support/TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Keeps the lines the engine writes, all of them or those that start with a prefix. */
struct EngineLines : public JavaEngine::JavaEngineListener
{
    explicit EngineLines (const juce::String& prefixToKeep = {}) : prefix (prefixToKeep)
    {
        JavaEngine::moduleListeners.add (this);
    }

    ~EngineLines() override  { JavaEngine::moduleListeners.removeFirstMatchingValue (this); }

    void javaEngineLogLine (const juce::String& line) override
    {
        const juce::ScopedLock sl (lock);

        if (line.startsWith (prefix))
            lines.add (line);
    }

    juce::StringArray get() const
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }

    const juce::String prefix;
    juce::CriticalSection lock;
    juce::StringArray lines;
};

/** Plug-in instances built in the test's own process, with the Java runtime laid out in its
    common root; the message manager lives from SetUp to TearDown. */
class JavaInstanceTest : public TempFoldersTest
{
protected:
    using Bundle = ZephrinPluginAudioProcessor::Bundle;

    void SetUp() override
    {
        TempFoldersTest::SetUp();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        gui.reset();
        TempFoldersTest::TearDown();
    }

    /** Lays out the runtime, the entry library and the archive. */
    void layOut (const juce::File& jar = juce::File (ZEPHRIN_JAR))
    {
        layOutJavaInstall (commonRoot(), juce::File (ZEPHRIN_JAVA_HOME), juce::File (ZEPHRIN_COMMON_LIBRARY), jar);
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
