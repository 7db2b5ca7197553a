/*
 * Owns a rack's patch cables and connects, deletes, copies, saves, loads, repaints and animates
 * them. Jacks are registered here as plain pointers, and jacks and cables refer to each other by
 * numeric id, where 0 means none. A new connection goes through AddAndConnectCable and a removal
 * through DeleteCable, which keep the jacks, the timers and the undo records in step. During a
 * cable drag the lifted cables are drawn on a layer of their own: OnCableDrag_Start,
 * OnCableDrag_Continue and OnCableDrag_End run in that order, and finishCableDrag clears the
 * shared drag state. Three timers step the signal dots, spawn them and move the cable shapes, and
 * they run only while there is a cable. Settings come from the preferences while those are alive
 * and otherwise from a local copy.
 */
#include "routing/CableMgr.h"

#include "core/JavaModule.h"
#include "core/ZephrinObjects.h"
#include "core/ZephrinConstants.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/CableUndo.h"
#include "rack/Module.h"
#include "routing/Cable.h"
#include "routing/CableMgrCableDrawer.h"
#include "routing/CableMgrSignalDrawer.h"
#include "routing/MultiJackUndo.h"
#include "settings/ZephrinPrefs.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/SVNCache.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinMultiJack.h"

#include "LookAndFeelData.h"

// Gives null while the objects, the rack or its cable manager do not exist yet, so callers test
// one pointer instead of three.
CableHost* CableHost::of (const ZephrinObjects* objects)
{
    return objects != nullptr && objects->cabinetMgr != nullptr ? objects->cabinetMgr->cableMgr.get() : nullptr;
}

void CableHost::FollowMouse (const ZephrinObjects* objects, const juce::MouseEvent& event)
{
    if (auto* host = of (objects))
        host->HandleMouseMoveCableLogic (event);
}

CableMgr::CableMgr (ZephrinObjects* context, CabinetMgr* rack)
    : objects (context), cabinetMgr (rack)
{
    setOpaque (false);
    setWantsKeyboardFocus (false);

    cableDrawer = std::make_unique<CableMgrCableDrawer> (this, false);
    signalDrawer = std::make_unique<CableMgrSignalDrawer> (this);
    // The signal layer has the higher z-order, 55 over 50, so the dots are painted above the cable
    // bodies.
    addAndMakeVisible (*cableDrawer, 50);
    addAndMakeVisible (*signalDrawer, 55);

    using namespace LookAndFeelData;
    signalDotImage.LoadImageDataToState (signaldot_png, signaldot_pngSize, StateImage::normal);
    plugDrawable21 = SVNCache::getFromMemory (cableplug21_svg, cableplug21_svgSize);
    plugDrawable25 = SVNCache::getFromMemory (cableplug25_svg, cableplug25_svgSize);
    plugDrawable49 = SVNCache::getFromMemory (cableplug49_svg, cableplug49_svgSize);
    cableTextureImage = juce::ImageCache::getFromMemory (cabletexture_png, cabletexture_pngSize);

    // Derives the dot interval and speed from a middle intensity without storing it as the
    // preference. No timer starts yet, since updateTimers finds no cable.
    UpdateAntensity (0.5, false);
    // The manager lies over the whole rack. Letting clicks through for itself and its children
    // keeps the jacks and modules below usable, and lets FindTargetJack find them with
    // getComponentAt.
    setInterceptsMouseClicks (false, false);

    // The timers start with the first cable.
    const auto referenced = ZephrinPrefs::callIfAlive ([] (ZephrinPrefs&) {});
    // The callback does nothing; only the result counts, which tells whether the preferences are
    // alive. With them a frame lasts 50 ms, which is 20 frames a second, and without them 20 ms,
    // which is 50.
    framePeriodMs = referenced ? 50 : 20;

    EnableCableDrawingCacheMode (true);
}

CableMgr::~CableMgr()
{
    // The order matters: first the timers, so that no tick meets a half-destroyed manager, then
    // the cables, while cableDrawer still exists, because InvalidateCable uses it unchecked. The
    // plug drawings leave the cache last, after the layers that paint with them.
    stopTimer (signalStepTimer);
    stopTimer (signalSpawnTimer);
    stopTimer (frameTimer);
    DeleteAll();
    signalDrawer.reset();
    cableDrawer.reset();
    dragModeDrawer.reset();

    for (auto* plug : { plugDrawable21, plugDrawable25, plugDrawable49 })
        SVNCache::remove (plug);
}

void CableMgr::resized()
{
    const auto area = getLocalBounds();
    cableDrawer->setBounds (area);
    signalDrawer->setBounds (area);
    dragCableDrawer.setBounds (area);

    // The drag layer may be kept from an earlier module drag. If cables have since been set to
    // hide during drags, it is dropped here instead of resized.
    if (dragModeDrawer != nullptr)
    {
        if (GetCableSettings().HideCablesDuringModuleDrag)
            dragModeDrawer.reset();
        else
            dragModeDrawer->setBounds (area);
    }
}

// Allows buffering only while one manager unit covers at most one physical pixel. A zoom of 50 on
// a display of scale 2 gives 1.0 and is allowed; a zoom of 75 there gives 1.5 and is not.
bool CableMgr::CacheModeAllowed() const
{
    const auto displayScale = StateImage::mainDisplayScale != nullptr ? StateImage::mainDisplayScale() : 1.0;
    return zoomPercent / 100.0 * displayScale <= 1.0;
}

// Switching off takes effect at once. Switching on is only a request: it does nothing when the
// scale forbids buffering, and it keeps a cached image that already exists. A zoom change
// therefore has to switch off explicitly, because a refused request leaves an old buffer in place.
void CableMgr::EnableCableDrawingCacheMode (bool on)
{
    if (! on)
        cableDrawer->setBufferedToImage (false);
    else if (CacheModeAllowed() && cableDrawer->getCachedComponentImage() == nullptr)
        cableDrawer->setBufferedToImage (true);
}

const juce::Drawable* CableMgr::PlugDrawingOf (CableType kind) const
{
    switch (kind)
    {
        case CableType::audio: return plugDrawable21;
        case CableType::midi:  return plugDrawable49;
        case CableType::poly:  return plugDrawable25;
    }

    // Reached only by a value outside the enum, so callers should be ready for null.
    return nullptr;
}

juce::Point<int> CableMgr::DrawingSize (const juce::Drawable& drawing)
{
    auto area = drawing.getDrawableBounds();

    // A composite, which is what a parsed SVG becomes, reports its content area here instead of
    // the bounds of its shapes, so empty margins count towards the size.
    if (auto* composite = dynamic_cast<const juce::DrawableComposite*> (&drawing))
        area = composite->getContentArea();

    return { juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()) };
}

// Tells whether a cable follows the running module or cabinet drag and so belongs on the drag
// layer. One end on a selected module, or in a selected cabinet, is enough, since the cable then
// changes shape even if its other end rests.
bool CableMgr::MovesWithDrag (Cable& cable) const
{
    if (cabinetMgr == nullptr || ! (cabinetMgr->bDraggingModules || cabinetMgr->bDraggingCabinets))
        return false;

    for (auto* jack : { cable.getJack1 (false), cable.getJack2 (false) })
    {
        auto* module = jack != nullptr ? dynamic_cast<Module*> (jack->owner.get()) : nullptr;

        if (module == nullptr)
            continue;

        if (cabinetMgr->bDraggingModules && module->selected)
            return true;

        if (auto* cabinet = module->GetCabinet(); cabinetMgr->bDraggingCabinets && cabinet != nullptr && cabinet->selected)
            return true;
    }

    return false;
}

