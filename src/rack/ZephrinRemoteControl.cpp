/*
 * Binds a remote control to a control of another module and exposes that binding to Java. BindTo
 * stores a weak target with the module's Uuid and the control's names; after OnDelete or
 * LoadFromPresetTree a timer has GetControl search by these until the control turns up. Java
 * getters go through readRemote, which takes the message-manager lock, and setters through
 * changeRemote, which runs on the message thread. The constructor and destructor enter the object
 * in the rack manager's list and take it off.
 */
#include "rack/ZephrinRemoteControl.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/JavaHelpers.h"
#include "core/JavaModule.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "rack/RemoteControlManager.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

namespace
{
RemoteControlManager* managerOf (const ZephrinObjects* objects)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    return rack != nullptr ? rack->remoteControlManager.get() : nullptr;
}

// Gives a null reference for a component of another class too, so callers need only one test.
juce::WeakReference<ZephrinComponent> remoteOf (JNIEnv* env, jobject object)
{
    auto ref = ZephrinComponent::GetComponent (env, object);
    return dynamic_cast<ZephrinRemoteControl*> (ref.get()) != nullptr ? ref : juce::WeakReference<ZephrinComponent>();
}

/** Reads the remote control under the message-manager lock, which the instance's exit flag gives
    up: a closing instance's message thread may never answer. */
template <typename Result, typename Read>
Result readRemote (JNIEnv* env, jobject object, Result empty, Read read)
{
    auto ref = remoteOf (env, object);

    if (ref == nullptr)
        return empty;

    const juce::MessageManagerLock lock (ref->GetExitThread());

    if (! lock.lockWasGained())
        return empty;

    // Looked up again because the remote may have been deleted while this thread waited for the
    // lock.
    auto* remote = dynamic_cast<ZephrinRemoteControl*> (ref.get());
    return remote != nullptr ? read (*remote) : empty;
}

/** Changes the remote control on the message thread: at once there, else posted. */
template <typename Change>
void changeRemote (JNIEnv* env, jobject object, Change change)
{
    auto ref = remoteOf (env, object);

    if (ref == nullptr)
        return;

    // Captures the weak reference, not a raw pointer, so a remote deleted before the posted call
    // runs is skipped.
    auto apply = [ref, change]
    {
        if (auto* remote = dynamic_cast<ZephrinRemoteControl*> (ref.get()))
            change (*remote);
    };

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        apply();
    else
        juce::MessageManager::callAsync (apply);
}

// Each key is the remote's own name plus a suffix: one named "remote1" saves
// "remote1-controlName". The suffixes are part of saved presets, so changing one leaves existing
// presets unread.
const char* const moduleUniqueIDSuffix = "-moduleUniqueID";
const char* const controlNameSuffix = "-controlName";
const char* const controlInternalNameSuffix = "-controlInternalName";
const char* const remoteDisplayNameSuffix = "-remoteDisplayName";
}

ZephrinRemoteControl::ZephrinRemoteControl (ZephrinObjects* objects)
    : ZephrinComponent (objects, nullptr)
{
    if (auto* manager = managerOf (objects))
        manager->Register (this);
}

ZephrinRemoteControl* ZephrinRemoteControl::CreateFor (ModulePanel& module)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    auto* remote = new ZephrinRemoteControl (module.zephrinObjects);
    module.AdoptZephrinComponent (remote);
    return remote;
}

ZephrinRemoteControl::~ZephrinRemoteControl()
{
    stopTimer();

    if (auto* manager = managerOf (zephrinObjects))
        manager->Unregister (this);
}

// name must already be what it was at saving, since it starts every key. Missing properties read
// as empty strings, and then no search begins.
void ZephrinRemoteControl::LoadFromPresetTree (const juce::ValueTree& tree)
{
    moduleUniqueID = tree.getProperty (name + moduleUniqueIDSuffix).toString();
    controlName = tree.getProperty (name + controlNameSuffix).toString();
    controlInternalName = tree.getProperty (name + controlInternalNameSuffix).toString();
    remoteDisplayName = tree.getProperty (name + remoteDisplayNameSuffix).toString();

    // The target is not looked up here; the timer tries every 500 ms, so the other module may be
    // loaded after this one.
    if (controlName.isNotEmpty() && moduleUniqueID.isNotEmpty())
        startTimer (searchIntervalMs);
}

