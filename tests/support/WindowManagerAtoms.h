#pragma once

/** A bare X server has no window manager to make the atoms that JUCE looks up but does not make;
    a window with a title bar sets properties with them, and X ends the process for a property
    named by no atom. A fixture that makes such windows derives from this first, so the atoms are
    made before JUCE opens its connection. */
struct WindowManagerAtoms
{
    WindowManagerAtoms();
};
