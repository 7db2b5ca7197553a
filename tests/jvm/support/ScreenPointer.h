#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The pointer and keyboard of the virtual screen, pressed as a person's would be, and what the
    screen shows. The X libraries are opened at run time: this test binary does not link them. */
class ScreenPointer
{
public:
    ScreenPointer();
    ~ScreenPointer();

    /** False when there is no screen with the input-faking extension. */
    bool usable() const;

    /** Makes X errors non-fatal again, after a toolkit installed its own handler. */
    void quietErrors();

    void moveTo (juce::Point<int> screenPoint);

    /** Moves the pointer to screenPoint and waits until the window hears it there. A window can
        show before the server maps it, and a click before that reaches no window: the pointer
        moves a pixel to and fro until the window has it. */
    bool moveUntilHeard (juce::Component& window, juce::Point<int> screenPoint, int timeoutMs);
    void button (int number, bool down);
    /** Presses and releases a button `count` times. The presses reach the server in one write, so
        it stamps them together: a double click stays one however late this process runs. */
    void click (int number, int count);
    /** A key by its X name ("Down", "Return", "Control_L", "z"). */
    void key (const char* name, bool down);
    void tap (const char* name);

    /** Takes the pointer for this connection, as another program's open menu does: the windows of
        this process then hear it leave only as a grab's leave, and nothing of where it goes. */
    bool holdPointer();
    void releasePointer();

    /** The screen's pixels in an area, read back from the server. */
    juce::Image grab (juce::Rectangle<int> area);

private:
    struct Library;
    std::unique_ptr<Library> x;
};
