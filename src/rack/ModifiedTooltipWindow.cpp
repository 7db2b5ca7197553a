/*
 * Answers JUCE's request for a tip: a control that has both a module and a rack is passed to the
 * rack and yields an empty string, which makes JUCE show nothing, while the rest fall through to
 * the base class.
 */
#include "rack/ModifiedTooltipWindow.h"

#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "widgets/ZephrinComponent.h"

ModifiedTooltipWindow::ModifiedTooltipWindow()
    : juce::TooltipWindow (nullptr, delayMs)
{
}

juce::String ModifiedTooltipWindow::getTipFor (juce::Component& component)
{
    auto* control = dynamic_cast<ZephrinComponent*> (&component);
    auto* rack = control != nullptr && control->module.get() != nullptr && control->zephrinObjects != nullptr
                     ? control->zephrinObjects->cabinetMgr
                     : nullptr;

    if (rack == nullptr)
        return juce::TooltipWindow::getTipFor (component);

    rack->PrepareForNewTip (control);
    return {};
}

void ModifiedTooltipWindow::SetTipDelay (int milliseconds)
{
    tipDelay = milliseconds;
    setMillisecondsBeforeTipAppears (milliseconds);
}
