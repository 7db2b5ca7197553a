#pragma once

#include "widgets/ZephrinButton.h"

/** The on/off button of module panels, optionally in a radio group of its parent: a second face
    ("buttonDown") and second overlays while on; every change reaches its twin's SetValue, the host
    parameter and the undo history; its state is kept in presets. */
class ZephrinToggle : public ZephrinButton
{
public:
    ZephrinToggle (ZephrinObjects* objects, int radioGroup);
    ~ZephrinToggle() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void clicked() override;

    void SetDragButtonMode (bool on) override;
    void OnLoadSkin (SkinObj& skinToLoad) override;
    juce::String WantsSkinType() override  { return "toggle"; }
    void SetComponentValue (double newValue, bool update, bool notifyJava) override;
    void SetComponentNormalized (double normalized, bool update, bool notifyJava, bool notifyListeners) override;
    void thread_safe_SetComponentValue (double newValue, bool update, bool notifyJava, bool protectGroup) override;
    void GetResourcesUsed (juce::Array<ZephResource*>& list) override;
    void CheckWhetherOverlayImagesShouldBeActive() override;
    bool CanRandomizeValue() override       { return true; }
    bool ShouldSaveToPresetTree() override  { return true; }
    void LoadFromPresetTree (const juce::ValueTree& tree) override;
    void SaveToPresetTree (juce::ValueTree& tree) override;

    void SetToggledOverlayImage (juce::Uuid id, StateImage::ImageState state);

    bool IsRadio() const  { return getRadioGroupId() != 0; }

    // The natives of zephrin/core/ZephrinToggle; any thread.
    static jlong CreateToggleGUIObject (JNIEnv* env, jobject object, jlong moduleID, jboolean initialState, jlong radioGroup);
    static void SetToggledStateImageOverlay (JNIEnv* env, jobject object, jstring resourceName, jint state);
    static void _SetToggledOverlayStateTextColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha, jint state);

    StateImage toggledImages;
    StateImage toggledOverlayImages[4];
    juce::Uuid toggledOverlayIds[4];
    juce::Colour toggledOverlayTextColours[4] { juce::Colour (0xff000000), {}, {}, {} };

protected:
    StateImage& Face() override  { return getToggleState() ? toggledImages : skinImage; }
    StateImage* OverlayFor (StateImage::ImageState state) override;
    juce::Colour OverlayTextColourFor (StateImage::ImageState state) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinToggle)
};
