#include "widgets/ZephrinMultiJack.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "widgets/BusHost.h"
#include "widgets/CableHost.h"
#include "widgets/ControlRack.h"
#include "widgets/ModulePanel.h"
#include "widgets/WidgetNativeFrame.h"

ZephrinMultiJack::ZephrinMultiJack (ZephrinObjects* objects, int type)
    : ZephrinComponent (objects, this),
      jackType (type)
{
    setBufferedToImage (true);
    addComponentListener (this);
}

ZephrinMultiJack::~ZephrinMultiJack()
{
    removeComponentListener (this);
    stopTimer (deleteTimerId);
    stopTimer (busMarkerTimerId);
    SetBusAssignment (0, false);

    for (auto& ref : subJacks)
    {
        if (auto* jack = ref.get())
        {
            removeChildComponent (jack);
            delete jack;
        }
    }

    subJacks.clear();
    deletePending();
    masterReference.clear();
}

void ZephrinMultiJack::AddJack (ZephrinJack* jack)
{
    if (jack == nullptr || IndexOf (jack) >= 0)
        return;

    const auto count = subJacks.size();
    jack->setVisible (false);
    subJacks.add (jack);
    addChildComponent (jack, count);
    jack->setTopLeftPosition (0, 0);

    if (! skin.skinId.isNull())
    {
        if (auto* first = GetJack (0); first != nullptr && first != jack)
            jack->setSize (first->getWidth(), first->getHeight());

        jack->OnLoadSkin (skin);
    }
    else if (jack->getWidth() == 0)
    {
        jack->setSize (getWidth(), getHeight());
    }
}

ZephrinJack* ZephrinMultiJack::AddNewJack (bool undoable)
{
    auto* engine = JavaEngine::mEngine;

    if (addJackMethod == nullptr || engine == nullptr || javaTwin == nullptr)
        return nullptr;

    const auto id = engine->Call<jlong> (javaTwin, addJackMethod);

    if (id == 0)
        return nullptr;

    ZephrinJack* added = nullptr;

    for (auto& ref : subJacks)
        if (auto* jack = ref.get(); jack != nullptr && (jlong) jack->zephrinID == id)
            added = jack;

    if (added != nullptr && undoable)
        if (auto* host = CableHost::of (zephrinObjects))
            host->recordSubJackChange (0, *added);

    return added;
}

void ZephrinMultiJack::RemoveJack (unsigned int id, bool undoable)
{
    ZephrinJack* jack = nullptr;

    for (auto& ref : subJacks)
        if (auto* candidate = ref.get(); candidate != nullptr && candidate->zephrinID == id)
            jack = candidate;

    if (jack == nullptr)
        return;

    if (auto* engine = JavaEngine::mEngine; engine != nullptr && removeJackMethod != nullptr && javaTwin != nullptr)
        engine->Call<bool> (javaTwin, removeJackMethod, (jlong) id);

    if (undoable)
        if (auto* host = CableHost::of (zephrinObjects))
            host->recordSubJackChange (1, *jack);

    // Out of the registries at once: undo may give its id to a new sub-jack before it is deleted.
    if (auto* panel = jack->owner.get())
        panel->UnregisterJack (jack);

    jack->owner = nullptr;

    if (auto* panel = module.get())
        panel->RemoveZephrinComponent (jack);

    removeChildComponent (jack);
    subJacks.remove (IndexOf (jack));
    pendingDelete.add (jack);

    if (! isTimerRunning (deleteTimerId))
        startTimer (deleteTimerId, deleteDelayMs);
}

void ZephrinMultiJack::MoveJackToIndex (ZephrinJack* jack, int index)
{
    const auto current = IndexOf (jack);

    if (index < 0 || index >= subJacks.size() || current < 0 || current == index)
        return;

    subJacks.move (current, index);
}

ZephrinJack* ZephrinMultiJack::GetJack (int index) const
{
    return juce::isPositiveAndBelow (index, subJacks.size()) ? subJacks.getReference (index).get() : nullptr;
}

int ZephrinMultiJack::IndexOf (const ZephrinJack* jack) const
{
    for (int i = 0; i < subJacks.size(); ++i)
        if (subJacks.getReference (i).get() == jack)
            return i;

    return -1;
}

ZephrinJack* ZephrinMultiJack::GetNextEmptyJack()
{
    for (auto& ref : subJacks)
        if (auto* jack = ref.get(); jack != nullptr && ! jack->HasCable())
            return jack;

    return AddNewJack (true);
}

