/*
 * Replays a change by calling the module's Java undo/redo method with a key, a number and an
 * object. Undo and redo differ only in the pair they pass to handBack, which searches the rack's
 * registered modules afresh each time. The step therefore holds no module pointer, only global
 * references that its destructor releases.
 */
#include "core/JavaModuleUndo.h"

#include "core/JavaEngine.h"
#include "core/JavaModule.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"

JavaModuleUndo::JavaModuleUndo (ZephrinObjects* objects, double before, jobject beforeObject, double after, jobject afterObject,
                                juce::String identifier, jstring key)
    : instanceObjects (objects),
      oldValue (before),
      oldObject (beforeObject),
      newValue (after),
      newObject (afterObject),
      moduleIdentifier (identifier),
      undoKey (key)
{
}

JavaModuleUndo::~JavaModuleUndo()
{
    if (auto* env = JavaEngine::GetOrCreate().GetJNIEnv())
    {
        // The cast gives the list one element type, without which it would not compile.
        for (auto* reference : { static_cast<jobject> (undoKey), oldObject, newObject })
            if (reference != nullptr)
                env->DeleteGlobalRef (reference);
    }
}

bool JavaModuleUndo::perform()
{
    // For a change from 0.2 to 0.7, recording sends nothing, undo sends 0.2 and redo 0.7.
    if (bFirstPerform)
    {
        bFirstPerform = false;
        return true;
    }

    handBack (newValue, newObject);
    return true;
}

bool JavaModuleUndo::undo()
{
    handBack (oldValue, oldObject);
    // True even if no module took the value: on false, JUCE's UndoManager clears its history.
    return true;
}

void JavaModuleUndo::handBack (double value, jobject object)
{
    auto* rack = instanceObjects != nullptr ? instanceObjects->cabinetMgr : nullptr;

    if (rack == nullptr || JavaEngine::mEngine == nullptr)
        return;

    for (auto* module : rack->registeredModules)
    {
        if (module == nullptr || module->uuid.toString() != moduleIdentifier)
            continue;

        auto* javaModule = dynamic_cast<JavaModule*> (module);

        if (javaModule != nullptr && javaModule->javaObject != nullptr && javaModule->moduleDescription.onUndoRedoMethod != nullptr)
            JavaEngine::mEngine->Call (javaModule->javaObject, javaModule->moduleDescription.onUndoRedoMethod,
                                       undoKey, value, object);

        // The first match ends the search, even without a Java method to call.
        return;
    }
}
