#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** Where the block code's channels sit in the host's buffer for one bus layout. The block code
    works on twelve channel roles: inputs 1 and 2 left and right, then outputs 1 to 4 left and
    right, in the host channels 0 to 3 and 0 to 7 that the all-stereo layout gives them. Under
    any other accepted layout the roles are gathered from the host's buffer into a buffer of
    their own before the block and scattered back after it. */
class HostChannelMap
{
public:
    static constexpr int inputRoles = 4;
    static constexpr int outputRoles = 8;

    HostChannelMap();

    /** Whether the block code can carry the layout: the main output mono or stereo, every other
        output bus disabled, mono or stereo. Inputs are read by their left and right channels
        (the first two of a set without them), so every input layout is carried. A bus the
        layout does not list counts as disabled. */
    static bool handles (const juce::AudioProcessor::BusesLayout& layout);

    /** Places the roles for the layout; not while a block runs. */
    void update (const juce::AudioProcessor::BusesLayout& layout);

    /** Makes room for blocks of up to this many samples. */
    void prepare (int maximumBlockSize);

    /** True when every role is at its usual host channel, so the block runs in the host's buffer. */
    bool isDirect() const noexcept  { return direct; }

    /** The host channel of an input or output role, or -1 when the layout has none. */
    int hostInput (int role) const noexcept   { return inputs[(size_t) role]; }
    int hostOutput (int role) const noexcept  { return outputs[(size_t) role]; }

    // Audio thread. The roles' buffer for this block: inputs copied in (silence where the host
    // has none), outputs cleared. Grows only for a block longer than any prepared.
    juce::AudioBuffer<float>& gather (const juce::AudioBuffer<float>& host);

    // Audio thread. Writes each output role that the host has into its host channel.
    void scatter (juce::AudioBuffer<float>& host) const;

private:
    std::array<int, inputRoles> inputs;
    std::array<int, outputRoles> outputs;
    bool direct = true;
    juce::AudioBuffer<float> roles;
};
