#pragma once

#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

/** What the knob, the slider and the switch share: a juce::Slider that is its own look and feel
    and listener, reports user changes to its twin's SetValue, to its host parameter and as a value
    bubble, records one undo step per drag gesture and keeps its value in presets. Values from
    outside are dropped while the mouse is held, and nothing from Java can give the slider a range,
    skew or drag distance that it cannot compute with. Message thread only. */
class SliderControl : public juce::Slider,
                      public ZephrinComponent,
                      public juce::Slider::Listener,
                      public juce::LookAndFeel_V4
{
public:
    SliderControl (ZephrinObjects* objects, juce::Slider::SliderStyle style);
    ~SliderControl() override;

    /** The slider's range minimum..maximum (raised to the minimum when below it) with the
        interval; ranges that are not finite are refused (false). When the maximum does not
        exceed the minimum, the control holds the minimum alone. */
    bool SetSafeRange (double minimum, double maximum, double interval);

    /** Sets the value to the default without any report, and makes double-click and Alt-click
        return to it; a default that is not finite counts as the minimum. */
    void SetDefault (double defaultValue);

    /** Skew factors that are not finite and above 0 are refused. */
    void SetSkew (double skew, bool symmetric);

    /** Puts m at the middle of the travel; only strictly inside the range. False otherwise. */
    bool SetMidpoint (double m);

    /** The interval of a number of steps: 0 or fewer continuous, 1 the two ends, else equal parts. */
    static double IntervalForSteps (double minimum, double maximum, int steps);

    /** Pixels for a drag over the whole range: numerator / s truncated, limited to lowest..1000;
        a sensitivity that is not above 0 gives lowest. */
    static int DragPixels (double sensitivity, double numerator, int lowest);

    /** The larger of maximum and minimum. */
    double RangeTop() const      { return juce::jmax (getMinimum(), rangeMaximum); }
    bool IsSingleValued() const  { return singleValued; }

    bool ShouldSaveToPresetTree() override  { return true; }
    void LoadFromPresetTree (const juce::ValueTree& tree) override;
    void SaveToPresetTree (juce::ValueTree& tree) override;
    double GetComponentValue() override     { return getValue(); }
    bool CanRandomizeValue() override       { return true; }
    bool WantsToShowToolTips() override     { return true; }
    bool NeedsMouseEvents() const override  { return true; }
    juce::String getTooltip() override      { return GetTooltipText(); }

    void sliderValueChanged (juce::Slider*) override;
    void startedDragging() override;
    void stoppedDragging() override;
    double snapValue (double attemptedValue, juce::Slider::DragMode mode) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseMove (const juce::MouseEvent& event) override;
    /** While enabled: a drag with the buttons the control takes moves the value; each reaches
        Java as a move. */
    void mouseDrag (const juce::MouseEvent& event) override;
    /** While enabled: the control's release step, JUCE's release, the end of the press, then
        Java's notification; nothing more once the release step deleted the control. Disabled:
        only the end of the press. */
    void mouseUp (const juce::MouseEvent& event) override;
    /** Disabling the control or a parent during a press ends the press. */
    void enablementChanged() override;
    /** With hover tracking (slider and switch) only while enabled: the hover face, and the exit
        reaches Java; without it the slider's own handling. */
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    jmethodID setValueMethod = nullptr;
    double valueAtPress = 0.0;
    bool mouseIsDown = false;
    bool isDragging = false;
    /** Set only while a native set with synchronous notification runs. */
    bool suppressJavaEcho = false;
    bool isHovered = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SliderControl)

protected:
    /** Sets the value with synchronous notification, without reporting it to Java. */
    void SetValueQuietlyToJava (double value);

    /** The end of a native value set: with update a changed value is set (with synchronous
        notification but no echo to Java when sync, else silently), with notifyJava Java hears
        javaValue. */
    void ApplyNativeValue (double value, double javaValue, bool update, bool notifyJava, bool sync);

    /** Ends a press that had no release: JUCE's drag gesture ends (its undo step and host
        gesture with it) and values from outside are taken again. */
    void EndPress();

    /** The value as the control may hold it (the minimum for a single-valued range). */
    double Legal (double value) const;

    /** Under the undo condition of the rack. */
    bool ShouldRecordUndo();

    /** The context-menu release: the right button alone, or a touch held still for a second. */
    static bool IsContextMenuRelease (const juce::MouseEvent& event);

    /** A context-menu release without movement ends the press and opens the menu (value items
        only without a main interface); true when it was one, moved or not. */
    bool OpenMenuOnContextRelease (const juce::MouseEvent& event);

    /** Slider and switch show a hover face. */
    bool tracksHover = false;

    /** Whether a drag with these buttons moves the value; every button by default. */
    virtual bool DragsWith (const juce::MouseEvent&)  { return true; }

    /** What a release does before JUCE's handling: the context menu by default. */
    virtual void OnRelease (const juce::MouseEvent& event)  { OpenMenuOnContextRelease (event); }

    /** Called once the press has ended. */
    virtual void AfterRelease() {}

    /** The bubble's close-on-mouse-move flag for a change. */
    virtual bool CloseTipOnMouseMove()  { return false; }

    /** False: a disabled control reports none of its changes. */
    virtual bool ReportsWhileDisabled()  { return false; }

private:
    double rangeMaximum = 1.0;
    bool singleValued = false;

    JUCE_DECLARE_NON_COPYABLE (SliderControl)
};
