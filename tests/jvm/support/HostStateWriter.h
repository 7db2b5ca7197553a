#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** What a process that built a whole patch left for another: its host state block, the first
    block of output 2 left at 48 kHz, and the catalog that finds its modules. */
struct WrittenHostState
{
    juce::MemoryBlock state;
    std::vector<float> firstBlock;
};

/** The variable that names the folder the writer process leaves its files in. */
extern const char* const hostStateFolderVariable;

/** In the writer process: the folder it leaves its files in. */
juce::File hostStateFolder();

/** In the writer process: leaves the state block, the first block of output 2 left and the
    catalog that finds the patch's modules in the folder, for runHostStateWriter to take. */
bool leaveHostState (const juce::File& folder, const juce::MemoryBlock& state, const std::vector<float>& firstBlock);

/** Runs a writer test of this executable (by default the whole patch's) in a process of its
    own, takes what it left in the folder and installs its catalog file as this process's user's;
    false with the reason. */
bool runHostStateWriter (const juce::File& folder, WrittenHostState& written, juce::String& error,
                         const juce::String& writerTest = "HostState.DISABLED_WritesAPatchForAnotherProcess");

/** A block's patch as text, for comparing patches of two processes: a variation control's id is
    the widget id it had, which another process may have given a live widget already, so it is
    left out. */
juce::String comparablePatch (const juce::MemoryBlock& block);
