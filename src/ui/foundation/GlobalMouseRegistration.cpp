/*
 * Adds one listener to the desktop's global mouse listeners or takes it off, with a flag that
 * makes repeated calls do nothing and destruction remove only what was added.
 */
#include "ui/foundation/GlobalMouseRegistration.h"

GlobalMouseRegistration::GlobalMouseRegistration (juce::MouseListener& l)
    : listener (l)
{
}

GlobalMouseRegistration::~GlobalMouseRegistration()
{
    setListening (false);
}

void GlobalMouseRegistration::setListening (bool shouldListen)
{
    if (shouldListen == listening)
        return;

    listening = shouldListen;

    if (shouldListen)
        juce::Desktop::getInstance().addGlobalMouseListener (&listener);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener (&listener);
}
