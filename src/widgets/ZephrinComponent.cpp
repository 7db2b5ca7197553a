/*
 * Ties a native widget to its Java twin and carries values, names, skins, mouse events and layout
 * between the two. The constructor enters the widget in a locked table of live widgets,
 * SetJavaObjectAndID binds the twin, and the module link and SetID keep the table in step. Natives
 * called from Java find their widget through GetComponent, which consults that table before
 * touching any widget, and then apply the change or hand it to the message thread. The value
 * setters follow the same split: direct on the message thread, otherwise Java is told at once and
 * the GUI part is queued. On the way out the widget leaves the table before its twin reference is
 * deleted.
 */
#include "widgets/ZephrinComponent.h"

#include "JavaCalls.h"
#include "core/ExitThread.h"
#include "core/JavaEngine.h"
#include "core/JavaHelpers.h"
#include "core/ZephrinObjects.h"
#include "ui/foundation/KeyPredicates.h"
#include "widgets/ControlRack.h"
#include "widgets/ModulePanel.h"
#include "widgets/ThreadSafeOperations.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetNativeFrame.h"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

// The constructor takes the next id from here, and SetID can push the counter past an id it is
// given.
std::atomic<unsigned int> ZephrinComponent::idGenerator { 100 };

namespace
{
/** Every live ZephrinComponent of the bundle, with what lookups from Java threads need of it.
    A widget leaves the table before it lets go of its twin, so a twin's stale or forged
    nativePointer finds nothing, and no lookup walks a module's list while the message thread
    changes it. Ids and module memberships are indexed, so that adding, removing and looking up
    take the same time however many widgets live. */
class LiveWidgets
{
public:
    // Module and twin start as null and arrive later through setModule and setTwin. A second add
    // of the same widget is ignored, so byID holds one pair per widget.
    void add (ZephrinComponent* widget)
    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (entries.count (widget) == 0)
        {
            entries[widget] = { widget->zephrinObjects, widget->zephrinID, nullptr, nullptr };
            byID.emplace (widget->zephrinID, widget);
        }
    }

    // May be called twice for one widget: Destroy removes it early and the destructor removes it
    // again, finding nothing.
    void remove (ZephrinComponent* widget)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        auto it = entries.find (widget);

        if (it == entries.end())
            return;

        // Both indexes are cleaned while the entry still holds the id and module they are filed
        // under; erasing the entry first would lose those keys.
        forgetID (it->second.id, widget);
        leaveModule (widget, it->second.module);
        entries.erase (it);

        // A module that goes before its widgets leaves them without a module.
        if (auto members = membersOf.find (widget); members != membersOf.end())
        {
            // Members would otherwise keep the address of a module that is gone, and a later
            // module could be allocated at the same address.
            for (auto* member : members->second)
                if (auto entry = entries.find (member); entry != entries.end())
                    entry->second.module = nullptr;

            membersOf.erase (members);
        }
    }

    void setID (ZephrinComponent* widget, unsigned int id)
    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (auto it = entries.find (widget); it != entries.end() && it->second.id != id)
        {
            // The old id is needed to find the pair, so it is forgotten before the entry changes.
            // One lock covers both steps, and no lookup sees the widget between ids.
            forgetID (it->second.id, widget);
            it->second.id = id;
            byID.emplace (id, widget);
        }
    }

    void setModule (ZephrinComponent* widget, const ZephrinComponent* module)
    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (auto it = entries.find (widget); it != entries.end() && it->second.module != module)
        {
            // The widget leaves the old module's set before it joins the new one, so it is a
            // member of one module at most. A null module just takes it out.
            leaveModule (widget, it->second.module);
            it->second.module = module;

            if (module != nullptr)
                membersOf[module].insert (widget);
        }
    }

    void setTwin (ZephrinComponent* widget, jobject twin)
    {
        const std::lock_guard<std::mutex> guard (mutex);

        // The table keeps the same global reference as the widget and does not own it; the
        // widget's destructor deletes it after remove.
        if (auto it = entries.find (widget); it != entries.end())
            it->second.twin = twin;
    }

    /** The widget at that address when it is live and bound to exactly this Java object. */
    juce::WeakReference<ZephrinComponent> findByAddress (JNIEnv* env, jobject object, jlong address)
    {
        // The number from Java serves only as a key to search for. It is not dereferenced, so an
        // address of no live widget simply finds nothing.
        auto* key = reinterpret_cast<ZephrinComponent*> (static_cast<uintptr_t> (address));
        const std::lock_guard<std::mutex> guard (mutex);
        auto it = entries.find (key);

        // Java passes its own reference to the twin, which need not equal the stored handle, so
        // IsSameObject does the comparison.
        if (it == entries.end() || it->second.twin == nullptr || ! env->IsSameObject (object, it->second.twin))
            return {};

        // Made under the lock: a widget on its way out must pass through remove, which waits until
        // the weak reference exists.
        return juce::WeakReference<ZephrinComponent> (it->first);
    }

    /** A live widget of the instance with that id on the module with that id. */
    juce::WeakReference<ZephrinComponent> findByID (const ZephrinObjects* objects, unsigned int moduleID, unsigned int componentID)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        const auto range = byID.equal_range (componentID);

        for (auto candidate = range.first; candidate != range.second; ++candidate)
        {
            // at() finds an entry for every candidate because byID and entries are changed
            // together under the lock.
            const auto& entry = entries.at (candidate->second);

            // Widgets of another instance may carry the same id, and a widget without a module
            // can't match any module id.
            if (entry.objects != objects || entry.module == nullptr)
                continue;

            // The module's id is read from its own table entry, not from the module, which the
            // message thread may be changing. The const_cast only fits the key type.
            auto owner = entries.find (const_cast<ZephrinComponent*> (entry.module));

            if (owner != entries.end() && owner->second.id == moduleID)
                return juce::WeakReference<ZephrinComponent> (candidate->second);
        }

        return {};
    }

