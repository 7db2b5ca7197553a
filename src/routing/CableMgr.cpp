#include "routing/CableMgr.h"

#include "core/JavaModule.h"
#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/CableUndo.h"
#include "rack/Module.h"
#include "routing/Cable.h"
#include "routing/MultiJackUndo.h"
#include "settings/ZephrinPrefs.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinMultiJack.h"

CableHost* CableHost::of (const ZephrinObjects* objects)
{
    return objects != nullptr && objects->cabinetMgr != nullptr ? objects->cabinetMgr->cableMgr.get() : nullptr;
}

CableMgr::CableMgr (ZephrinObjects* context, CabinetMgr* rack)
    : objects (context), cabinetMgr (rack)
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (false, false);
}

CableMgr::~CableMgr()
{
    DeleteAll();
}

void CableMgr::RegisterJack (ZephrinJack* jack)
{
    jacks.addIfNotAlreadyThere (jack);
}

void CableMgr::UnregisterJack (ZephrinJack* jack)
{
    jacks.removeFirstMatchingValue (jack);
}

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

Cable* CableMgr::AddCable (CableType kind)
{
    return cables.add (std::make_unique<Cable> (objects, this, kind));
}

static CableType cableKindOf (int jackType)
{
    switch (jackType & ~1)
    {
        case 2:  return CableType::midi;
        case 4:  return CableType::poly;
        default: return CableType::audio;
    }
}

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
        cables.removeObject (cable);
        return nullptr;
    }

    cable->SetColor (newColour);

    if (undoable && cabinetMgr != nullptr)
        cabinetMgr->PerformUndoable (std::make_unique<CableUndo> (objects, CableUndo::connection, id1, id2, newColour));

    return cable;
}

bool CableMgr::DeleteCable (unsigned int cableID, bool undoable)
{
    auto* cable = GetCable (cableID);

    if (cable == nullptr)
        return false;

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
    return true;
}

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
}

void CableMgr::DeleteCablesOf (const juce::Array<ZephrinJack*>& moduleJacks, bool undoable)
{
    juce::Array<unsigned int> doomed;

    for (auto* jack : moduleJacks)
        if (jack->cableId != 0)
            doomed.addIfNotAlreadyThere (jack->cableId);

    for (auto id : doomed)
        DeleteCable (id, undoable);
}

void CableMgr::CopyCables (Cabinet* source, const std::map<Module*, Module*>& copies, bool outside)
{
    const auto copyOf = [&copies] (Module* module) -> Module*
    {
        auto found = copies.find (module);
        return found != copies.end() ? found->second : nullptr;
    };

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

        if (inside1 && inside2)
        {
            first = emptyJackOf (copyOf (module1), jack1->name);
            second = emptyJackOf (copyOf (module2), jack2->name);
        }
        else if (outside && (inside1 || inside2))
        {
            auto* insideJack = inside1 ? jack1 : jack2;
            auto* outsideJack = inside1 ? jack2 : jack1;
            first = emptyJackOf (copyOf (inside1 ? module1 : module2), insideJack->name);
            second = emptyJackOf (inside1 ? module2 : module1, outsideJack->name);
        }

        if (first != nullptr && second != nullptr)
            AddAndConnectCable (first->zephrinID, second->zephrinID, true, nullptr);
    }
}

void CableMgr::UpdateOtherCablesIfNecessary (bool, bool)
{
    for (auto* cable : cables)
        cable->RefreshEnds();
}

juce::Colour CableMgr::CableColor()
{
    if (! randomCableColor)
        return cableColor;

    auto& random = juce::Random::getSystemRandom();
    return juce::Colour::fromHSV (random.nextFloat(), 0.5f + 0.5f * random.nextFloat(), 0.7f + 0.3f * random.nextFloat(), 1.0f);
}

CableSettings CableMgr::GetCableSettings() const
{
    CableSettings settings = localCableSettings;
    ZephrinPrefs::callIfAlive ([&settings] (ZephrinPrefs& prefs) { settings = prefs.settings.cables; });
    return settings;
}

void CableMgr::UpdateAntensity (double intensity, bool store)
{
    const auto x = (float) juce::jlimit (0.0, 1.0, intensity);

    const auto apply = [x, store] (CableSettings& settings)
    {
        if (store)
            settings.Antensity = x;

        settings.bSignalAnimationOn = x >= 0.01f;

        if (! settings.bSignalAnimationOn)
            return;

        const auto y = 0.8f * x;
        settings.signalSpawnIntervalMs = (juce::int32) ((1.0f - y) * 2000.0f + 90.0f);
        settings.signalDotSpeed = y * 230.0f + 60.0f;
    };

    if (! ZephrinPrefs::callIfAlive ([&apply] (ZephrinPrefs& prefs) { apply (prefs.settings.cables); }))
        apply (localCableSettings);
}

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

        juce::ValueTree child ("cable_" + juce::String (i));
        child.setProperty ("j1mod", uuid1, nullptr);
        child.setProperty ("mj1name", name1, nullptr);
        child.setProperty ("j1mjindex", index1, nullptr);
        child.setProperty ("j2mod", uuid2, nullptr);
        child.setProperty ("mj2name", name2, nullptr);
        child.setProperty ("j2mjindex", index2, nullptr);
        child.setProperty ("color", juce::String::toHexString ((int) cable->GetColor().getARGB()), nullptr);
        node.appendChild (child, nullptr);
    }
}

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

