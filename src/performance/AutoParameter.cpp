/*
 * Holds the value, the texts and the control link of one host parameter. Its id is fixed at
 * construction, while the link and the display name come and go. Clear() undoes the link on both
 * sides and leaves the value alone.
 */
#include "performance/AutoParameter.h"

#include "core/ZephrinConstants.h"
#include "widgets/ZephrinComponent.h"

AutoParameter::AutoParameter (int index)
    : AutoParameter (index, juce::PluginHostType::getPluginLoadedAs())
{
}

AutoParameter::AutoParameter (int index, juce::AudioProcessor::WrapperType wrapper)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (parameterID (index, wrapper)), juce::String (index + 1)),
      numberText (juce::String (index + 1))
{
}

juce::String AutoParameter::parameterID (int index, juce::AudioProcessor::WrapperType wrapper)
{
    // Index 4 gives "4" here, but the prefix and "5" below: this form counts from 0, the other
    // from 1.
    if (wrapper == juce::AudioProcessor::wrapperType_VST3)
        return juce::String (index);

    return AUTO_PARAMETER_ID_PREFIX + juce::String (index + 1);
}

AutoParameter::~AutoParameter() = default;

float AutoParameter::getValue() const
{
    return value;
}

void AutoParameter::setValue (float newValue)
{
    value = isSwitch ? (newValue >= 0.5f ? 1.0f : 0.0f) : newValue;
}

float AutoParameter::getDefaultValue() const
{
    return isSwitch ? 0.0f : 0.5f;
}

juce::String AutoParameter::getName (int maximumStringLength) const
{
    if (maximumStringLength <= 0)
        return {};

    // Number 3 with the name Volume gives "3 (Volume)"; with no name, or the name "3", it gives
    // "3".
    juce::String name;

    if (displayName.isEmpty())
        name = numberText;
    else if (displayName == numberText)
        name = displayName;
    else
        name = numberText + " (" + displayName + ")";

    return name.substring (0, maximumStringLength);
}

juce::String AutoParameter::getLabel() const
{
    return {};
}

float AutoParameter::getValueForText (const juce::String&) const
{
    return 0.0f;
}

void AutoParameter::Clear()
{
    displayName = {};
    numberText = {};

    // The control may belong to another parameter by now, and that link must stay.
    if (auto* control = boundControl.get(); control != nullptr && control->hostParameter.get() == this)
        control->hostParameter = nullptr;

    // The value stays what the host knows: it is told of no change here, and a host restoring
    // its state reads the values it gave while the patch is rebuilt.
    boundControl = nullptr;
    isSwitch = false;
    // Lies outside 0 to 1, so a normal value counts as not yet applied.
    lastAppliedValue = -1.0f;
}

void AutoParameter::SetDisplayName (juce::String name, bool)
{
    displayName = std::move (name);
}
