#pragma once

#include "RackFixture.h"

#include "core/ZephrinConstants.h"
#include "rack/ModuleNoteTape.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/ScriptedMenu.h"

/** A rack with one cabinet and a module on which the tests stick tapes. */
class NoteTapeTest : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        cabinet = addCabinet();
        module = put (cabinet, 0, 200);
    }

    static juce::MouseEvent press (ModuleNoteTape& tape, juce::Point<int> at, juce::Point<int> down,
                                   juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        return display_test::mouseEvent (tape, at.toFloat(), mods, down.toFloat());
    }

    /** Presses at the tape point, drags by the offset and releases, as the mouse would. */
    static void drag (ModuleNoteTape& tape, juce::Point<int> grab, juce::Point<int> offset)
    {
        tape.hitTest (grab.x, grab.y);
        tape.mouseDown (press (tape, grab, grab));
        tape.mouseDrag (press (tape, grab + offset, grab));
        tape.mouseUp (press (tape, grab + offset, grab, {}));
    }

    /** A right click on the tape answered with the menu choice. */
    static void chooseFromMenu (ModuleNoteTape& tape, int choice, ScriptedMenu& menus)
    {
        menus.choice = choice;
        const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
        tape.mouseDown (press (tape, { 20, 5 }, { 20, 5 }, right));
        tape.mouseUp (press (tape, { 20, 5 }, { 20, 5 }, right));
    }

    juce::Array<int> tapeIDs() const
    {
        juce::Array<int> ids;

        for (auto* tape : module->noteTapes)
            ids.add (tape->tapeID);

        return ids;
    }

    Cabinet* cabinet = nullptr;
    Module* module = nullptr;
};