// Sends a repaint to the one layer that shows the cable: the cable drag layer, the module drag
// layer or the ordinary one. The choice depends on draggedCable and the rack's drag flags at the
// time of the call, so code that changes these must invalidate on the correct side of the change.
void CableMgr::InvalidateCable (Cable* cable, juce::Rectangle<int> area)
{
    if (cable == nullptr)
        return;

    // Limits the width alone to the rack's width. A cable's initial lastBounds is 10000000 wide
    // and would otherwise ask for a huge repaint.
    if (cabinetMgr != nullptr)
        area.setWidth (juce::jmin (area.getWidth(), cabinetMgr->CabinetWidthSize()));

    if (cable == draggedCable.get())
    {
        // The area is in manager coordinates. It is cut to the drag layer and then shifted by that
        // layer's position, because repaint expects the layer's own coordinates.
        const auto inside = area.getIntersection (dragCableDrawer.getBounds());

        if (! inside.isEmpty())
            dragCableDrawer.repaint (inside - dragCableDrawer.getPosition());

        return;
    }

    auto* layer = dragModeDrawer != nullptr && MovesWithDrag (*cable) ? dragModeDrawer.get() : cableDrawer.get();
    layer->InvalidateRect (area);
}

// Raises or lowers the extra layers for a module or cabinet drag. The optional image is shown as a
// child of the cable layer at z-order 200, with the moving cables above it at 300.
void CableMgr::SetDragMode (bool on, juce::Component* image)
{
    const auto hideDuringDrag = GetCableSettings().HideCablesDuringModuleDrag;

    if (! on)
    {
        // The image is only detached, not deleted; it still belongs to the caller.
        if (image != nullptr)
            cableDrawer->removeChildComponent (image);

        if (dragModeDrawer != nullptr)
        {
            // The layer is detached but normally kept for the next drag. It is destroyed only when
            // the settings hide cables during drags.
            cableDrawer->removeChildComponent (dragModeDrawer.get());

            if (hideDuringDrag)
                dragModeDrawer.reset();
        }

        return;
    }

    if (cabinetMgr != nullptr)
    {
        // Holds the list's own lock so that the cabinets cannot change while they are walked.
        const juce::ScopedLock lock (cabinetMgr->cabinetList.getLock());

        for (auto* cabinet : cabinetMgr->cabinetList)
            cabinet->toFront (false);
    }

    // Must follow the loop above: each cabinet just came to the front, and the manager has to end
    // up over all of them or the cables would vanish behind.
    toFront (false);

    if (image != nullptr)
        cableDrawer->addAndMakeVisible (image, 200);

    // Cables that move with the drag change layers, so the ordinary layer needs a full repaint to
    // lose their old picture.
    cableDrawer->repaint();

    if (hideDuringDrag)
        return;

    if (dragModeDrawer == nullptr)
        dragModeDrawer = std::make_unique<CableMgrCableDrawer> (this, true);

    dragModeDrawer->setBounds (cableDrawer->getLocalBounds());
    cableDrawer->addAndMakeVisible (*dragModeDrawer, 300);
}

void CableMgr::timerCallback (int timerID)
{
    // The module is remembered by id and looked up on each tick, so one deleted since the last
    // mouse move gives null instead of a dangling pointer.
    auto* module = cabinetMgr != nullptr && moduleUnderMouseId != 0 ? cabinetMgr->findModuleByID (moduleUnderMouseId) : nullptr;

    if (timerID == signalStepTimer)
    {
        if (module == nullptr)
            return;

        // A cable that joins two jacks of the same module turns up twice in this walk. The list
        // makes it step once per tick, or its dots would run at double speed.
        juce::Array<Cable*> stepped;

        for (auto* jack : module->jacks)
            if (auto* cable = GetCable (jack->cableId); cable != nullptr && ! stepped.contains (cable))
            {
                stepped.add (cable);
                cable->UpdateSignalAnimation (true);
            }
    }
    else if (timerID == signalSpawnTimer)
    {
        const auto settings = GetCableSettings();

        // Decides whether a cable may get new dots. TransButCurJack comes first: when it is on,
        // only the cables of the hovered jack count and the module setting is not consulted. With
        // both settings off no cable qualifies.
        const auto emphasised = [this, module, &settings] (Cable& cable)
        {
            if (module == nullptr)
                return false;

            if (settings.TransButCurJack)
                return hoverJackId != 0 && (cable.jack1Id == hoverJackId || cable.jack2Id == hoverJackId);

            if (! settings.TransButCurModule)
                return false;

            for (auto* jack : { cable.getJack1 (false), cable.getJack2 (false) })
                if (jack != nullptr && jack->owner.get() == module)
                    return true;

            return false;
        };

        for (auto* cable : cables)
        {
            if (emphasised (*cable))
            {
                cable->AddAntSignalIfNecessary();
            }
            else if (! cable->ants.isEmpty())
            {
                // The array holds the dots' positions, so the repaint is asked for before it is
                // emptied.
                cable->InvalidateSignal();
                cable->ants.clear();
            }
        }

        // UpdateAntensity leaves its new interval for this moment. Restarting a running JUCE timer
        // begins its countdown anew, so repeated changes, as from a moving slider, could otherwise
        // hold off the tick for as long as they went on.
        if (antTimerRestartPending)
        {
            antTimerRestartPending = false;
            startTimer (signalSpawnTimer, settings.signalSpawnIntervalMs);
        }
    }
    else if (timerID == frameTimer)
    {
        // A press outside any drag holds the cables still.
        const auto rackDrag = cabinetMgr != nullptr && (cabinetMgr->bDraggingModules || cabinetMgr->bDraggingCabinets);

        // A drag of a cable or of the rack is exempt, because there the shapes have to keep
        // following the mouse.
        if (juce::Desktop::getInstance().getNumDraggingMouseSources() > 0 && ! rackDrag && draggedCable == nullptr)
            return;

        for (auto* cable : cables)
        {
            cable->UpdateAnimation (false);
            cable->UpdateSignalAnimation (false);
        }
    }
}

// Passes the stored preferences through the setters again, since the dot interval, the dot speed
// and the cable paths are derived from them. The intensity is not stored back, as it was just read
// from there.
void CableMgr::OnPrefsChanged()
{
    UpdateAntensity (GetCableSettings().Antensity, false);
    SetCableThicknessModifer (GetCableSettings().CableThickness);
    RepaintLayers();
}

void CableMgr::RepaintLayers()
{
    repaint();

    // Each layer is asked by itself because a buffered child keeps its own image, which a repaint
    // of the parent does not refresh. The drag layer may be null, hence the test.
    for (auto* layer : { static_cast<juce::Component*> (cableDrawer.get()), static_cast<juce::Component*> (dragModeDrawer.get()),
                         static_cast<juce::Component*> (signalDrawer.get()) })
        if (layer != nullptr)
            layer->repaint();
}

// Clamps the thickness to 0.1 to 1.0, so that 0 becomes 0.1, rounds it to float precision and
// writes it to the preferences, or to the local settings when they are gone. Every cable's shape
// is then rebuilt from its jacks' present centres.
void CableMgr::SetCableThicknessModifer (double thickness)
{
    const auto stored = (double) (float) juce::jlimit (0.1, 1.0, thickness);

    if (! ZephrinPrefs::callIfAlive ([stored] (ZephrinPrefs& prefs) { prefs.settings.cables.CableThickness = stored; }))
        localCableSettings.CableThickness = stored;

    const auto animate = GetCableSettings().AnimateCables;

    for (auto* cable : cables)
    {
        auto* jack1 = cable->getJack1 (false);
        auto* jack2 = cable->getJack2 (false);
        // Invalidated before the path changes and again after it, so that both the old and the new
        // area are repainted. An end without a jack keeps its last point.
        cable->Invalidate();

        if (jack1 != nullptr)
            cable->end1Point = jack1->CentreInCableMgr().toFloat();

        if (jack2 != nullptr)
            cable->end2Point = jack2->CentreInCableMgr().toFloat();

        cable->UpdatePath (animate);
        cable->Invalidate();
    }
}