void ZephrinRemoteControl::SaveToPresetTree (juce::ValueTree& tree)
{
    tree.setProperty (name + moduleUniqueIDSuffix, moduleUniqueID, nullptr);
    tree.setProperty (name + controlNameSuffix, controlName, nullptr);
    tree.setProperty (name + controlInternalNameSuffix, controlInternalName, nullptr);
    tree.setProperty (name + remoteDisplayNameSuffix, remoteDisplayName, nullptr);
}

void ZephrinRemoteControl::SetDisplayName (juce::String newName)
{
    if (newName == remoteDisplayName)
        return;

    remoteDisplayName = newName;

    // Uses target directly, because GetControl could start a search just for a repaint.
    if (auto* control = target.get())
        control->thread_safe_repaint ({}, false);
}

// Drops only the reference. The Uuid and names stay, so the timer can bind again once a matching
// control exists.
void ZephrinRemoteControl::OnDelete (ZephrinComponent* deleted)
{
    if (deleted == nullptr || deleted != target.get())
        return;

    CallTwin (deletingMethod);
    target = nullptr;
    startTimer (searchIntervalMs);
}

void ZephrinRemoteControl::timerCallback()
{
    // GetControl does the rebinding itself, so one success ends the polling.
    if (GetControl() != nullptr)
        stopTimer();
}

ZephrinComponent* ZephrinRemoteControl::GetControl()
{
    if (auto* control = target.get())
        return control;

    if (controlName.isEmpty())
        return nullptr;

    auto* rack = zephrinObjects != nullptr ? zephrinObjects->cabinetMgr : nullptr;
    auto* owner = rack != nullptr ? rack->findModuleByUuid (moduleUniqueID) : nullptr;

    if (owner == nullptr)
        return nullptr;

    ZephrinComponent* found = nullptr;

    // The internal name is tried first; the display name serves when the internal one is empty or
    // no longer matches.
    if (controlInternalName.isNotEmpty())
        found = owner->GetZephrinComponentByName (controlInternalName);

    if (found == nullptr)
        found = owner->GetZephrinComponentByDisplayName (controlName);

    if (found == nullptr)
        return nullptr;

    // Taking over the names found replaces stale ones, so a match by display name can be found by
    // internal name next time. target is set before the twin is called, so a nested GetControl
    // returns at once instead of searching again.
    target = found;
    moduleName = owner->name;
    controlInternalName = found->name;
    controlName = found->displayName;
    // Listening is what brings OnDelete when this control goes away.
    found->AddListener (this);
    CallTwin (changedMethod);
    return found;
}

void ZephrinRemoteControl::Clear()
{
    // Learn mode belongs to the whole rack, so this ends it whichever remote is learning.
    if (auto* manager = managerOf (zephrinObjects); manager != nullptr && manager->IsLearning())
        manager->StopLearning();

    if (auto* control = target.get())
        control->RemoveListener (this);

    target = nullptr;
    controlName = {};
    controlInternalName = {};
    moduleUniqueID = {};
    // With controlName empty GetControl can only return null, so a timer left running would never
    // stop itself.
    stopTimer();
}

void ZephrinRemoteControl::BindTo (ZephrinComponent& clicked)
{
    controlName = clicked.displayName;
    controlInternalName = clicked.name;

    auto* owner = dynamic_cast<Module*> (clicked.module.get());

    if (owner == nullptr || dynamic_cast<JavaModule*> (owner) == nullptr)
        return;

    moduleUniqueID = owner->uuid.toString();
    moduleName = owner->name;

    // Leaving the old target first keeps one RemoveListener for each AddListener, even when the
    // same control is learned twice.
    if (auto* old = target.get())
        old->RemoveListener (this);

    target = &clicked;
    clicked.AddListener (this);
    // A search for an earlier, lost target may still be running.
    stopTimer();
    CallTwin (changedMethod);
}