void CableMgr::LoadFromPresetTree (const juce::ValueTree& node, const juce::StringPairArray* idMap, bool undoable)
{
    // A stored index far beyond the node's own cables would make as many Java calls: refused.
    const auto growLimit = node.getNumChildren() + maxPresetGrowth;

    const auto mapped = [idMap] (const juce::String& id)
    {
        return idMap != nullptr ? idMap->getValue (id, id) : id;
    };

    for (const auto& child : node)
    {
        const auto id1 = mapped (child["j1mod"].toString());
        const auto name1 = child["mj1name"].toString();
        const int index1 = child["j1mjindex"];
        const auto id2 = mapped (child["j2mod"].toString());
        const auto name2 = child["mj2name"].toString();
        const int index2 = child["j2mjindex"];

        auto colour = CableColor();
        const auto colourText = child["color"].toString();

        if (colourText.isNotEmpty())
            colour = juce::Colour ((juce::uint32) (colourText.getHexValue32() | (int) 0xff000000));

        juce::String problem1, problem2;

        if (index1 > growLimit)
            problem1 = "Refused sub-jack index " + juce::String (index1) + " of multijack " + name1;

        if (index2 > growLimit)
            problem2 = "Refused sub-jack index " + juce::String (index2) + " of multijack " + name2;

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

jobject CableMgr::cableTwin (unsigned int cableId) const
{
    auto* cable = GetCable (cableId);
    return cable != nullptr ? cable->javaTwin : nullptr;
}

void CableMgr::paintPlug (juce::Graphics& g, unsigned int cableId, const ZephrinJack& jack, juce::Component& target)
{
    if (auto* cable = GetCable (cableId))
        cable->paintPlugEnds (g, cable->jack1Id == jack.zephrinID, cable->jack1Id != jack.zephrinID, target);
}

void CableMgr::recordSubJackChange (int kind, ZephrinJack& jack)
{
    if (cabinetMgr != nullptr)
        cabinetMgr->PerformUndoable (std::make_unique<MultiJackUndo> (objects, (MultiJackUndo::TMultiJackUndoType) kind, &jack));
}

void CableMgr::invalidateCable (unsigned int cableId)
{
    if (auto* cable = GetCable (cableId))
        cable->Invalidate();
}

void CableMgr::refreshCable (unsigned int cableId)
{
    if (auto* cable = GetCable (cableId))
        cable->RefreshEnds();
}

void CableMgr::DrawPlug (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    g.setColour (juce::Colour (0xff2a2a2a));
    g.fillEllipse (area);
    g.setColour (colour);
    g.fillEllipse (area.reduced (area.getWidth() * 0.22f));
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.fillEllipse (area.reduced (area.getWidth() * 0.38f).translated (-area.getWidth() * 0.08f, -area.getHeight() * 0.08f));
}

juce::Array<juce::WeakReference<Cable>> CableMgr::GetCablesInRect (juce::Rectangle<int> area) const
{
    juce::Array<juce::WeakReference<Cable>> found;

    for (auto* cable : cables)
        if (cable->GetBounds().intersects (area))
            found.add (cable);

    return found;
}

void CableMgr::paint (juce::Graphics& g)
{
    const auto settings = GetCableSettings();
    const auto clip = g.getClipBounds();
    const auto v = cablesShown ? transparencyLevel : 0.0f;

    const auto draw = [&g, &clip] (Cable* cable, float opacity)
    {
        if (cable != nullptr && ! cable->hidden && cable->GetBounds().intersects (clip))
            cable->paint (g, opacity);
    };

    const auto drawAll = [this, &draw] (float opacity)
    {
        for (auto* cable : cables)
            draw (cable, opacity);
    };

    if (settings.TransButCurJack)
    {
        if (v != 0.0f)
            drawAll (v);

        // The cables at the jack under the mouse stand out at full opacity.
        if (auto* jack = GetJack (hoverJackId); jack != nullptr && v != 1.0f)
        {
            auto* multiJack = jack->GetMultiJack();

            if (multiJack != nullptr && ! multiJack->platterOpen)
            {
                for (int i = 0; i < multiJack->GetNumJacks(); ++i)
                    if (auto* sub = multiJack->GetJack (i))
                        draw (GetCable (sub->cableId), 1.0f);
            }
            else
            {
                draw (GetCable (jack->cableId), 1.0f);
            }
        }
    }
    else if (settings.TransButCurModule)
    {
        if (auto* module = cabinetMgr != nullptr ? cabinetMgr->findModuleByID (moduleUnderMouseId) : nullptr)
            for (auto* jack : module->jacks)
                draw (GetCable (jack->cableId), 1.0f);

        if (settings.TransparencyLevel != 0.0f && cablesShown)
            drawAll (v);
    }
    else if (settings.TransparencyLevel != 0.0f && cablesShown)
    {
        drawAll (v);
    }
}
