/*
 * Lays out the controls above the preset list and turns their use, the pin aside, into action
 * messages. It filters nothing itself: a message only says what changed, and the receiver acts on
 * it. The variations and pin settings are written straight to the preferences.
 * SetCurrentCollection and UpdateCollections work together through pendingCollection, which keeps
 * a name chosen while the box was not showing until the box is next filled.
 */
#include "presets/PresetSearchHeader.h"

#include "LookAndFeelData.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "settings/ZephrinPrefs.h"

PresetSearchHeader::PresetSearchHeader (ZephrinObjects* objects)
    : mZephrinObjects (objects),
      refreshButton (objects),
      pinToggle (objects, 0)
{
    collectionDrop.setEditableText (false);
    collectionDrop.setJustificationType (juce::Justification::centredLeft);
    collectionDrop.setTextWhenNothingSelected ({});
    collectionDrop.setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    // Id 1 stands for all collections here and in UpdateCollections, where the named ones start at
    // 2.
    collectionDrop.addItem (juce::translate ("<All>"), 1);
    collectionDrop.setSelectedId (1, juce::dontSendNotification);
    collectionDrop.setBounds (1, 0, 128, 20);
    addAndMakeVisible (collectionDrop);

    const struct { juce::TextButton* button; const char* text; juce::Rectangle<int> bounds; } typeButtons[] {
        { &allButton, "All", { 2, 23, 50, 20 } },
        { &fxButton, "FX", { 56, 23, 50, 20 } },
        { &instButton, "Insts", { 110, 23, 49, 20 } }
    };

    for (const auto& b : typeButtons)
    {
        b.button->setButtonText (juce::translate (b.text));
        // One shared group keeps a single type button on at a time.
        b.button->setRadioGroupId (1);
        b.button->setClickingTogglesState (true);
        b.button->setBounds (b.bounds);
        addAndMakeVisible (b.button);
    }

    allButton.setToggleState (true, juce::dontSendNotification);

    variationsButton.setButtonText (juce::translate ("Show Variations"));
    variationsButton.setRadioGroupId (2);
    // A JUCE button in a radio group cannot be switched off by clicking it, so this one does not
    // toggle itself and buttonClicked flips it by hand.
    variationsButton.setClickingTogglesState (false);
    variationsButton.setBounds (2, 46, 105, 20);
    addAndMakeVisible (variationsButton);

    // Without an interface the preference is not read and the button starts switched off.
    if (objects != nullptr && objects->mainInterface != nullptr)
        ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs)
        {
            variationsButton.setToggleState (prefs.settings.bShowVariations, juce::dontSendNotification);
        });

    refreshButton.setName ("refresh");
    refreshButton.setTooltip ("Refresh Presets");
    refreshButton.showTooltips = true;
    loadIcon (refreshButton.skinImage, LookAndFeelData::presetrefreshnormal_svg, LookAndFeelData::presetrefreshnormal_svgSize, StateImage::normal);
    loadIcon (refreshButton.skinImage, LookAndFeelData::presetrefreshhover_svg, LookAndFeelData::presetrefreshhover_svgSize, StateImage::hover);
    loadIcon (refreshButton.skinImage, LookAndFeelData::presetrefreshpushed_svg, LookAndFeelData::presetrefreshpushed_svgSize, StateImage::pushed);
    refreshButton.setBounds (111, 46, 20, 20);
    addAndMakeVisible (refreshButton);

    pinToggle.setName ("pin");
    pinToggle.setTooltip ("Preset Browser Pin");
    pinToggle.showTooltips = true;
    pinToggle.recordUndo = false;
    loadIcon (pinToggle.skinImage, LookAndFeelData::presetpinoff_svg, LookAndFeelData::presetpinoff_svgSize, StateImage::normal);
    loadIcon (pinToggle.skinImage, LookAndFeelData::presetpinoffhover_svg, LookAndFeelData::presetpinoffhover_svgSize, StateImage::hover);
    loadIcon (pinToggle.toggledImages, LookAndFeelData::presetpinon_svg, LookAndFeelData::presetpinon_svgSize, StateImage::normal);
    loadIcon (pinToggle.toggledImages, LookAndFeelData::presetpinonhover_svg, LookAndFeelData::presetpinonhover_svgSize, StateImage::hover);
    pinToggle.setBounds (136, 46, 20, 20);
    addAndMakeVisible (pinToggle);

    searchBox.setName ("Text Search");
    searchBox.editor.setColour (juce::TextEditor::textColourId, juce::Colours::azure);
    // The leading 00 is the alpha value, so the editor's background is fully transparent.
    searchBox.editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00495358));
    searchBox.setBounds (0, 68, 160, 24);
    addAndMakeVisible (searchBox);

    // Listeners are attached after the initial states are set, so setting up raises no callbacks.
    collectionDrop.addListener (this);

    // The casts give the list a single element type; without them the different button classes
    // would not form one.
    for (auto* b : { (juce::Button*) &allButton, (juce::Button*) &fxButton, (juce::Button*) &instButton,
                     (juce::Button*) &variationsButton, (juce::Button*) &refreshButton, (juce::Button*) &pinToggle })
        b->addListener (this);

    searchBox.editor.addListener (this);
    // Calls resized(), which replaces the provisional widths above: at 140 the search field
    // becomes 140 wide and the collection box 138.
    setSize (140, 93);
}

