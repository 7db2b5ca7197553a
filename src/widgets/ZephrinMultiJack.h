#pragma once

#include "ui/foundation/StateImage.h"
#include "widgets/ZephrinComponent.h"
#include "widgets/ZephrinJack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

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

    void SetName (juce::String newName) override;
    void OnLoadSkin (SkinObj& skin) override;
    juce::String WantsSkinType() override;
    bool ShouldSaveToPresetTree() override               { return true; }
    void Destroy() override;

    /** Refreshes the cables of all sub-jacks after the multi-jack moved. */
    void UpdateAttachedCables();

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
    int busChannel = 0;
    jmethodID assignBusMethod = nullptr;
    jmethodID addJackMethod = nullptr;
    jmethodID removeJackMethod = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinMultiJack)

private:
    void timerCallback (int timerId) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void deletePending();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinMultiJack)
};
