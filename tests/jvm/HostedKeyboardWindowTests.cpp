#include "jvm/support/HostedPluginTest.h"
#include "jvm/support/IoPanelPatchState.h"
#include "jvm/support/ScreenPointer.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "interface/ZephrinToolbarItemFactory.h"
#include "settings/ZephrinPrefs.h"
#include "support/MessageLoop.h"
#include "support/PrivateScreen.h"

#include <atomic>
#include <thread>

// A person plays the built instrument from the computer keyboard: the plug-in loaded through
// JUCE's VST3 hosting with its editor on a screen of the test's own, a patch that takes the MIDI
// input to the MIDI output, the QWERTY keyboard window opened from the toolbar, and keys pressed
// through the X server. What the host hears is the MIDI the plug-in's blocks give back.

namespace
{
class HostedKeyboardWindow : public HostedPluginTest
{
protected:
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void SetUp() override
    {
        HostedPluginTest::SetUp();
        pointer = std::make_unique<ScreenPointer>();

        if (! pointer->usable())
            GTEST_SKIP() << "no screen that takes faked input";

        pointer->quietErrors();
        qwertyButton = qwertyButtonInEditor();
        ASSERT_FALSE (qwertyButton.isEmpty()) << "no QWERTY Keyboard item in the toolbar";

        ASSERT_NO_FATAL_FAILURE (load (ZEPHRIN_INSTRUMENT_VST3, 48000.0, blockSize));
        ASSERT_NO_FATAL_FAILURE (patchMidiInToMidiOut());

        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        pointer->quietErrors();
        window.setOpaque (true);
        window.addAndMakeVisible (*editor);
        window.setBounds (editor->getLocalBounds().withPosition (20, 20));
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);

        // The editor is up once its toolbar button has been drawn.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return drawn (onScreen (qwertyButton)); }, 60000));
    }

    void TearDown() override
    {
        if (editor != nullptr && pointer != nullptr && pointer->usable())
        {
            const auto shot = pointer->grab (window.getScreenBounds());
            const auto file = testArtefactsFolder().getChildFile ("hosted-qwerty-keyboard.png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }

        editor.reset();
        window.removeFromDesktop();
        pointer.reset();
        HostedPluginTest::TearDown();
    }

    /** Where the toolbar puts the QWERTY Keyboard button in an editor of the plug-in's default
        size: an interface of this process's own is laid out the same way. */
    static juce::Rectangle<int> qwertyButtonInEditor()
    {
        ZephrinPrefs::addInstanceReference();
        juce::Rectangle<int> found;

        {
            ZephrinObjects objects;
            ZephrinInterface probe (&objects, "probe", nullptr, {});
            editorSize = { probe.windowWidth, probe.windowHeight };
            probe.setBounds (0, 0, editorSize.x, editorSize.y);

            for (int i = 0; i < probe.toolbar.getNumItems(); ++i)
                if (probe.toolbar.getItemId (i) == TB_QWERTY_KEYBOARD)
                    if (auto* item = probe.toolbar.getItemComponent (i))
                        found = probe.getLocalArea (item, item->getLocalBounds());
        }

        ZephrinPrefs::releaseInstanceReference();
        return found;
    }

    void patchMidiInToMidiOut()
    {
        const auto bytes = ioPanelPatchState ({ { "MIDI In", "MIDI Out" } });
        juce::XmlElement wrapper ("VST3PluginState");
        wrapper.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (wrapper, state);
        instance->setStateInformation (state.getData(), (int) state.getSize());

        // The patch is in once a message given to the MIDI input comes back out.
        ASSERT_TRUE (pumpMessagesUntil ([this]
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (16, 3, 7), 0);
            return processBlock (midi).contains ("BF 03 07");
        }, 60000)) << "the MIDI input never reached the output";
    }

    /** One block of the host; the MIDI the plug-in gave back, as hex bytes. */
    juce::StringArray processBlock (juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer (8, blockSize);
        buffer.clear();
        instance->processBlock (buffer, midi);
        juce::StringArray out;

        for (const auto event : midi)
            out.add (juce::String::toHexString (event.data, event.numBytes).toUpperCase());

        return out;
    }

    /** Runs blocks, letting the plug-in's messages run between them, until one gives back the
        message; every message given back meanwhile is kept. */
    bool hearInNextBlocks (const juce::String& message, int timeoutMs = 20000)
    {
        return pumpMessagesUntil ([&]
        {
            juce::MidiBuffer midi;
            heard.addArray (processBlock (midi));
            return heard.contains (message);
        }, timeoutMs);
    }

    juce::Rectangle<int> onScreen (juce::Rectangle<int> inEditor) const
    {
        return inEditor.translated (window.getScreenX(), window.getScreenY());
    }

    /** True when the area shows more than one colour. */
    bool drawn (juce::Rectangle<int> area)
    {
        const auto image = pointer->grab (area);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != image.getPixelAt (0, 0))
                    return true;

        return false;
    }

    /** Clicks the toolbar button and waits until the screen under the rack's centre changes. */
    bool openKeyboardWindow()
    {
        const auto probe = onScreen (editor->getLocalBounds()).withSizeKeepingCentre (300, 60);
        const auto before = pointer->grab (probe);
        pointer->moveTo (onScreen (qwertyButton).getCentre());
        pointer->button (1, true);
        pointer->button (1, false);

        return pumpMessagesUntil ([&]
        {
            const auto now = pointer->grab (probe);

            for (int y = 0; y < now.getHeight(); ++y)
                for (int x = 0; x < now.getWidth(); ++x)
                    if (now.getPixelAt (x, y) != before.getPixelAt (x, y))
                        return true;

            return false;
        }, 20000);
    }

    static constexpr int blockSize = 512;
    static inline juce::Point<int> editorSize;

    std::unique_ptr<ScreenPointer> pointer;
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Rectangle<int> qwertyButton;
    juce::StringArray heard;
};
}

TEST_F (HostedKeyboardWindow, KeysPlayedOnTheWindowReachTheHostsMidiOutputInTheNextBlock)
{
    ASSERT_EQ (editor->getLocalBounds().getBottomRight(), editorSize) << "the button's place was worked out for this size";
    ASSERT_TRUE (openKeyboardWindow()) << "no window after a click on the toolbar button";

    struct Key { const char* name; const char* on; const char* off; };

    for (const auto& key : { Key { "a", "90 3C 5A", "80 3C 00" }, Key { "k", "90 48 5A", "80 48 00" }, Key { "semicolon", "90 4C 5A", "80 4C 00" } })
    {
        SCOPED_TRACE (key.name);
        heard.clear();
        pointer->key (key.name, true);
        EXPECT_TRUE (hearInNextBlocks (key.on)) << heard.joinIntoString (", ");
        pointer->key (key.name, false);
        EXPECT_TRUE (hearInNextBlocks (key.off)) << heard.joinIntoString (", ");
        EXPECT_EQ (heard.joinIntoString (", "), juce::String (key.on) + ", " + key.off) << "note-on, then note-off, nothing else";
    }
}
