/*
 * Holds both handover values, null and empty until StandaloneApp fills them.
 */
#include "core/StandaloneSeam.h"

juce::AudioDeviceManager* StandaloneSeam::deviceManager = nullptr;
juce::StringArray StandaloneSeam::commandLine;
