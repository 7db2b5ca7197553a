#pragma once

#include "widgets/ZephrinComponent.h"
#include "widgets/ZephrinComponentListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The native half of a Java remote control: an invisible object bound, by learning, to one
    control of another module, which it finds again by its module's Uuid and its names after the
    control was deleted and restored, or after loading. Its module takes it over at creation and
    deletes it with itself. Message thread, unless said otherwise. */
class ZephrinRemoteControl : public ZephrinComponent,
                             public ZephrinComponentListener,
                             private juce::Timer
{
public:
    explicit ZephrinRemoteControl (ZephrinObjects* objects);

    /** A new remote control, registered with the rack's manager and taken over by the module,
        which deletes it with itself. Message thread, or under the message-manager lock. */
    static ZephrinRemoteControl* CreateFor (ModulePanel& module);
    ~ZephrinRemoteControl() override;

    bool ShouldSaveToPresetTree() override  { return true; }
    void LoadFromPresetTree (const juce::ValueTree& tree) override;
    void SaveToPresetTree (juce::ValueTree& tree) override;
    /** The name shown in the learn overlay; repaints the bound control when it changes. */
    void SetDisplayName (juce::String newName) override;
    void OnDelete (ZephrinComponent* deleted) override;

    /** The bound control, found again by module Uuid and names when it is gone; null when none. */
    ZephrinComponent* GetControl();

    bool IsLearned() const  { return moduleUniqueID.isNotEmpty() && controlName.isNotEmpty(); }

    /** Stops learning, leaves the bound control and forgets the binding; the names shown stay. */
    void Clear();

    /** Binds this remote control to a clicked control of another module. */
    void BindTo (ZephrinComponent& clicked);

    /** Calls a cached callback of the twin, when both exist. */
    void CallTwin (jmethodID method);

    /** Caches the twin's callbacks. */
    void CacheTwinCallbacks (JNIEnv* env, jobject twin);

    //==============================================================================
    // Natives; any thread. Changes run on the message thread.

    /** Makes the remote control of the twin on the module with that id and returns its id; 0
        without such a module. */
    static jlong CreateRemoteControl (JNIEnv* env, jobject object, jlong moduleID);
    static jstring GetControlName (JNIEnv* env, jobject object);
    static jstring GetModuleName (JNIEnv* env, jobject object);
    static void Learn (JNIEnv* env, jobject object);
    static void Clear (JNIEnv* env, jobject object);
    static jboolean IsLearned (JNIEnv* env, jobject object);
    static jobject GetRemoteControlledControl (JNIEnv* env, jobject object);
    static void SetRemoteControlDisplayName (JNIEnv* env, jobject object, jstring displayName);

    jmethodID changedMethod = nullptr;
    jmethodID deletingMethod = nullptr;
    juce::String moduleUniqueID;
    juce::String controlName;
    juce::String controlInternalName;
    juce::String moduleName;
    juce::WeakReference<ZephrinComponent> target;
    juce::String remoteDisplayName;

    /** How often a lost control is looked for. */
    static constexpr int searchIntervalMs = 500;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (ZephrinRemoteControl)
};
