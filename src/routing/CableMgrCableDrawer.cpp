/*
 * Paints the rack's cables with the emphasis the cable settings ask for, then the bus markers.
 * paintCables picks the jack, module or plain scheme and leaves the layer passes to paintlayer,
 * which splits cables between the two layers by whether they move with the drag. The cable being
 * dragged is left out of each scheme. All state is read from the CableMgr at paint time, so a
 * change there shows only after a repaint.
 */
#include "routing/CableMgrCableDrawer.h"

#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "routing/BusManager.h"
#include "routing/Cable.h"
#include "routing/CableMgr.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinMultiJack.h"

CableMgrCableDrawer::CableMgrCableDrawer (CableMgr* manager, bool dragModeLayer)
    : cableMgr (manager), isDragModeLayer (dragModeLayer)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

void CableMgrCableDrawer::paint (juce::Graphics& g)
{
    if (cableMgr == nullptr)
        return;

    paintCables (g);
    paintBusMarkers (g);
}

void CableMgrCableDrawer::paintBusMarkers (juce::Graphics& g)
{
    auto* rack = cableMgr->cabinetMgr;

    if (rack == nullptr || rack->busManager == nullptr)
        return;

    for (auto& ref : rack->busManager->GetAllBusJacks())
        if (auto* jack = ref.get())
            jack->PaintBusAssignment (g);
}

void CableMgrCableDrawer::paintCables (juce::Graphics& g)
{
    const auto settings = cableMgr->GetCableSettings();
    // Hidden cables count as opacity 0. In the jack scheme that skips the general pass, while at 1
    // the jack's cables are already opaque and need no second drawing.
    const auto v = cableMgr->cablesShown ? cableMgr->transparencyLevel : 0.0f;

    if (settings.TransButCurJack)
    {
        if (v != 0.0f)
            paintlayer (g, nullptr, PaintAll, v);

        // The cables at the jack under the mouse stand out at full opacity.
        auto* jack = cableMgr->GetJack (cableMgr->hoverJackId);

        if (jack == nullptr || v == 1.0f)
            return;

        const auto draw = [this, &g] (unsigned int cableId)
        {
            if (auto* cable = cableMgr->GetCable (cableId); cable != nullptr && cable != cableMgr->draggedCable.get())
                cable->mypaint (g, 1.0f);
        };

        auto* multiJack = jack->GetMultiJack();

        // A closed multi-jack stands for all its jacks, so the cable of each is emphasised; with
        // the platter open only the hovered jack's cable is.
        if (multiJack != nullptr && ! multiJack->platterOpen)
        {
            for (int i = 0; i < multiJack->GetNumJacks(); ++i)
                if (auto* sub = multiJack->GetJack (i))
                    draw (sub->cableId);
        }
        else
        {
            draw (jack->cableId);
        }
    }
    else if (settings.TransButCurModule)
    {
        auto* rack = cableMgr->cabinetMgr;
        auto* module = rack != nullptr ? rack->findModuleByID (cableMgr->moduleUnderMouseId) : nullptr;
        // The module's cables go first at full opacity, even while cables are hidden; the faded
        // pass then covers the layer, those cables included.
        paintlayer (g, module, PaintModule, 1.0f);

        if (settings.TransparencyLevel != 0.0f && cableMgr->cablesShown)
            paintlayer (g, module, PaintAllAfterModule, v);
    }
    else if (settings.TransparencyLevel != 0.0f && cableMgr->cablesShown)
    {
        paintlayer (g, nullptr, PaintAll, v);
    }
}

void CableMgrCableDrawer::paintlayer (juce::Graphics& g, Module* module, PaintCableMode mode, float opacity)
{
    auto* dragged = cableMgr->draggedCable.get();

    if (mode == PaintModule)
    {
        // A module at rest belongs to the main layer and a dragged one to the drag layer, so only
        // one of them draws it here.
        if (module == nullptr || module->dragging != isDragModeLayer)
            return;

        // A cable between two jacks of the same module turns up twice in the loop; the list keeps
        // it to one drawing.
        juce::Array<Cable*> own;

        for (auto* jack : module->jacks)
            if (auto* cable = cableMgr->GetCable (jack->cableId); cable != nullptr && cable != dragged)
                own.addIfNotAlreadyThere (cable);

        for (auto* cable : own)
            cable->mypaint (g, opacity);

        return;
    }

    for (auto* cable : cableMgr->cables)
    {
        if (cable == dragged)
            continue;

        auto* jack1 = cable->getJack1 (false);
        auto* jack2 = cable->getJack2 (false);

        // A cable with a missing jack is drawn on every layer.
        if (jack1 == nullptr || jack2 == nullptr || cableMgr->MovesWithDrag (*cable) == isDragModeLayer)
            cable->mypaint (g, opacity);
    }
}

void CableMgrCableDrawer::InvalidateRect (juce::Rectangle<int> area)
{
    const auto inside = area.getIntersection (getLocalBounds());

    if (! inside.isEmpty())
        repaint (inside);
}
