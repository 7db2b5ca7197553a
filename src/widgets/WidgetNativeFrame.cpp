#include "widgets/WidgetNativeFrame.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"

bool WidgetNativeFrame::onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

bool WidgetNativeFrame::exitFlagSet (const ExitThread* exitThread)
{
    return exitThread != nullptr && exitThread->threadShouldExit();
}

ExitThread* WidgetNativeFrame::exitThreadOf (ZephrinObjects* objects)
{
    return objects != nullptr ? objects->exitThread : nullptr;
}

Module* WidgetNativeFrame::findModule (ZephrinObjects* objects, jlong moduleID)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (rack == nullptr)
        return nullptr;

    const auto id = static_cast<unsigned int> (moduleID);

    for (auto* module : rack->registeredModules)
        if (module != nullptr && module->zephrinID == id)
            return module;

    return nullptr;
}

jlong WidgetNativeFrame::attach (JNIEnv* env, jobject object, Module& module, juce::Component& component, ZephrinComponent& widget)
{
    module.addAndMakeVisible (component, -1);
    module.AddZephrinComponent (&widget);

    if (env != nullptr && object != nullptr)
    {
        if (auto* twin = env->NewGlobalRef (object))
            widget.SetJavaObjectAndID (twin);

        if (auto* field = JavaCallIds::idsOfObject<JavaCalls::WidgetTwinFields> (env, object).nativePointer)
            env->SetLongField (object, field, static_cast<jlong> (reinterpret_cast<uintptr_t> (&widget)));

        ZephrinComponent::SetMouseNotificationFunctionPointers (env, object, &widget);
    }

    return static_cast<jlong> (widget.zephrinID);
}