private:
    // Copies of what lookups need, so that a search reads the table and leaves the widgets alone.
    struct Entry
    {
        const ZephrinObjects* objects;
        unsigned int id;
        const ZephrinComponent* module;
        jobject twin;
    };

    // The caller holds the mutex. Other widgets may share the id, so only the pair that names this
    // widget goes, and the loop ends there because erase invalidates the iterator.
    void forgetID (unsigned int id, ZephrinComponent* widget)
    {
        const auto range = byID.equal_range (id);

        for (auto it = range.first; it != range.second; ++it)
        {
            if (it->second == widget)
            {
                byID.erase (it);
                return;
            }
        }
    }

    // The caller holds the mutex. A set that becomes empty is dropped too, so membersOf has keys
    // only for modules with members.
    void leaveModule (ZephrinComponent* widget, const ZephrinComponent* module)
    {
        if (module == nullptr)
            return;

        if (auto members = membersOf.find (module); members != membersOf.end())
        {
            members->second.erase (widget);

            if (members->second.empty())
                membersOf.erase (members);
        }
    }

    // Guards the three containers below, which must change together. It is not recursive, so the
    // private helpers rely on their caller's lock.
    std::mutex mutex;
    std::unordered_map<ZephrinComponent*, Entry> entries;
    // Ids are nearly always unique; a few objects share one (a copied id, a forged one).
    std::unordered_multimap<unsigned int, ZephrinComponent*> byID;
    // Maps a module to its widgets, so that removing a module can detach them without scanning the
    // whole table.
    std::unordered_map<const ZephrinComponent*, std::unordered_set<ZephrinComponent*>> membersOf;
};

LiveWidgets& liveWidgets()
{
    // Built on first use, which C++ makes safe between threads, so the table exists before the
    // first widget enters it.
    static LiveWidgets table;
    return table;
}

JNIEnv* engineEnvironment()
{
    return JavaEngine::mEngine != nullptr ? JavaEngine::mEngine->GetJNIEnv() : nullptr;
}

jlong longField (JNIEnv* env, jobject object, jfieldID field)
{
    // Zero for a missing field reads the same as an unset one, which GetComponent takes as no
    // address or no instance.
    return field != nullptr ? env->GetLongField (object, field) : 0;
}

/** A String field as text, or nothing when the class lacks it or it is null. */
std::optional<juce::String> stringField (JNIEnv* env, jobject object, jfieldID field)
{
    if (field == nullptr)
        return {};

    JniLocalRef<jstring> text (env, static_cast<jstring> (env->GetObjectField (object, field)));

    if (! text)
        return {};

    return javaStringToText (env, text.get());
}
}

//==============================================================================
ZephrinComponent::ZephrinComponent (ZephrinObjects* objects, juce::Component* wrapped)
    : zephrinObjects (objects),
      zephrinID (idGenerator++),
      wrappedComponent (wrapped)
{
    // Made now, on the creating thread, so that Java threads taking weak references only read it.
    masterReference.getSharedPointer (this);

    if (wrappedComponent != nullptr)
    {
        // The component ID repeats zephrinID as text; SetID has to update both.
        wrappedComponent->setComponentID (juce::String (zephrinID));
        wrappedComponent->setWantsKeyboardFocus (false);
    }

    // Comes last, when the id and instance that add copies are set. Until a twin or a module is
    // assigned, neither lookup can return the widget.
    liveWidgets().add (this);
}

