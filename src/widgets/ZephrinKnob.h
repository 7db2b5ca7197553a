#pragma once

#include "ui/foundation/SkinObj.h"
#include "ui/foundation/StateImage.h"
#include "widgets/SliderControl.h"

/** The rotary knob of module panels: a fixed back, a top turned to the value and an optional dial
    ring lit from the start (or, pan-like, from the middle) to the value or to a ring value of its
    own. Skin "knob" (items "knobBack", "knobTop"); rings are "dial-ring" resources. */
class ZephrinKnob : public SliderControl
{
public:
    explicit ZephrinKnob (ZephrinObjects* objects);
    ~ZephrinKnob() override;

    /** Range and default: the interval of the steps, the pan-like flag and the default as the
        value, without telling anyone. */
    void SetKnobRangeValues (double minimum, double maximum, double defaultValue, bool panLikeRing, int steps);

    /** Travel in degrees clockwise from 12 o'clock; an end not above the start is a turn later. */
    void SetKnobAngles (float startDegrees, float endDegrees);

    /** Replaces the rings by the module's "dial-ring" resource of that name, when it has one. */
    void SetDialRing (juce::String ringName);

    void SetRingValue (double value);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    void OnLoadSkin (SkinObj& skinToLoad) override;
    juce::String WantsSkinType() override  { return "knob"; }
    double GetComponentNormalizedValue() override;
    double ConvertComponentNormalizedValue (double normalized) override;
    void SetComponentNormalized (double normalized, bool update, bool notifyJava, bool sync) override;
    void SetComponentValue (double value, bool update, bool notifyJava) override;
    bool CanEditValueDirectly() override  { return true; }
    void GetResourcesUsed (juce::Array<ZephResource*>& list) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // The natives of zephrin/core/ZephrinKnob; any thread.
    static jlong CreateKnobGUIObject (JNIEnv* env, jobject object, jlong moduleID, jdouble minimum, jdouble maximum, jdouble defaultValue);
    static void SetKnobRange (JNIEnv* env, jobject object, jdouble minimum, jdouble maximum, jdouble defaultValue, jboolean panLike, jint steps);
    static void SetKnobParams (JNIEnv* env, jobject object, jfloat startAngle, jfloat endAngle);
    static void SetDialRingSkin (JNIEnv* env, jobject object, jstring resourceName);
    static void SetMouseSensitivity (JNIEnv* env, jobject object, jdouble sensitivity);
    static void _SetKnobAdjustsRing (JNIEnv* env, jobject object, jboolean adjusts);
    static void _SetRingValue (JNIEnv* env, jobject object, jdouble value);
    static void _SetRangeSkewValue (JNIEnv* env, jobject object, jdouble skew, bool symmetric);
    static void _SetMidpointValue (JNIEnv* env, jobject object, jdouble midpoint);

    StateImage knobBackImage;
    StateImage knobTopImage;
    StateImage dialOffImage;
    StateImage dialOnImage;
    float dialSize = 0.0f;
    bool panLike = false;
    SkinObj dialRingSkin;
    bool knobAdjustsRing = true;
    double ringValue = 0.0;
    bool wasDoubleClicked = false;

protected:
    bool CloseTipOnMouseMove() override    { return wasDoubleClicked; }
    bool ReportsWhileDisabled() override   { return true; }
    void AfterRelease() override           { wasDoubleClicked = false; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinKnob)
};
