#include "widgets/ZephrinMultiJack.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "widgets/CableHost.h"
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
