/*
 * Supplies the shared steps behind the widget natives: thread and exit checks, module lookup, and
 * the hand-over of a new widget. While create holds the lock, place puts the widget on its module
 * before bindTwin links it to the Java object.
 */
#include "widgets/WidgetNativeFrame.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/ZephrinObjects.h"
#include "widgets/WidgetHost.h"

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

ModulePanel* WidgetNativeFrame::findModule (ZephrinObjects* objects, jlong moduleID)
{
    auto* host = WidgetHost::of (objects);
    return host != nullptr ? host->findModule (moduleID) : nullptr;
}

void WidgetNativeFrame::place (ModulePanel& module, std::unique_ptr<juce::Component> component, ZephrinComponent& widget)
{
    module.addAndMakeVisible (*component, -1);
    module.AdoptZephrinComponent (&widget);
    // Ownership is let go last, once the module has adopted the widget.
    component.release();
}

void WidgetNativeFrame::bindTwin (JNIEnv* env, jobject object, ZephrinComponent& widget)
{
    if (env == nullptr || object == nullptr)
        return;

    // The caller's local reference ends with the native call, so the widget keeps a global one.
    if (auto* twin = env->NewGlobalRef (object))
        widget.SetJavaObjectAndID (twin);

    // Going through uintptr_t keeps a 32-bit address from being sign-extended.
    if (auto* field = JavaCallIds::idsOfObject<JavaCalls::WidgetTwinFields> (env, object).nativePointer)
        env->SetLongField (object, field, static_cast<jlong> (reinterpret_cast<uintptr_t> (&widget)));

    ZephrinComponent::SetMouseNotificationFunctionPointers (env, object, &widget);
}
