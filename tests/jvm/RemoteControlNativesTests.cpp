/*
 * Tests a remote control's native methods through a Java twin, both on the test's own thread and
 * from Java threads while the message thread paints. The set-up puts the remote control on one
 * panel and a paintable control on another, then gives the twin the native handles it calls back
 * with. Changes made by a Java thread are awaited by pumping messages.
 */
#include "jvm/support/EngineInstanceTest.h"

#include "core/ExitThread.h"
#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "rack/RemoteControlManager.h"
#include "rack/ZephrinRemoteControl.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"

namespace
{
/** A learnable control of another module that the overlay is painted on. */
struct PaintedControl : public juce::Component,
                        public ZephrinComponent
{
    // The object is its own JUCE component, hence the second argument. Its size matches the 60 by
    // 40 image that the painting test draws into.
    explicit PaintedControl (ZephrinObjects* objects) : ZephrinComponent (objects, this)  { setSize (60, 40); }
};

/** An instance with a panel holding one remote control bound to a Java twin of
    widgettest.RemoteTwin, and a control of another panel. */
class RemoteControlNatives : public EngineInstanceTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (EngineInstanceTest::SetUp());

        module = &addPanel();
        otherModule = &addPanel();
        control = std::make_unique<PaintedControl> (&objects);
        otherModule->AddZephrinComponent (control.get());

        twinClass = loadTestClass ("widgettest.RemoteTwin");
        ASSERT_NE (twinClass, nullptr);

        remote = ZephrinRemoteControl::CreateFor (*module);
        // The fixture keeps this global reference for itself and hands the remote control a second
        // one, so releaseOwnParts deletes only its own.
        twin = e->NewGlobalRef (newObject (twinClass));
        remote->SetJavaObjectAndID (e->NewGlobalRef (twin));
        remote->CacheTwinCallbacks (e, twin);
        // The cast to ZephrinComponent comes before the conversion to a number, because with
        // several base classes the address of the base part can differ from that of the whole
        // object.
        call ("bindTo", "(JJJ)V", address(), (jlong) module->zephrinID,
              (jlong) reinterpret_cast<uintptr_t> (static_cast<ZephrinComponent*> (remote)));
    }

    bool handsOverTestClasses() const override  { return true; }

    void releaseOwnParts() override
    {
        // The twin is still null when the set-up stopped early.
        if (twin != nullptr)
            e->DeleteGlobalRef (twin);

        control.reset();
    }

    template <typename... Args>
    void call (const char* name, const char* signature, Args... args)
    {
        auto* method = e->GetMethodID (twinClass, name, signature);
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_NE (method, nullptr) << name;
        e->CallVoidMethod (twin, method, args...);
        EXPECT_EQ (takeException(), "") << name;
    }

    jint intField (const char* name)  { return e->GetIntField (twin, e->GetFieldID (twinClass, name, "I")); }

    Module* module = nullptr;
    Module* otherModule = nullptr;
    std::unique_ptr<PaintedControl> control;
    ZephrinRemoteControl* remote = nullptr;
    jclass twinClass = nullptr;
    jobject twin = nullptr;
};
}

TEST_F (RemoteControlNatives, DisplayNameFromAJavaThreadArrivesOnTheMessageThreadAndNullIsIgnored)
{
    call ("nameOnJavaThread", "(Ljava/lang/String;)V", e->NewStringUTF ("Sweep"));
    EXPECT_TRUE (pumpMessagesUntil ([this] { return remote->remoteDisplayName == "Sweep"; }));

    call ("nameOnJavaThread", "(Ljava/lang/String;)V", (jstring) nullptr);
    // Nothing signals that a null was ignored, so the test gives a wrong change 50 ms to arrive
    // and then compares the name.
    pumpMessages (50);
    EXPECT_EQ (remote->remoteDisplayName, juce::String ("Sweep"));
}

TEST_F (RemoteControlNatives, StopLearningTellsTheLearningTwin)
{
    rack->remoteControlManager->StartLearning (remote);
    // No control was chosen in between, yet the twin must hear of exactly one change.
    rack->remoteControlManager->StopLearning();
    EXPECT_EQ (intField ("changed"), 1);
}

TEST_F (RemoteControlNatives, NativesFromAJavaThreadWhileTheOverlayPaints)
{
    auto* method = e->GetMethodID (twinClass, "hammerOnJavaThread", "(ILjava/lang/String;)Ljava/lang/Thread;");
    ASSERT_NE (method, nullptr);
    JniLocalRef<jstring> last (e, e->NewStringUTF ("Final"));
    JniLocalRef<jobject> thread (e, e->CallObjectMethod (twin, method, (jint) 300, last.get()));
    ASSERT_EQ (takeException(), "");

    juce::Image image (juce::Image::ARGB, 60, 40, true);
    // Painting repeats until the last name arrives, so that it overlaps with the calls of the Java
    // thread.
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        juce::Graphics g (image);
        rack->PaintRemoteLearnModeOnControl (g, control.get());
        return remote->remoteDisplayName == "Final";
    }, 20000));

    auto* join = e->GetMethodID (e->GetObjectClass (thread.get()), "join", "()V");
    // The thread has to end before the fixture releases the twin it works on.
    e->CallVoidMethod (thread.get(), join);
    EXPECT_EQ (takeException(), "");
    pumpMessages (50);
    // The image started out cleared, so green in its centre can only come from the overlay.
    EXPECT_EQ (image.getPixelAt (30, 20).getGreen() > 0, true);
}
