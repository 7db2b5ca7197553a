#include "FreshProcess.h"
#include "support/WindowManagerAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include <unistd.h>

// The toolkit's own floor for an idle window: an empty window on the screen, nothing of ours in
// it, and the same window with the toolkit's pointer pollers that every window of ours runs.
// Their shares of a core beside the idle standalone's tell what is ours and what the toolkit's
// timers cost on this display. tools/measure-realtime.sh runs it in a process of
// its own ("--fresh-process idle-bare-window"); it is no benchmark of its own, since it takes 45 s.

namespace
{
double processTicks()
{
    juce::StringArray fields;
    fields.addTokens (juce::File ("/proc/self/stat").loadFileAsString().fromLastOccurrenceOf (")", false, false), " ", "");
    // utime and stime are the 14th and 15th fields; the 3rd follows the name.
    return fields.size() > 13 ? fields[12].getDoubleValue() + fields[13].getDoubleValue() : 0.0;
}

/** Runs an idle window for 45 s as an application does and gives its share of a core over the
    last 30. With pollers, the window holds a text field and there is a tooltip window: a text
    editor listens to the mouse everywhere, which makes the desktop read the pointer ten times a
    second, and the tooltip window reads it eight times a second. */
FreshProcess::Figures idleWindow (bool withPollers)
{
    WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component window;
    window.setBounds (100, 100, 1265, 700);
    // A text editor registers its mouse listener when it is made, shown or not.
    std::unique_ptr<juce::TextEditor> field;
    std::unique_ptr<juce::TooltipWindow> tooltips;

    if (withPollers)
    {
        field = std::make_unique<juce::TextEditor>();
        field->setBounds (10, 10, 200, 24);
        window.addAndMakeVisible (*field);
        tooltips = std::make_unique<juce::TooltipWindow> (nullptr, 700);
    }

    window.addToDesktop (0);
    window.setVisible (true);

    // The blocking loop, as an application runs it: the test loop's 1 ms naps would be the floor.
    double before = 0.0, used = 0.0;
    auto* messages = juce::MessageManager::getInstance();
    juce::Timer::callAfterDelay (15000, [&] { before = processTicks(); });
    juce::Timer::callAfterDelay (45000, [&]
    {
        used = (processTicks() - before) / (double) sysconf (_SC_CLK_TCK);
        messages->stopDispatchLoop();
    });
    messages->runDispatchLoop();

    // Per cent of a core over 30 s, reported as a "total" in the figures' microsecond scale.
    return FreshProcess::Figures { { "total", 1.0e6 * used }, { "core_pct", 100.0 * used / 30.0 } };
}

const bool idleBareWindow = FreshProcess::add ("idle-bare-window", [] { return idleWindow (false); });

// The toolkit's pollers that every window of ours runs, since it has text fields and tooltips.
const bool idlePollersWindow = FreshProcess::add ("idle-window-with-text-field-and-tooltips", [] { return idleWindow (true); });
}
