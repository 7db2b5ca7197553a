#pragma once

#include "ui/foundation/StateImage.h"
#include "widgets/ZephrinComponent.h"
#include "widgets/ZephrinJack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

class JackMenu;

/** One socket on a panel holding an ordered set of sub-jacks, each carrying at most one cable.
    A sub-jack's index, the multi-jack's name and the module's Uuid name a cable end, so the order
    stays stable: new sub-jacks are appended, removed ones close the gap. Message thread. */
class ZephrinMultiJack : public juce::Component,
                         public ZephrinComponent,
                         private juce::MultiTimer,
                         private juce::ComponentListener,
                         public juce::SettableTooltipClient
{
public:
    ZephrinMultiJack (ZephrinObjects* objects, int type);
    ~ZephrinMultiJack() override;

    /** Takes the jack as the next sub-jack, hidden and stacked on the multi-jack. */
    virtual void AddJack (ZephrinJack* jack);

    /** Asks the Java twin for one more sub-jack; the one Java attached, or null. */
    ZephrinJack* AddNewJack (bool undoable);

    /** Removes the sub-jack with that id; it is deleted 200 ms later. */
    void RemoveJack (unsigned int id, bool undoable);

    void MoveJackToIndex (ZephrinJack* jack, int index);
    ZephrinJack* GetJack (int index) const;
    int IndexOf (const ZephrinJack* jack) const;
    int GetNumJacks() const                              { return subJacks.size(); }
    ZephrinJack* GetNextEmptyJack();
    int CountCabledJacks() const;

    /** The first sub-jack in index order that holds a cable, or null. */
    ZephrinJack* FirstCabledJack() const;

    void SetName (juce::String newName) override;
    void OnLoadSkin (SkinObj& skin) override;
    juce::String WantsSkinType() override;
    bool ShouldSaveToPresetTree() override               { return true; }

    /** Refreshes the cables of all sub-jacks after the multi-jack moved. */
    void UpdateAttachedCables();

    //==============================================================================
    // The platter: the sub-jacks fanned out on a ring over the rack.

    /** Moves the multi-jack onto the rack, above every module, and grows it into its platter. */
    void AnimateToPlatter (bool touch);

    /** One frame of opening or closing; the last one also ends the animation. */
    void ContinueAnimation();

    /** Folds the platter back into the module. */
    void ClosePlatter();

    /** A dragged cable rests over the multi-jack: with a cabled sub-jack the platter opens after
        hoverOpenMs unless the pointer has left. */
    void OnMouseOverMultiJack (bool over);

    /** The component that holds the cabinets, on which an open platter lies; null without a rack. */
    juce::Component* GetRack() const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void modifierKeysChanged (const juce::ModifierKeys& mods) override;

    /** The context menu's items; further groups of items join here. */
    juce::PopupMenu CreateContextMenu (JackMenu& cableItems);

    /** Carries out a result of the context menu. */
    void OnContextMenuResult (int result, JackMenu& cableItems);

    /** Shows the context menu at the press and carries out the choice. */
    void DoContextMenu (const juce::MouseEvent& e);

    /** Disabled by its module or an ancestor, not greyed out for another jack's drag. */
    bool IsDisabled() const                              { return ! disabledForDrag && ! isEnabled(); }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void enablementChanged() override                    { repaint(); }

    //==============================================================================
    // Bus side: membership, the marker the cable layer draws, the preset key and the menu items.

    /** Joins bus channel of the multi-jack's kind (0: none), telling the bus manager and the Java
        twin; nothing when it is already on that channel. */
    void SetBusAssignment (int channel, bool undoable);

    /** Grows (or shrinks) the markers of the other multi-jacks of this one's bus. */
    void AnimateAllBusJacks (bool grow);

    /** Grows this marker to full size and back once, so the user sees where it is. */
    void BlinkBusMarker();

    /** Draws the bus marker in the coordinates of the cable layer. */
    void PaintBusAssignment (juce::Graphics& g);

    /** The bus kind of this multi-jack: 0 mono, 1 poly, 2 MIDI. */
    int GetBusKind() const                               { return BusKind (jackType); }

    /** Appends the bus submenu (and the convert item) to the multi-jack's context menu. */
    void AddBusMenuItems (juce::PopupMenu& menu);

    /** Carries out a bus item of that menu; false for a result that is not one. */
    bool HandleBusMenuResult (int result);

    void LoadFromPresetTree (const juce::ValueTree& tree) override;
    void SaveToPresetTree (juce::ValueTree& tree) override;
    juce::String GetTooltipText() override;
    bool WantsToShowToolTips() override                  { return busChannel > 0; }
    juce::String getTooltip() override                   { return GetTooltipText(); }

    /** The preset key of the bus channel: the multi-jack's name and a suffix. */
    juce::String BusAssignmentKey() const;

    /** Menu result ids of the bus items: off is busMenuBase, channel c is busMenuBase + c. */
    static constexpr int busMenuBase = 1000;
    static constexpr int busMenuAddNew = 1033;
    static constexpr int busMenuConvert = 5;

    /** Timer 15 steps the bus marker by a quarter every 70 ms. */
    static constexpr int busMarkerTimerId = 15;
    static constexpr int busMarkerStepMs = 70;
    static constexpr float busMarkerStep = 0.25f;

    /** The bus kind of a jack type: 0 mono, 1 poly, 2 MIDI. */
    static int BusKind (int type);
    static juce::String SkinType (int type);

    /** The multi-jack native; any thread. */
    static jlong CreateMultiJackGUIObject (JNIEnv* env, jobject object, jlong moduleID, jobject jackType);

    enum PlatterTimers
    {
        hoverOpenTimerId = 10,
        frameTimerId = 11,
        leaveTimerId = 12
    };

    static constexpr int hoverOpenMs = 2000;
    static constexpr int frameMs = 40;
    static constexpr int leaveMs = 200;
    static constexpr int leaveAfterTouchMs = 2200;
    static constexpr int animationMs = 300;
    /** The press must move this far before a cable drag starts. */
    static constexpr int dragStartDistance = 3;

    /** Timer 13 deletes removed sub-jacks. */
    static constexpr int deleteTimerId = 13;
    static constexpr int deleteDelayMs = 200;

    StateImage jackImage { this, {} };
    StateImage platterImage { this, "jackplatter" };
    bool disabledForDrag = false;
    bool hover = false;
    bool platterOpen = false;
    bool animating = false;
    juce::Array<juce::WeakReference<ZephrinJack>> subJacks;
    juce::Array<juce::WeakReference<ZephrinJack>> pendingDelete;
    int jackType = 0;
    juce::Rectangle<int> homeBounds;
    juce::Rectangle<int> animFrom, animTo;
    juce::int64 animStart = 0;
    bool dragging = false;
    bool openedOnPress = false;
    juce::WeakReference<ZephrinJack> pressedJack;
    int busChannel = 0;
    float busHighlight = 0.0f;
    bool highlightRising = false;
    bool highlightRepeat = false;
    jmethodID assignBusMethod = nullptr;
    jmethodID addJackMethod = nullptr;
    jmethodID removeJackMethod = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinMultiJack)

private:
    void timerCallback (int timerId) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void deletePending();
    void stepBusMarker();

    /** The ring slot of every sub-jack, each cabled one on the side facing its cable's other end. */
    void placeSubJacks();

    /** The desktop pointer lies within the multi-jack's bounds. */
    bool pointerInside() const;

    /** A point of the event in the cable layer's coordinates, through the pressed sub-jack. */
    juce::Point<float> toCableLayer (const juce::MouseEvent& e) const;

    static juce::int64 nowMs();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinMultiJack)
};
