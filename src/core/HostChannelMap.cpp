/*
 * Translates between the channel order of the host's buffer and the fixed roles of the block code.
 * update() turns a bus layout into two tables of host channel indices, with -1 for a role the host
 * lacks, and decides whether the block can run in place. When it cannot, gather() fills the roles
 * buffer before the block and scatter() copies the outputs back after it, both using the tables of
 * the last update().
 */
#include "core/HostChannelMap.h"

namespace
{
using Set = juce::AudioChannelSet;

const int numInputBuses = HostChannelMap::inputRoles / 2;
const int numOutputBuses = HostChannelMap::outputRoles / 2;

Set busSet (const juce::Array<Set>& buses, int bus)
{
    return bus < buses.size() ? buses.getReference (bus) : Set::disabled();
}

/** The positions of a set's left and right channels within it, -1 where it has none. */
std::pair<int, int> leftAndRight (const Set& set)
{
    const int left = set.getChannelIndexForType (Set::left);
    const int right = set.getChannelIndexForType (Set::right);

    // A set with only a right channel takes channel 0 as its left, unless the right itself sits
    // there; a missing right stays -1.
    if (left >= 0 || right >= 0)
        return { left >= 0 ? left : (right == 0 ? -1 : 0), right };

    // Sets with neither go by position: mono gives 0 and -1, a disabled set -1 twice.
    const int size = set.size();
    return { size > 0 ? 0 : -1, size > 1 ? 1 : -1 };
}

template <size_t numRoles>
void place (const juce::Array<Set>& buses, int numBuses, std::array<int, numRoles>& roles)
{
    // Host channels run on from bus to bus, so a mono bus followed by a stereo one gives the roles
    // 0, -1, 1, 2.
    int first = 0;

    for (int bus = 0; bus < numBuses; ++bus)
    {
        const auto set = busSet (buses, bus);
        const auto [left, right] = leftAndRight (set);
        roles[(size_t) (2 * bus)] = left >= 0 ? first + left : -1;
        roles[(size_t) (2 * bus + 1)] = right >= 0 ? first + right : -1;
        first += set.size();
    }
}

int totalChannels (const juce::Array<Set>& buses)
{
    int total = 0;

    for (const auto& set : buses)
        total += set.size();

    return total;
}
}

HostChannelMap::HostChannelMap()
{
    for (size_t role = 0; role < inputs.size(); ++role)
        inputs[role] = (int) role;

    for (size_t role = 0; role < outputs.size(); ++role)
        outputs[role] = (int) role;
}

bool HostChannelMap::handles (const juce::AudioProcessor::BusesLayout& layout)
{
    if (layout.outputBuses.size() > numOutputBuses || layout.inputBuses.size() > numInputBuses)
        return false;

    for (int bus = 0; bus < numOutputBuses; ++bus)
    {
        const auto set = busSet (layout.outputBuses, bus);

        if (set != Set::mono() && set != Set::stereo() && (bus == 0 || ! set.isDisabled()))
            return false;
    }

    return true;
}

void HostChannelMap::update (const juce::AudioProcessor::BusesLayout& layout)
{
    place (layout.inputBuses, numInputBuses, inputs);
    place (layout.outputBuses, numOutputBuses, outputs);

    // The block code reads role k from host channel k, which the framework clears when it is an
    // output beyond the inputs, and writes role k there, which the host ignores beyond its
    // outputs: a role the host lacks may only sit where no other role does.
    const int numInputs = totalChannels (layout.inputBuses);
    const int numOutputs = totalChannels (layout.outputBuses);
    direct = true;

    for (int role = 0; role < inputRoles; ++role)
        direct = direct && (inputs[(size_t) role] == role || (inputs[(size_t) role] < 0 && role >= numInputs));

    // A stereo main output alone passes: roles 2 to 7 are -1 and lie beyond its 2 channels. Mono
    // followed by stereo does not: role 1 is -1 yet below the total of 3, so writing it in place
    // would land in the second bus.
    for (int role = 0; role < outputRoles; ++role)
        direct = direct && (outputs[(size_t) role] == role || (outputs[(size_t) role] < 0 && role >= numOutputs));
}

void HostChannelMap::prepare (int maximumBlockSize)
{
    roles.setSize (outputRoles, juce::jmax (1, maximumBlockSize), false, true, true);
}

juce::AudioBuffer<float>& HostChannelMap::gather (const juce::AudioBuffer<float>& host)
{
    const int numSamples = host.getNumSamples();
    roles.setSize (outputRoles, numSamples, false, false, true);

    for (int role = 0; role < outputRoles; ++role)
    {
        // Roles 4 to 7 exist only as outputs and start silent. Each role is copied or cleared here
        // because setSize may leave old samples behind.
        const int channel = role < inputRoles ? inputs[(size_t) role] : -1;

        if (channel >= 0 && channel < host.getNumChannels())
            roles.copyFrom (role, 0, host, channel, 0, numSamples);
        else
            juce::FloatVectorOperations::clear (roles.getWritePointer (role), numSamples);
    }

    return roles;
}

void HostChannelMap::scatter (juce::AudioBuffer<float>& host) const
{
    const int numSamples = juce::jmin (host.getNumSamples(), roles.getNumSamples());

    for (int role = 0; role < outputRoles; ++role)
    {
        // A mono bus has no right role, so that output is dropped, not mixed into the left.
        const int channel = outputs[(size_t) role];

        if (channel >= 0 && channel < host.getNumChannels())
            juce::FloatVectorOperations::copy (host.getWritePointer (channel), roles.getReadPointer (role), numSamples);
    }
}
