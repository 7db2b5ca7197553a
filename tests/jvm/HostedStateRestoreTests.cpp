#include "jvm/support/HostedEditorScreen.h"
#include "jvm/support/HostedPluginTest.h"
#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The built plug-ins in JUCE's VST3 hosting, restored as a validator does it over and over: its
// thread moves every parameter at random, keeps the state, moves them again and gives the state
// back, and goes on with the next round at once while the message thread is still behind. A
// thread of its own reads every parameter all the while.

namespace
{
constexpr int parameterCount = 128;
constexpr int restores = 10;

using Values = std::array<float, parameterCount>;

/** What a read may see at the moment: any of the value sets the host has lately had or given. */
class AllowedValues
{
public:
    void set (std::vector<Values> sets)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        allowed = std::move (sets);
    }

    /** Reads every parameter once; each read that is none of the allowed values is recorded. */
    void check (const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto value = parameters[i]->getValue();
            bool known = allowed.empty();

            for (const auto& values : allowed)
                known = known || values[(size_t) i] == value;

            if (! known)
            {
                ++strays;

                if (examples.size() < 10)
                    examples.add ("parameter " + juce::String (i + 1) + " read " + juce::String (value) + " in round " + juce::String (round));
            }
        }
    }

    int round = 0;
    int strays = 0;
    juce::StringArray examples;
    std::mutex mutex;

private:
    std::vector<Values> allowed;
};

class HostedStateRestore : public HostedPluginTest
{
protected:
    /** Runs a call on the message thread, which the test's own thread keeps running, and waits. */
    static void onMessageThread (std::function<void()> call)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync ([&] { call(); done.signal(); });
        done.wait();
    }

    Values randomValues()
    {
        Values values {};

        for (auto& value : values)
            value = random.nextFloat();

        return values;
    }

    void write (const Values& values)
    {
        for (int i = 0; i < parameterCount; ++i)
            parameters[i]->setValue (values[(size_t) i]);
    }

    Values read()
    {
        Values values {};

        for (int i = 0; i < parameterCount; ++i)
            values[(size_t) i] = parameters[i]->getValue();

        return values;
    }

    /** The values the plug-in itself keeps in its state block. Message thread. */
    Values pluginValues()
    {
        juce::MemoryBlock block;
        instance->getStateInformation (block);
        const auto bytes = hosted_editor::pluginBytes (block);
        const auto saved = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()).getChildWithName ("hostParameters");
        Values values {};

        for (int i = 0; i < parameterCount; ++i)
            values[(size_t) i] = (float) (double) saved.getProperty ("p" + juce::String (i + 1), -1.0);

        return values;
    }

    /** Every message posted so far has run, the restore's deferred part among them. */
    static void waitForMessagesPostedSoFar()
    {
        onMessageThread ([] {});
    }

    /** The validator's rounds, on its own thread. */
    void validate()
    {
        auto current = read();

        for (int round = 0; round < restores; ++round)
        {
            {
                const std::lock_guard<std::mutex> lock (allowed.mutex);
                allowed.round = round;
            }

            const auto saved = randomValues();
            allowed.set ({ current, saved });
            write (saved);
            allowed.set ({ saved });

            juce::MemoryBlock state;
            onMessageThread ([&] { instance->getStateInformation (state); });

            const auto old = randomValues();
            allowed.set ({ saved, old });
            write (old);

            // The restore returns; this thread goes on with the next round's values before the
            // message thread runs anything else, the restore's deferred part included.
            juce::WaitableEvent restored, nextWritten;
            const auto next = randomValues();

            juce::MessageManager::callAsync ([&]
            {
                instance->setStateInformation (state.getData(), (int) state.getSize());
                restored.signal();
                nextWritten.wait();
            });

            restored.wait();
            EXPECT_EQ (read(), saved) << "round " << round << " as the restore returns";

            if (round + 1 < restores)
            {
                allowed.set ({ saved, next });
                write (next);
                allowed.set ({ next });
                current = next;
            }

            nextWritten.signal();
            waitForMessagesPostedSoFar();
            EXPECT_EQ (read(), round + 1 < restores ? next : saved) << "round " << round << " after the deferred restore";
        }
    }

    void restoreTenTimesInARow (const char* bundle)
    {
        ASSERT_NO_FATAL_FAILURE (load (bundle, 48000.0, 512));

        // The wrapper adds its own parameters after the plug-in's 128.
        for (int i = 0; i < parameterCount && i < instance->getParameters().size(); ++i)
            parameters.add (instance->getParameters()[i]);

        ASSERT_EQ (parameters.size(), parameterCount);

        // The instance's own start-up restore is over before the validator begins.
        pumpMessages (50);

        std::atomic<bool> stop { false }, done { false };
        std::thread reader ([&]
        {
            while (! stop)
            {
                allowed.check (parameters);
                std::this_thread::yield();
            }
        });

        std::thread validator ([&] { validate(); done = true; });
        const bool finished = pumpMessagesUntil ([&] { return done.load(); }, 240000);
        ASSERT_TRUE (finished) << "the rounds did not end";
        validator.join();
        stop = true;
        reader.join();

        EXPECT_EQ (allowed.strays, 0) << allowed.examples.joinIntoString ("; ");
        EXPECT_EQ (pluginValues(), read()) << "the plug-in keeps the values that the host reads";
    }

    juce::Random random { 20270321 };
    juce::Array<juce::AudioProcessorParameter*> parameters;
    AllowedValues allowed;
};

TEST_F (HostedStateRestore, EveryReadIsTheOldOrTheSavedValueThroughTenRestoresInARowOfTheInstrument)
{
    restoreTenTimesInARow (ZEPHRIN_INSTRUMENT_VST3);
}

TEST_F (HostedStateRestore, EveryReadIsTheOldOrTheSavedValueThroughTenRestoresInARowOfTheEffect)
{
    restoreTenTimesInARow (ZEPHRIN_EFFECT_VST3);
}
} // namespace
