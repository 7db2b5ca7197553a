#include "widgets/ZephrinJack.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/ZephrinObjects.h"
#include "widgets/CableHost.h"
#include "widgets/ModulePanel.h"
#include "widgets/WidgetNativeFrame.h"
#include "widgets/ZephrinMultiJack.h"

ZephrinJack::ZephrinJack (ModulePanel* module, int type)
    : ZephrinComponent (module != nullptr ? module->zephrinObjects : nullptr, this),
      owner (module),
      jackType (type)
{
    if (module != nullptr)
        module->RegisterJack (this);

    if (getCachedComponentImage() == nullptr)
        setBufferedToImage (true);
}

ZephrinJack::~ZephrinJack()
{
    if (auto* module = owner.get())
        module->UnregisterJack (this);

    masterReference.clear();
}

void ZephrinJack::SetCable (unsigned int id, bool undoable)
{
    if (id == cableId)
        return;

    cableId = id;
    auto* host = CableHost::of (zephrinObjects);
    auto* engine = JavaEngine::mEngine;

    if (id != 0)
    {
        if (host != nullptr && host->hasCable (id))
        {
            if (engine != nullptr && connectMethod != nullptr && javaTwin != nullptr)
                engine->Call (javaTwin, connectMethod, host->cableTwin (id));

            if (auto* multiJack = GetMultiJack())
                if (multiJack->CountCabledJacks() >= multiJack->GetNumJacks() && host->multiJacksAutoSize())
                    multiJack->AddNewJack (undoable);
        }
    }
    else
    {
        if (engine != nullptr && disconnectMethod != nullptr && javaTwin != nullptr)
            engine->Call (javaTwin, disconnectMethod);

        if (auto* multiJack = GetMultiJack())
            if (host != nullptr && host->multiJacksAutoSize() && multiJack->GetNumJacks() > 6
                && multiJack->GetNumJacks() > multiJack->CountCabledJacks() + 1)
                multiJack->RemoveJack (zephrinID, undoable);
    }

    repaint();

    if (auto* parent = getParentComponent())
        parent->repaint();
}

bool ZephrinJack::HasCable() const
{
    auto* host = CableHost::of (zephrinObjects);
    return cableId != 0 && host != nullptr && host->hasCable (cableId);
}

juce::Point<float> ZephrinJack::ConvertToCableMgr (juce::Point<float> point)
{
    auto* host = CableHost::of (zephrinObjects);
    auto* layer = host != nullptr ? host->cableLayer() : nullptr;
    return layer != nullptr ? layer->getLocalPoint (this, point) : point;
}

juce::Point<int> ZephrinJack::CentreInCableMgr()
{
    auto origin = ConvertToCableMgr ({}).toInt();
    return { origin.x + getWidth() / 2, origin.y + getHeight() / 2 };
}

ZephrinMultiJack* ZephrinJack::GetMultiJack() const
{
    return dynamic_cast<ZephrinMultiJack*> (getParentComponent());
}

void ZephrinJack::paint (juce::Graphics& g)
{
    const auto state = ! isEnabled() ? StateImage::disabled : (hovered ? StateImage::hover : StateImage::normal);
    stateImage.Paint (g, state);

    if (cableId != 0)
        if (auto* host = CableHost::of (zephrinObjects))
            host->paintPlug (g, cableId, *this, *this);
}

void ZephrinJack::OnLoadSkin (SkinObj& newSkin)
{
    stateImage.Load (newSkin, "jack", false);
    plugOffset = (jackType == midiInput || jackType == midiOutput) ? getWidth() / 3 : 11;
}

juce::String ZephrinJack::WantsSkinType()
{
    return ZephrinMultiJack::SkinType (jackType);
}

void ZephrinJack::Destroy()
{
    delete this;
}

int ZephrinJack::Ordinal (JNIEnv* env, jobject value)
{
    if (env == nullptr || value == nullptr)
        return -1;

    auto ids = JavaCallIds::idsOfObject<JavaCalls::EnumMethods> (env, value);

    if (ids.ordinal == nullptr)
        return -1;

    const auto ordinal = env->CallIntMethod (value, ids.ordinal);

    if (env->ExceptionCheck())
    {
        env->ExceptionClear();
        return -1;
    }

    return ordinal;
}

jlong ZephrinJack::CreateJackGUIObject (JNIEnv* env, jobject object, jlong moduleID, jobject jackType)
{
    auto* objects = ObjectsOfTwin (env, object);
    const auto type = Ordinal (env, jackType);
    const auto ids = JavaCallIds::idsOfObject<JavaCalls::JackMethods> (env, object);

    return WidgetNativeFrame::create (env, object, objects, moduleID, [&]
    {
        auto jack = std::make_unique<ZephrinJack> (WidgetNativeFrame::findModule (objects, moduleID), type);
        jack->connectMethod = ids.connect;
        jack->disconnectMethod = ids.disconnect;
        return jack;
    });
}

ZephrinObjects* ZephrinJack::ObjectsOfTwin (JNIEnv* env, jobject object)
{
    if (env == nullptr || object == nullptr)
        return nullptr;

    auto field = JavaCallIds::idsOfObject<JavaCalls::TwinIdentityFields> (env, object).zephrinObjects;
    return field != nullptr ? reinterpret_cast<ZephrinObjects*> (static_cast<uintptr_t> (env->GetLongField (object, field)))
                            : nullptr;
}

void ZephrinJack::AddToMultiJack (JNIEnv* env, jobject object, jobject multiJack)
{
    auto jackRef = ZephrinComponent::GetComponent (env, object);
    auto multiRef = ZephrinComponent::GetComponent (env, multiJack);

    if (jackRef.get() == nullptr || multiRef.get() == nullptr)
        return;

    const auto attach = [jackRef, multiRef]
    {
        auto* jack = WidgetNativeFrame::asWidget<ZephrinJack> (jackRef.get());
        auto* target = WidgetNativeFrame::asWidget<ZephrinMultiJack> (multiRef.get());

        if (jack != nullptr && target != nullptr)
            target->AddJack (jack);
    };

    if (WidgetNativeFrame::onMessageThread())
    {
        attach();
        return;
    }

    // Components change only on the message thread or under its lock, which gives up at exit.
    const juce::MessageManagerLock lock (jackRef->GetExitThread());

    if (lock.lockWasGained())
        attach();
}