void ZephrinRemoteControl::CallTwin (jmethodID method)
{
    // The method ids are null until CacheTwinCallbacks has run; calls before that are dropped.
    if (method != nullptr && javaTwin != nullptr && JavaEngine::mEngine != nullptr)
        JavaEngine::mEngine->Call (javaTwin, method);
}

void ZephrinRemoteControl::CacheTwinCallbacks (JNIEnv* env, jobject twin)
{
    const auto methods = JavaCallIds::idsOfObject<JavaCalls::RemoteControlMethods> (env, twin);
    changedMethod = methods.changedMethod;
    deletingMethod = methods.deletingMethod;
}

//==============================================================================
jlong ZephrinRemoteControl::CreateRemoteControl (JNIEnv* env, jobject object, jlong moduleID)
{
    return WidgetNativeFrame::createOn (env, object, WidgetNativeArgs::instanceOf (env, object), moduleID,
                                        [env, object] (ModulePanel& module) -> ZephrinComponent*
    {
        auto* remote = CreateFor (module);
        // Cached during creation, so the remote can reach its twin as soon as it is handed out.
        // env belongs to the calling thread, so this relies on createOn running the lambda there.
        remote->CacheTwinCallbacks (env, object);
        return remote;
    });
}

jstring ZephrinRemoteControl::GetControlName (JNIEnv* env, jobject object)
{
    // The text is copied under the lock and converted after its release; without a remote, Java
    // gets an empty string.
    const auto text = readRemote (env, object, juce::String(), [] (ZephrinRemoteControl& r) { return r.controlName; });
    return env->NewStringUTF (text.toRawUTF8());
}

jstring ZephrinRemoteControl::GetModuleName (JNIEnv* env, jobject object)
{
    const auto text = readRemote (env, object, juce::String(), [] (ZephrinRemoteControl& r) { return r.moduleName; });
    return env->NewStringUTF (text.toRawUTF8());
}

jboolean ZephrinRemoteControl::IsLearned (JNIEnv* env, jobject object)
{
    return readRemote (env, object, false, [] (ZephrinRemoteControl& r) { return r.IsLearned(); }) ? JNI_TRUE : JNI_FALSE;
}

jobject ZephrinRemoteControl::GetRemoteControlledControl (JNIEnv* env, jobject object)
{
    // The cast makes Result deduce as jobject; a bare nullptr would deduce std::nullptr_t.
    return readRemote (env, object, (jobject) nullptr, [env] (ZephrinRemoteControl& r) -> jobject
    {
        auto* control = r.GetControl();
        // A fresh local reference keeps the twin valid for the caller even if the control gives up
        // its own reference after the lock is released.
        return control != nullptr && control->javaTwin != nullptr ? env->NewLocalRef (control->javaTwin) : nullptr;
    });
}

void ZephrinRemoteControl::Learn (JNIEnv* env, jobject object)
{
    changeRemote (env, object, [] (ZephrinRemoteControl& r)
    {
        if (auto* manager = managerOf (r.zephrinObjects))
        {
            // Works as a toggle: while any remote of the rack is learning, the call ends that
            // instead of starting this one.
            if (manager->IsLearning())
                manager->StopLearning();
            else
                manager->StartLearning (&r);
        }
    });
}

void ZephrinRemoteControl::Clear (JNIEnv* env, jobject object)
{
    changeRemote (env, object, [] (ZephrinRemoteControl& r) { r.Clear(); });
}

void ZephrinRemoteControl::SetRemoteControlDisplayName (JNIEnv* env, jobject object, jstring displayName)
{
    // A null name says nothing to show; the old one stays.
    if (displayName == nullptr)
        return;

    // Converted here because the jstring is valid only during this native call, while the change
    // may run later on another thread.
    const auto text = javaStringToText (env, displayName);
    changeRemote (env, object, [text] (ZephrinRemoteControl& r) { r.SetDisplayName (text); });
}
