#pragma once

#include "ui/foundation/InstancePart.h"
#include "ui/foundation/SkinObj.h"
#include "widgets/ZephrinComponentListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

#include <atomic>

struct ZephrinObjects;
class AutoParameter;
class ExitThread;
class ModulePanel;
class ThreadSafeZephrinComponentManager;
class ZephResource;

/** The mix-in that makes a native object the twin of a Java object of the module API: every
    module-panel widget, the module panel itself, cabinets and cables. It carries the component id,
    the binding to the Java twin, the skin and the value entry points that any thread may call.

    The component id member is named zephrinID because juce::Component has a private componentID. */
class ZephrinComponent : public InstancePart
{
public:
    /** Takes the next id from the counter; a wrapped component gets the id as its component id
        and does not want keyboard focus. Objects without a panel presence pass null. */
    ZephrinComponent (ZephrinObjects* objects, juce::Component* wrapped);

    /** Tells the listeners, clears the twin's nativePointer and releases the twin. */
    ~ZephrinComponent() override;

    ZephrinObjects* getInstanceObjects() const override  { return zephrinObjects; }

    //==============================================================================
    virtual bool ShouldSaveToPresetTree()                      { return false; }
    virtual void LoadFromPresetTree (const juce::ValueTree&)   {}
    virtual void SaveToPresetTree (juce::ValueTree&)           {}
    virtual void GetResourcesUsed (juce::Array<ZephResource*>& list);
    virtual void OnLoadSkin (SkinObj&)                         {}
    virtual juce::String WantsSkinType()                       { return {}; }
    /** The owner's request to release resources: the base unloads the skin and deletes a widget
        that its panel took over (ModulePanel::AdoptZephrinComponent); a widget owned elsewhere stays. */
    virtual void Destroy();
    virtual void SetName (juce::String newName);
    virtual void SetDisplayName (juce::String newName)         { displayName = newName; }
    virtual void SetComponentValue (double, bool, bool)        {}
    /** Replays a recorded value change of the control (undo or redo); the base sets the value. */
    virtual void ApplyUndoValue (double value)                 { SetComponentValue (value, true, true); }
    /** Replays a recorded move of the control's point; the base takes x as the value. */
    virtual void ApplyUndoPoint (juce::Point<double> point)    { ApplyUndoValue (point.x); }
    /** Clamps to 0..1 and sets that as the value. */
    virtual void SetComponentNormalized (double normalized, bool updateGUI, bool notifyJava, bool notifyListeners);
    virtual void SetDoublePropertyValue (double, const juce::String&, bool, bool) {}
    virtual double ConvertComponentNormalizedValue (double value)  { return value; }
    virtual double GetComponentNormalizedValue()               { return 0.0; }
    virtual double GetComponentValue()                         { return 0.0; }
    virtual bool CanRandomizeValue()                           { return false; }
    virtual bool CanEditValueDirectly()                        { return false; }
    /** Asks the Java module to apply a typed value; the base changes nothing itself. */
    virtual void UserEditComponentValue (double value, juce::String text);
    /** The module's tooltip for this widget; empty without a module or while disabled. */
    virtual juce::String GetTooltipText();
    virtual bool WantsToShowToolTips()                         { return false; }
    virtual bool GetWantsMouseNotifications() const            { return wantsMouseNotifications; }
    virtual bool NeedsMouseEvents() const                      { return GetWantsMouseNotifications(); }

    // Any thread: applied at once on the message thread, otherwise queued for the next drain.
    // Java hears a value from another thread at once, on the calling thread.
    virtual void thread_safe_repaint (juce::Rectangle<int> area, bool forceQueue);
    virtual void thread_safe_SetComponentNormalizedValue (double value, bool updateGUI, bool notifyJava, bool notifyListeners);
    virtual void thread_safe_SetComponentValue (double value, bool updateGUI, bool notifyJava, bool extra);
    virtual void thread_safe_SetDoublePropertyValue (double value, const juce::String& property, bool updateGUI, bool notifyJava, bool extra);

    virtual void ZMSet_Position (int x, int y);
    virtual void ZMSet_Size (int w, int h);

    //==============================================================================
    /** Gives the object this id; with raiseCounter later objects get higher ids. */
    void SetID (unsigned int id, bool raiseCounter);

    /** Binds the Java twin, a global reference the widget owns from now on: writes the id into
        its componentID and copies its componentName and displayName. */
    void SetJavaObjectAndID (jobject globalRef);

    /** The live widget of a Java twin, or null: through its nativePointer, or when that is 0 by
        its moduleID and componentID. A stale or forged nativePointer finds nothing. Any thread. */
    static juce::WeakReference<ZephrinComponent> GetComponent (JNIEnv* env, jobject object);

    /** Caches the twin's mouse callbacks. */
    static void SetMouseNotificationFunctionPointers (JNIEnv* env, jobject object, ZephrinComponent* widget);

    /** Loads the skin with that id; from another thread it is queued. Any thread. */
    void LoadSkin (juce::Uuid& skinId);

    /** Shows the control's context menu (through its rack) and carries out the choice before
        returning; nothing while the wrapped component or an ancestor is disabled. */
    void DoContextPopupMenu (juce::Point<int> screenPos, bool learnOnly, bool valueOnly);

    // Each hands one mouse event to the Java twin, when it wants mouse notifications and the
    // wrapped component and its ancestors are enabled. Message thread.
    void ProcessMouseMoveForNotifications (const juce::MouseEvent& event);
    void ProcessMouseExitForNotifications (const juce::MouseEvent& event);
    void ProcessMouseDoubleClickForNotifications (const juce::MouseEvent& event);
    void ProcessMouseDownForNotifications (const juce::MouseEvent& event);
    void ProcessMouseUpForNotifications (const juce::MouseEvent& event);

