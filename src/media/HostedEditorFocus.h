#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The keyboard focus around a hosted editor's window. Before the window hides or the editor
    goes, the focus leaves them: the server would otherwise hand it up to whatever parent is left
    (the window manager's frame, itself about to go) or to none, and the toolkit asks about the
    window that holds it each time the focus moves. (A pointer grab in them ends by the server's
    own rule as they stop being viewable; the toolkit makes none of its own.) Message thread, or
    a thread holding the message-manager lock while it takes an instance down. */
class HostedEditorFocus
{
public:
    HostedEditorFocus() = delete;

    /** When the focus lies in the window or anything inside it (the editor's own windows), gives
        it to the window of returnTo when that is showing, else to whichever window the pointer
        is in. */
    static void MoveOutOf (juce::Component& window, juce::Component* returnTo);
};