// The list holds plain pointers and does not own them, so a jack has to unregister before it is
// destroyed. Registering twice leaves a single entry.
void CableMgr::RegisterJack (ZephrinJack* jack)
{
    jacks.addIfNotAlreadyThere (jack);
}

void CableMgr::UnregisterJack (ZephrinJack* jack)
{
    jacks.removeFirstMatchingValue (jack);
}

// A linear search that gives null for 0 and for unknown ids. Callers rely on this and pass ids on
// without checking them first.
ZephrinJack* CableMgr::GetJack (unsigned int id) const
{
    if (id == 0)
        return nullptr;

    for (auto* jack : jacks)
        if (jack->zephrinID == id)
            return jack;

    return nullptr;
}

Cable* CableMgr::GetCable (unsigned int id) const
{
    if (id == 0)
        return nullptr;

    for (auto* cable : cables)
        if (cable->zephrinID == id)
            return cable;

    return nullptr;
}

// Adds a cable with no jacks, owned by the manager. The returned pointer stays good until the
// cable is removed from the list. The first cable also starts the timers.
Cable* CableMgr::AddCable (CableType kind)
{
    auto* cable = cables.add (std::make_unique<Cable> (objects, this, kind));
    updateTimers();
    return cable;
}

// Brings the timers in line with the number of cables and may be called at any time. Timers
// already running are left alone, so adding a cable does not restart their countdown. It does not
// stop the signal timers when the animation is switched off; UpdateAntensity does that.
void CableMgr::updateTimers()
{
    // Without a cable no timer has anything to move.
    if (cables.isEmpty())
    {
        stopTimer (signalStepTimer);
        stopTimer (signalSpawnTimer);
        stopTimer (frameTimer);
        // With the spawn timer stopped no tick would come to use up the request; the next start
        // reads the current interval anyway.
        antTimerRestartPending = false;
        return;
    }

    if (! isTimerRunning (frameTimer))
        startTimer (frameTimer, framePeriodMs);

    const auto settings = GetCableSettings();

    // The step timer is started and stopped together with the spawn timer, so testing one of them
    // covers both.
    if (settings.bSignalAnimationOn && ! isTimerRunning (signalSpawnTimer))
    {
        startTimer (signalSpawnTimer, settings.signalSpawnIntervalMs);
        startTimer (signalStepTimer, signalTimerPeriodMs);
    }
}

static CableType cableKindOf (int jackType)
{
    // Clears bit 0, so that both types of a pair give the same kind: 2 and 3 give midi, 4 and 5
    // give poly, and the rest, 0 and 1 included, give audio.
    switch (jackType & ~1)
    {
        case 2:  return CableType::midi;
        case 4:  return CableType::poly;
        default: return CableType::audio;
    }
}

// Makes a cable between two jacks, or returns null and leaves nothing behind. An id of 0 is a
// legal way to say that no jack was found. Without a colour the cable takes the one from
// CableColor.
Cable* CableMgr::AddAndConnectCable (unsigned int id1, unsigned int id2, bool undoable, const juce::Colour* colour)
{
    const auto newColour = colour != nullptr ? *colour : CableColor();
    auto* jack1 = GetJack (id1);
    auto* jack2 = GetJack (id2);

    // A cable with a free end, or an undo record of a refused pair, would outlive the call.
    if (jack1 == nullptr || jack2 == nullptr || ! ZephrinJack::ArePartners (jack1->jackType, jack2->jackType))
        return nullptr;

    auto* cable = AddCable (cableKindOf (jack1->jackType));

    if (! cable->setJacks (id1, id2, undoable))
    {
        // A cable that setJacks refused is taken out again, and the timers stop if it was the only
        // one.
        cables.removeObject (cable);
        updateTimers();
        return nullptr;
    }

    cable->SetColor (newColour);

    // Recorded only after the connection has succeeded. The record names the jacks by id and
    // carries the colour, so it does not depend on this cable object staying alive.
    if (undoable && cabinetMgr != nullptr)
        cabinetMgr->PerformUndoable (std::make_unique<CableUndo> (objects, CableUndo::connection, id1, id2, newColour));

    return cable;
}

// Removes a cable and frees its jacks; an unknown id returns false and changes nothing. The undo
// record needs both jacks, so a cable with a free end is deleted without one. Callers that lifted
// an end must put it back first if the step is to be undoable.
bool CableMgr::DeleteCable (unsigned int cableID, bool undoable)
{
    auto* cable = GetCable (cableID);

    if (cable == nullptr)
        return false;

    // Asked for while the cable still exists and has its bounds, so that its last picture is
    // wiped.
    cable->Invalidate();
    auto* jack1 = cable->getJack1 (false);
    auto* jack2 = cable->getJack2 (false);

    if (undoable && jack1 != nullptr && jack2 != nullptr && cabinetMgr != nullptr)
        cabinetMgr->PerformUndoable (std::make_unique<CableUndo> (objects, CableUndo::disconnection, jack1->zephrinID,
                                                                  jack2->zephrinID, cable->GetColor()));

    // Each jack's twin hears Disconnect before the cable's twin is released.
    if (jack1 != nullptr)
        jack1->SetCable (0, undoable);

    if (jack2 != nullptr)
        jack2->SetCable (0, undoable);

    cables.removeObject (cable);
    updateTimers();
    return true;
}

// Clears the rack without undo records. The jacks are freed in the loop and the cables are
// destroyed together afterwards, so the list does not change while it is walked.
void CableMgr::DeleteAll()
{
    for (auto* cable : cables)
    {
        cable->Invalidate();

        if (auto* jack = cable->getJack1 (false))
            jack->SetCable (0, false);

        if (auto* jack = cable->getJack2 (false))
            jack->SetCable (0, false);
    }

    cables.clear();
    updateTimers();
}

void CableMgr::DeleteCablesOf (const juce::Array<ZephrinJack*>& moduleJacks, bool undoable)
{
    // The ids are gathered first because DeleteCable sets the jacks' cableId to 0 as it goes. A
    // cable between two jacks of the same module is entered once.
    juce::Array<unsigned int> doomed;

    for (auto* jack : moduleJacks)
        if (jack->cableId != 0)
            doomed.addIfNotAlreadyThere (jack->cableId);

    for (auto id : doomed)
        DeleteCable (id, undoable);
}

// Repeats the cables of a copied cabinet on the copies. The map leads from each source module to
// its copy; a module missing from it gives null and its cable is skipped. With outside set, cables
// that leave the cabinet are repeated too.
void CableMgr::CopyCables (Cabinet* source, const std::map<Module*, Module*>& copies, bool outside)
{
    const auto copyOf = [&copies] (Module* module) -> Module*
    {
        auto found = copies.find (module);
        return found != copies.end() ? found->second : nullptr;
    };

    // Looks the name up as a multi-jack of the module and takes its next empty sub-jack. A missing
    // module, another kind of component or a full multi-jack gives null, and no cable is made.
    const auto emptyJackOf = [] (Module* module, const juce::String& name) -> ZephrinJack*
    {
        auto* multiJack = module != nullptr ? dynamic_cast<ZephrinMultiJack*> (module->GetZephrinComponentByName (name)) : nullptr;
        return multiJack != nullptr ? multiJack->GetNextEmptyJack() : nullptr;
    };

    // Copying adds cables: walk the ones there were.
    juce::Array<Cable*> snapshot;

    for (auto* cable : cables)
        snapshot.add (cable);

    for (auto* cable : snapshot)
    {
        auto* jack1 = cable->getJack1 (false);
        auto* jack2 = cable->getJack2 (false);
        auto* module1 = jack1 != nullptr ? dynamic_cast<Module*> (jack1->owner.get()) : nullptr;
        auto* module2 = jack2 != nullptr ? dynamic_cast<Module*> (jack2->owner.get()) : nullptr;

        if (module1 == nullptr || module2 == nullptr)
            continue;

        const auto inside1 = module1->GetCabinet() == source;
        const auto inside2 = module2->GetCabinet() == source;
        ZephrinJack* first = nullptr;
        ZephrinJack* second = nullptr;

        // Both ends lie in the source cabinet, so the new cable runs between the two copies and
        // does not touch the originals.
        if (inside1 && inside2)
        {
            first = emptyJackOf (copyOf (module1), jack1->name);
            second = emptyJackOf (copyOf (module2), jack2->name);
        }
        else if (outside && (inside1 || inside2))
        {
            // Exactly one end lies in the cabinet. The copy of that module is joined to another
            // empty sub-jack of the same outside module, which keeps its existing cable.
            auto* insideJack = inside1 ? jack1 : jack2;
            auto* outsideJack = inside1 ? jack2 : jack1;
            first = emptyJackOf (copyOf (inside1 ? module1 : module2), insideJack->name);
            second = emptyJackOf (inside1 ? module2 : module1, outsideJack->name);
        }

        // Each copy is an undoable connection and takes its colour from CableColor, not from the
        // cable it repeats.
        if (first != nullptr && second != nullptr)
            AddAndConnectCable (first->zephrinID, second->zephrinID, true, nullptr);
    }
}

