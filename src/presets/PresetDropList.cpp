/*
 * Opens, sizes and closes the preset browser panel, and turns its header's messages into calls on
 * the preset manager. Opening adds the panel to a parent, shrinks it to fit, listens for that
 * parent's resizes and brings the selection in step with the manager; closing detaches it again
 * and empties the search. Having a parent is the sign of being open, so both opening and closing
 * test it first. Category changes arrive as change messages, header actions and finished loads as
 * strings.
 */
#include "presets/PresetDropList.h"

#include "core/ZephrinConstants.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "settings/ZephrinPrefs.h"

// Members are built in the order the header declares them, so both models exist before presetList
// takes the address of its own.
PresetDropList::PresetDropList (ZephrinObjects* objects, PresetManager& owner)
    : mZephrinObjects (objects),
      categoryModel (objects, &categoryList, owner),
      presetModel (objects, owner),
      presetList (&presetModel, itemWidth, itemHeight),
      header (objects),
      manager (owner)
{
    setName ("Preset Drop List");
    categoryList.setModel (&categoryModel);
    categoryList.hoveredRow = -1;

    // The model needs the list to know the hovered item, and the list was built from the model, so
    // this link back can only be made here.
    presetModel.presetList = &presetList;
    presetModel.selectedRow = -1;
    presetList.outlineThickness = 1;
    presetList.keyNavigation = true;

    addAndMakeVisible (presetList);
    addAndMakeVisible (categoryList);
    addAndMakeVisible (header);

    categoryModel.addChangeListener (this);
    header.addActionListener (this);
    setSize (preferredWidth, preferredHeight);
}

PresetDropList::~PresetDropList()
{
    header.removeActionListener (this);
    categoryModel.removeChangeListener (this);

    if (auto* parent = getParentComponent())
    {
        sendActionMessage (HIDING_DROP_PRESETS);
        globalMouse.setListening (false);
        parent->removeChildComponent (this);
    }

    if (shownOver != nullptr)
        shownOver->removeComponentListener (this);
}

// The parent's bounds are taken back through its own transform: 1400 by 900 under a scale of 2
// gives 700 by 450.
juce::Rectangle<int> PresetDropList::visibleAreaOf (juce::Component& parent)
{
    const auto transform = parent.getTransform();
    const auto local = parent.getLocalBounds();
    return transform.isIdentity() ? local : local.transformedBy (transform.inverted());
}

void PresetDropList::ShowDropList (juce::Component* parent, juce::Point<int> topLeft)
{
    if (parent == nullptr || getParentComponent() != nullptr)
        return;

    globalMouse.setListening (true);
    setVisible (true);
    parent->addChildComponent (this);
    setTopLeftPosition (topLeft);

    // One column more than fits whole into 700: 700 / 225 is 3, plus 1 makes 4, so 900 pixels.
    // componentMovedOrResized later grows the panel back to this width.
    preferredWidth = itemWidth * (700 / itemWidth + 1);
    setSize (preferredWidth, preferredHeight);

    const auto area = visibleAreaOf (*parent);
    auto w = getWidth(), h = getHeight();

    // With the panel at x 300 and the area ending at 1000, a width of 900 becomes 699. The height
    // is cut the same way, leaving 20 pixels free at the bottom.
    if (getX() + w > area.getRight())
        w = area.getRight() - topLeft.x - 1;

    if (getY() + h > area.getBottom() - 20)
        h = area.getBottom() - topLeft.y - 20;

    // A corner beyond the area's edge would give negative sizes; they become 0.
    setSize (juce::jmax (0, w), juce::jmax (0, h));
    // Held as a SafePointer, which turns null if the parent is deleted, so the listener is later
    // removed only from a living component.
    shownOver = parent;
    parent->addComponentListener (this);

    if (presetList.isShowing())
        RefreshPresetColumns();

    categoryList.updateContent();
    const int categoryRow = manager.categoryNames.indexOf (manager.CurrentCategory (false));
    categoryList.selectRow (categoryRow, false, true);

    // Passes false where SelectPresetRow passes bNoScroll, so that flag has no effect on opening.
    presetModel.selectedRow = manager.loadedPresetRow;
    presetList.selectItem (manager.loadedPresetRow, false, true);

    // Emptied without a notification, so that opening the panel does not itself count as a search.
    header.searchBox.editor.setText ({}, juce::dontSendNotification);

    if (isShowing())
        header.searchBox.editor.grabKeyboardFocus();

    updateCollections();
    sendActionMessage (SHOWING_DROP_PRESETS);
}

void PresetDropList::HideDropList()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    sendActionMessage (HIDING_DROP_PRESETS);
    // The next opening blanks the search box silently, so the manager's search has to be emptied
    // here to match it.
    manager.SetSearchString ({});

    globalMouse.setListening (false);
    parent->removeChildComponent (this);

    if (shownOver != nullptr)
        shownOver->removeComponentListener (this);

    shownOver = nullptr;
}

void PresetDropList::updateCollections()
{
    juce::StringArray names;

    if (auto* db = PresetManager::presetDB)
    {
        // The lock covers only the copying of the names; sorting and the header's update run
        // without it.
        const juce::ScopedLock sl (db->getLock());

        for (int i = 0; i < db->collections.size(); ++i)
            names.add (db->GetCollection (i));
    }

    // Natural order puts "Bank 2" before "Bank 10". Without a database the header gets an empty
    // list.
    names.sortNatural();
    header.UpdateCollections (names);
}

void PresetDropList::RefreshPresetColumns()
{
    // The layout comes first because the loop below reads the column count that it leaves.
    presetList.OnNewSize();

    for (int c = 0; c < presetList.getNumColumns(); ++c)
        presetList.getColumn (c)->updateContent();

    presetList.repaint();
}

