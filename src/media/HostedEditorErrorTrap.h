#pragma once

#include <juce_core/juce_core.h>

/** While one lives, an X error raised on any of the process's display connections (a hosted
    plug-in's editor keeps connections of its own) is noted instead of handled by the process's
    handler: Xlib's default one ends the process, and inside a plug-in no toolkit installs
    another. The handler the process had comes back as the trap goes. Message thread; traps nest. */
class HostedEditorErrorTrap
{
public:
    HostedEditorErrorTrap();
    ~HostedEditorErrorTrap();

    /** Waits for the replies to what the toolkit's connection sent so far, so that their errors
        have arrived; then the first error noted since this trap was made, described, or empty. */
    juce::String firstError();

    /** From now on the toolkit's questions about a window (its tree, attributes, geometry) answer
        a failure, which the toolkit reads as "not there", when the window has gone meanwhile:
        it asks them at any time about the focused window and each of its parents, which may
        be a hosted editor's or the window manager's frame around a window, and go as it asks.
        Any other error takes its usual way. Message thread (or under the message-manager lock). */
    static void CoverToolkitQueries();

private:
    bool installed = false;
    void* previous = nullptr;
    int notedBefore = 0;

    JUCE_DECLARE_NON_COPYABLE (HostedEditorErrorTrap)
};