// Lets cables follow jacks that moved. With onlySelected, a cable takes part if at least one end
// sits on a selected module; a free end counts as not selected.
void CableMgr::UpdateOtherCablesIfNecessary (bool onlySelected, bool force)
{
    const auto atSelectedModule = [] (ZephrinJack* jack)
    {
        auto* module = jack != nullptr ? dynamic_cast<Module*> (jack->owner.get()) : nullptr;
        return module != nullptr && module->selected;
    };

    for (auto* cable : cables)
        if (! onlySelected || atSelectedModule (cable->getJack1 (false)) || atSelectedModule (cable->getJack2 (false)))
            cable->Update (true, force);
}

// Gives the colour for the next new cable: the fixed one, or a random one whose perceived
// brightness is checked first. Each random call draws anew, so callers that need the same colour
// twice must keep the result.
juce::Colour CableMgr::CableColor()
{
    if (! randomCableColor)
        return cableColor;

    auto& random = juce::Random::getSystemRandom();

    // A draw of exactly 1 is moved to the next float below, which keeps hue, saturation and
    // brightness in the range from 0 up to but not including 1.
    const auto below1 = [&random]
    {
        const auto f = random.nextFloat();
        return f < 1.0f ? f : std::nextafter (1.0f, 0.0f);
    };

    const auto hue = below1();
    const auto saturation = below1();
    const auto brightness = below1();
    const auto colour = juce::Colour::fromHSV (hue, saturation, brightness, 1.0f);

    const auto r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();

    // The weights add up to 1, so white reads as 1 and black as 0. At full strength pure green
    // reads as about 0.83, pure red as 0.49 and pure blue as only 0.26, so blue tones fail the
    // test most easily.
    if (std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) >= minimumCableBrightness)
        return colour;

    // The brightness byte rounded up, so that the colour never reads darker than the minimum.
    const auto lifted = std::ceil (minimumCableBrightness * 255.0f) / 255.0f;
    return juce::Colour::fromHSV (colour.getHue(), colour.getSaturation(), lifted, colour.getFloatAlpha());
}

// Returns a copy, so changing the result changes no setting. Code that writes settings goes
// through callIfAlive, with localCableSettings as the fallback.
CableSettings CableMgr::GetCableSettings() const
{
    CableSettings settings = localCableSettings;
    ZephrinPrefs::callIfAlive ([&settings] (ZephrinPrefs& prefs) { settings = prefs.settings.cables; });
    return settings;
}

// Turns an intensity from 0 to 1 into the dots' spawn interval and speed and starts or stops the
// signal timers to match. The derived values are written even when store is false; only the
// intensity itself is then left as it was.
void CableMgr::UpdateAntensity (double intensity, bool store)
{
    const auto x = (float) juce::jlimit (0.0, 1.0, intensity);

    const auto apply = [x, store] (CableSettings& settings)
    {
        if (store)
            settings.Antensity = x;

        // Below 0.01 the animation is off, and the interval and speed keep their earlier values.
        settings.bSignalAnimationOn = x >= 0.01f;

        if (! settings.bSignalAnimationOn)
            return;

        // A higher intensity means a shorter interval and faster dots. For 0.5, y is 0.4, the
        // interval is 0.6 * 2000 + 90 = 1290 ms and the speed is 0.4 * 230 + 60 = 152.
        const auto y = 0.8 * (double) x;
        settings.signalSpawnIntervalMs = (juce::int32) ((1.0 - y) * 2000.0 + 90.0);
        settings.signalDotSpeed = (float) (y * 230.0 + 60.0);
    };

    if (! ZephrinPrefs::callIfAlive ([&apply] (ZephrinPrefs& prefs) { apply (prefs.settings.cables); }))
        apply (localCableSettings);

    const auto settings = GetCableSettings();

    if (! settings.bSignalAnimationOn)
    {
        stopTimer (signalSpawnTimer);
        stopTimer (signalStepTimer);
        return;
    }

    // A running spawn timer takes the new interval at its next tick.
    if (isTimerRunning (signalSpawnTimer))
    {
        antTimerRestartPending = true;
        return;
    }

    updateTimers();
}

// Names a jack in terms that survive a reload: module uuid, multi-jack name and place within it.
// Outputs are reset first, so a null jack gives empty texts and -1. A jack outside a multi-jack
// keeps its own name and the index -1.
void CableMgr::DescribeJack (ZephrinJack* jack, juce::String& moduleUuid, juce::String& name, int& index)
{
    moduleUuid = {};
    name = {};
    index = -1;

    if (jack == nullptr)
        return;

    if (auto* module = dynamic_cast<Module*> (jack->owner.get()))
        moduleUuid = module->uuid.toString();

    name = jack->name;

    if (auto* multiJack = jack->GetMultiJack())
    {
        name = multiJack->name;
        index = multiJack->IndexOf (jack);
    }
}

// Writes one child node per cable. A null cabinet or module means no filter: with a cabinet both
// ends must lie in it, while with a module one end on it is enough. Cables with a free end, or
// with a jack outside a multi-jack, are left out, since loading finds jacks through their
// multi-jacks.
void CableMgr::SaveToPresetTree (juce::ValueTree& node, Cabinet* cabinet, JavaModule* module)
{
    for (int i = 0; i < cables.size(); ++i)
    {
        auto* cable = cables[i];
        auto* jack1 = cable->getJack1 (false);
        auto* jack2 = cable->getJack2 (false);

        if (jack1 == nullptr || jack2 == nullptr || jack1->GetMultiJack() == nullptr || jack2->GetMultiJack() == nullptr)
            continue;

        auto* module1 = dynamic_cast<Module*> (jack1->owner.get());
        auto* module2 = dynamic_cast<Module*> (jack2->owner.get());

        if (cabinet != nullptr
            && (module1 == nullptr || module2 == nullptr || module1->GetCabinet() != cabinet || module2->GetCabinet() != cabinet))
            continue;

        if (module != nullptr && module1 != module && module2 != module)
            continue;

        juce::String uuid1, name1, uuid2, name2;
        int index1 = -1, index2 = -1;
        DescribeJack (jack1, uuid1, name1, index1);
        DescribeJack (jack2, uuid2, name2, index2);

        // The number is the cable's place in the full list, so skipped cables leave gaps such as
        // cable_0 followed by cable_2. Loading walks the children and does not read these names.
        juce::ValueTree child ("cable_" + juce::String (i));
        child.setProperty ("j1mod", uuid1, nullptr);
        child.setProperty ("mj1name", name1, nullptr);
        child.setProperty ("j1mjindex", index1, nullptr);
        child.setProperty ("j2mod", uuid2, nullptr);
        child.setProperty ("mj2name", name2, nullptr);
        child.setProperty ("j2mjindex", index2, nullptr);
        // Stored as hexadecimal ARGB; the default cable colour becomes ffffb300.
        child.setProperty ("color", juce::String::toHexString ((int) cable->GetColor().getARGB()), nullptr);
        node.appendChild (child, nullptr);
    }
}

