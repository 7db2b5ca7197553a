#pragma once

#include "ui/foundation/StateImage.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

#include <functional>

/** The skinned push button of module panels: value 1 while held, 0 otherwise, reported to its
    twin's SetValue; overlay images and text per state; optional auto-repeat while held, and a
    drag mode in which a press-and-drag tells Java which drag-mode buttons of the module the drag
    rectangle enters and leaves. Message thread only. */
class ZephrinButton : public juce::Button,
                      public ZephrinComponent
{
public:
    explicit ZephrinButton (ZephrinObjects* objects);
    ~ZephrinButton() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    /** Disabling the button or a parent during a press ends the press and its host gesture. */
    void enablementChanged() override;
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    virtual void SetDragButtonMode (bool on)  { dragButtonMode = on; }
    /** While held, a first repeat after firstRepeatMs and then one every repeatMs; off: none. */
    void SetAutoRepeat (bool on);
    void OnLoadSkin (SkinObj& skinToLoad) override;
    juce::String WantsSkinType() override  { return "button"; }
    void SetComponentValue (double newValue, bool update, bool notifyJava) override;
    double GetComponentNormalizedValue() override  { return value; }
    double GetComponentValue() override            { return value; }
    void GetResourcesUsed (juce::Array<ZephResource*>& list) override;
    virtual void CheckWhetherOverlayImagesShouldBeActive();
    juce::String getTooltip() override;
    bool WantsToShowToolTips() override     { return showTooltips; }
    bool NeedsMouseEvents() const override  { return true; }

    /** The overlay image of a state (0..3; others ignored); a null id removes it. */
    void SetOverlayImage (juce::Uuid id, StateImage::ImageState state);
    void SetOverlayImage (juce::Uuid id)  { SetOverlayImage (id, StateImage::normal); }
    void SetZeOverlayTextFont (juce::String fontName, float height, bool bold, bool italic);

    /** The image state that painting uses now: disabled, pushed, hover or normal. */
    StateImage::ImageState CurrentImageState (bool highlighted);

    /** The wall clock in milliseconds that the press time and the 500 ms rule read; tests replace it. */
    static std::function<juce::int64()> clock;
    static constexpr juce::int64 keyboardClickMs = 500;
    static constexpr int firstRepeatMs = 500;
    static constexpr int repeatMs = 150;

    // The natives of zephrin/core/ZephrinButton; any thread. They work on toggles too.
    static jlong CreateButtonGUIObject (JNIEnv* env, jobject object, jlong moduleID);
    static void _SetImageOverlay (JNIEnv* env, jobject object, jstring resourceName);
    static void _SetButtonStateImageOverlay (JNIEnv* env, jobject object, jstring resourceName, jint state);
    static void _SetAutoRepeat (JNIEnv* env, jobject object, jboolean autoRepeat);
    static void _ShowOverlay (JNIEnv* env, jobject object, jboolean show);
    static void _SetOverlayArea (JNIEnv* env, jobject object, jint x, jint y, jint width, jint height);
    static void _SetOverlayTextFont (JNIEnv* env, jobject object, jstring fontName, jint height, jboolean bold, jboolean italic);
    static void _SetOverlayText (JNIEnv* env, jobject object, jstring text);
    static void _SetOverlayTextJustification (JNIEnv* env, jobject object, jobject justification);
    static void _SetOverlayTextColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha);
    static void _SetOverlayStateTextColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha, jint state);
    static void _SetDragMode (JNIEnv* env, jobject object, jboolean dragMode);

    juce::int64 mouseDownTime = 0;
    StateImage skinImage;
    bool pressed = false;
    bool overlayImagesActive = false;
    StateImage overlayImages[4];
    juce::Uuid overlayIds[4];
    bool showOverlay = false;
    juce::String overlayText;
    juce::Colour overlayTextColours[4] { juce::Colour (0xff000000), {}, {}, {} };
    juce::String overlayFontName;
    juce::Font overlayFont;
    float overlayFontHeight = -1.0f;
    juce::Justification overlayJustification { juce::Justification::centred };
    bool useOverlayArea = false;
    juce::Rectangle<int> overlayArea;
    double value = 0.0;
    bool dragButtonMode = false;
    juce::Array<ZephrinButton*> dragLit;
    bool showTooltips = true;

    jmethodID setValueMethod = nullptr;
    jmethodID onDragStartMethod = nullptr;
    jmethodID onDragOnMethod = nullptr;
    jmethodID onDragOffMethod = nullptr;
    jmethodID onDragEndMethod = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinButton)

protected:
    /** Whether the button may call Java and the host: its module exists and no file dialog is open. */
    bool CallsAllowed() const;

    /** The face of the button in its current position, and the overlay image and text colour of a state. */
    virtual StateImage& Face()  { return skinImage; }
    virtual StateImage* OverlayFor (StateImage::ImageState state);
    virtual juce::Colour OverlayTextColourFor (StateImage::ImageState state);

    /** The context-menu release on a control that took no press; false when the menu's loop
        deleted the button, which must then not be touched. */
    bool OpenMenuOnRelease (const juce::MouseEvent& event);

    static void LoadOverlay (StateImage& image, juce::Uuid& storedId, const juce::Uuid& id);

private:
    void CallDrag (jmethodID method, ZephrinButton* target);
    void SweepDrag (const juce::MouseEvent& event);

    bool releasing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinButton)
};
