#include "routing/Cable.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "routing/CableMgr.h"
#include "widgets/ZephrinJack.h"

Cable::Cable (ZephrinObjects* objects, CableMgr* manager, CableType twinKind)
    : ZephrinComponent (objects, nullptr),
      cableMgr (manager)
{
    if (cableMgr != nullptr)
        colour = cableMgr->CableColor();

    auto* engine = JavaEngine::mEngine;

    if (engine == nullptr)
        return;

    if (auto* twin = engine->CreateCable (zephrinID, twinKind, objects))
    {
        auto* env = engine->GetJNIEnv();
        highValueMethod = JavaCallIds::idsOfObject<JavaCalls::CableTwinMethods> (env, twin).getHighValue;
        SetJavaObjectAndID (twin);
    }
}

Cable::~Cable()
{
    masterReference.clear();
}

void Cable::Destroy()
{
    delete this;
}

ZephrinJack* Cable::findJack (unsigned int id, juce::WeakReference<ZephrinJack>& cache, bool refresh)
{
    if (! refresh && cache.get() != nullptr && cache->zephrinID == id)
        return cache.get();

    cache = (id != 0 && cableMgr != nullptr) ? cableMgr->GetJack (id) : nullptr;
    return cache.get();
}

ZephrinJack* Cable::getJack1 (bool refresh)    { return findJack (jack1Id, jack1Cache, refresh); }
ZephrinJack* Cable::getJack2 (bool refresh)    { return findJack (jack2Id, jack2Cache, refresh); }

bool Cable::setJacks (unsigned int id1, unsigned int id2, bool undoable)
{
    auto* old1 = getJack1 (true);
    auto* old2 = getJack2 (true);

    if (id1 == 0 || id2 == 0)
    {
        if (old1 != nullptr)
            old1->SetCable (0, undoable);

        if (old2 != nullptr)
            old2->SetCable (0, undoable);
    }

    jack1Id = id1;
    jack2Id = id2;
    auto* new1 = getJack1 (true);
    auto* new2 = getJack2 (true);

    // Only an input and an output of one signal kind make a cable.
    if (new1 != nullptr && new2 != nullptr && ! ZephrinJack::ArePartners (new1->jackType, new2->jackType))
    {
        new1->SetCable (0, undoable);
        new2->SetCable (0, undoable);
        jack1Id = jack2Id = 0;
        jack1Cache = jack2Cache = nullptr;
        return false;
    }

    const auto thickness = cableMgr != nullptr ? (float) cableMgr->GetCableSettings().CableThickness : 1.0f;
    bool first = true;
    juce::Point<float> centres[2];

    for (auto* jack : { new1, new2 })
    {
        const auto end = first ? 0 : 1;
        first = false;

        if (jack == nullptr)
            continue;

        centres[end] = jack->ConvertToCableMgr ({ jack->getWidth() * 0.5f, jack->getHeight() * 0.5f });
        jack->SetCable (zephrinID, undoable);
        kind = (jack->jackType == 2 || jack->jackType == 3) ? CableType::midi
             : (jack->jackType == 4 || jack->jackType == 5) ? CableType::poly : CableType::audio;
        const auto candidate = jack->getWidth() * 0.25f * thickness;
        plugSize = end == 0 ? candidate : juce::jmin (plugSize, candidate);
    }

    plugSize = juce::jlimit (1.0f, 16.0f, plugSize);

    if (new1 != nullptr && new2 != nullptr)
    {
        antDirection = ZephrinJack::IsOutput (new1->jackType) ? 1 : -1;

        if (centres[0] != end1Point || centres[1] != end2Point)
        {
            Invalidate();
            end1Point = centres[0];
            end2Point = centres[1];
            sagFactor = 1.0f;
            UpdatePath (true);
            Invalidate();
        }

        stretching = false;
    }

    return true;
}

void Cable::SetColor (juce::Colour newColour)
{
    if (newColour == colour)
        return;

    colour = newColour;
    Invalidate();
}

void Cable::RefreshEnds()
{
    auto* jack1 = getJack1 (false);
    auto* jack2 = getJack2 (false);

    Invalidate();

    if (jack1 != nullptr)
        end1Point = jack1->CentreInCableMgr().toFloat();

    if (jack2 != nullptr)
        end2Point = jack2->CentreInCableMgr().toFloat();

    UpdatePath (true);
    Invalidate();
}

double Cable::GetHighValue()
{
    auto* engine = JavaEngine::mEngine;

    if (engine == nullptr || javaTwin == nullptr || highValueMethod == nullptr)
        return 0.0;

    return engine->Call<double> (javaTwin, highValueMethod);
}

void Cable::UpdatePath (bool)
{
    // A hanging cable: the middle sags with the span, more when the ends are close together.
    const auto span = end1Point.getDistanceFrom (end2Point);
    const auto sag = sagFactor * juce::jmin (200.0f, 20.0f + span * 0.3f);
    const auto middle = (end1Point + end2Point) * 0.5f + juce::Point<float> (0.0f, sag);

    path.clear();
    path.startNewSubPath (end1Point);
    path.quadraticTo (middle, end2Point);
}

juce::Rectangle<int> Cable::GetBounds() const
{
    const auto margin = plugSize + 8.0f;
    return path.getBounds().expanded (margin).getSmallestIntegerContainer();
}

void Cable::Invalidate()
{
    if (cableMgr != nullptr)
        cableMgr->repaint (GetBounds());
}

void Cable::paint (juce::Graphics& g, float opacity)
{
    if (path.isEmpty())
        return;

    const auto& settings = cableMgr != nullptr ? cableMgr->GetCableSettings() : CableSettings {};
    const auto width = juce::jmax (1.5f, plugSize * 0.6f);

    if (settings.CableShadows)
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f * opacity));
        g.strokePath (path, juce::PathStrokeType (width), juce::AffineTransform::translation (2.0f, 4.0f));
    }

    g.setColour (colour.withMultipliedAlpha (opacity));
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (settings.b3DCables)
    {
        g.setColour (colour.brighter (0.6f).withAlpha (0.5f * opacity));
        g.strokePath (path, juce::PathStrokeType (juce::jmax (0.5f, width * 0.3f)), juce::AffineTransform::translation (-width * 0.15f, -width * 0.15f));
    }

    if (cableMgr != nullptr)
    {
        paintPlugEnds (g, getJack1 (false) != nullptr, getJack2 (false) != nullptr, *cableMgr);
    }
}

void Cable::paintPlugEnds (juce::Graphics& g, bool end1, bool end2, juce::Component& target)
{
    for (int end = 0; end < 2; ++end)
    {
        if (! (end == 0 ? end1 : end2))
            continue;

        auto point = end == 0 ? end1Point : end2Point;

        if (cableMgr != nullptr && &target != cableMgr)
            point = target.getLocalPoint (cableMgr, point);

        const auto radius = plugSize;
        const auto plug = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (point);

        if (cableMgr != nullptr)
            cableMgr->DrawPlug (g, plug, colour);
    }
}