ZephrinComponent::~ZephrinComponent()
{
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* listener = listeners.getReference (i).get())
            listener->OnDelete (this);

    // Has to come before DeleteGlobalRef below, because findByAddress hands the stored twin
    // reference to JNI while it searches.
    liveWidgets().remove (this);

    if (javaTwin != nullptr)
    {
        if (auto* env = engineEnvironment())
        {
            // The twin may outlive the widget: it must not keep pointing here.
            JniLocalRef<jclass> type (env, env->GetObjectClass (javaTwin));

            // The field is zeroed only if it still holds this widget's address; a twin that has
            // since been bound to another widget keeps its new pointer.
            if (auto* field = JavaCallIds::idsOf<JavaCalls::WidgetTwinFields> (env, type.get()).nativePointer)
                if (env->GetLongField (javaTwin, field) == static_cast<jlong> (reinterpret_cast<uintptr_t> (this)))
                    env->SetLongField (javaTwin, field, 0);

            // The widget owns the global reference that SetJavaObjectAndID was given, and this is
            // where it ends.
            env->DeleteGlobalRef (javaTwin);
        }

        javaTwin = nullptr;
    }

    masterReference.clear();
}

//==============================================================================
ZephrinComponent::ModuleLink& ZephrinComponent::ModuleLink::operator= (ModulePanel* newModule)
{
    // An assignment to the link also files the widget under the module in the table, which is what
    // makes the lookup by module id work. Assigning null takes it out again.
    module = newModule;
    liveWidgets().setModule (&owner, newModule);
    return *this;
}

//==============================================================================
void ZephrinComponent::GetResourcesUsed (juce::Array<ZephResource*>& list)
{
    skin.GetResourcesUsed (list);
}

void ZephrinComponent::Destroy()
{
    skin.UnloadSkin();

    // A widget the panel doesn't own loses just its skin here and stays alive and in the table.
    if (ownedByPanel)
    {
        // OnGoing reaches listeners while the widget is still whole. OnDelete comes later from the
        // base destructor, when the derived parts are already destroyed.
        for (int i = 0; i < listeners.size(); ++i)
            if (auto* listener = listeners.getReference (i).get())
                listener->OnGoing (this);

        // Natives on other threads stop finding the widget before any part of it goes.
        liveWidgets().remove (this);
        // Callers must not touch the widget after Destroy when ownedByPanel is set.
        delete this;
    }
}

void ZephrinComponent::SetName (juce::String newName)
{
    name = newName;

    if (wrappedComponent != nullptr)
        wrappedComponent->setName (newName);
}

void ZephrinComponent::SetComponentNormalized (double normalized, bool updateGUI, bool notifyJava, bool)
{
    // The base treats the component's own range as 0 to 1, so the clamped number is passed on
    // unscaled: 1.7 is set as 1.0.
    SetComponentValue (juce::jlimit (0.0, 1.0, normalized), updateGUI, notifyJava);
}

void ZephrinComponent::UserEditComponentValue (double value, juce::String text)
{
    // The edit goes through the module panel; a widget without a module drops it.
    if (auto* owner = module.get())
        owner->EditWidgetValue (*this, value, text);
}

juce::String ZephrinComponent::GetTooltipText()
{
    auto* owner = module.get();

    if (owner == nullptr || (wrappedComponent != nullptr && ! wrappedComponent->isEnabled()))
        return {};

    return owner->GetTooltipText (this);
}

//==============================================================================
void ZephrinComponent::thread_safe_repaint (juce::Rectangle<int> area, bool forceQueue)
{
    if (WidgetNativeFrame::onMessageThread() && ! forceQueue)
    {
        // A component that isn't showing needs no repaint.
        if (wrappedComponent == nullptr || ! wrappedComponent->isShowing())
            return;

        const auto bounds = wrappedComponent->getLocalBounds();
        // Width and height both zero mean the whole component. Otherwise the area is cut to the
        // bounds: (90, 40, 30, 30) in a 100 x 50 component repaints (90, 40, 10, 10).
        const auto clipped = (area.getWidth() == 0 && area.getHeight() == 0) ? bounds : area.getIntersection (bounds);

        if (! clipped.isEmpty())
            wrappedComponent->repaint (clipped);

        return;
    }

    // The area is queued unclipped, since the component's bounds are read only on the message
    // thread. The whole-component case is sent as an empty rectangle at the origin.
    if (auto* queue = GetUpdateQueue())
        queue->AddThreadSafeAction (new TSRepainter (this, (area.getWidth() == 0 && area.getHeight() == 0) ? juce::Rectangle<int>() : area));
}

