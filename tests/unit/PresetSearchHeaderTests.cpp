/*
 * Drives a real PresetSearchHeader without a window and checks its child controls, the settings it
 * writes and the action messages it sends. The fixture keeps the GUI, a reference on the
 * preferences and one header, and registers itself as listener, so what the header sends ends up
 * in heard. A click and its message both travel through the message loop, so the tests pump it
 * before comparing, while the results of UpdateCollections can be read as soon as it returns.
 * Settings are shared through ZephrinPrefs, which stays referenced for longer than the header
 * lives.
 */
#include "core/ZephrinConstants.h"
#include "presets/PresetSearchHeader.h"
#include "settings/ZephrinPrefs.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The search header of the preset browser: its collection choice, its buttons and the messages
// and settings they give.

namespace
{
// The listener base is private, so the fixture itself has to register; the test bodies, being
// derived classes, only read heard.
class PresetSearchHeaderTest : public TempFoldersTest,
                               private juce::ActionListener
{
protected:
    // The header comes last because it works with the preferences. The tests use
    // ZephrinPrefs::get() without a null check and rely on the reference taken here.
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        ZephrinPrefs::addInstanceReference();
        header = std::make_unique<PresetSearchHeader> (nullptr);
        header->addActionListener (this);
    }

    // Undoes SetUp in reverse: the header goes while the preferences are still referenced, and the
    // folders go last.
    void TearDown() override
    {
        header.reset();
        ZephrinPrefs::releaseInstanceReference();
        TempFoldersTest::TearDown();
    }

    // Repeats are kept, so comparing the whole array also catches a message sent twice.
    void actionListenerCallback (const juce::String& message) override  { heard.add (message); }

    /** The messages a click sends, once delivered. */
    juce::StringArray click (juce::Button& button)
    {
        // Without this, a message left from an earlier step would end the wait at once and show up
        // in the result.
        heard.clear();
        button.triggerClick();
        // triggerClick only posts the click. The result of the wait is dropped: when nothing
        // arrives, the caller gets an empty array and its comparison fails there.
        pumpMessagesUntil ([this] { return ! heard.isEmpty(); }, 5000);
        // The wait ends at the first message; this further pump collects any that follow it.
        pumpMessages (20);
        return heard;
    }

    // Joins text and id, so one comparison covers both, as in "<All Collections>#1".
    juce::StringArray items() const
    {
        juce::StringArray texts;

        for (int i = 0; i < header->collectionDrop.getNumItems(); ++i)
            texts.add (header->collectionDrop.getItemText (i) + "#" + juce::String (header->collectionDrop.getItemId (i)));

        return texts;
    }

    // Declared first, so the GUI is up before SetUp builds the header and is shut down after the
    // other members are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<PresetSearchHeader> header;
    juce::StringArray heard;
};
}

TEST_F (PresetSearchHeaderTest, IsBuiltWithItsControlsInPlace)
{
    EXPECT_EQ (header->getWidth(), 140);
    EXPECT_EQ (header->getHeight(), 93);
    // "<All>" is the text before any refill; UpdateCollections names its first entry "<All
    // Collections>".
    EXPECT_EQ (header->collectionDrop.getText(), "<All>");
    EXPECT_TRUE (header->allButton.getToggleState());
    EXPECT_EQ (header->searchBox.getBounds(), juce::Rectangle<int> (0, 68, 140, 24)) << "as wide as the header";
    EXPECT_EQ (header->pinToggle.getBounds(), juce::Rectangle<int> (136, 46, 20, 20));
    EXPECT_EQ (header->refreshButton.getTooltip(), "Refresh Presets");
    EXPECT_EQ (header->pinToggle.getTooltip(), "Preset Browser Pin");

    // Another width shows that the layout follows the header: the search box takes all 160 pixels,
    // the collection choice 2 fewer.
    header->setSize (160, 93);
    EXPECT_EQ (header->searchBox.getWidth(), 160);
    EXPECT_EQ (header->collectionDrop.getWidth(), 158);
}