// Finds a sub-jack from its saved description and adds missing sub-jacks up to the index, provided
// it does not exceed growLimit. With one sub-jack present, index 2 adds two more. A growLimit of
// -1 rules growth out, as no index is both at least 0 and at most -1. The problem text is set only
// for a missing module or multi-jack.
ZephrinJack* CableMgr::FindSubJack (const juce::String& moduleUuid, const juce::String& multiJackName, int index, int growLimit,
                                    juce::String& problem)
{
    auto* module = cabinetMgr != nullptr ? cabinetMgr->findModuleByUuid (moduleUuid) : nullptr;

    if (module == nullptr)
    {
        problem = "Could not find module " + moduleUuid;
        return nullptr;
    }

    auto* multiJack = dynamic_cast<ZephrinMultiJack*> (module->GetZephrinComponentByName (multiJackName));

    if (multiJack == nullptr)
    {
        problem = "Could not find multijack " + multiJackName + " on module " + moduleUuid;
        return nullptr;
    }

    if (index >= 0 && index <= growLimit)
        while (multiJack->GetNumJacks() < index + 1)
            if (multiJack->AddNewJack (false) == nullptr)
                break;

    return multiJack->GetJack (index);
}

// Rebuilds cables from a saved node. Each child stands alone: one that cannot be connected is
// logged and skipped, and the rest still load. Modules must already exist, because the ends are
// looked up by uuid.
void CableMgr::LoadFromPresetTree (const juce::ValueTree& node, const juce::StringPairArray* idMap, bool undoable)
{
    // A stored index far beyond the node's own cables would make as many Java calls: refused.
    const auto growLimit = node.getNumChildren() + maxPresetGrowth;

    // With a map (a saved cabinet), a cable joins only the cabinet's own modules: an id the map
    // lacks would reach a module already in the rack, such as the I/O panel.
    const auto mapped = [idMap] (const juce::String& id)
    {
        return idMap != nullptr ? idMap->getValue (id, {}) : id;
    };

    for (const auto& child : node)
    {
        const auto id1 = mapped (child["j1mod"].toString());
        const auto name1 = child["mj1name"].toString();
        const int index1 = child["j1mjindex"];
        const auto id2 = mapped (child["j2mod"].toString());
        const auto name2 = child["mj2name"].toString();
        const int index2 = child["j2mjindex"];

        if (idMap != nullptr && (id1.isEmpty() || id2.isEmpty()))
        {
            juce::Logger::writeToLog ("Dropped a cable to a module outside the saved cabinet: " + child["j1mod"].toString() + " ("
                                      + name1 + ") to " + child["j2mod"].toString() + " (" + name2 + ").");
            continue;
        }

        auto colour = CableColor();
        const auto colourText = child["color"].toString();

        // The alpha bits are forced on, so a text without them still gives an opaque colour:
        // ffb300 becomes ffffb300.
        if (colourText.isNotEmpty())
            colour = juce::Colour ((juce::uint32) (colourText.getHexValue32() | (int) 0xff000000));

        juce::String problem1, problem2;

        if (index1 > growLimit)
            problem1 = "Refused sub-jack index " + juce::String (index1) + " of multijack " + name1;

        if (index2 > growLimit)
            problem2 = "Refused sub-jack index " + juce::String (index2) + " of multijack " + name2;

        // An end whose index was refused above already has its problem text, so the lookup, which
        // could add sub-jacks, is not run for it.
        auto* jack1 = problem1.isEmpty() ? FindSubJack (id1, name1, index1, growLimit, problem1) : nullptr;
        auto* jack2 = problem2.isEmpty() ? FindSubJack (id2, name2, index2, -1, problem2) : nullptr;

        for (auto& problem : { problem1, problem2 })
            if (problem.isNotEmpty())
                juce::Logger::writeToLog (problem);

        if (jack1 == nullptr || jack2 == nullptr)
        {
            juce::Logger::writeToLog ("Failed to connect cable from " + id1 + " (" + name1 + ") to " + id2 + " (" + name2 + ").");
            continue;
        }

        // A jack takes one cable. A cable already there wins over the saved one, so loading the
        // same node twice does not double its cables.
        if (jack1->HasCable() || jack2->HasCable())
        {
            juce::Logger::writeToLog ("Jacks already have a cable.");
            continue;
        }

        if (! ZephrinJack::ArePartners (jack2->jackType, jack1->jackType))
        {
            juce::Logger::writeToLog ("Jacks input/outputs don't match!");
            continue;
        }

        if (auto* cable = AddAndConnectCable (jack1->zephrinID, jack2->zephrinID, undoable, nullptr))
            cable->SetColor (colour);
    }
}

// Hands out the cable's own reference and no new one, so it is of use only while the cable exists.
// Null for an unknown cable or one without a twin.
jobject CableMgr::cableTwin (unsigned int cableId) const
{
    auto* cable = GetCable (cableId);
    return cable != nullptr ? cable->javaTwin : nullptr;
}

void CableMgr::paintPlug (juce::Graphics& g, unsigned int cableId, const ZephrinJack& jack, juce::Component& target)
{
    // Exactly one end is drawn: end 1 if the jack is the cable's first, otherwise end 2. A null
    // target makes the cable use the jack's own coordinates, which is right when the jack paints
    // itself.
    if (auto* cable = GetCable (cableId))
        cable->paintPlugEnds (g, cable->jack1Id == jack.zephrinID, cable->jack1Id != jack.zephrinID, true,
                              &target == &jack ? nullptr : &target);
}

void CableMgr::recordSubJackChange (int kind, ZephrinJack& jack)
{
    // The kind arrives as a plain int and is cast without a check, so it must be a valid
    // TMultiJackUndoType value.
    if (cabinetMgr != nullptr)
        cabinetMgr->PerformUndoable (std::make_unique<MultiJackUndo> (objects, (MultiJackUndo::TMultiJackUndoType) kind, &jack));
}

void CableMgr::invalidateCable (unsigned int cableId)
{
    if (auto* cable = GetCable (cableId))
        cable->Invalidate();
}

// Without force, the cable does something only if one of its jacks has moved.
void CableMgr::refreshCable (unsigned int cableId)
{
    if (auto* cable = GetCable (cableId))
        cable->Update (true, false);
}

// Gives the jack at the far end, or null if that end is free. The jack passed in is expected to be
// on the cable; for any other the first jack comes back.
ZephrinJack* CableMgr::partnerJackOf (unsigned int cableId, const ZephrinJack& jack)
{
    auto* cable = GetCable (cableId);

    if (cable == nullptr)
        return nullptr;

    auto* first = cable->getJack1 (false);
    return first != &jack ? first : cable->getJack2 (false);
}

// Tests the bounding rectangle and not the curve, so a cable may be listed although its line
// passes beside the area. Weak references let the caller keep the list while cables are deleted.
juce::Array<juce::WeakReference<Cable>> CableMgr::GetCablesInRect (juce::Rectangle<int> area) const
{
    juce::Array<juce::WeakReference<Cable>> found;

    for (auto* cable : cables)
        if (cable->getBounds (false).intersects (area))
            found.add (cable);

    return found;
}

