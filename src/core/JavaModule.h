#pragma once

#include "core/ModuleDescription.h"
#include "rack/Module.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

class ZephResource;

/** A module panel bound to an object of its module file's main Java class.

    A module is made, loaded once from a module file (which registers its resources, hands its
    classes to the engine and connects the Java object), then duplicated or destroyed by the rack.
    All of it runs on the message thread. A module file without code loads without a Java object. */
class JavaModule : public Module
{
public:
    /** A new panel, 200 by 360, with no module file and no Java object yet. */
    explicit JavaModule (ZephrinObjects* objects);

    /** A duplicate: connected to a new Java object of the source's class, carrying the state of
        the source's widgets. It stays unconnected when the source has no class or the connection
        fails. */
    explicit JavaModule (JavaModule* source);

    /** Deletes the cables on the jacks, tells Java, releases the resources and the Java object. */
    ~JavaModule() override;

    /** Reads the module file at that full path; false when it cannot be read or its Java object cannot be made. */
    bool Load (juce::String path);
    bool Load (juce::InputStream* stream);

    /** Creates and initialises the Java object of the slash-separated class; true when connected. */
    bool ConnectToModule (const char* className, unsigned int componentId, jobject classLoader);

    virtual juce::String GetCopyrightMessage() const                  { return copyrightMessage; }

    /** The Java class's slash-separated name; with bStripPackage only the part after the last "/".
        A module loaded without code answers with its file's main class. */
    virtual juce::String ModuleClassName (bool bStripPackage);

    /** Unloads the skin and deletes the module. */
    void Destroy() override;

    /** Adds the resources of the module file and of the skin, each at most once. */
    void GetResourcesUsed (juce::Array<ZephResource*>& resources) override;

    juce::String GetClassName() const                                 { return infoClassName; }

    /** The package of the class with dots, or the whole name when it has no package. */
    juce::String GetPackageName();

    virtual void OnShapshotListChanged();

    //==============================================================================
    // Behaviour in the rack

    bool keyPressed (const juce::KeyPress& key) override;
    void CopyExtraStuff (Module* source, bool withUndo) override;
    void RandomizeModule() override;
    void ResetModule() override;
    bool CanBeBypassed() override;
    void Bypass (bool bypass, bool withUndo) override;
    void SaveToPresetTree (juce::ValueTree& node) override;
    void LoadFromPresetTree (const juce::ValueTree& node) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    juce::String GetTooltipText (ZephrinComponent* widget) override;
    void EditWidgetValue (ZephrinComponent& widget, double value, const juce::String& text) override;

    /** A value tree read from outside bytes, after a bounded check that they hold one; invalid when not. */
    static juce::ValueTree ReadCheckedTree (juce::InputStream& stream);

    /** The third argument of _NotifyKeyPress for a JUCE key code; 0 for keys without an index. */
    static int KeyIndex (int keyCode);

    //==============================================================================
    // Module services that the instance's ZephrinCommon forwards to; any thread.

    /** The registered module whose component id the calling Java module object carries, or null.
        Off the message thread the caller holds the rack's registryLock while it uses the module. */
    static JavaModule* FindCallingModule (JNIEnv* env, jobject caller);

    /** The instance context that the calling Java object names, or null. */
    static ZephrinObjects* CallerObjects (JNIEnv* env, jobject caller);

    /** Records a change that Java already made as one undo step of its own (two values). */
    static void CreateUndoNode (JNIEnv* env, jobject caller, jstring key, jstring name, jdouble firstValue, jdouble secondValue);

    /** The same with two Java objects. */
    static void CreateUndoNodeObj (JNIEnv* env, jobject caller, jstring key, jstring name, jobject firstObject, jobject secondObject);

    /** A new direct byte buffer holding a copy of the named binary, audio or image resource, or null. */
    static jobject GetBinaryResource (JNIEnv* env, jobject caller, jstring name);

    //==============================================================================
    juce::String infoClassName;
    bool bConnected = false;
    bool bBuiltIn = false;
    jobject javaObject = nullptr;
    ModuleDescription moduleDescription;
    int infoHeight = 0;
    int infoWidth = 0;
    juce::String copyrightMessage;
    int buildNumber = 0;
    /** Each id is matched by one reference this module holds in the resource registry. */
    juce::Array<juce::Uuid> usedResourceIDs;
    jmethodID fileDroppedMethod = nullptr;
    jmethodID notifyKeyPressMethod = nullptr;
    juce::HashMap<juce::String, juce::MouseCursor> customCursors;

private:
    bool loadTree (const juce::ValueTree& root);
    void loadResources (const juce::ValueTree& resources);
    bool loadCode (const juce::ValueTree& code);
    void copyWidgetStates (JavaModule& source);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavaModule)
};