void ZephrinComponent::thread_safe_SetComponentNormalizedValue (double value, bool updateGUI, bool notifyJava, bool notifyListeners)
{
    if (WidgetNativeFrame::onMessageThread())
    {
        SetComponentNormalized (value, updateGUI, notifyJava, notifyListeners);
        return;
    }

    // Java hears of the value now, on the calling thread and with the GUI update off. The queued
    // action below is given no Java flag, so the GUI part follows later on its own.
    if (notifyJava)
        SetComponentNormalized (value, false, true, true);

    // Without a host there is no queue, and the GUI part is dropped.
    if (auto* queue = GetUpdateQueue())
        queue->AddThreadSafeAction (new TSSetNormalizedValue (this, value, updateGUI, notifyListeners));
}

void ZephrinComponent::thread_safe_SetComponentValue (double value, bool updateGUI, bool notifyJava, bool)
{
    if (WidgetNativeFrame::onMessageThread())
    {
        SetComponentValue (value, updateGUI, notifyJava);
        return;
    }

    // Splits as the normalized setter does: Java first on this thread, then the GUI through the
    // queue.
    if (notifyJava)
        SetComponentValue (value, false, true);

    if (auto* queue = GetUpdateQueue())
        queue->AddThreadSafeAction (new TSSetValue (this, value, updateGUI));
}

void ZephrinComponent::thread_safe_SetDoublePropertyValue (double value, const juce::String& property, bool updateGUI, bool notifyJava, bool)
{
    if (WidgetNativeFrame::onMessageThread())
    {
        SetDoublePropertyValue (value, property, updateGUI, notifyJava);
        return;
    }

    // The same split for a named property; the property name goes into the queued action along
    // with the value.
    if (notifyJava)
        SetDoublePropertyValue (value, property, false, true);

    if (auto* queue = GetUpdateQueue())
        queue->AddThreadSafeAction (new TSSetDoublePropertyValue (this, value, property, updateGUI));
}

void ZephrinComponent::ZMSet_Position (int x, int y)
{
    // Coordinates are used as given. A widget drawn through a transform, such as ZephrinCanvas,
    // overrides this and ZMSet_Size to allow for its scale.
    if (wrappedComponent != nullptr)
        wrappedComponent->setTopLeftPosition (x, y);
}

void ZephrinComponent::ZMSet_Size (int w, int h)
{
    if (wrappedComponent != nullptr)
        wrappedComponent->setSize (w, h);
}

//==============================================================================
void ZephrinComponent::SetID (unsigned int id, bool raiseCounter)
{
    zephrinID = id;
    // The table has its own copy of the id, so a change to zephrinID alone would leave findByID
    // searching under the old one.
    liveWidgets().setID (this, id);

    if (wrappedComponent != nullptr)
        wrappedComponent->setComponentID (juce::String (id));

    if (raiseCounter)
    {
        auto current = idGenerator.load();

        // Raises the counter to id + 1 unless it is already higher: at 105, id 200 makes it 201
        // and id 50 leaves it alone. A failed exchange reloads current, so a higher value set by
        // another thread is kept.
        while (current <= id && ! idGenerator.compare_exchange_weak (current, id + 1))
        {
        }
    }
}

void ZephrinComponent::SetJavaObjectAndID (jobject globalRef)
{
    // Takes over the global reference, which the destructor deletes.
    javaTwin = globalRef;
    // From here on findByAddress can match the twin; with a null reference the widget can't be
    // found by address.
    liveWidgets().setTwin (this, globalRef);

    auto* env = engineEnvironment();

    if (env == nullptr || globalRef == nullptr)
        return;

    JniLocalRef<jclass> type (env, env->GetObjectClass (globalRef));

    if (! type)
        return;

    const auto fields = JavaCallIds::idsOf<JavaCalls::WidgetTwinFields> (env, type.get());

    // The id is stored in the twin because GetComponent reads it back from there when the object
    // has no native address.
    if (fields.componentID != nullptr)
        env->SetLongField (globalRef, fields.componentID, (jlong) zephrinID);

    // A missing or null name field leaves the widget's current name unchanged.
    if (auto text = stringField (env, globalRef, fields.componentName))
        SetName (*text);

    if (auto text = stringField (env, globalRef, fields.displayName))
        SetDisplayName (*text);
}