//==============================================================================
ZephrinJack* CableMgr::FindTargetJack (juce::Point<float> point, bool drop, ZephrinMultiJack** lookedAt)
{
    // Finds the jack a cable would go to at this point. While hovering (drop false) it only looks;
    // on a drop a full multi-jack also answers with the refusal sound and animation. lookedAt
    // receives the multi-jack under the point even when no jack is returned, but stays null over a
    // jack that is returned directly.
    if (lookedAt != nullptr)
        *lookedAt = nullptr;

    auto* rack = getParentComponent();

    if (rack == nullptr)
        return nullptr;

    auto* under = rack->getComponentAt (rack->getLocalPoint (this, point).toInt());

    if (auto* jack = dynamic_cast<ZephrinJack*> (under))
    {
        if (jack->isVisible() || jack->GetMultiJack() == nullptr)
            return jack;

        under = jack->GetMultiJack();
    }

    auto* multiJack = dynamic_cast<ZephrinMultiJack*> (under);

    if (lookedAt != nullptr)
        *lookedAt = multiJack;

    // UpdateJacksForDrag disables the multi-jacks that do not fit the dragged cable, so this test
    // also keeps them from becoming targets.
    if (multiJack == nullptr || ! multiJack->isEnabled())
        return nullptr;

    if (! drop)
        return multiJack->GetNextEmptyJack();

    // With the platter open the single sub-jacks can be hit themselves, so a drop beside them
    // counts as a miss and does not pick one.
    if (multiJack->platterOpen)
        return nullptr;

    auto* empty = multiJack->GetNextEmptyJack();

    if (empty == nullptr)
        refuse ({ multiJack });

    return empty;
}

// Null entries are skipped, so callers can list both sides of a failed connection and pass null
// for the one that had room.
void CableMgr::refuse (std::initializer_list<ZephrinMultiJack*> multiJacks)
{
    MenuPresenter::get().playAlertSound();

    for (auto* multiJack : multiJacks)
        if (multiJack != nullptr)
            multiJack->AnimateToPlatter (false);
}

// Frees the end at the given jack and returns the jack at the other end, which may be null. The
// remaining jack changes its place: lifting jack 7 from a cable 7 to 9 leaves 9 as end 1 and end 2
// free. Later code therefore asks both ends for the held jack and does not assume one.
ZephrinJack* CableMgr::pickUp (Cable& cable, ZephrinJack& jack)
{
    if (cable.jack1Id == jack.zephrinID)
    {
        auto* other = cable.getJack2 (true);
        cable.setJacks (other != nullptr ? other->zephrinID : 0, 0, false);
        return other;
    }

    auto* other = cable.getJack1 (true);
    cable.setJacks (0, other != nullptr ? other->zephrinID : 0, false);
    return other;
}

// Restores the given ends without an undo record, and does nothing if the cable already has them.
void CableMgr::putBack (Cable& cable, unsigned int id1, unsigned int id2)
{
    if (cable.jack1Id != id1 || cable.jack2Id != id2)
        cable.setJacks (id1, id2, false);
}

// Ends a drag that found no usable jack. A cable born in this drag just disappears. An older one
// is first attached to its former jacks, because DeleteCable records an undo step only when both
// ends are present.
void CableMgr::dropOnNothing (Cable& cable, unsigned int last1, unsigned int last2)
{
    if (draggingNewCable)
    {
        DeleteCable (cable.zephrinID, false);
        return;
    }

    putBack (cable, last1, last2);
    DeleteCable (cable.zephrinID, true);
}

// Starts a drag from a jack. A jack with a cable has that end lifted, and a free jack gets a new
// cable with its other end loose. With all set, the cables of the other sub-jacks in the same
// multi-jack come along.
void CableMgr::OnCableDrag_Start (ZephrinJack* jack, juce::Point<float> point, bool all)
{
    if (jack == nullptr)
        return;

    multiJacksAutoSizeOn = false;

    if (cabinetMgr != nullptr)
    {
        // Opens one transaction for the whole drag, so that the deletions and connections made at
        // its end are undone together.
        cabinetMgr->undoManager.beginNewTransaction (juce::translate (UNDO_CONNECT_CABLE));
        cabinetMgr->EnableAutoScroll (true);
    }

    // The cable layer stays unbuffered until finishCableDrag asks for the buffer again.
    EnableCableDrawingCacheMode (false);
    auto* cable = GetCable (jack->cableId);

    if (cable != nullptr)
    {
        draggingNewCable = false;
        // The anchor is the jack at the end that stays plugged in; its type decides which
        // multi-jacks remain enabled during the drag.
        anchorJack = pickUp (*cable, *jack);
    }
    else
    {
        cable = AddCable (cableKindOf (jack->jackType));
        cable->setJacks (jack->zephrinID, 0, false);
        anchorJack = jack;
        draggingNewCable = true;
    }

    // Must come before draggedCable is set. The request then goes to the layer that has shown the
    // cable so far and wipes it there; afterwards InvalidateCable sends this cable's repaints to
    // the drag layer.
    InvalidateCable (cable, cable->getBounds (true));
    draggedCable = cable;
    cable->StretchCableDuringDragTo (point);

    dragCableDrawer.setVisible (true);
    addAndMakeVisible (dragCableDrawer, dragLayerZOrder);
    dragCableDrawer.setBounds (dragCableDrawer.getX(), dragCableDrawer.getY(), getWidth(), getHeight());
    dragCableDrawer.AddCable (cable);

    if (auto* multiJack = jack->GetMultiJack(); all && multiJack != nullptr)
    {
        for (int i = 0; i < multiJack->GetNumJacks(); ++i)
        {
            auto* sub = multiJack->GetJack (i);
            auto* other = sub != nullptr && sub != jack ? GetCable (sub->cableId) : nullptr;

            if (other == nullptr)
                continue;

            pickUp (*other, *sub);
            dragCableDrawer.AddCable (other);
        }
    }

    jacksLitForDrag = false;
    dragStartPoint = point;
}

void CableMgr::OnCableDrag_Continue (juce::Point<float> point, const juce::MouseEvent& event)
{
    auto* cable = draggedCable.get();

    // The press itself arrives as a move to the start point and is ignored, as is a cable deleted
    // during the drag, which the weak reference reports as null.
    if (point == dragStartPoint || cable == nullptr)
        return;

    ZephrinMultiJack* lookedAt = nullptr;
    auto* target = FindTargetJack (point, false, &lookedAt);
    // The dragged cable has one loose end, and either slot may be the attached one, so both are
    // tried.
    auto* held = cable->getJack1 (false) != nullptr ? cable->getJack1 (false) : cable->getJack2 (false);

    if (target != nullptr && held != nullptr && PartnerType (held->jackType) == target->jackType)
    {
        const auto local = target->getLocalPoint (this, point);
        const auto cx = (float) target->getWidth() * 0.5f;
        const auto cy = (float) target->getHeight() * 0.5f;

        // Within snapReach of the jack's centre the loose end jumps to the centre plus half a
        // pixel; for a jack of 20 by 20 the centre is 10, 10 in its own coordinates. The window
        // includes its left and top edges but not its right and bottom ones.
        if (local.x >= cx - snapReach && local.x < cx + snapReach && local.y >= cy - snapReach && local.y < cy + snapReach)
            point = getLocalPoint (target, juce::Point<float> (cx, cy)) + juce::Point<float> (0.5f, 0.5f);
    }

    // Unsuitable multi-jacks are disabled once, and only when the mouse has gone farther than
    // dimDistance from the press, so a mere click does not make them flicker.
    if (juce::roundToInt (event.mouseDownPosition.getDistanceFrom (event.position)) > dimDistance && ! jacksLitForDrag)
    {
        UpdateJacksForDrag (true, nullptr);
        jacksLitForDrag = true;
    }

    for (auto& ref : dragCableDrawer.draggedCables)
        if (auto* dragged = ref.get())
            dragged->StretchCableDuringDragTo (point);

    if (lookedAt != nullptr)
    {
        lookedAt->OnMouseOverMultiJack (true);

        // Only the multi-jack the mouse left loses its mark: clearing the one under the mouse on
        // every step would keep a resting cable from ever opening its platter.
        if (auto* previous = multiJackUnderDrag.get();
            previous != nullptr && previous != lookedAt && previous->isEnabled() && previous->hover)
        {
            previous->hover = false;
            previous->repaint();
        }

        multiJackUnderDrag = lookedAt;
    }
}