int ZephrinMultiJack::CountCabledJacks() const
{
    int count = 0;

    for (auto& ref : subJacks)
        if (auto* jack = ref.get(); jack != nullptr && jack->HasCable())
            ++count;

    return count;
}

void ZephrinMultiJack::SetName (juce::String newName)
{
    ZephrinComponent::SetName (newName);
    setName (newName);

    for (auto& ref : subJacks)
        if (auto* jack = ref.get())
            jack->SetName (newName);
}

void ZephrinMultiJack::OnLoadSkin (SkinObj& newSkin)
{
    jackImage.Load (newSkin, "jack", false);

    for (auto& ref : subJacks)
        if (auto* jack = ref.get())
            jack->OnLoadSkin (newSkin);
}

juce::String ZephrinMultiJack::WantsSkinType()
{
    return SkinType (jackType);
}

void ZephrinMultiJack::Destroy()
{
    delete this;
}

void ZephrinMultiJack::UpdateAttachedCables()
{
    auto* host = CableHost::of (zephrinObjects);

    if (host == nullptr)
        return;

    for (auto& ref : subJacks)
        if (auto* jack = ref.get(); jack != nullptr && jack->cableId != 0)
            host->refreshCable (jack->cableId);
}

bool ZephrinMultiJack::hitTest (int x, int y)
{
    if (x >= 0 && y >= 0 && x < getWidth() && y < getHeight())
        return true;

    for (auto& ref : subJacks)
        if (auto* jack = ref.get(); jack != nullptr && jack->getBounds().contains (x, y))
            return true;

    return false;
}

void ZephrinMultiJack::paint (juce::Graphics& g)
{
    const auto state = ! isEnabled() ? StateImage::disabled : (hover ? StateImage::hover : StateImage::normal);

    if (platterOpen)
    {
        if (subJacks.size() == 6)
        {
            platterImage.Paint (g, state);
            return;
        }

        const auto w = (float) getWidth();
        const auto h = (float) getHeight();
        const auto q = 0.25f * w;
        g.setColour (juce::Colour (0xff3d3d3d));
        g.fillEllipse (0.0f, 0.0f, w, h);
        g.setColour (juce::Colour (0xff8f8f8e));
        g.drawEllipse (0.0f, 0.0f, w, h, 2.0f);
        g.setColour (juce::Colour (0xff232323));
        g.fillEllipse (q, q, juce::jmax (0.0f, w - 2.0f * q), juce::jmax (0.0f, h - 2.0f * q));
        return;
    }

    jackImage.Paint (g, state);

    if (busChannel != 0)
        return;

    if (auto* host = CableHost::of (zephrinObjects))
        for (auto& ref : subJacks)
            if (auto* jack = ref.get(); jack != nullptr && jack->HasCable())
            {
                host->paintPlug (g, jack->cableId, *jack, *this);
                break;
            }
}

void ZephrinMultiJack::resized()
{
    if (platterOpen || animating)
        return;

    homeBounds = getBounds();

    for (auto& ref : subJacks)
    {
        if (auto* jack = ref.get())
        {
            if (jack->getWidth() == 0)
                jack->setSize (getWidth(), getHeight());

            jack->setTopLeftPosition (0, 0);
        }
    }
}

void ZephrinMultiJack::moved()
{
    if (! platterOpen && ! animating)
        homeBounds = getBounds();
}

int ZephrinMultiJack::BusKind (int type)
{
    if (type == 0 || type == 1)
        return 0;

    if (type == 4 || type == 5)
        return 1;

    return 2;
}

juce::String ZephrinMultiJack::SkinType (int type)
{
    if (type == 2 || type == 3)
        return "midijack";

    if (type == 4 || type == 5)
        return "polyjack";

    return "jack";
}

void ZephrinMultiJack::timerCallback (int timerId)
{
    if (timerId == deleteTimerId)
    {
        stopTimer (deleteTimerId);
        deletePending();
    }
    else if (timerId == busMarkerTimerId)
    {
        stepBusMarker();
    }
}

void ZephrinMultiJack::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == this)
        UpdateAttachedCables();
}

void ZephrinMultiJack::deletePending()
{
    for (auto& ref : pendingDelete)
        delete ref.get();

    pendingDelete.clear();
}

