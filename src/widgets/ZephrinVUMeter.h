#pragma once

#include "ui/foundation/StateImage.h"
#include "widgets/MeterLevel.h"
#include "widgets/JavaMouseComponent.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

/** The bar meter of module panels: a skin's "signal" picture revealed over its "base" in
    proportion to the level, smoothed by a 50 ms tick; a fall ramps over three ticks. */
class ZephrinVUMeter : public JavaMouseComponent,
                       public ZephrinComponent,
                       public juce::SettableTooltipClient,
                       public juce::Timer
{
public:
    explicit ZephrinVUMeter (ZephrinObjects* objects);
    ~ZephrinVUMeter() override;

    void OnLoadSkin (SkinObj& skin) override;
    juce::String WantsSkinType() override  { return "vert-vumeter"; }
    void SetComponentValue (double value, bool update, bool notifyJava) override;
    void timerCallback() override;
    juce::String getTooltip() override      { return GetTooltipText(); }
    void paint (juce::Graphics& g) override;


    /** The strip a level change repaints (full width, clipped), or empty when no row moves. */
    juce::Rectangle<int> stripToRepaint (float newLevel, float oldLevel) const;

    static jlong CreateVUMeterGUIObject (JNIEnv* env, jobject object, jlong moduleID);

    StateImage baseImage;
    StateImage signalImage;
    float level = 0.0f;
    float lastPaintedLevel = 0.0f;
    bool signalReversed = false;
    MeterLevel smoothing { 3 };

    /** The area the last tick asked to repaint (empty when none); tests read it. */
    juce::Rectangle<int> lastRepaintArea;

    static constexpr int tickMs = 50;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinVUMeter)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinVUMeter)
};