// Settles each dragged cable in turn. It is either dropped on nothing, put back where it was, or
// replaced by a new cable between empty sub-jacks. The replacement keeps the colour and starts
// from the shape the cable had on release.
void CableMgr::OnCableDrag_End (juce::Point<float> point)
{
    multiJacksAutoSizeOn = true;

    if (cabinetMgr != nullptr)
        cabinetMgr->EnableAutoScroll (false);

    // Walks a copy of the list, so that deleting and connecting cables inside the loop cannot
    // disturb the walk.
    for (auto& ref : juce::Array<juce::WeakReference<Cable>> (dragCableDrawer.draggedCables))
    {
        auto* cable = ref.get();

        if (cable == nullptr)
            continue;

        // Read before any setJacks call below can change them; they tell where the cable was
        // plugged in before the drag.
        const auto last1 = cable->lastJack1Id;
        const auto last2 = cable->lastJack2Id;
        cable->StretchCableDuringDragTo (point);
        const auto sag = cable->controlPoint;
        auto* target = FindTargetJack (point, true);

        if (target == nullptr)
        {
            dropOnNothing (*cable, last1, last2);
            continue;
        }

        // The jack is held by another cable, which makes way with an undo record of its own.
        if (target->cableId != 0 && target->cableId != cable->zephrinID)
            DeleteCable (target->cableId, true);

        auto* held = cable->getJack1 (true) != nullptr ? cable->getJack1 (false) : cable->getJack2 (true);

        if (held == nullptr || PartnerType (held->jackType) != target->jackType)
        {
            dropOnNothing (*cable, last1, last2);
            continue;
        }

        // Dropped back onto its former jacks: reattaching is enough and the cable object survives.
        if (target->zephrinID == last1 && held->zephrinID == last2 && cable->setJacks (last1, last2, true))
            continue;

        // Only the multi-jacks are remembered, and weakly. Deleting the cable may change their
        // sub-jacks, so the jacks to connect are asked for again afterwards.
        juce::WeakReference<ZephrinMultiJack> targetMulti (target->GetMultiJack());
        juce::WeakReference<ZephrinMultiJack> heldMulti (held->GetMultiJack());
        // Both ends have to be attached when DeleteCable runs, or the removal of an older cable
        // could not be undone. A cable made in this drag is deleted without a record, since nobody
        // had it before.
        putBack (*cable, last1, last2);
        const auto colour = cable->GetColor();
        DeleteCable (cable->zephrinID, ! draggingNewCable);

        auto* first = targetMulti != nullptr ? targetMulti->GetNextEmptyJack() : nullptr;
        auto* second = heldMulti != nullptr ? heldMulti->GetNextEmptyJack() : nullptr;

        // A side without an empty jack passes 0, for which AddAndConnectCable returns null.
        if (auto* made = AddAndConnectCable (first != nullptr ? first->zephrinID : 0, second != nullptr ? second->zephrinID : 0,
                                             true, &colour))
        {
            // Starts the new cable at the old control point, so it swings to its rest shape
            // instead of jumping there.
            made->controlPoint = sag;
            made->UpdateAnimation (true);
        }
    }

    finishCableDrag();
}

void CableMgr::CancelCableDrag()
{
    // The drag layer has a parent only while a drag runs, which makes this the test for a running
    // drag.
    if (dragCableDrawer.getParentComponent() == nullptr)
        return;

    multiJacksAutoSizeOn = true;

    if (cabinetMgr != nullptr)
        cabinetMgr->EnableAutoScroll (false);

    finishCableDrag();
}

// Common end of a finished or cancelled drag. draggedCable is cleared before the cables are
// invalidated, so the repaints reach the ordinary layer, and the list is emptied only after that
// loop has used it.
void CableMgr::finishCableDrag()
{
    UpdateJacksForDrag (false, nullptr);
    multiJackUnderDrag = nullptr;
    removeChildComponent (&dragCableDrawer);
    draggedCable = nullptr;
    anchorJack = nullptr;

    for (auto& ref : dragCableDrawer.draggedCables)
        if (auto* cable = ref.get())
            InvalidateCable (cable, cable->getBounds (true));

    dragCableDrawer.draggedCables.clear();
    EnableCableDrawingCacheMode (true);
}

// Disables the multi-jacks that cannot take the other end, or enables them again. The wanted type
// comes from the given jack or else from the anchor; with neither it is 6, and then only
// multi-jacks with an open platter stay enabled.
void CableMgr::UpdateJacksForDrag (bool on, ZephrinJack* jack)
{
    auto* anchor = anchorJack.get();
    const auto wanted = jack != nullptr ? PartnerType (jack->jackType) : (anchor != nullptr ? PartnerType (anchor->jackType) : 6);

    for (auto* each : jacks)
    {
        auto* multiJack = each->GetMultiJack();

        if (multiJack == nullptr)
            continue;

        const auto reachable = multiJack->platterOpen || multiJack->jackType == wanted;

        // disabledForDrag marks what was disabled here, so switching back leaves alone a
        // multi-jack that was disabled for another reason. It also makes repeated visits harmless,
        // as a multi-jack comes up once for each of its registered jacks.
        if (on && ! reachable && ! multiJack->disabledForDrag && multiJack->isEnabled())
        {
            multiJack->disabledForDrag = true;
            multiJack->setEnabled (false);
        }
        else if ((! on || reachable) && multiJack->disabledForDrag)
        {
            multiJack->disabledForDrag = false;
            multiJack->setEnabled (true);
        }
    }
}

void CableMgr::SetQuickConnectMode (bool on)
{
    // Leaving early on an unchanged state matters: a repeated switch-on would otherwise split the
    // connections over several undo steps.
    if (quickConnectMode == on)
        return;

    quickConnectMode = on;

    if (on)
    {
        if (cabinetMgr != nullptr)
            cabinetMgr->undoManager.beginNewTransaction (juce::translate (UNDO_CONNECT_CABLE));

        return;
    }

    // Forgets the first pick and enables the multi-jacks that were disabled for it.
    quickFirstType = 6;
    quickFirstJack = nullptr;
    quickFirstMultiJack = nullptr;
    UpdateJacksForDrag (false, nullptr);
}

// Gives the jack itself when it is free, otherwise the next empty one of its multi-jack. Null
// means there is no room, or that no jack was passed in.
ZephrinJack* CableMgr::freeJackAt (ZephrinJack* jack)
{
    if (jack == nullptr || ! jack->HasCable())
        return jack;

    auto* multiJack = jack->GetMultiJack();
    return multiJack != nullptr ? multiJack->GetNextEmptyJack() : nullptr;
}

// The first call remembers a jack and the next one connects to it. The first pick stays remembered
// after a connection, so further calls fan out from it until the mode is switched off. A jack of
// an unsuitable type is ignored and does not replace the pick.
void CableMgr::OnQuickConnectJack (ZephrinJack* jack)
{
    if (jack == nullptr)
        return;

    if (quickFirstJack == nullptr && quickFirstMultiJack == nullptr)
    {
        quickFirstJack = jack;
        quickFirstMultiJack = nullptr;
        quickFirstType = jack->jackType;
        UpdateJacksForDrag (quickConnectMode, jack);
        return;
    }

    if (PartnerType (jack->jackType) != quickFirstType)
        return;

    ZephrinMultiJack* firstHolder = nullptr;
    ZephrinJack* first = nullptr;

    if (auto* firstJack = quickFirstJack.get())
    {
        firstHolder = firstJack->GetMultiJack();
        first = freeJackAt (firstJack);
    }
    else
    {
        // This pointer is set here: had both first picks been gone, the branch above would have
        // taken the jack as a new first pick.
        firstHolder = quickFirstMultiJack.get();
        first = firstHolder->GetNextEmptyJack();
    }

    auto* second = freeJackAt (jack);

    if (first != nullptr && second != nullptr)
        AddAndConnectCable (first->zephrinID, second->zephrinID, true, nullptr);
    else
        refuse ({ first == nullptr ? firstHolder : nullptr, second == nullptr ? jack->GetMultiJack() : nullptr });
}

