#include "performance/ControlMappingManager.h"

#include "performance/AutoParameter.h"
#include "performance/StoredNumbers.h"

namespace
{
const juce::Identifier hostParametersNode ("hostParameters");

juce::Identifier valueKey (int index)
{
    return "p" + juce::String (index + 1);
}

/** The saved value of the parameter, within 0..1; -1 when the tree holds none that is a number. */
float savedValueOf (const juce::ValueTree& saved, int index)
{
    const auto value = StoredNumbers::toDouble (saved[valueKey (index)], -1.0);
    return value < 0.0 ? -1.0f : (float) juce::jmin (1.0, value);
}
}

juce::ValueTree ControlMappingManager::SaveParameterValues() const
{
    juce::ValueTree tree (hostParametersNode);

    for (int i = 0; i < (int) autoParameters.size(); ++i)
        if (auto* parameter = autoParameters[(size_t) i].get())
            tree.setProperty (valueKey (i), (double) parameter->getValue(), nullptr);

    return tree;
}

void ControlMappingManager::TakeSavedParameterValues (const juce::ValueTree& saved)
{
    if (! saved.hasType (hostParametersNode))
        return;

    // Under the lock that the audio thread's update takes: a bound control must not be moved
    // to the saved value of the patch that is about to replace it.
    const juce::ScopedLock sl (*this);

    for (int i = 0; i < (int) autoParameters.size(); ++i)
    {
        auto* parameter = autoParameters[(size_t) i].get();
        const auto value = savedValueOf (saved, i);

        if (parameter == nullptr || value < 0.0f)
            continue;

        parameter->setValue (value);
        parameter->lastAppliedValue = parameter->getValue();
    }
}

void ControlMappingManager::RestoreUnboundParameterValues (const juce::ValueTree& saved)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! saved.hasType (hostParametersNode))
        return;

    for (int i = 0; i < (int) autoParameters.size(); ++i)
    {
        auto* parameter = autoParameters[(size_t) i].get();
        const auto value = savedValueOf (saved, i);

        // A bound parameter already took its control's value and told the host so.
        if (parameter == nullptr || value < 0.0f || parameterBound[(size_t) i])
            continue;

        const auto before = parameter->getValue();
        parameter->setValue (value);

        if (parameter->getValue() != before)
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }
}
