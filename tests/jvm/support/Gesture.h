#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One gesture of the main mouse: press on a component, drags and a release, each given in rack
    coordinates and delivered to the pressed component, as JUCE delivers them. */
class Gesture
{
public:
    Gesture (juce::Component& rackToUse, juce::Component& target, juce::Point<float> rackPoint, juce::ModifierKeys mods)
        : rack (rackToUse), component (target), modifiers (mods)
    {
        down = local (rackPoint);
        component.mouseDown (event (down, modifiers.withFlags (juce::ModifierKeys::leftButtonModifier), false));
    }

    void dragTo (juce::Point<float> rackPoint)
    {
        component.mouseDrag (event (local (rackPoint), modifiers.withFlags (juce::ModifierKeys::leftButtonModifier), true));
    }

    void releaseAt (juce::Point<float> rackPoint)
    {
        component.mouseUp (event (local (rackPoint), modifiers, true));
    }

    juce::MouseEvent event (juce::Point<float> position, juce::ModifierKeys mods, bool dragged) const
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, dragged };
    }

private:
    juce::Point<float> local (juce::Point<float> rackPoint) const
    {
        return component.getLocalPoint (&rack, rackPoint);
    }

    juce::Component& rack;
    juce::Component& component;
    juce::ModifierKeys modifiers;
    juce::Point<float> down;
};
