#pragma once

#include "ui/foundation/StateImage.h"
#include "widgets/SliderControl.h"

#include <atomic>
#include <memory>
#include <vector>

/** The multi-position switch of module panels: one skin section per position ("state0",
    "state1", ...); a click moves it one position, bouncing at either end, a drag moves it through
    the positions. Its value is the position. */
class ZephrinSwitch : public SliderControl
{
public:
    explicit ZephrinSwitch (ZephrinObjects* objects);
    ~ZephrinSwitch() override;

    /** The position that Alt-click and "Return To Default Value" go to; the current one stays. */
    void SetInitialPosition (int state);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    void OnLoadSkin (SkinObj& skinToLoad) override;
    juce::String WantsSkinType() override  { return "switch"; }
    double GetComponentNormalizedValue() override;
    double ConvertComponentNormalizedValue (double normalized) override;
    void SetComponentNormalized (double normalized, bool update, bool notifyJava, bool sync) override;
    void SetComponentValue (double value, bool update, bool notifyJava) override;
    bool CanEditValueDirectly() override  { return false; }

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    // The natives of zephrin/core/ZephrinSwitch; any thread.
    static jlong CreateSwitchGUIObject (JNIEnv* env, jobject object, jlong moduleID, jint initialState);
    static void SetInitialState (JNIEnv* env, jobject object, jint state);
    static void SetMouseSensitivity (JNIEnv* env, jobject object, jdouble sensitivity);
    static jint GetNumStates (JNIEnv* env, jobject object);

    std::vector<std::unique_ptr<StateImage>> stateImages;
    /** Read by Java threads without a lock. */
    std::atomic<int> numStates { 0 };
    int stepDirection = 1;

    static constexpr double unskinnedTop = 1000000.0;

protected:
    /** A click that is no context-menu release steps the switch. */
    void OnRelease (const juce::MouseEvent& event) override;

private:
    /** The click's step: one position on, bouncing at the ends. */
    void StepByClick();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinSwitch)
};
