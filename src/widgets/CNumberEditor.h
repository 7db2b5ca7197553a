#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** An integer number that the user drags up and down, steps with the wheel or types. The bounds
    are kept as given (they may be reversed); values always lie between the smaller and the larger.
    Arithmetic is done in 64 bits and clamped, so no range, drag or step can overflow. */
class CNumberEditor
{
public:
    explicit CNumberEditor (juce::Component* ownerComponent);
    virtual ~CNumberEditor();

    /** Called with a value that the editor itself chose (a drag, a step, a clamp). */
    virtual void OnNumberEditorValueChanged (int newValue) = 0;
    virtual void SetEditorFunctionEnabled (bool enabled)  { isNumberEditor = enabled; }

    /** Takes a typed text: a valid number within the bounds becomes the value; anything else
        (invalid, out of range, beyond 64 bits) clamps the previous value and reports it. */
    void SetNumberEditorValue (const juce::String& text);

    /** Stores the bounds unchanged and brings the value between them. */
    void SetNumberEditorRange (int first, int second);

    /** Ignored unless above 0. */
    void SetNumberEditorInterval (int newInterval);

    /** Starts a drag at that position; fine divides the range over the longer span. */
    void BeginNumberDrag (juce::Point<float> position, bool fine);
    /** Follows a drag; true when the value changed. */
    bool DragNumberTo (juce::Point<float> position);
    void EndNumberDrag()  { dragging = false; }

    /** One wheel step: up for a positive delta (down when reversed), down for a negative one,
        nothing for none. True when the value changed. */
    bool StepNumberByWheel (float deltaY, bool reversed);

    /** The bounds in order. */
    int LowerBound() const noexcept   { return juce::jmin (minimum, maximum); }
    int UpperBound() const noexcept   { return juce::jmax (minimum, maximum); }

    /** The number a text holds when it is a valid number text; false for anything else, including
        numbers beyond 64 bits. A lone "-" is 0. */
    static bool ParseNumberText (const juce::String& text, int64_t& result);

    /** The characters the inline editor accepts. */
    juce::String AllowedCharacters() const;

    juce::Component* owner = nullptr;
    int minimum = -999999999;
    int maximum = 999999999;
    int value = -1;
    int interval = 1;
    bool dragging = false;
    int fineDrag = 0;
    int mouseDownX = 0;
    int mouseDownY = 0;
    int dragStartValue = 0;
    bool isNumberEditor = false;
    bool usesMouseWheel = false;
    int dragSpans[2] { 200, 1000 };

    /** Most characters the inline editor takes. */
    static constexpr int maxTypedCharacters = 12;

private:
    int clampToBounds (int64_t candidate) const noexcept;
    bool storeIfChanged (int64_t candidate);

    JUCE_DECLARE_NON_COPYABLE (CNumberEditor)
};
