#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The standalone program: one instance in a window of its own, with the audio device manager
    and the arguments handed to the instance's interface. Device settings are kept once, in the
    program's settings file. */
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override  { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override {}

private:
    struct Parts;
    std::unique_ptr<Parts> parts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneApp)
};
