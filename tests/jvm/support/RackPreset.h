#pragma once

#include <juce_data_structures/juce_data_structures.h>

class CabinetMgr;

/** The whole rack as a preset: every cabinet, then every cable. */
juce::ValueTree rackAsPreset (CabinetMgr& rack);
