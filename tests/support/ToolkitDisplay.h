#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The toolkit's own connection to the X server, seen from a test: what waits in its queue and
    what it has drawn that the server has not yet confirmed. */
class ToolkitDisplay
{
public:
    /** Events read from the connection that the toolkit has not handled yet. */
    static int waitingEvents();

    /** Reads what arrives on the connection into the queue without handling it, as a query's reply
        or a paint's check does, until something waits there and nothing more has come for a
        while; false if the time runs out first. The connection then looks idle to the loop. */
    static bool readIntoQueue (int timeoutMs);

    /** Whether the window's last drawing still waits for the server's confirmation, which comes
        as an event of its own. */
    static bool paintsPending (juce::Component& window);

    /** Asks the toolkit's own questions about a window (does it lie within the given one, its
        attributes, its geometry) of one that another client made and destroyed just before, as
        the toolkit asks them about a focused window that goes meanwhile: how many were answered
        as if it were there. */
    static int questionsAnsweredAboutAGoneWindow (juce::Component& window);

    /** For a failure's message: what waits in the queue, whether the connection has more to read,
        and whether the server and the toolkit take the key for down. */
    static juce::String describe (unsigned long keySymbol);
};
