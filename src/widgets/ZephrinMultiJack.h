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
                         private juce::ComponentListener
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
    void Destroy() override;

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
    jmethodID assignBusMethod = nullptr;
    jmethodID addJackMethod = nullptr;
    jmethodID removeJackMethod = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinMultiJack)

private:
    void timerCallback (int timerId) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void deletePending();

    /** The ring slot of every sub-jack, each cabled one on the side facing its cable's other end. */
    void placeSubJacks();

    /** The desktop pointer lies within the multi-jack's bounds. */
    bool pointerInside() const;

    /** A point of the event in the cable layer's coordinates, through the pressed sub-jack. */
    juce::Point<float> toCableLayer (const juce::MouseEvent& e) const;

    static juce::int64 nowMs();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinMultiJack)
};