juce::WeakReference<ZephrinComponent> ZephrinComponent::GetComponent (JNIEnv* env, jobject object)
{
    if (env == nullptr || object == nullptr)
        return {};

    JniLocalRef<jclass> type (env, env->GetObjectClass (object));

    if (! type)
        return {};

    const auto fields = JavaCallIds::idsOf<JavaCalls::WidgetTwinFields> (env, type.get());

    // An address that is set decides alone: if the table rejects it, the result is empty and the
    // search by ids is not tried.
    if (const auto address = longField (env, object, fields.nativePointer); address != 0)
        return liveWidgets().findByAddress (env, object, address);

    const auto identity = JavaCallIds::idsOf<JavaCalls::TwinIdentityFields> (env, type.get());
    const auto objects = longField (env, object, identity.zephrinObjects);

    if (objects == 0)
        return {};

    // Without an address, the instance, module id and component id together pick the widget. The
    // instance pointer from Java is only compared with the stored ones.
    return liveWidgets().findByID (reinterpret_cast<const ZephrinObjects*> (static_cast<uintptr_t> (objects)),
                                   static_cast<unsigned int> (longField (env, object, identity.moduleID)),
                                   static_cast<unsigned int> (longField (env, object, fields.componentID)));
}

void ZephrinComponent::SetMouseNotificationFunctionPointers (JNIEnv* env, jobject object, ZephrinComponent* widget)
{
    if (env == nullptr || object == nullptr || widget == nullptr)
        return;

    JniLocalRef<jclass> type (env, env->GetObjectClass (object));

    if (! type)
        return;

    const auto methods = JavaCallIds::idsOf<JavaCalls::MouseHandlerMethods> (env, type.get());
    // The IDs are looked up once here and kept in the widget; notifyJava skips a null one, so its
    // event is simply not reported.
    widget->onMouseMoveMethod = methods.onMouseMoveMethod;
    widget->onMouseLeaveMethod = methods.onMouseLeaveMethod;
    widget->onLeftButtonDownMethod = methods.onLeftButtonDownMethod;
    widget->onLeftButtonUpMethod = methods.onLeftButtonUpMethod;
    widget->onRightButtonDownMethod = methods.onRightButtonDownMethod;
    widget->onRightButtonUpMethod = methods.onRightButtonUpMethod;
    widget->onLeftButtonDoubleClickMethod = methods.onLeftButtonDoubleClickMethod;
}

void ZephrinComponent::DoContextPopupMenu (juce::Point<int> screenPos, bool learnOnly, bool valueOnly)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! IsEnabledWithAncestors())
        return;

    if (auto* rack = ControlRack::of (zephrinObjects))
        rack->DoContextPopupMenu (*this, screenPos, learnOnly, valueOnly);
}

