#pragma once

#include "ui/foundation/StateImage.h"
#include "widgets/JavaMouseComponent.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

#include <array>
#include <memory>
#include <vector>

/** The seven-segment display of module panels: a row of digit cells from skin pictures, showing
    the widget value as an integer (number mode) or segments that Java lights (segment mode). */
class ZephrinDigitalCounter : public JavaMouseComponent,
                              public ZephrinComponent,
                              public juce::SettableTooltipClient
{
public:
    /** The digit count is clamped to 1..9, so limits fit in 32 bits and no cell index is negative. */
    ZephrinDigitalCounter (ZephrinObjects* objects, int numberOfDigits);
    ~ZephrinDigitalCounter() override;

    void OnLoadSkin (SkinObj& skin) override;
    juce::String WantsSkinType() override  { return "digital-counter"; }
    void SetComponentValue (double value, bool update, bool notifyJava) override;
    juce::String getTooltip() override      { return GetTooltipText(); }
    void paint (juce::Graphics& g) override;


    void SetBarState (int cell, int bits);
    void ClearBarState (int cell);
    void SetJustificationOrdinal (int ordinal);

    /** The cell rectangles from left to right, as paint lays them; empty without "numoff". */
    std::vector<juce::Rectangle<int>> cellBounds() const;

    /** What a cell shows in number mode: -2 unlit, -1 minus, else the digit. p counts from the right. */
    int numberCellContent (int p) const;

    static jlong CreateDigitalCounterGUIObject (JNIEnv* env, jobject object, jlong moduleID, jint numberOfDigits);
    static void SetDigitsBars (JNIEnv* env, jobject object, jint cellIndex, jint segmentBits);
    static void ClearDigitsBars (JNIEnv* env, jobject object, jint cellIndex);
    static void SetJustificationFlags (JNIEnv* env, jobject object, jobject justification);

    static constexpr int minDigits = 1, maxDigits = 9;
    static constexpr int middleSegment = 3;

    StateImage backImage;
    StateImage offDigitImage;
    int digitCount = 1;
    bool numberMode = true;
    std::array<std::unique_ptr<StateImage>, 10> digitImages;
    int value = 0;
    int maxValue = 9;
    int minValue = 0;
    int justification = 36;
    std::array<std::unique_ptr<StateImage>, 7> segmentImages;
    std::vector<int> barStates;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinDigitalCounter)

private:
    int clampCell (int cell) const  { return juce::jmin (cell, digitCount - 1); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinDigitalCounter)
};