void PresetDropList::RefreshAll()
{
    categoryList.updateContent();

    // Columns that are off screen are skipped; ShowDropList refreshes them on opening if the list
    // is showing.
    if (presetList.isShowing())
        RefreshPresetColumns();

    categoryList.repaint();
    updateCollections();
}

void PresetDropList::SelectPresetRow (int row)
{
    // The model's row decides what is painted as loaded, the list's own selection is what Return
    // reads first, so both are set together.
    presetModel.selectedRow = row;
    presetList.selectItem (row, bNoScroll, true);
    presetList.repaint();
}

void PresetDropList::mouseDown (const juce::MouseEvent& e)
{
    // The collection menu can reach outside the panel, so a press while it is open must not count
    // as one outside.
    if (! e.mods.isLeftButtonDown() || header.collectionDrop.isPopupActive())
        return;

    // Compared in screen coordinates, since a globally heard press may belong to another
    // component.
    if (! getScreenBounds().contains (e.getScreenPosition()))
        HideDropList();
}

void PresetDropList::mouseMove (const juce::MouseEvent& e)
{
    const auto p = categoryList.getLocalPoint (nullptr, e.getScreenPosition());
    const int old = categoryList.hoveredRow;

    if (! categoryList.getLocalBounds().contains (p))
    {
        if (old >= 0)
            categoryList.repaintRow (old);

        categoryList.hoveredRow = -1;
        return;
    }

    const int row = categoryList.getRowContainingPosition (p.x, p.y);

    if (old >= 0)
        categoryList.repaintRow (old);

    // Repaints only mark areas for later, so the new hoveredRow below is in place when they are
    // drawn. Moving from row 3 to row 5 marks both.
    if (row >= 0 && row != old)
        categoryList.repaintRow (row);

    categoryList.hoveredRow = row;
}

void PresetDropList::paint (juce::Graphics& g)
{
    g.fillAll (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::backgroundColourId));
}

void PresetDropList::resized()
{
    // At 900 by 600 the side column takes 160 and the presets 740. A panel narrower than 160 gives
    // the side column all its width and the presets none.
    const int w = getWidth(), h = getHeight();
    const int headerHeight = juce::jmin (h, header.getHeight());

    header.setBounds (0, 0, juce::jmin (w, sideWidth), headerHeight);
    categoryList.setBounds (0, headerHeight, juce::jmin (w, sideWidth), h - headerHeight);
    presetList.setBounds (sideWidth, 0, juce::jmax (0, w - sideWidth), h);
}

void PresetDropList::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &categoryModel)
        return;

    if (presetList.isShowing())
        RefreshPresetColumns();

    // Typing goes on in the search box after a category has been picked.
    if (header.searchBox.editor.isShowing())
        header.searchBox.editor.grabKeyboardFocus();

    // The list has changed, so the loaded preset is looked up by its ID; if it is not found, the
    // selection is left alone.
    const int row = manager.GetPresetIndexFromID (manager.loadedPreset.presetID, false);

    if (row >= 0)
        SelectPresetRow (row);

    if (categoryList.getNumSelectedRows() > 0)
        categoryList.scrollToEnsureRowIsOnscreen (categoryList.getSelectedRow (0));
}

void PresetDropList::actionListenerCallback (const juce::String& message)
{
    if (message == SEARCH_CHANGED)
        manager.SetSearchString (header.searchBox.editor.getText());
    else if (message == SEARCH_COLLECTION_CHANGED || message == SHOW_VARIATIONS || message == HIDE_VARIATIONS)
        manager.RebuildAll (header.currentCollection);
    else if (message == SHOW_PRESETS_ALL)
        manager.ShowPresetsOfType (TPresetType::all);
    else if (message == SHOW_PRESETS_FX)
        manager.ShowPresetsOfType (TPresetType::effect);
    else if (message == SHOW_PRESETS_INSTS)
        manager.ShowPresetsOfType (TPresetType::instrument);
    else if (message == REFRESH_PRESETS)
    {
        if (auto* db = PresetManager::presetDB)
            db->RequestRescan();

        if (presetList.isShowing())
            RefreshPresetColumns();
    }
    else if (message == PRESET_LOADED)
    {
        // Stays false if the callback does not run, and the panel then closes.
        bool pinned = false;
        ZephrinPrefs::callIfAlive ([&pinned] (ZephrinPrefs& prefs) { pinned = prefs.settings.bPinPresetDrop; });

        if (! pinned)
            HideDropList();
    }
}

void PresetDropList::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized || &component != getParentComponent())
        return;

    const auto area = visibleAreaOf (component);
    const int x = getX(), y = getY();
    int w = getWidth(), h = getHeight();

    // A parent that shrinks cuts the panel, one that grows lets it return to its preferred size.
    // At x 100 with 900 preferred, an area ending at 700 gives 599, one ending at 1200 gives 900
    // again.
    if (x + w > area.getRight())
        w = area.getRight() - x - 1;
    else if (w < preferredWidth)
        w = juce::jmin (area.getRight() - x - 1, preferredWidth);

    if (y + h > area.getBottom() - 20)
        h = area.getBottom() - 20 - y;
    else if (h < preferredHeight)
        h = juce::jmin (area.getBottom() - y - 20, preferredHeight);

    setSize (juce::jmax (0, w), juce::jmax (0, h));
}

bool PresetDropList::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        // The list's own selection goes before the painted row. Return counts as handled even when
        // neither names a row.
        const int row = presetList.selectedItem >= 0 ? presetList.selectedItem : presetModel.selectedRow;

        if (row >= 0)
            presetModel.returnKeyPressed (row);

        return true;
    }

    return key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey);
}