void CableMgr::OnQuickConnectJack (ZephrinMultiJack* multiJack)
{
    if (multiJack == nullptr)
        return;

    if (quickFirstJack == nullptr && quickFirstMultiJack == nullptr)
    {
        // A full multi-jack is refused already as the first pick, since nothing could be connected
        // from it.
        if (multiJack->GetNextEmptyJack() == nullptr)
        {
            refuse ({ multiJack });
            return;
        }

        quickFirstJack = nullptr;
        quickFirstMultiJack = multiJack;
        quickFirstType = multiJack->jackType;
        // Sub-jack 0 stands for the whole multi-jack when the fitting type is worked out.
        UpdateJacksForDrag (quickConnectMode, multiJack->GetJack (0));
        return;
    }

    auto* sub0 = multiJack->GetJack (0);

    if (sub0 == nullptr || PartnerType (sub0->jackType) != quickFirstType)
        return;

    if (auto* firstJack = quickFirstJack.get())
    {
        auto* target = multiJack->GetNextEmptyJack();

        if (target == nullptr)
            return;

        if (auto* first = freeJackAt (firstJack))
            AddAndConnectCable (target->zephrinID, first->zephrinID, true, nullptr);
        else
            refuse ({ firstJack->GetMultiJack() });

        return;
    }

    auto* firstHolder = quickFirstMultiJack.get();
    auto* first = firstHolder->GetNextEmptyJack();
    auto* second = multiJack->GetNextEmptyJack();

    if (first != nullptr && second != nullptr)
        AddAndConnectCable (first->zephrinID, second->zephrinID, true, nullptr);
    else
        refuse ({ first == nullptr ? firstHolder : nullptr, second == nullptr ? multiJack : nullptr });
}

// Cables can be drawn differently when they belong to the hovered jack, so those of the jack left
// and of the jack entered are both repainted. An id of 0 finds no jack and is skipped. JUCE paints
// later, when the new id is already stored.
void CableMgr::SetHoverJack (unsigned int jackId)
{
    if (jackId != hoverJackId && GetCableSettings().TransButCurJack)
    {
        for (auto id : { hoverJackId, jackId })
        {
            auto* multiJack = GetJack (id) != nullptr ? GetJack (id)->GetMultiJack() : nullptr;

            if (multiJack == nullptr)
                continue;

            multiJack->repaint();

            for (int i = 0; i < multiJack->GetNumJacks(); ++i)
                if (auto* sub = multiJack->GetJack (i))
                    if (auto* cable = GetCable (sub->cableId))
                        InvalidateCable (cable, cable->getBounds (true));
        }
    }

    hoverJackId = jackId;
}

// Follows the mouse over the rack: finds the module under it, lets cables step aside and repaints
// those whose emphasis changes. The module found here decides which cables' dots the step timer
// moves.
void CableMgr::HandleMouseMoveCableLogic (const juce::MouseEvent& event)
{
    // The event may come from any component, so its position is converted to the manager's
    // coordinates before it is compared with modules or cables.
    const auto p = event.eventComponent != nullptr ? getLocalPoint (event.eventComponent, event.position).toInt()
                                                   : event.position.toInt();
    unsigned int moduleId = 0;

    if (getLocalBounds().contains (p) && cabinetMgr != nullptr)
    {
        for (auto* module : cabinetMgr->registeredModules)
        {
            if (getLocalArea (module, module->getLocalBounds()).contains (p))
            {
                moduleId = module->zephrinID;
                break;
            }
        }

        // No module contains the point, but the mouse may be on a multi-jack that reaches beyond
        // its module. The parents of the event's component are searched, and that module counts as
        // the one under the mouse.
        if (moduleId == 0)
        {
            for (auto* c = event.eventComponent; c != nullptr; c = c->getParentComponent())
            {
                if (auto* multiJack = dynamic_cast<ZephrinMultiJack*> (c))
                {
                    if (auto* module = multiJack->module.get())
                        moduleId = module->zephrinID;

                    break;
                }
            }
        }

        if (GetCableSettings().CablesMoveAway)
        {
            const auto mouse = p.toFloat();

            for (auto* cable : cables)
            {
                if (cable == draggedCable.get() || cable->stretching)
                    continue;

                // A resting cable starts to step aside only within avoidDistance. One already
                // avoiding is handled on every move, however far the mouse is, or it would never
                // learn that it may go back.
                if (! cable->avoiding)
                {
                    juce::Point<float> nearest;
                    cable->drawnPath.getNearestPoint (mouse, nearest);
                    // The nearest point is cut to whole pixels first. With the mouse at 100, 100
                    // and the nearest point at 103.7, 104.2 the differences are -3 and -4, and the
                    // distance is 5.
                    const auto dx = (float) (p.x - (int) nearest.x);
                    const auto dy = (float) (p.y - (int) nearest.y);

                    if ((int) std::sqrt (dx * dx + dy * dy) >= avoidDistance)
                        continue;
                }

                cable->HandleAvoidMouse();
            }
        }
    }

    // During a module or cabinet drag the remembered module stays as it was, although the mouse
    // may pass over others.
    if (moduleId != moduleUnderMouseId && cabinetMgr != nullptr && ! cabinetMgr->bDraggingModules && ! cabinetMgr->bDraggingCabinets)
    {
        if (GetCableSettings().TransButCurModule)
            for (auto id : { moduleId, moduleUnderMouseId })
                if (auto* module = cabinetMgr->findModuleByID (id))
                    for (auto* jack : module->jacks)
                        if (auto* cable = GetCable (jack->cableId))
                            cable->Invalidate();

        moduleUnderMouseId = moduleId;
    }

    EndQuickConnectWithout (event.mods);
}

// Ends quick connect when the mouse is released away from jacks with the command key up. A release
// that began on a jack or multi-jack leaves the mode on.
void CableMgr::mouseUp (const juce::MouseEvent& event)
{
    if (! quickConnectMode || event.mods.isCommandDown())
        return;

    auto* origin = event.originalComponent;

    if (dynamic_cast<ZephrinJack*> (origin) == nullptr && dynamic_cast<ZephrinMultiJack*> (origin) == nullptr)
        SetQuickConnectMode (false);
}

// Opens one transaction for the whole selection, so a single undo brings all the old colours back.
// The colour reaches the cables through the undo records, so without a rack nothing changes.
void CableMgr::RecolourCables (const juce::Array<unsigned int>& cableIds, juce::Colour colour)
{
    if (cabinetMgr == nullptr)
        return;

    cabinetMgr->undoManager.beginNewTransaction (juce::translate (UNDO_SET_CABLE_COLOR));

    for (auto id : cableIds)
        if (auto* cable = GetCable (id))
            cabinetMgr->PerformUndoable (std::make_unique<CableUndo> (objects, CableUndo::colourChange, *cable, colour));
}

// Deletes several cables as one undo step under the given name, which is translated here. Ids
// without a cable are passed over by DeleteCable.
void CableMgr::DisconnectCables (const juce::Array<unsigned int>& cableIds, const juce::String& stepName)
{
    if (cabinetMgr != nullptr)
        cabinetMgr->undoManager.beginNewTransaction (juce::translate (stepName));

    for (auto id : cableIds)
        DeleteCable (id, true);
}

// Affects cables made from now on; existing ones keep their colour. While random is on, CableColor
// does not use the fixed colour.
void CableMgr::SetNewCableColour (juce::Colour colour, bool random)
{
    cableColor = colour;
    randomCableColor = random;
}
