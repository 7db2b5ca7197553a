#pragma once

#include "ZephrinCommon.h"
#include "widgets/WidgetHost.h"

#include <memory>

struct ZephrinObjects;
class ThreadSafeZephrinComponentManager;

/** The native side of the Java natives of one plug-in instance: the entry library calls these
    methods on the instance's object. Families that are not overridden give the empty result. */
class ZephrinCommonImpl : public ZephrinCommon,
                          public WidgetHost
{
public:
    explicit ZephrinCommonImpl (ZephrinObjects* objects);
    ~ZephrinCommonImpl() override;

    // zephrin/core/ZephrinComponent
    void ZephrinComponent_SetPosition (JNIEnv*, jobject, jint x, jint y) override;
    void ZephrinComponent_SetSize (JNIEnv*, jobject, jint w, jint h) override;
    void ZephrinComponent_SetVisible (JNIEnv*, jobject, jboolean visible) override;
    void ZephrinComponent_SetEnabled (JNIEnv*, jobject, jboolean enabled) override;
    void ZephrinComponent_SetSkin (JNIEnv*, jobject, jstring skinName) override;
    void ZephrinComponent_UpdateGUIValue (JNIEnv*, jobject, jdouble value) override;
    void ZephrinComponent_SetZOrder (JNIEnv*, jobject, jint z) override;
    void ZephrinComponent_SetCanBeAutomated (JNIEnv*, jobject, jboolean can) override;
    void ZephrinComponent_SetTransparency (JNIEnv*, jobject, jdouble transparency) override;
    void ZephrinComponent_SetWantsMouseNotifications (JNIEnv*, jobject, jboolean wants) override;
    jboolean ZephrinComponent_AddChildComponent (JNIEnv*, jobject, jobject child) override;
    jboolean ZephrinComponent_RemoveChildComponent (JNIEnv*, jobject, jobject child) override;

    ThreadSafeZephrinComponentManager* getUpdateQueue() const override  { return updateQueue.get(); }
    ModulePanel* findModule (jlong moduleID) const override;

    ZephrinObjects* const objects;

    /** The widget update queue of the instance's rack, drained on the message thread. */
    std::unique_ptr<ThreadSafeZephrinComponentManager> updateQueue;
};
