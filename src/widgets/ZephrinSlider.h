#pragma once

#include "ui/foundation/StateImage.h"
#include "widgets/SliderControl.h"

/** The linear fader of module panels, vertical or horizontal: a track back, a filled part of the
    track up to the handle, and the handle, with an optional handle size, track thickness and blank
    pixels at either end. Values reported to Java are quantised to the range Java gave. */
class ZephrinSlider : public SliderControl
{
public:
    ZephrinSlider (ZephrinObjects* objects, bool vertical);
    ~ZephrinSlider() override;

    /** Range and default from Java: the steps' interval, Java's own copy of the range, and the
        default as the value without telling anyone. */
    void SetSliderRangeValues (double minimum, double maximum, double defaultValue, int steps);

    void SetHandleSize (int width, int height);
    void SetTrackThickness (int thickness);

    /** What Java hears for a value: snapped to Java's interval (ties up) and limited to its range. */
    double QuantisedForJava (double value) const;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void resized() override;

    void OnLoadSkin (SkinObj& skinToLoad) override;
    juce::String WantsSkinType() override;
    double GetComponentNormalizedValue() override;
    double ConvertComponentNormalizedValue (double normalized) override;
    void SetComponentNormalized (double normalized, bool update, bool notifyJava, bool sync) override;
    void SetComponentValue (double value, bool update, bool notifyJava) override;
    bool CanEditValueDirectly() override  { return true; }

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    /** The track and handle rectangles that painting uses. */
    juce::Rectangle<int> TrackArea() const;
    juce::Rectangle<int> HandleArea();

    // The natives of zephrin/core/ZephrinSlider; any thread.
    static jlong CreateSliderGUIObject (JNIEnv* env, jobject object, jlong moduleID, jboolean vertical, jdouble minimum,
                                        jdouble maximum, jdouble defaultValue, jint steps);
    static void SetSliderRange (JNIEnv* env, jobject object, jdouble minimum, jdouble maximum, jdouble defaultValue, jint steps);
    static void SetMouseDownRelativeDragMode (JNIEnv* env, jobject object, jboolean relative);
    static void SetMouseSensitivity (JNIEnv* env, jobject object, jdouble sensitivity);
    static void _SetSliderSize (JNIEnv* env, jobject object, jint width, jint height);
    static void _SetTrackSize (JNIEnv* env, jobject object, jint thickness);
    static void _SetRangeSkewValue (JNIEnv* env, jobject object, jdouble skew, bool symmetric);
    static void _SetMidpointValue (JNIEnv* env, jobject object, jdouble midpoint);
    static void _SetRangeMinBlankPixels (JNIEnv* env, jobject object, jint pixels);
    static void _SetRangeMaxBlankPixels (JNIEnv* env, jobject object, jint pixels);

    StateImage trackBackImage;
    StateImage trackFilledImage;
    StateImage handleImage;
    float handleProportion = 0.2f;
    int handleWidth = 0;
    int handleHeight = 0;
    bool useCustomHandleSize = false;
    int trackThickness = 0;
    bool useCustomTrackSize = false;
    double javaMinimum = 0.0;
    double javaMaximum = 0.0;
    double javaInterval = 0.0;
    int minBlankPixels = 0;
    int maxBlankPixels = 0;

protected:
    /** Only the left button drags a slider. */
    bool DragsWith (const juce::MouseEvent& event) override  { return event.mods.isLeftButtonDown(); }

private:
    bool IsVertical() const  { return getSliderStyle() == juce::Slider::LinearVertical; }
    void UpdateHandleProportion();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinSlider)
};
