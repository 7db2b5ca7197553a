/*
 * Implements a cable socket that reports cable changes to its Java twin and turns mouse gestures
 * into calls on the CableHost. The jack stores just a cable id; the host owns the knowledge of
 * which cables exist, so its answers are checked for null and for unknown ids. A press, drag and
 * release move a cable through the host's start, continue and end calls, with quick-connect mode
 * as a click-based alternative. SetCable is where the id changes, the twin is told and a
 * surrounding multi-jack grows or shrinks. Menus and drops can delete the jack, so handlers watch
 * themselves through weak references.
 */
#include "widgets/ZephrinJack.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "ui/foundation/KeyPredicates.h"
#include "widgets/CableHost.h"
#include "widgets/JackMenu.h"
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

    // A cached image that is already installed is kept. Because drawing is buffered, a change of
    // look such as hover needs a repaint to become visible.
    if (getCachedComponentImage() == nullptr)
        setBufferedToImage (true);
}

ZephrinJack::~ZephrinJack()
{
    // The owner is held weakly, so a module that was destroyed first is simply skipped.
    if (auto* module = owner.get())
        module->UnregisterJack (this);

    masterReference.clear();
}

void ZephrinJack::SetCable (unsigned int id, bool undoable)
{
    // Setting the same id again stops here, so the Java twin gets no repeated connect or
    // disconnect call.
    if (id == cableId)
        return;

    // The new id is stored before the twin and the multi-jack are called, so code they run sees
    // the jack in its new state. An id the host does not know is still stored, but brings no
    // connect call and no growth.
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
    // Without a cable layer the point comes back unchanged, still in the jack's own coordinates.
    return layer != nullptr ? layer->getLocalPoint (this, point) : point;
}

juce::Point<int> ZephrinJack::CentreInCableMgr()
{
    // The origin is cut to whole pixels before the halves are added: an origin of (10.7, 4.2) and
    // a size of 25 by 25 give (22, 16).
    auto origin = ConvertToCableMgr ({}).toInt();
    return { origin.x + getWidth() / 2, origin.y + getHeight() / 2 };
}

ZephrinMultiJack* ZephrinJack::GetMultiJack() const
{
    return dynamic_cast<ZephrinMultiJack*> (getParentComponent());
}

void ZephrinJack::paint (juce::Graphics& g)
{
    // Disabled takes precedence over hover, so a jack disabled under the pointer does not keep its
    // highlight.
    const auto state = ! isEnabled() ? StateImage::disabled : (hovered ? StateImage::hover : StateImage::normal);
    stateImage.Paint (g, state);

    if (cableId != 0)
        if (auto* host = CableHost::of (zephrinObjects))
            host->paintPlug (g, cableId, *this, *this);
}

void ZephrinJack::OnLoadSkin (SkinObj& newSkin)
{
    stateImage.Load (newSkin, "jack", false);
    // MIDI jacks scale the offset with their width, for example 30 / 3 = 10, and the other types
    // use a fixed 11. Until a skin is loaded, defaultPlugOffset applies.
    plugOffset = (jackType == midiInput || jackType == midiOutput) ? getWidth() / 3 : 11;
}

