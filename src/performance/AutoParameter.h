#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class ZephrinComponent;

/** One of the 128 host-automation parameters of an instance. It means nothing until the user
    binds it to a module control; the processor owns it once it has adopted the pool. */
class AutoParameter : public juce::AudioProcessorParameterWithID
{
public:
    /** The id comes from the format that loaded the plug-in (see parameterID). */
    explicit AutoParameter (int index);
    AutoParameter (int index, juce::AudioProcessor::WrapperType wrapper);
    ~AutoParameter() override;

    /** The stable id of pool index i. VST3 hosts have always known the parameters by an id made
        from the index text, so saved automation keeps binding; every other format gets a name
        that makes a valid, distinct identifier. */
    static juce::String parameterID (int index, juce::AudioProcessor::WrapperType wrapper);

    float getValue() const override;
    /** A switch parameter snaps to 0 or 1 at 0.5. */
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    /** The number text, followed by the display name in brackets when it has another one. */
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    float getValueForText (const juce::String& text) const override;

    /** Unbinds the parameter (both ways) and resets it; the number text and display name become
        empty. The value is kept. */
    void Clear();
    void SetDisplayName (juce::String name, bool);

    // The host writes the value on its threads; the audio thread compares it with the value it
    // last moved the control to.
    std::atomic<float> value { 0.0f };
    bool isSwitch = false;
    juce::String numberText;
    juce::String displayName;
    std::atomic<float> lastAppliedValue { -1.0f };
    juce::WeakReference<ZephrinComponent> boundControl;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutoParameter)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoParameter)
};
