#pragma once

#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** A small editable graph on a module panel: a curve from a start to an end value, bent by one
    control point (quadratic) or two (cubic), whose points the user drags. Java sets it up through
    the curve natives and hears every user edit through its twin's OnValueEdited. */
class ZephrinCurveControl : public juce::Component,
                            public ZephrinComponent,
                            public juce::ChangeBroadcaster,
                            public juce::SettableTooltipClient
{
public:
    /** What a press grabs: the curve as a whole (bend drag), a control point, or nothing. */
    enum TCurveHitType
    {
        hitCurve = 0,
        hitControlPoint1 = 1,
        hitControlPoint2 = 2,
        hitNothing = 5
    };

    explicit ZephrinCurveControl (ZephrinObjects* context);
    ~ZephrinCurveControl() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    /** The wheel belongs to the panel beneath: it is passed on to the parent. */
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    bool ShouldSaveToPresetTree() override  { return true; }
    void LoadFromPresetTree (const juce::ValueTree& tree) override;
    void SaveToPresetTree (juce::ValueTree& tree) override;
    juce::String getTooltip() override  { return GetTooltipText(); }
    juce::String WantsSkinType() override  { return "curveControl"; }
    bool WantsToShowToolTips() override  { return true; }
    bool CanEditValueDirectly() override  { return true; }
    double GetComponentNormalizedValue() override;
    double GetComponentValue() override;
    void SetComponentNormalized (double value, bool updateGUI, bool notifyJava, bool notifyListeners) override;
    void SetComponentValue (double value, bool updateGUI, bool notifyJava) override;
    /** A value record (a randomize, a reset, a typed value) holds the coordinate that
        GetComponentValue reads: x in edit type 2, else y. The replay sets it, puts the point on
        the falling diagonal in edit types 1 and 2, where the drawn point follows that coordinate
        alone, and tells Java. */
    void ApplyUndoValue (double value) override;
    /** A bend drag's record holds control point 1 as it was and became; the replay puts it back
        and tells Java. */
    void ApplyUndoPoint (juce::Point<double> point) override;
    bool CanRandomizeValue() override  { return true; }
    bool NeedsMouseEvents() const override  { return editable; }
    /** Called at mouse-up after a drag that changed what it grabbed; a hook for subclasses. */
    virtual void OnValueChangedViaDrag (TCurveHitType) {}
    void SetDoublePropertyValue (double value, const juce::String& property, bool updateGUI, bool notifyJava) override;

    juce::String GetControlPoint1XPropertyName() const  { return name + CurvePropertySuffix (0); }
    juce::String GetControlPoint1YPropertyName() const  { return name + CurvePropertySuffix (1); }
    juce::String GetControlPoint2XPropertyName() const  { return name + CurvePropertySuffix (2); }
    juce::String GetControlPoint2YPropertyName() const  { return name + CurvePropertySuffix (3); }

    TCurveHitType GetHitType (juce::Point<float> p) const;

    /** Top-left corner of a control point's handle square (1 or 2), on the point as drawn. */
    juce::Point<int> HandlePosition (int controlPoint) const;

    /** v limited to the range, and its fraction of the range (the value itself for an empty range). */
    float Clamp (float v) const;
    float Norm (float v) const;

    /** A normalised point (u along the curve, v as value) in widget pixels. */
    juce::Point<float> Place (float u, float v) const;

    /** Control point 1 normalised as drawn: edit types 1 and 2 put it on the falling diagonal. */
    juce::Point<float> DrawnControlPoint1() const;

    /** The range from two bounds in any order; the stored values are clamped into it. */
    void SetRange (float a, float b);

    void SetEditable (bool shouldBeEditable);

    // The natives of zephrin/core/ZephrinCurve; any thread.
    static jlong CreateCurveGUIObject (JNIEnv* env, jobject object, jlong moduleID);
    static void SetBackgroundColorNative (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha, jint mouseState);
    static void SetBorderColorNative (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha, jint mouseState);
    static void SetCurveColorNative (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha, jint mouseState);
    static void SetDottedLineColorNative (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha, jint mouseState);
    static void SetBorderSizeNative (JNIEnv* env, jobject object, jfloat borderSize);
    static void SetCurveThicknessNative (JNIEnv* env, jobject object, jfloat thickness);
    static void SetStartValueNative (JNIEnv* env, jobject object, jfloat startValue);
    static void SetEndValueNative (JNIEnv* env, jobject object, jfloat endValue);
    static void SetRangeNative (JNIEnv* env, jobject object, jfloat firstBound, jfloat secondBound);
    static void SetEditableNative (JNIEnv* env, jobject object, jboolean editable);
    static void SetHorizontalNative (JNIEnv* env, jobject object, jboolean horizontal);
    static void SetHasRoundedCornersNative (JNIEnv* env, jobject object, jboolean roundedCorners);
    static void SetCurveTypeNative (JNIEnv* env, jobject object, jint curveType);
    static void SetControlPointEditTypeNative (JNIEnv* env, jobject object, jint editType);
    static void SetControlPoint1Native (JNIEnv* env, jobject object, jfloat x, jfloat y);
    static void SetControlPoint2Native (JNIEnv* env, jobject object, jfloat x, jfloat y);

    using Colours4 = std::array<juce::Colour, 4>;

    int mouseState = 0;
    Colours4 backgroundColours {};
    Colours4 borderColours {};
    Colours4 curveColours {};
    Colours4 dottedLineColours {};
    float curveThickness = 1.0f;
    float borderSize = 0.0f;
    bool hasRoundedCorners = true;
    float startValue = 0.5f;
    float endValue = 0.5f;
    juce::Point<float> controlPoint1 { 0.5f, 0.5f };
    juce::Point<float> controlPoint2 { 0.5f, 0.5f };
    juce::Point<float> dragStart { 0.5f, 0.5f };
    float resetValue = 0.5f;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    float cornerSize = 4.0f;
    bool editable = true;
    bool horizontal = true;
    int controlPointEditType = 0;
    int curveType = 1;
    juce::Colour handleColour1 { 0xffff3737 };
    juce::Colour handleColour2 { 0xffff3737 };
    TCurveHitType dragHit = hitCurve;
    TCurveHitType hoverHit = hitCurve;
    int handleSize = 8;
    jmethodID onValueEditedId = nullptr;
    double linearTolerance = 0.01;

private:
    static const juce::String& CurvePropertySuffix (int index);

    /** Bend mode: a quadratic curve whose one point moves on the diagonal; presses grab the curve. */
    bool BendMode() const  { return curveType == 1 && controlPointEditType != 0; }
    bool ShowsHandles() const  { return curveType == 0 || controlPointEditType == 0; }
    juce::MouseCursor EditTypeCursor() const;
    void CallOnValueEdited();
    bool ShouldRecordUndo() const;

    /** Sets the colour (state 0..3, else all four) of one array; the natives' colour rule. */
    static void SetStateColour (JNIEnv* env, jobject object, Colours4 ZephrinCurveControl::* colours,
                                jint red, jint green, jint blue, jint alpha, jint state);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinCurveControl)
};
