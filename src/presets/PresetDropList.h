#pragma once

#include "presets/CategoryListBox.h"
#include "presets/CategoryListBoxModel.h"
#include "presets/PresetListBoxModel.h"
#include "presets/PresetSearchHeader.h"
#include "ui/foundation/GlobalMouseRegistration.h"
#include "ui/foundation/MultiColumnListBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;
class PresetManager;

/** The drop-down preset browser of an instance: a panel added over the main interface below the
    toolbar's preset item, with the search header, the category column and the preset list in
    columns. It holds no preset data and asks its preset manager for everything it shows. It
    closes on a left press outside itself and, unless pinned, when a preset loads.
    Message thread only. */
class PresetDropList : public juce::Component,
                       public juce::ChangeListener,
                       public juce::ActionListener,
                       public juce::ComponentListener,
                       public juce::ActionBroadcaster
{
public:
    PresetDropList (ZephrinObjects* objects, PresetManager& manager);

    /** Closing first: a panel deleted while open leaves its parent and the desktop's listeners. */
    ~PresetDropList() override;

    /** Opens the panel over the parent with its top-left corner there; nothing while it is open. */
    void ShowDropList (juce::Component* parent, juce::Point<int> topLeft);

    /** Closes the panel; nothing while it is closed. */
    void HideDropList();

    /** Whether the panel is open (has a parent). */
    bool IsShowingDropList() const  { return getParentComponent() != nullptr; }

    /** Brings every list of the panel up to date. */
    void RefreshAll();

    /** Selects the row in the preset list and paints it as the loaded one (none for -1), scrolled
        into view unless the no-scroll flag is set. */
    void SelectPresetRow (int row);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String& message) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    /** Return loads the selected preset, as in the list; Delete does nothing. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Lays the preset list's columns out again and updates each column's rows. */
    void RefreshPresetColumns();

    ZephrinObjects* mZephrinObjects = nullptr;
    CategoryListBox categoryList;
    CategoryListBoxModel categoryModel;
    PresetListBoxModel presetModel;
    MultiColumnListBox presetList;
    PresetSearchHeader header;

    int preferredWidth = 700;
    int preferredHeight = 600;

    /** While set, selecting the loaded preset does not scroll the preset list. */
    bool bNoScroll = false;

    static constexpr int itemWidth = 225;
    static constexpr int itemHeight = 22;
    static constexpr int sideWidth = 160;

private:
    /** The parent's visible area in its own coordinates. */
    static juce::Rectangle<int> visibleAreaOf (juce::Component& parent);

    void updateCollections();

    PresetManager& manager;
    juce::Component::SafePointer<juce::Component> shownOver;
    GlobalMouseRegistration globalMouse { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDropList)
};
