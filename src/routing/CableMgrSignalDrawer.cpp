/*
 * Asks each cable in the manager's list to paint its own signal, and skips the whole pass while
 * the animation is off or modules or cabinets are being dragged.
 */
#include "routing/CableMgrSignalDrawer.h"

#include "rack/CabinetMgr.h"
#include "routing/Cable.h"
#include "routing/CableMgr.h"

CableMgrSignalDrawer::CableMgrSignalDrawer (CableMgr* manager)
    : cableMgr (manager)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

void CableMgrSignalDrawer::paint (juce::Graphics& g)
{
    if (cableMgr == nullptr || ! cableMgr->GetCableSettings().bSignalAnimationOn)
        return;

    if (auto* rack = cableMgr->cabinetMgr; rack != nullptr && (rack->bDraggingModules || rack->bDraggingCabinets))
        return;

    for (auto* cable : cableMgr->cables)
        cable->paintSignal (g);
}
