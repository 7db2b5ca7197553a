#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a window of ours above the others, or not, through the window manager when one runs.
    The toolkit changes it by making a new native window in the old one's place, which a window
    manager takes as one window going and another coming: it focuses each new one and hands the
    focus on as the old one goes, and places and frames the new one anew. Message thread. */
class WindowManagerStacking
{
public:
    WindowManagerStacking() = delete;

    /** With a window manager running, asks it to keep the window (on the desktop) above others
        or not, and answers true: the window stays the same one. Without one, false. */
    static bool AskToKeepAbove (juce::Component& window, bool above);
};