TEST_F (PresetSearchHeaderTest, RefillingTheCollectionChoiceKeepsTheWantedCollection)
{
    // One refill. Id 1 is every collection and names[i] gets id i + 2, so "Mine" at index 1 is id
    // 3. An empty current means every collection.
    struct Case
    {
        const char* what;
        juce::String shown, pending;
        juce::StringArray names;
        int selectedId;
        juce::String current;
    };

    const Case cases[] = {
        { "no collections: only every collection", {}, {}, {}, 1, {} },
        { "the shown collection stays chosen", "Mine", {}, { "Factory", "Mine" }, 3, "Mine" },
        { "a collection no longer there: every collection", "Gone", {}, { "Factory", "Mine" }, 1, {} },
        { "of two equal names the later is chosen", "Mine", {}, { "Mine", "Mine" }, 3, "Mine" },
        { "a pending collection wins over the shown one", "Mine", "Factory", { "Factory", "Mine" }, 2, "Factory" },
    };

    for (const auto& c : cases)
    {
        // setText also takes a text that matches no entry, which the "Gone" case needs. The cases
        // share one header, so both inputs are set anew.
        header->collectionDrop.setText (c.shown, juce::dontSendNotification);
        header->pendingCollection = c.pending;
        header->UpdateCollections (c.names);

        EXPECT_EQ (items()[0], "<All Collections>#1") << c.what;
        EXPECT_EQ (header->collectionDrop.getSelectedId(), c.selectedId) << c.what;
        EXPECT_EQ (header->currentCollection, c.current) << c.what;
        // The refill uses up the pending name; if it stayed, it would win over the collection
        // shown at the next refill too.
        EXPECT_TRUE (header->pendingCollection.isEmpty()) << c.what;
    }
}

TEST_F (PresetSearchHeaderTest, ACollectionSetWhileClosedIsChosenAtTheNextRefill)
{
    header->UpdateCollections ({ "A", "B" });
    // The name is current at once, but the choice stays on id 1 until UpdateCollections runs
    // again, even with the same names.
    header->SetCurrentCollection ("B");

    EXPECT_EQ (header->currentCollection, "B");
    EXPECT_EQ (header->collectionDrop.getSelectedId(), 1) << "the choice waits for its refill";

    header->UpdateCollections ({ "A", "B" });
    EXPECT_EQ (header->collectionDrop.getText(), "B");
}

TEST_F (PresetSearchHeaderTest, TheVariationsButtonFlipsItsSettingAndSaysSo)
{
    auto& prefs = ZephrinPrefs::get()->settings;
    // The setting and the button start out equal, so after each click both can be expected to have
    // flipped together.
    prefs.bShowVariations = false;
    header->variationsButton.setToggleState (false, juce::dontSendNotification);

    // The message tells the new state, not the old one: turning on sends SHOW_VARIATIONS.
    EXPECT_EQ (click (header->variationsButton), juce::StringArray ({ SHOW_VARIATIONS }));
    EXPECT_TRUE (header->variationsButton.getToggleState());
    EXPECT_TRUE (prefs.bShowVariations);

    EXPECT_EQ (click (header->variationsButton), juce::StringArray ({ HIDE_VARIATIONS }));
    EXPECT_FALSE (header->variationsButton.getToggleState());
    EXPECT_FALSE (prefs.bShowVariations);
}

TEST_F (PresetSearchHeaderTest, ButtonsSendTheirMessages)
{
    EXPECT_EQ (click (header->fxButton), juce::StringArray ({ SHOW_PRESETS_FX }));
    EXPECT_EQ (click (header->fxButton), juce::StringArray ({ SHOW_PRESETS_FX })) << "again while on";
    EXPECT_TRUE (header->fxButton.getToggleState()) << "the radio group keeps it on";
    EXPECT_EQ (click (header->instButton), juce::StringArray ({ SHOW_PRESETS_INSTS }));
    EXPECT_FALSE (header->fxButton.getToggleState());
    EXPECT_EQ (click (header->allButton), juce::StringArray ({ SHOW_PRESETS_ALL }));
    EXPECT_EQ (click (header->refreshButton), juce::StringArray ({ REFRESH_PRESETS }));

    // heard still holds REFRESH_PRESETS from the last click, so the wait looks for the message
    // instead of comparing the array.
    header->searchBox.editor.setText ("pad");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return heard.contains (SEARCH_CHANGED); }, 5000));
    // Otherwise the message from typing would already satisfy the wait below.
    heard.clear();
    header->searchBox.clearButton.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([this] { return heard.contains (SEARCH_CHANGED); }, 5000)) << "clearing is a change too";
}

TEST_F (PresetSearchHeaderTest, ThePinFollowsAndWritesItsSetting)
{
    auto& prefs = ZephrinPrefs::get()->settings;
    prefs.bPinPresetDrop = true;
    header->setSize (160, 93);
    // setSize lays out only when the size changes; the direct call runs the layout whatever the
    // size was.
    header->resized();
    EXPECT_TRUE (header->pinToggle.getToggleState()) << "each layout reads the setting";

    // The synchronous notification runs the pin's handler inside this call, so the setting can be
    // read right after it.
    header->pinToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (prefs.bPinPresetDrop);
    EXPECT_TRUE (heard.isEmpty()) << "the pin sends no message";
}