PresetSearchHeader::~PresetSearchHeader()
{
    searchBox.editor.removeListener (this);
}

void PresetSearchHeader::loadIcon (StateImage& image, const char* data, int size, StateImage::ImageState state)
{
    image.LoadImageDataToState (data, size, state);
}

void PresetSearchHeader::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void PresetSearchHeader::resized()
{
    // Read on every resize, so the pin follows the stored setting; it shows as off if the
    // preferences cannot be reached.
    bool pinned = false;
    ZephrinPrefs::callIfAlive ([&pinned] (ZephrinPrefs& prefs) { pinned = prefs.settings.bPinPresetDrop; });
    pinToggle.setToggleState (pinned, juce::dontSendNotification);

    searchBox.setBounds (searchBox.getBounds().withWidth (getWidth()));
    // Two less than the full width leaves one pixel free on either side, as the box starts at x =
    // 1.
    collectionDrop.setBounds (collectionDrop.getBounds().withWidth (getWidth() - 2));
}

void PresetSearchHeader::textEditorTextChanged (juce::TextEditor&)
{
    sendActionMessage (SEARCH_CHANGED);
}

void PresetSearchHeader::comboBoxChanged (juce::ComboBox*)
{
    // Delivered later: the panel reads the name set below.
    sendActionMessage (SEARCH_COLLECTION_CHANGED);
    currentCollection = collectionDrop.getText();
    // Moves the focus on, so typing right after choosing a collection goes into the search.
    searchBox.editor.grabKeyboardFocus();
}

void PresetSearchHeader::buttonClicked (juce::Button* button)
{
    // The radio group reports the button it switched off as clicked too: only the one now on speaks.
    const bool typeButton = button == &allButton || button == &fxButton || button == &instButton;

    if (typeButton && ! button->getToggleState())
        return;

    if (button == &allButton)
        sendActionMessage (SHOW_PRESETS_ALL);
    else if (button == &fxButton)
        sendActionMessage (SHOW_PRESETS_FX);
    else if (button == &instButton)
        sendActionMessage (SHOW_PRESETS_INSTS);
    else if (button == &variationsButton)
    {
        const bool on = ! variationsButton.getToggleState();
        variationsButton.setToggleState (on, juce::dontSendNotification);
        // Stored before the message goes out, because PresetManager::RebuildAll takes the setting
        // from the preferences, not from this button.
        ZephrinPrefs::callIfAlive ([on] (ZephrinPrefs& prefs) { prefs.settings.bShowVariations = on; });
        sendActionMessage (on ? SHOW_VARIATIONS : HIDE_VARIATIONS);
    }
    else if (button == &refreshButton)
        sendActionMessage (REFRESH_PRESETS);
    else if (button == &pinToggle)
    {
        // Taken as it stands, not inverted as for the variations button.
        const bool on = pinToggle.getToggleState();
        ZephrinPrefs::callIfAlive ([on] (ZephrinPrefs& prefs) { prefs.settings.bPinPresetDrop = on; });
    }
}

void PresetSearchHeader::SetCurrentCollection (juce::String name)
{
    // A visible box changes its text and reports it later through comboBoxChanged, which posts the
    // message. Otherwise the name waits in pendingCollection. Either way currentCollection is
    // right at once.
    if (collectionDrop.isShowing())
        collectionDrop.setText (name, juce::sendNotificationAsync);
    else
        pendingCollection = name;

    currentCollection = name;
}

void PresetSearchHeader::UpdateCollections (juce::StringArray names)
{
    // A waiting name takes precedence over what the box shows. The text must be read before the
    // box is cleared below.
    const auto wanted = pendingCollection.isNotEmpty() ? pendingCollection : collectionDrop.getText();

    collectionDrop.clear (juce::dontSendNotification);
    collectionDrop.addItem (juce::translate (COLLECTION_ALL), 1);
    collectionDrop.addSeparator();
    // Stays empty unless the wanted name is among the new ones; the box then falls back to the
    // entry for all.
    currentCollection = {};
    int selected = 1;

    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i] == wanted)
        {
            currentCollection = names[i];
            // For names {"A", "B"} and wanted "B", i is 1 and the id is 3, since id 1 is taken by
            // the entry for all.
            selected = i + 2;
        }

        collectionDrop.addItem (names[i], i + 2);
    }

    // Selected silently: no SEARCH_COLLECTION_CHANGED goes out, even when the selection falls back
    // to all.
    collectionDrop.setSelectedId (selected, juce::dontSendNotification);
    // Dropped even if it was not found, so it cannot override a later choice.
    pendingCollection = {};
}