juce::String ZephrinJack::WantsSkinType()
{
    return ZephrinMultiJack::SkinType (jackType);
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
        // A pending Java exception must be cleared before further JNI calls are made, so a failed
        // ordinal call is reported as -1 instead.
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

    // The lambda captures locals by reference, so it has to run before create returns. The method
    // ids are put on the jack after construction, and SetCable skips the Java calls while they are
    // null.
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

    // Both weak references are read again inside the lambda, because either component may be
    // deleted while this thread waits for the message manager lock.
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

//==============================================================================
void ZephrinJack::mouseEnter (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    hovered = true;
    repaint();

    // During a drag from this jack the hover jack is left alone here and in mouseExit, so leaving
    // the source does not reset it to 0.
    if (auto* host = CableHost::of (zephrinObjects); host != nullptr && ! draggingCable)
        host->SetHoverJack (zephrinID);
}

void ZephrinJack::mouseMove (const juce::MouseEvent& e)
{
    if (auto* host = CableHost::of (zephrinObjects); host != nullptr && ! e.mods.isAnyMouseButtonDown())
        host->SetHoverJack (zephrinID);

    ProcessMouseMoveForNotifications (e);
}

void ZephrinJack::mouseExit (const juce::MouseEvent& e)
{
    if (isEnabled())
    {
        hovered = false;
        repaint();

        if (auto* host = CableHost::of (zephrinObjects); host != nullptr && ! draggingCable)
            host->SetHoverJack (0);
    }

    ProcessMouseExitForNotifications (e);
}

void ZephrinJack::mouseDown (const juce::MouseEvent& e)
{
    draggingCable = false;

    if (! KeyPredicates::isRightPress (e) && e.mods.isCommandDown())
        if (auto* host = CableHost::of (zephrinObjects))
            host->SetQuickConnectMode (true);

    ProcessMouseDownForNotifications (e);
}

void ZephrinJack::mouseDrag (const juce::MouseEvent& e)
{
    auto* host = CableHost::of (zephrinObjects);

    if (host != nullptr && ! KeyPredicates::isRightPress (e) && ! host->IsQuickConnectMode())
    {
        const auto point = ConvertToCableMgr (e.position);

        if (draggingCable)
        {
            host->OnCableDrag_Continue (point, e);
        }
        else
        {
            // The cable starts with the first drag event and not with the press, so a plain click
            // creates none. Later events continue the same drag until mouseUp clears the flag.
            host->OnCableDrag_Start (this, point, false);
            draggingCable = true;
        }
    }

    ProcessMouseMoveForNotifications (e);
}

void ZephrinJack::mouseUp (const juce::MouseEvent& e)
{
    juce::WeakReference<ZephrinJack> self (this);
    auto* host = CableHost::of (zephrinObjects);

    if (KeyPredicates::isRightPress (e))
    {
        ShowJackMenu (e);
    }
    else if (host != nullptr && host->IsQuickConnectMode())
    {
        host->OnQuickConnectJack (this);

        // Quick-connect mode outlasts the click while Command (Ctrl outside macOS) is held, so
        // several jacks can be clicked in turn.
        if (! e.mods.isCommandDown())
            host->SetQuickConnectMode (false);
    }
    else if (host != nullptr && draggingCable)
    {
        // The drop may remove this very sub-jack from its multi-jack.
        draggingCable = false;
        host->OnCableDrag_End (ConvertToCableMgr (e.position));
    }

    // The menu, the quick connect or the drop may have deleted this jack, so members are not
    // touched until the weak reference confirms it is alive.
    if (self != nullptr)
        ProcessMouseUpForNotifications (e);
}

void ZephrinJack::mouseDoubleClick (const juce::MouseEvent& e)
{
    ProcessMouseDoubleClickForNotifications (e);
}

void ZephrinJack::modifierKeysChanged (const juce::ModifierKeys& mods)
{
    if (auto* host = CableHost::of (zephrinObjects))
        host->EndQuickConnectWithout (mods);
}

void ZephrinJack::ShowJackMenu (const juce::MouseEvent& e)
{
    juce::Array<unsigned int> held;

    if (HasCable())
        held.add (cableId);

    JackMenu menu (zephrinObjects, held);
    juce::PopupMenu items;
    menu.addCableItems (items, UNDO_DISCONNECT_CABLE);

    juce::WeakReference<ZephrinJack> self (this);
    // The jack can disappear while the menu is open or when the chosen disconnection is applied,
    // which is why self is tested after both steps.
    const auto result = menu.show (items, *this, e.mouseDownPosition.toInt());
    menu.apply (result, UNDO_DISCONNECT_CABLE);

    if (self == nullptr)
        return;

    // The pointer may have moved while the menu was up, so hover is worked out afresh from its
    // current position.
    hovered = getLocalBounds().contains (getMouseXYRelative());
    repaint();
}