    /** Ends the host-automation change gesture that a press began, when one is open. */
    void EndHostGesture();

    /** The wrapped component and all its ancestors are enabled; false without one. */
    bool IsEnabledWithAncestors() const;

    /** Whether the caller runs on the message thread, asked without a lock (the message manager
        locks to answer): the audio thread may set a control. */
    bool onMessageThreadWithoutLock() const;

    /** Showing and at least partly inside its top-level window. */
    bool IsActuallyShowing();

    void AddListener (ZephrinComponentListener* listener);
    void RemoveListener (ZephrinComponentListener* listener);

    /** Gives the bound host-automation parameter the control's normalised value when that
        differs, inside a change gesture of its own when asked. Message thread. */
    void NotifyHostOfParameterChange (bool withGesture);

    /** A left press on a control in a learn mode: offered to controller-mapping learning when
        that is on (true when accepted), else, with remote set, to remote learning when that is on. */
    bool TakenByLearnMode (bool remote);

    /** Paints the mark of the learn mode that is on: controller mapping, else (with remote set)
        remote control. */
    void PaintLearnMarks (juce::Graphics& g, bool remote);

    /** Whether a control may call its twin now: it is bound, its module exists and no file
        dialog of the rack is open. */
    bool JavaCallsAllowed() const;

    /** Calls the twin's value callback (value, false) when method is set and calls are allowed;
        with evenWithDialogOpen an open file dialog does not stop it. */
    void CallJavaValue (jmethodID method, double value, bool evenWithDialogOpen = false);

    /** The instance's exit flag carrier, or null. */
    ExitThread* GetExitThread() const;

    /** The rack's update queue, or null when the instance has none. Any thread. */
    ThreadSafeZephrinComponentManager* GetUpdateQueue() const;

    //==============================================================================
    // The component natives; any thread. Setters change the widget on the message thread.

    static void SetPosition (JNIEnv* env, jobject object, int x, int y);
    static void SetSize (JNIEnv* env, jobject object, int w, int h);
    static void SetVisible (JNIEnv* env, jobject object, jboolean visible);
    static void SetEnabled (JNIEnv* env, jobject object, jboolean enabled);
    static void SetWantsMouseNotifications (JNIEnv* env, jobject object, jboolean wants);
    static void SetCanBeAutomated (JNIEnv* env, jobject object, jboolean can);
    static void SetZOrder (JNIEnv* env, jobject object, int z);
    static void SetTransparency (JNIEnv* env, jobject object, double transparency);
    static void SetSkin (JNIEnv* env, jobject object, jstring skinName);
    static void UpdateGUIValue (JNIEnv* env, jobject object, double value);
    static bool AddChildComponent (JNIEnv* env, jobject object, jobject child);
    static bool RemoveChildComponent (JNIEnv* env, jobject object, jobject child);

    //==============================================================================
    /** The module link. Assigning it also records the link where lookups from Java threads read
        it, so they never read the weak reference while the message thread changes it. */
    class ModuleLink
    {
    public:
        explicit ModuleLink (ZephrinComponent& ownerToUse) : owner (ownerToUse) {}

        ModuleLink& operator= (ModulePanel* newModule);

        ModulePanel* get() const noexcept           { return module.get(); }
        operator ModulePanel*() const noexcept      { return get(); }
        ModulePanel* operator->() const noexcept    { return get(); }

    private:
        ZephrinComponent& owner;
        juce::WeakReference<ModulePanel> module;

        JUCE_DECLARE_NON_COPYABLE (ModuleLink)
    };

    /** The next id to hand out; one counter per bundle, first id 100. */
    static std::atomic<unsigned int> idGenerator;

    ZephrinObjects* zephrinObjects = nullptr;
    unsigned int zephrinID = 0;
    juce::Component* wrappedComponent = nullptr;
    jobject javaTwin = nullptr;
    juce::String name;
    juce::String displayName;
    bool wantsMouseNotifications = false;
    SkinObj skin;
    /** The module that holds the widget; set and cleared by the module. */
    ModuleLink module { *this };
    /** Set when the panel took the widget over: its Destroy, called once by the panel's
        destruction, deletes it. */
    bool ownedByPanel = false;
    bool canBeAutomated = false;
    bool performPanelFlag = false;
    bool hasDefault = false;
    double defaultValue = 0.0;
    juce::WeakReference<AutoParameter> hostParameter;
    bool gestureActive = false;
    /** User changes of the control are recorded for undo. */
    bool recordUndo = true;
    /** The next change records no undo step (a radio group member switched off by another's). */
    bool skipNextUndo = false;
    /** Set by a native from any thread; the controls read and clear it on the message thread. */
    std::atomic<bool> valueFromJava { false };
    juce::Array<juce::WeakReference<ZephrinComponentListener>> listeners;

    jmethodID onMouseMoveMethod = nullptr;
    jmethodID onMouseLeaveMethod = nullptr;
    jmethodID onLeftButtonDownMethod = nullptr;
    jmethodID onLeftButtonUpMethod = nullptr;
    jmethodID onRightButtonDownMethod = nullptr;
    jmethodID onRightButtonUpMethod = nullptr;
    jmethodID onLeftButtonDoubleClickMethod = nullptr;

    /** Widgets with this set are repainted when the rack resets its cached images. */
    bool usesImageCache = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinComponent)

private:
    void applySkin (const juce::Uuid& skinId);
    bool shouldNotify() const;
    void notifyJava (jmethodID method, const juce::MouseEvent& event, int flags);

    JUCE_DECLARE_NON_COPYABLE (ZephrinComponent)
};
