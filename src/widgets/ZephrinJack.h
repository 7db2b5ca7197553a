#pragma once

#include "ui/foundation/StateImage.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

class ModulePanel;
class ZephrinMultiJack;

/** The socket one cable plugs into. It knows its direction and signal kind, holds the id of its
    cable and tells its Java twin when a cable is connected or disconnected. Message thread. */
class ZephrinJack : public juce::Component,
                    public ZephrinComponent
{
public:
    /** The Java jack-type ordinals; an input and an output of one kind are partners (type ^ 1). */
    enum TJackType
    {
        audioInput = 0,
        audioOutput = 1,
        midiInput = 2,
        midiOutput = 3,
        polyInput = 4,
        polyOutput = 5
    };

    /** Registers with the module, when there is one. */
    ZephrinJack (ModulePanel* module, int type);
    ~ZephrinJack() override;

    /** Plugs the cable with that id in (0 unplugs); grows or shrinks the multi-jack around it. */
    void SetCable (unsigned int id, bool undoable);

    /** The cable host's cable of this jack exists. */
    bool HasCable() const;

    juce::Point<float> ConvertToCableMgr (juce::Point<float> point);

    /** The centre in cable-layer coordinates, halves rounded toward zero. */
    juce::Point<int> CentreInCableMgr();

    /** The multi-jack that holds the jack, or null. */
    ZephrinMultiJack* GetMultiJack() const;

    static bool IsOutput (int type)                    { return (type & 1) != 0; }
    static bool ArePartners (int a, int b)             { return a >= 0 && a <= 5 && (a ^ 1) == b; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void modifierKeysChanged (const juce::ModifierKeys& mods) override;

    /** The menu of the jack's cable: its colour (or that of new cables) and its disconnection. */
    void ShowJackMenu (const juce::MouseEvent& e);


    void paint (juce::Graphics& g) override;
    void enablementChanged() override                  { repaint(); }
    void OnLoadSkin (SkinObj& skin) override;
    juce::String WantsSkinType() override;

    //==============================================================================
    // The jack natives; any thread.

    static jlong CreateJackGUIObject (JNIEnv* env, jobject object, jlong moduleID, jobject jackType);
    static void AddToMultiJack (JNIEnv* env, jobject object, jobject multiJack);

    /** The instance a Java twin names, which the entry library checked before the native ran. */
    static ZephrinObjects* ObjectsOfTwin (JNIEnv* env, jobject object);

    /** The ordinal of a Java enumeration value; -1 for null. */
    static int Ordinal (JNIEnv* env, jobject value);

    juce::WeakReference<ModulePanel> owner;
    int jackType = audioInput;
    bool draggingCable = false;
    unsigned int cableId = 0;
    StateImage stateImage { this, {} };
    jmethodID connectMethod = nullptr;
    jmethodID disconnectMethod = nullptr;
    bool hovered = false;
    static constexpr int defaultPlugOffset = 15;
    int plugOffset = defaultPlugOffset;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinJack)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinJack)
};
