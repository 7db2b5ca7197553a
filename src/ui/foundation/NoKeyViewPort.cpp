/*
 * Lets the viewport handle key presses only while allowKeys is set.
 */
#include "ui/foundation/NoKeyViewPort.h"

bool NoKeyViewPort::keyPressed (const juce::KeyPress& key)
{
    return allowKeys && juce::Viewport::keyPressed (key);
}
