#pragma once

#include "ui/foundation/StateImage.h"
#include "widgets/JavaMouseComponent.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

#include <functional>
#include <memory>
#include <vector>

/** The indicator lamp of module panels: its brightness is the widget value (0 to 1); it blinks
    once, periodically in step with every LED of the same period, or not at all. Pictures come from
    its skin: "led", "ledOff" and any number of levels "led_1", "led_2", ... */
class ZephrinLED : public JavaMouseComponent,
                   public ZephrinComponent,
                   public juce::SettableTooltipClient,
                   public juce::MultiTimer
{
public:
    explicit ZephrinLED (ZephrinObjects* objects);
    ~ZephrinLED() override;

    void SetMomentaryBlinkMs (int milliseconds);
    void SetBlinkEveryMs (int periodMs, int onTimeMs);
    void StopBlinking();

    void SetComponentValue (double newValue, bool update, bool notifyJava) override;
    void OnLoadSkin (SkinObj& skin) override;
    juce::String WantsSkinType() override  { return "led"; }
    juce::String getTooltip() override      { return GetTooltipText(); }

    void paint (juce::Graphics& g) override;
    void timerCallback (int timerID) override;


    /** The millisecond counter the blinking reads; JUCE's by default, replaceable by tests. It
        wraps after 49.7 days, so times are compared by their signed difference. */
    static std::function<juce::uint32()> clock;

    /** True when time a is later than time b on the wrapping counter. */
    static bool isLater (juce::uint32 a, juce::uint32 b) noexcept  { return static_cast<juce::int32> (a - b) > 0; }

    // The natives of zephrin/core/ZephrinLED; any thread.
    static jlong CreateLEDGUIObject (JNIEnv* env, jobject object, jlong moduleID);
    static void SetMomentaryBlink (JNIEnv* env, jobject object, jint milliseconds);
    static void SetBlinkEvery (JNIEnv* env, jobject object, jint periodMs, jint onTimeMs);
    static void SetStopBlinking (JNIEnv* env, jobject object);

    StateImage onImage;
    std::vector<std::unique_ptr<StateImage>> levelImages;
    StateImage offImage;
    double value = 0.0;
    double onValue = 1.0;
    int onTime = 10;
    int period = 20;
    juce::uint32 nextEdgeMs = 0;
    juce::uint32 periodStartMs = 0;
    bool momentary = false;

    static constexpr int blinkTimer = 1;
    static constexpr int periodicTickMs = 40;
    static constexpr int shortestPeriodicOnMs = 100;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinLED)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinLED)
};
