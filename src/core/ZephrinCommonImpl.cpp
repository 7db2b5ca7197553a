#include "core/ZephrinCommonImpl.h"

#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"
#include "widgets/ZephrinComponent.h"

ZephrinCommonImpl::ZephrinCommonImpl (ZephrinObjects* objectsToUse)
    : objects (objectsToUse),
      updateQueue (std::make_unique<ThreadSafeZephrinComponentManager>())
{
}

ZephrinCommonImpl::~ZephrinCommonImpl() = default;

ModulePanel* ZephrinCommonImpl::findModule (jlong moduleID) const
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    return rack != nullptr ? rack->findModuleByID (static_cast<unsigned int> (moduleID)) : nullptr;
}

//==============================================================================
void ZephrinCommonImpl::ZephrinComponent_SetPosition (JNIEnv* env, jobject object, jint x, jint y)
{
    ZephrinComponent::SetPosition (env, object, x, y);
}

void ZephrinCommonImpl::ZephrinComponent_SetSize (JNIEnv* env, jobject object, jint w, jint h)
{
    ZephrinComponent::SetSize (env, object, w, h);
}

void ZephrinCommonImpl::ZephrinComponent_SetVisible (JNIEnv* env, jobject object, jboolean visible)
{
    ZephrinComponent::SetVisible (env, object, visible);
}

void ZephrinCommonImpl::ZephrinComponent_SetEnabled (JNIEnv* env, jobject object, jboolean enabled)
{
    ZephrinComponent::SetEnabled (env, object, enabled);
}

void ZephrinCommonImpl::ZephrinComponent_SetSkin (JNIEnv* env, jobject object, jstring skinName)
{
    ZephrinComponent::SetSkin (env, object, skinName);
}

void ZephrinCommonImpl::ZephrinComponent_UpdateGUIValue (JNIEnv* env, jobject object, jdouble value)
{
    ZephrinComponent::UpdateGUIValue (env, object, value);
}

void ZephrinCommonImpl::ZephrinComponent_SetZOrder (JNIEnv* env, jobject object, jint z)
{
    ZephrinComponent::SetZOrder (env, object, z);
}

void ZephrinCommonImpl::ZephrinComponent_SetCanBeAutomated (JNIEnv* env, jobject object, jboolean can)
{
    ZephrinComponent::SetCanBeAutomated (env, object, can);
}

void ZephrinCommonImpl::ZephrinComponent_SetTransparency (JNIEnv* env, jobject object, jdouble transparency)
{
    ZephrinComponent::SetTransparency (env, object, transparency);
}

void ZephrinCommonImpl::ZephrinComponent_SetWantsMouseNotifications (JNIEnv* env, jobject object, jboolean wants)
{
    ZephrinComponent::SetWantsMouseNotifications (env, object, wants);
}

jboolean ZephrinCommonImpl::ZephrinComponent_AddChildComponent (JNIEnv* env, jobject object, jobject child)
{
    return ZephrinComponent::AddChildComponent (env, object, child) ? JNI_TRUE : JNI_FALSE;
}

jboolean ZephrinCommonImpl::ZephrinComponent_RemoveChildComponent (JNIEnv* env, jobject object, jobject child)
{
    return ZephrinComponent::RemoveChildComponent (env, object, child) ? JNI_TRUE : JNI_FALSE;
}
