#include "jvm/support/PatchTest.h"

#include "performance/MTK.h"
#include "support/MessageLoop.h"
#include "widgets/ZephrinKeyboard.h"

#include <gtest/gtest.h>

// The keyboard window's messages through a real patch: the I/O panel's MIDI input cabled through
// the MIDI test module to its MIDI output, the window shown with the panel as its receiver.

namespace
{
class KeyboardWindowPatch : public PatchTest
{
protected:
    /** One block through the I/O panel; the MIDI it hands the host, as hex bytes. */
    juce::StringArray block()
    {
        std::vector<std::vector<float>> channels (8, std::vector<float> (256, 0.0f));
        juce::MidiBuffer midi;
        io->MixSamples (256, channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data(),
                        channels[4].data(), channels[5].data(), channels[6].data(), channels[7].data(), midi);
        juce::StringArray out;

        for (const auto event : midi)
            out.add (juce::String::toHexString (event.data, event.numBytes).toUpperCase());

        return out;
    }
};
}

TEST_F (KeyboardWindowPatch, NotesBendAndModulationReachTheMidiOutputThroughTheModuleInTheNextBlock)
{
    auto* module = load ("MidiModule");
    ASSERT_NE (module, nullptr);
    ASSERT_NE (connect (subJack (io, "MIDI In"), subJack (module, "MIDI In")), nullptr);
    ASSERT_NE (connect (subJack (module, "MIDI Out"), subJack (io, "MIDI Out")), nullptr);

    rack->setSize (1200, 700);
    rack->ShowMTK (true, io);
    auto* window = rack->mtk.get();
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (window->IsShowing());
    EXPECT_TRUE (block().isEmpty()) << "nothing played yet";

    // The drawn keyboard's note, as a key of the computer keyboard plays it.
    window->keyboard->keyboardState.noteOn (1, 60, 90.0f / 127.0f);
    window->modSlider->setValue (0.55, juce::sendNotificationSync);
    window->bendSlider->setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (block().joinIntoString (", "), "90 3C 5A, B0 01 45, E0 00 60");
    EXPECT_TRUE (block().isEmpty()) << "each message once";

    window->keyboard->keyboardState.noteOff (1, 60, 0.0f);
    EXPECT_EQ (block().joinIntoString (", "), "80 3C 00");

    // Hidden, the window has no receiver: nothing leaves it.
    rack->ShowMTK (false, nullptr);
    window->modSlider->setValue (1.0, juce::sendNotificationSync);
    window->keyboard->keyboardState.noteOn (1, 62, 0.5f);
    EXPECT_TRUE (block().isEmpty());
}