jlong ZephrinMultiJack::CreateMultiJackGUIObject (JNIEnv* env, jobject object, jlong moduleID, jobject jackType)
{
    auto* objects = ZephrinJack::ObjectsOfTwin (env, object);
    const auto type = ZephrinJack::Ordinal (env, jackType);
    const auto ids = JavaCallIds::idsOfObject<JavaCalls::MultiJackMethods> (env, object);

    return WidgetNativeFrame::create (env, object, objects, moduleID, [&]
    {
        auto multiJack = std::make_unique<ZephrinMultiJack> (objects, type);
        multiJack->assignBusMethod = ids.assignBus;
        multiJack->addJackMethod = ids.addJack;
        multiJack->removeJackMethod = ids.removeJack;
        return multiJack;
    });
}

//==============================================================================
void ZephrinMultiJack::SetBusAssignment (int channel, bool undoable)
{
    if (channel == busChannel)
        return;

    auto* host = BusHost::of (zephrinObjects);

    if (host != nullptr)
    {
        if (busChannel > 0)
            host->removeJackFromBus (this, busChannel);

        if (channel > 0)
            host->addJackToBus (this, channel);

        if (undoable)
            host->recordBusChange (*this, busChannel, channel);
    }

    busChannel = channel;

    // The twin counts channels from 0; -1 is no bus.
    if (auto* engine = JavaEngine::mEngine; engine != nullptr && assignBusMethod != nullptr && javaTwin != nullptr)
        engine->Call (javaTwin, assignBusMethod, (jint) (channel - 1));

    repaint();

    if (host != nullptr)
        host->refreshBusLayer();
}

void ZephrinMultiJack::AnimateAllBusJacks (bool grow)
{
    auto* host = BusHost::of (zephrinObjects);

    if (busChannel <= 0 || host == nullptr)
        return;

    for (auto& ref : host->jacksOnBus (GetBusKind(), busChannel))
    {
        auto* other = ref.get();

        if (other == nullptr || other == this)
            continue;

        other->highlightRising = grow;

        if (! other->isTimerRunning (busMarkerTimerId))
            other->busHighlight = grow ? 0.0f : 1.0f;

        other->startTimer (busMarkerTimerId, busMarkerStepMs);
    }
}

void ZephrinMultiJack::BlinkBusMarker()
{
    highlightRepeat = true;
    highlightRising = true;

    if (! isTimerRunning (busMarkerTimerId))
        busHighlight = 0.0f;

    startTimer (busMarkerTimerId, busMarkerStepMs);
}

void ZephrinMultiJack::stepBusMarker()
{
    if (highlightRising)
    {
        busHighlight += busMarkerStep;

        if (busHighlight >= 1.0f)
        {
            busHighlight = 1.0f;
            stopTimer (busMarkerTimerId);

            if (highlightRepeat)
            {
                highlightRising = false;
                startTimer (busMarkerTimerId, busMarkerStepMs);
            }
        }
    }
    else
    {
        busHighlight -= busMarkerStep;

        if (busHighlight <= 0.0f)
        {
            busHighlight = 0.0f;
            stopTimer (busMarkerTimerId);
        }

        highlightRepeat = false;
    }

    auto* cables = CableHost::of (zephrinObjects);
    auto* host = BusHost::of (zephrinObjects);

    if (cables != nullptr && host != nullptr)
        if (auto* layer = cables->cableLayer())
            host->invalidateBusLayer (layer->getLocalArea (this, getLocalBounds()).expanded (10));

    repaint();
}

void ZephrinMultiJack::PaintBusAssignment (juce::Graphics& g)
{
    auto* cables = CableHost::of (zephrinObjects);
    auto* host = BusHost::of (zephrinObjects);

    if (busChannel <= 0 || cables == nullptr || host == nullptr || cables->cableLayer() == nullptr)
        return;

    juce::String busName;
    juce::Colour colour (0x00000000);
    host->findBus (GetBusKind(), busChannel, busName, colour);

    const auto r = cables->cableLayer()->getLocalArea (this, getLocalBounds()).toFloat();
    const auto* first = GetJack (0);
    const auto s = (float) (first != nullptr ? first->plugOffset : ZephrinJack::defaultPlugOffset);
    const auto d = (r.getWidth() - s) * busHighlight + s;
    const auto x = (r.getWidth() - d) * 0.5f + r.getX();
    const auto y = (r.getHeight() - d) * 0.5f + r.getY();

    g.setColour (colour);
    g.fillEllipse (x, y, d, d);

    const auto red = colour.getFloatRed();
    const auto green = colour.getFloatGreen();
    const auto blue = colour.getFloatBlue();
    const auto brightness = std::sqrt (0.241f * red * red + 0.691f * green * green + 0.068f * blue * blue);
    g.setColour (brightness >= 0.5f ? juce::Colours::black : juce::Colours::white);

    const auto t = s - 2.0f;
    const juce::Rectangle<int> box (juce::roundToInt (x + (d - t) / 2.0f), juce::roundToInt (y + (d - t) / 2.0f),
                                    juce::roundToInt (t), juce::roundToInt (t));
    g.drawFittedText (juce::String (busChannel), box, juce::Justification::centred, 1, 0.1f);

    g.setColour (juce::Colours::darkgrey);
    g.drawEllipse (x, y, d, d, 1.0f);
}

