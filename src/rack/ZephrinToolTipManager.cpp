/*
 * Creates, reuses and deletes the value bubbles of a rack. A direct request, or a hover that
 * outlasts its delay, first looks for a bubble already tied to the control and makes a new one
 * when none matches. Closing only ends a bubble's monitoring; the bubble stays in the list until
 * the housekeeping timer, started in the constructor, deletes it.
 */
#include "rack/ZephrinToolTipManager.h"

#include "ui/foundation/InWindowParent.h"

ZephrinToolTipManager::ZephrinToolTipManager (juce::Component* parentToUse)
    : parent (parentToUse)
{
    startTimer (housekeepingTimerId, housekeepingMs);
}

ZephrinToolTipManager::~ZephrinToolTipManager()
{
    stopTimer (housekeepingTimerId);
    stopTimer (hoverTimerId);
    RemoveAll();
}

ZephrinToolTip* ZephrinToolTipManager::newTip (ZephrinComponent* control, bool whileMouseDown, bool closeOnMouseMove)
{
    // The host is searched from the control's view, so both callers test wrappedComponent before
    // coming here.
    auto* host = InWindowParent::find (control->wrappedComponent);
    // OwnedArray takes a raw pointer and owns it from here on, hence the release.
    return tips.add (std::make_unique<ZephrinToolTip> (control, host, whileMouseDown, closeOnMouseMove).release());
}

void ZephrinToolTipManager::DoTipFor (ZephrinComponent* control, bool whileMouseDown, bool closeOnMouseMove)
{
    if (suspendTips || control == nullptr || ! control->WantsToShowToolTips() || parent == nullptr)
        return;

    for (int i = tips.size(); --i >= 0;)
    {
        auto* tip = tips[i];

        if (tip->component.get() != control)
            continue;

        // A bubble whose view is gone is stopped before its monitoring flag is tested.
        if (tip->componentView == nullptr)
            tip->SetMonitoring (false, false, false);

        if (tip->monitoring)
        {
            // Only a change of the closing rules restarts a running bubble, and an open edit field
            // is left alone.
            if ((tip->whileMouseDown != whileMouseDown || tip->closeOnMouseMove != closeOnMouseMove) && ! tip->editing)
            {
                tip->SetMonitoring (false, false, false);
                tip->SetMonitoring (true, whileMouseDown, closeOnMouseMove);
            }
        }
        else
        {
            tip->SetMonitoring (true, whileMouseDown, closeOnMouseMove);
        }

        return;
    }

    if (control->wrappedComponent != nullptr)
        newTip (control, whileMouseDown, closeOnMouseMove);
}

void ZephrinToolTipManager::PrepareForNewTip (ZephrinComponent* control)
{
    const auto mouse = juce::Desktop::getMousePosition();

    // The distance is cut to a whole number: a step of (1, 1) measures 1.41, counts as 1 and keeps
    // the wait running, while (2, 0) restarts it.
    if (control == pendingComponent.get() && (control == nullptr || pendingComponent != nullptr)
        && (int) mouse.getDistanceFrom (pendingMousePosition) < 2)
        return;

    stopTimer (hoverTimerId);
    pendingComponent = nullptr;

    if (control == nullptr || ! (control->WantsToShowToolTips() || control->canBeAutomated))
        return;

    pendingComponent = control;
    pendingMousePosition = mouse;
    startTimer (hoverTimerId, hoverDelayMs);
}

void ZephrinToolTipManager::EditTip (ZephrinComponent* control)
{
    if (parent == nullptr || control == nullptr)
        return;

    for (auto* tip : tips)
    {
        if (tip->component.get() == control)
        {
            tip->EditTip();
            return;
        }
    }

    if (control->wrappedComponent != nullptr)
        newTip (control, false, false)->EditTip();
}

void ZephrinToolTipManager::RemoveAll()
{
    tips.clear();
}

void ZephrinToolTipManager::timerCallback (int timerID)
{
    if (timerID == hoverTimerId)
    {
        auto* control = pendingComponent.get();
        const bool rested = control != nullptr && (int) juce::Desktop::getMousePosition().getDistanceFrom (pendingMousePosition) < 2;
        // A MultiTimer repeats, so the request is cleared and the timer stopped to make the hover
        // fire once.
        pendingComponent = nullptr;
        stopTimer (hoverTimerId);

        if (rested)
            DoTipFor (control, false, true);

        return;
    }

    // Counting down keeps the remaining indexes right when an entry is removed.
    for (int i = tips.size(); --i >= 0;)
    {
        auto* tip = tips[i];

        if (tip->component == nullptr || tip->componentView == nullptr)
            tip->SetMonitoring (false, false, false);

        if (! tip->monitoring)
            tips.remove (i);
    }
}
