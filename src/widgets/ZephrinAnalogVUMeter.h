#pragma once

#include "ui/foundation/StateImage.h"
#include "widgets/MeterLevel.h"
#include "widgets/JavaMouseComponent.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

/** The needle meter of module panels: a needle over the skin's "base" picture, swinging between
    two skin angles with the level; every change ramps over two 50 ms ticks. */
class ZephrinAnalogVUMeter : public JavaMouseComponent,
                             public ZephrinComponent,
                             public juce::SettableTooltipClient,
                             public juce::Timer
{
public:
    explicit ZephrinAnalogVUMeter (ZephrinObjects* objects);
    ~ZephrinAnalogVUMeter() override;

    void OnLoadSkin (SkinObj& skin) override;
    juce::String WantsSkinType() override  { return "analog-vumeter"; }
    void timerCallback() override           { recalculateNeedle (false); }
    void SetComponentValue (double value, bool update, bool notifyJava) override;
    juce::String getTooltip() override      { return GetTooltipText(); }
    void paint (juce::Graphics& g) override;
    void resized() override                 { recalculateNeedle (true); }


    /** Advances the ramp and, when the needle box moved (or forced), stores the tip and repaints
        the old and new boxes. */
    void recalculateNeedle (bool force);

    /** Sets the angles from skin degrees (0 points up, growing clockwise). */
    void SetAnglesFromDegrees (int startDegrees, int endDegrees);

    juce::Point<float> pivot() const;

    static jlong CreateAnalogVUMeterGUIObject (JNIEnv* env, jobject object, jlong moduleID);

    StateImage backgroundImage;
    float level = 0.0f;
    float lastDrawnLevel = -1.0f;
    float startAngle = 0.0f;
    float endAngle = 0.0f;
    juce::uint32 needleColour = 0;
    int needleThickness = 0;
    juce::Point<float> needleTip;
    MeterLevel smoothing { 2 };

    /** The area the last computation asked to repaint (empty when none); tests read it. */
    juce::Rectangle<int> lastRepaintArea;

    static constexpr int tickMs = 50;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinAnalogVUMeter)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinAnalogVUMeter)
};