juce::String ZephrinMultiJack::GetTooltipText()
{
    auto* host = BusHost::of (zephrinObjects);
    juce::String busName;
    juce::Colour colour;

    if (host == nullptr || busChannel <= 0 || ! host->findBus (GetBusKind(), busChannel, busName, colour))
        return {};

    return BUS_TOOLTIP_PREFIX + juce::String (busChannel) + ") " + busName;
}

juce::String ZephrinMultiJack::BusAssignmentKey() const
{
    return name + BUS_ASSIGNMENT_KEY_SUFFIX;
}

void ZephrinMultiJack::SaveToPresetTree (juce::ValueTree& tree)
{
    auto* panel = module.get();
    auto* host = BusHost::of (zephrinObjects);

    if (panel == nullptr || panel->IsLoadingModulePreset() || (host != nullptr && ! host->saveBusAssignments())
        || busChannel <= 0)
        return;

    tree.setProperty (BusAssignmentKey(), busChannel, nullptr);
}

void ZephrinMultiJack::LoadFromPresetTree (const juce::ValueTree& tree)
{
    auto* panel = module.get();

    if (panel == nullptr || panel->IsLoadingModulePreset() || ! tree.hasProperty (BusAssignmentKey()))
        return;

    const auto channel = (int) tree[BusAssignmentKey()];

    if (channel <= 0)
        return;

    // A preset is outside input: a channel the chooser never offers would reach Java as a bus.
    if (channel > BusHost::numChannels)
    {
        juce::Logger::writeToLog ("Ignoring bus channel " + juce::String (channel) + " of " + name + ".");
        return;
    }

    if (auto* host = BusHost::of (zephrinObjects))
    {
        juce::String busName;
        juce::Colour colour;

        if (! host->findBus (GetBusKind(), channel, busName, colour))
            host->createBus (GetBusKind(), channel, name, juce::Colour (0xff008000));
    }

    SetBusAssignment (channel, false);
}

void ZephrinMultiJack::AddBusMenuItems (juce::PopupMenu& menu)
{
    auto* host = BusHost::of (zephrinObjects);

    if (host == nullptr)
        return;

    const auto kind = GetBusKind();

    if (jackType != 6)
    {
        juce::PopupMenu buses;
        buses.addItem (busMenuBase, juce::translate (BUS_MENU_OFF), true, busChannel == 0);
        buses.addSeparator();
        bool anyBus = false;

        for (int channel = 1; channel <= BusHost::numChannels; ++channel)
        {
            juce::String busName;
            juce::Colour colour;

            if (host->findBus (kind, channel, busName, colour))
            {
                buses.addItem (busMenuBase + channel, juce::translate (juce::String (channel) + " (" + busName + ")"),
                               true, busChannel == channel);
                anyBus = true;
            }
        }

        if (anyBus)
            buses.addSeparator();

        buses.addItem (busMenuAddNew, juce::translate (BUS_MENU_ADD_NEW), host->numBuses (kind) < BusHost::numChannels, false);
        menu.addSubMenu (juce::translate (BUS_MENU_ASSIGN_PREFIX + host->busTypeName (kind) + BUS_MENU_ASSIGN_SUFFIX), buses);
    }

    menu.addItem (busMenuConvert, juce::translate (BUS_MENU_CONVERT),
                  busChannel > 0 && host->busHasInputAndOutputJacks (kind, busChannel), false);
}

bool ZephrinMultiJack::HandleBusMenuResult (int result)
{
    auto* host = BusHost::of (zephrinObjects);

    if (host == nullptr)
        return false;

    if (result >= busMenuBase && result < busMenuAddNew)
    {
        host->beginBusTransaction (juce::translate (UNDO_SET_BUS));
        host->setBus (this, result - busMenuBase, true);
        return true;
    }

    if (result == busMenuAddNew)
    {
        host->beginBusTransaction (juce::translate (UNDO_SET_BUS));
        host->showNewBusChooser (this);
        return true;
    }

    if (result == busMenuConvert)
    {
        host->convertBusToCables (GetBusKind(), busChannel);
        return true;
    }

    return false;
}
