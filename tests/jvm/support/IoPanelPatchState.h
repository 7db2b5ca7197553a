#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>

/** The host state of an instance whose patch cables I/O panel jacks together: pairs of jack
    names, first sub-jack each. It is what the processor hands its interface to load. */
juce::MemoryBlock ioPanelPatchState (std::initializer_list<std::pair<const char*, const char*>> pairs);

/** The cables of a patch that joins I/O panel jacks: pairs of jack names, first sub-jack each. */
juce::ValueTree ioPanelCables (std::initializer_list<std::pair<const char*, const char*>> pairs);
