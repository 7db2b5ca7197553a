#pragma once

#include "jvm/support/PatchTest.h"
#include "jvm/support/ScreenPointer.h"

#include <functional>

/** A patch test whose rack is shown in a window of its own on the virtual screen, where the
    screen's pointer reaches it as a person's would; skipped without such a screen. */
class RackWindowTest : public PatchTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Shows the rack at that size; call after the modules are placed. */
    void showRack (int width, int height);

    /** Moves the pointer to a point of the component, in its own coordinates. */
    void pointTo (juce::Component* c, juce::Point<int> local);

    /** Points at the component's centre, a pixel either side, until the condition holds: a move
        may reach the window before the screen has it in place. False after a generous deadline. */
    bool pointAtCentreUntil (juce::Component* c, std::function<bool()> condition);

    ScreenPointer pointer;
    juce::Component window;
};
