#pragma once

#include "ui/foundation/SearchEditBox.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;

/** The control strip at the top left of the preset browser: collection choice, type buttons,
    search box, variations, refresh and pin. It holds no preset data: each user action becomes an
    action message for the browser panel; the variations and pin settings it writes itself.
    Message thread only. */
class PresetSearchHeader : public juce::Component,
                           public juce::ActionBroadcaster,
                           public juce::TextEditor::Listener,
                           public juce::ComboBox::Listener,
                           public juce::Button::Listener
{
public:
    explicit PresetSearchHeader (ZephrinObjects* objects);
    ~PresetSearchHeader() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    /** Shows the collection the preset manager chose: selected at once while the choice shows,
        else at its next refill. */
    void SetCurrentCollection (juce::String name);

    /** Refills the collection choice from names already sorted, keeping the wanted collection. */
    void UpdateCollections (juce::StringArray names);

    /** A collection to select when the choice is next filled; empty when none. */
    juce::String pendingCollection;

    /** The collection the browser lists; empty for every collection. */
    juce::String currentCollection;

    ZephrinObjects* mZephrinObjects = nullptr;

    juce::ComboBox collectionDrop { "Collection Drop" };
    juce::TextButton allButton { "All Button" };
    juce::TextButton fxButton { "FX Button" };
    juce::TextButton instButton { "Inst Button" };
    juce::TextButton variationsButton { "Variations Button" };
    ZephrinButton refreshButton;
    ZephrinToggle pinToggle;
    SearchEditBox searchBox;

private:
    static void loadIcon (StateImage& image, const char* data, int size, StateImage::ImageState state);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSearchHeader)
};