bool ZephrinComponent::IsEnabledWithAncestors() const
{
    // Walks from the widget's component up through its parents; a widget without a component
    // counts as disabled.
    for (auto* c = wrappedComponent; c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return false;

    return wrappedComponent != nullptr;
}

bool ZephrinComponent::shouldNotify() const
{
    return wantsMouseNotifications && IsEnabledWithAncestors();
}

void ZephrinComponent::notifyJava (jmethodID method, const juce::MouseEvent& event, int flags)
{
    if (method == nullptr || javaTwin == nullptr || JavaEngine::mEngine == nullptr)
        return;

    // The event may have started in a child component, so its position is converted to the
    // widget's own coordinates.
    const auto position = event.getEventRelativeTo (wrappedComponent).getPosition();
    JavaEngine::mEngine->Call (javaTwin, method, (jint) position.x, (jint) position.y, (jint) flags);
}

void ZephrinComponent::ProcessMouseMoveForNotifications (const juce::MouseEvent& event)
{
    if (shouldNotify())
        notifyJava (onMouseMoveMethod, event, event.mods.getRawFlags());
}

void ZephrinComponent::ProcessMouseExitForNotifications (const juce::MouseEvent& event)
{
    if (! shouldNotify() || onMouseLeaveMethod == nullptr || javaTwin == nullptr || JavaEngine::mEngine == nullptr)
        return;

    // The leave handler takes the flags alone, without a position, and so can't go through
    // notifyJava.
    JavaEngine::mEngine->Call (javaTwin, onMouseLeaveMethod, (jint) event.mods.getRawFlags());
}

void ZephrinComponent::ProcessMouseDoubleClickForNotifications (const juce::MouseEvent& event)
{
    const int flags = event.mods.getRawFlags();

    if (shouldNotify() && (flags & KeyPredicates::leftButtonFlag) != 0)
        notifyJava (onLeftButtonDoubleClickMethod, event, flags);
}

void ZephrinComponent::ProcessMouseDownForNotifications (const juce::MouseEvent& event)
{
    if (! shouldNotify())
        return;

    const int flags = event.mods.getRawFlags();

    // The right button is tested first: a press that isRightPress accepts is reported as right
    // even if the left flag is set as well.
    if (KeyPredicates::isRightPress (event))
        notifyJava (onRightButtonDownMethod, event, flags);
    else if ((flags & KeyPredicates::leftButtonFlag) != 0)
        notifyJava (onLeftButtonDownMethod, event, flags);
}

void ZephrinComponent::ProcessMouseUpForNotifications (const juce::MouseEvent& event)
{
    if (! shouldNotify())
        return;

    const int flags = event.mods.getRawFlags();

    // JUCE still lists the released button in the modifiers of a mouse-up. Its flag is removed, so
    // releasing the left button with shift held reports shift alone.
    if (KeyPredicates::isRightPress (event))
        notifyJava (onRightButtonUpMethod, event, flags & ~KeyPredicates::rightButtonFlag);
    else if ((flags & KeyPredicates::leftButtonFlag) != 0)
        notifyJava (onLeftButtonUpMethod, event, flags & ~KeyPredicates::leftButtonFlag);
}

void ZephrinComponent::EndHostGesture()
{
    if (! gestureActive)
        return;

    // Cleared before the host is told, so a repeated or nested call sends no second end for the
    // same gesture.
    gestureActive = false;

    if (auto* rack = ControlRack::of (zephrinObjects))
        rack->HostGesture (*this, false);
}

void ZephrinComponent::LoadSkin (juce::Uuid& skinId)
{
    if (! WidgetNativeFrame::onMessageThread())
    {
        // The skin changes on the message thread only; other threads queue the request, and
        // without a queue it is dropped.
        if (auto* queue = GetUpdateQueue())
            queue->AddThreadSafeAction (new TSUpdateSkin (this, skinId));

        return;
    }

    applySkin (skinId);
}

void ZephrinComponent::applySkin (const juce::Uuid& skinId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (skinId == skin.skinId)
        return;

    // OnLoadSkin runs only after a successful load, while the repaint below happens either way.
    if (skin.LoadSkin (skinId))
        OnLoadSkin (skin);

    if (wrappedComponent != nullptr)
        wrappedComponent->repaint();
}

bool ZephrinComponent::IsActuallyShowing()
{
    if (wrappedComponent == nullptr || ! wrappedComponent->isShowing())
        return false;

    auto* top = wrappedComponent->getTopLevelComponent();
    // Both areas are compared in the top-level component's coordinates: a widget at y 900 in a
    // window 800 high counts as not showing, although isShowing() is true.
    const auto area = top->getLocalArea (wrappedComponent, wrappedComponent->getLocalBounds());
    const auto topArea = top->getLocalBounds();

    return ! area.isEmpty() && ! topArea.isEmpty() && area.intersects (topArea);
}

void ZephrinComponent::AddListener (ZephrinComponentListener* listener)
{
    // Listeners are not checked for duplicates: one added twice is called twice, and
    // RemoveListener takes out one entry per call.
    if (listener != nullptr)
        listeners.add (listener);
}

void ZephrinComponent::RemoveListener (ZephrinComponentListener* listener)
{
    for (int i = 0; i < listeners.size(); ++i)
    {
        if (listeners.getReference (i).get() == listener)
        {
            listeners.remove (i);
            return;
        }
    }
}

ExitThread* ZephrinComponent::GetExitThread() const
{
    return zephrinObjects != nullptr ? zephrinObjects->exitThread : nullptr;
}

ThreadSafeZephrinComponentManager* ZephrinComponent::GetUpdateQueue() const
{
    // Null without a host, so callers test the result before adding an action.
    auto* host = WidgetHost::of (zephrinObjects);
    return host != nullptr ? host->getUpdateQueue() : nullptr;
}

//==============================================================================
void ZephrinComponent::SetPosition (JNIEnv* env, jobject object, int x, int y)
{
    // The numbers are captured by value because the lambda may run after this native has returned.
    // ZMSet_Position is overridden by widgets such as ZephrinCanvas that scale their coordinates.
    WidgetNativeFrame::applyOrPost<ZephrinComponent> (env, object, [x, y] (ZephrinComponent& widget)
    {
        widget.ZMSet_Position (x, y);
    });
}

void ZephrinComponent::SetSize (JNIEnv* env, jobject object, int w, int h)
{
    WidgetNativeFrame::applyOrPost<ZephrinComponent> (env, object, [w, h] (ZephrinComponent& widget)
    {
        widget.ZMSet_Size (w, h);
    });
}

void ZephrinComponent::SetVisible (JNIEnv* env, jobject object, jboolean visible)
{
    WidgetNativeFrame::applyOrPost<ZephrinComponent> (env, object, [visible] (ZephrinComponent& widget)
    {
        widget.wrappedComponent->setVisible (visible != JNI_FALSE);
    });
}

void ZephrinComponent::SetEnabled (JNIEnv* env, jobject object, jboolean enabled)
{
    WidgetNativeFrame::applyOrPost<ZephrinComponent> (env, object, [enabled] (ZephrinComponent& widget)
    {
        widget.wrappedComponent->setEnabled (enabled != JNI_FALSE);
    });
}

void ZephrinComponent::SetWantsMouseNotifications (JNIEnv* env, jobject object, jboolean wants)
{
    WidgetNativeFrame::applyOrPost<ZephrinComponent> (env, object, [wants] (ZephrinComponent& widget)
    {
        widget.wantsMouseNotifications = wants != JNI_FALSE;
        // Asked after the flag is stored, since a widget's answer may depend on it; ZephrinButton,
        // for one, always answers true.
        const auto needs = widget.NeedsMouseEvents();
        widget.wrappedComponent->setInterceptsMouseClicks (needs, needs);
    });
}

void ZephrinComponent::SetCanBeAutomated (JNIEnv* env, jobject object, jboolean can)
{
    WidgetNativeFrame::applyOrPost<ZephrinComponent> (env, object, [can] (ZephrinComponent& widget)
    {
        widget.canBeAutomated = can != JNI_FALSE;
    });
}

void ZephrinComponent::SetZOrder (JNIEnv* env, jobject object, int z)
{
    WidgetNativeFrame::applyOrPost<ZephrinComponent> (env, object, [z] (ZephrinComponent& widget)
    {
        auto* component = widget.wrappedComponent;
        auto* parent = component->getParentComponent();

        if (parent == nullptr)
            return;

        const auto position = component->getPosition();
        // The component is taken out and put back at index z, counted among the remaining
        // siblings: C moved to 0 among A, B, C gives C, A, B, with C at the back.
        // addChildComponent leaves visibility alone, so a hidden widget stays hidden.
        parent->removeChildComponent (parent->getIndexOfChildComponent (component));
        parent->addChildComponent (component, z);
        component->setBounds (position.x, position.y, component->getWidth(), component->getHeight());
    });
}

void ZephrinComponent::SetTransparency (JNIEnv* env, jobject object, double transparency)
{
    // Transparency is the reverse of alpha: 0.25 gives opacity 0.75, and 1.5 is clamped to fully
    // transparent.
    const auto opacity = 1.0f - juce::jlimit (0.0f, 1.0f, (float) transparency);

    WidgetNativeFrame::applyOrPost<ZephrinComponent> (env, object, [opacity] (ZephrinComponent& widget)
    {
        // setAlpha repaints only when the opacity changes.
        widget.wrappedComponent->setAlpha (opacity);
    });
}

void ZephrinComponent::SetSkin (JNIEnv* env, jobject object, jstring skinName)
{
    if (skinName == nullptr)
        return;

    auto ref = GetComponent (env, object);

    if (ref.get() == nullptr || WidgetNativeFrame::exitFlagSet (ref->GetExitThread()))
        return;

    // The jstring is valid only during this native call, so its text is copied before the lambda
    // can be posted.
    const auto text = javaStringToText (env, skinName);
    auto* exitThread = ref->GetExitThread();

    // The name is resolved where the module's resource table lives: on the message thread.
    auto resolveAndLoad = [ref, exitThread, text]() mutable
    {
        auto* widget = ref.get();

        // Checked again because the widget may have been deleted, or the instance told to exit,
        // while the lambda waited.
        if (widget == nullptr || WidgetNativeFrame::exitFlagSet (exitThread))
            return;

        auto* owner = widget->module.get();

        if (owner == nullptr)
            return;

        // The skin type, such as "button", is part of the lookup. A name that gives a null id
        // leaves the current skin in place.
        auto id = owner->GetRezID (text, widget->WantsSkinType());

        if (! id.isNull())
            widget->LoadSkin (id);
    };

    if (WidgetNativeFrame::onMessageThread())
        resolveAndLoad();
    else
        juce::MessageManager::callAsync (std::move (resolveAndLoad));
}

void ZephrinComponent::UpdateGUIValue (JNIEnv* env, jobject object, double value)
{
    auto ref = GetComponent (env, object);
    auto* widget = ref.get();

    if (widget == nullptr || WidgetNativeFrame::exitFlagSet (widget->GetExitThread()))
        return;

    widget->valueFromJava = true;
    // notifyJava is false because the value came from Java; sending it back would only echo it.
    widget->thread_safe_SetComponentValue (value, true, false, true);
}

bool ZephrinComponent::AddChildComponent (JNIEnv* env, jobject object, jobject child)
{
    auto childRef = GetComponent (env, child);
    bool added = false;

    if (childRef.get() != nullptr)
    {
        WidgetNativeFrame::synchronousUnderLock<ZephrinComponent> (env, object, [&] (ZephrinComponent& parent)
        {
            if (auto* childWidget = WidgetNativeFrame::asWidget<ZephrinComponent> (childRef.get()))
            {
                // -1 puts the child in front of its siblings, and addChildComponent doesn't make
                // it visible.
                parent.wrappedComponent->addChildComponent (childWidget->wrappedComponent, -1);
                added = true;
            }
        });
    }

    return added;
}

bool ZephrinComponent::RemoveChildComponent (JNIEnv* env, jobject object, jobject child)
{
    auto childRef = GetComponent (env, child);
    bool done = false;

    if (childRef.get() != nullptr)
    {
        WidgetNativeFrame::synchronousUnderLock<ZephrinComponent> (env, object, [&] (ZephrinComponent& parent)
        {
            if (auto* childWidget = WidgetNativeFrame::asWidget<ZephrinComponent> (childRef.get()))
            {
                // Not a child: nothing changes, and that still counts as done.
                parent.wrappedComponent->removeChildComponent (childWidget->wrappedComponent);
                done = true;
            }
        });
    }

    return done;
}

//==============================================================================
void ZephrinComponent::NotifyHostOfParameterChange (bool withGesture)
{
    auto* rack = ControlRack::of (zephrinObjects);

    // Only a widget tied to a host parameter has a value to push.
    if (rack == nullptr || hostParameter.get() == nullptr)
        return;

    rack->PushHostValue (*this, withGesture);
}

bool ZephrinComponent::JavaCallsAllowed() const
{
    if (javaTwin == nullptr || module.get() == nullptr || JavaEngine::mEngine == nullptr)
        return false;

    auto* host = WidgetHost::of (zephrinObjects);
    // With no host there is no dialog to wait for, so the calls are allowed.
    return host == nullptr || ! host->fileDialogOpen();
}

void ZephrinComponent::CallJavaValue (jmethodID method, double value, bool evenWithDialogOpen)
{
    const bool bound = javaTwin != nullptr && module.get() != nullptr && JavaEngine::mEngine != nullptr;

    // evenWithDialogOpen lifts just the file dialog test; the twin, the module and the engine are
    // required either way.
    if (method != nullptr && (evenWithDialogOpen ? bound : JavaCallsAllowed()))
        JavaEngine::mEngine->Call (javaTwin, method, (jdouble) value, (jboolean) JNI_FALSE);
}

bool ZephrinComponent::TakenByLearnMode (bool remote)
{
    auto* rack = ControlRack::of (zephrinObjects);

    if (rack == nullptr)
        return false;

    // Mapping learn mode comes first and its answer is final: while it is on, remote learn mode
    // isn't considered.
    if (rack->IsMappingLearning())
        return rack->SetLearnControl (this, false);

    if (remote && rack->IsRemoteLearning())
    {
        rack->LearnThisControl (this);
        return true;
    }

    return false;
}

void ZephrinComponent::PaintLearnMarks (juce::Graphics& g, bool remote)
{
    auto* rack = ControlRack::of (zephrinObjects);

    if (rack == nullptr)
        return;

    // Tests the modes in the same order as TakenByLearnMode, so the mark painted belongs to the
    // mode that would take the control.
    if (rack->IsMappingLearning())
        rack->PaintLearnModeOnControl (g, this);
    else if (remote && rack->IsRemoteLearning())
        rack->PaintRemoteLearnModeOnControl (g, this);
}

bool ZephrinComponent::onMessageThreadWithoutLock() const
{
    auto* queue = GetUpdateQueue();
    // Without a queue the answer is false, even on the message thread.
    return queue != nullptr && queue->isMessageThread();
}
