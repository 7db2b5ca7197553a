#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Window events that the toolkit has read from the display connection but not handled yet.

    Xlib reads every event that has arrived into a queue of its own whenever the message thread
    waits on the server (a paint's completion, a pointer query). The toolkit handles events only
    when the connection becomes readable again, so an event read that way waits for the next one
    to arrive: the release of a held key, often the last event for a while, would leave its note
    sounding until the user does something else. A busy machine makes that wait likely.
    Message thread only.
*/
class WaitingWindowEvents
{
public:
    WaitingWindowEvents() = delete;

    /** Handles the events waiting in the toolkit's queue; true if there were any. */
    static bool HandleNow();

    /** From now on every event that enters the toolkit's queue, whichever call read it there,
        brings the message loop to handle it soon. Creates the toolkit's connection if it has none
        yet; once per connection, later calls do nothing. Message thread. */
    static void WatchTheQueue();
};
