#pragma once

#include "core/ZephrinCommonImpl.h"
#include "media/ZephrinPluginHost.h"
#include "support/MessageLoop.h"
#include "unit/RackFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/WindowManagerAtoms.h"

#include <memory>
#include <vector>

/** A bundle folder as a module names it: the build gives the VST3 ones as a path with "..". */
inline juce::String bundlePath (const char* built)
{
    const juce::String path (built);
    return path.endsWith ("/..") ? path.upToFirstOccurrenceOf ("/Contents/", false, false) : path;
}

const juce::String gainVst3 = bundlePath (ZEPHRIN_TEST_GAIN_VST3);
const juce::String gainLv2 = bundlePath (ZEPHRIN_TEST_GAIN_LV2);
const juce::String faultsVst3 = bundlePath (ZEPHRIN_TEST_FAULTS_VST3);
const juce::String faultsLv2 = bundlePath (ZEPHRIN_TEST_FAULTS_LV2);
const juce::String gainUri ("https://test-maker.example/plugins/ZephrinTestGain");

/** The instance's natives object with a host transport of its own. */
class TransportCommon : public ZephrinCommonImpl
{
public:
    using ZephrinCommonImpl::ZephrinCommonImpl;

    juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition() const override
    {
        return position;
    }

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
};

class HostedPlugin : private WindowManagerAtoms,
                     public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        common = std::make_unique<TransportCommon> (&objects);
        objects.commonInterface = common.get();
        objects.cabinetMgr = rack.get();
        host = makeHost();
    }

    void TearDown() override
    {
        hosts.clear();
        host = nullptr;
        pumpMessagesUntil ([] { return false; }, 50);
        objects.commonInterface = nullptr;
        common.reset();
        RackTest::TearDown();
    }

    ZephrinPluginHost* makeHost()
    {
        hosts.push_back (std::make_unique<ZephrinPluginHost> (&objects));
        return hosts.back().get();
    }

    /** One block of the host's size: channel 0 a ramp, the rest empty; channel 0 afterwards. */
    std::vector<float> block (ZephrinPluginHost& h, float start = 0.0f)
    {
        std::vector<float> samples ((size_t) h.blockSize);

        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = start + (float) i / 64.0f;

        EXPECT_FALSE (h.ProcessSamples ({ samples.data(), nullptr, nullptr, nullptr }));
        return samples;
    }

    /** Whether every sample is the ramp times the gain, exactly. */
    static bool isRampTimes (const std::vector<float>& samples, float gain, float start = 0.0f)
    {
        for (size_t i = 0; i < samples.size(); ++i)
            if (samples[i] != (start + (float) i / 64.0f) * gain)
                return false;

        return true;
    }

    std::unique_ptr<TransportCommon> common;
    std::vector<std::unique_ptr<ZephrinPluginHost>> hosts;
    ZephrinPluginHost* host = nullptr;
};
