/*
 * Exercises the remote controls of Java modules from learning to clearing: binding a control of
 * another module, losing and finding it again, saving and loading the binding, and calls from Java
 * threads. The tests act mostly through JNI on the Java twin of a remote control and compare its
 * answers with the native state and the manager. Notices to the twins are read from the log of the
 * first module, and reading empties it, so a test takes the log before a step whose notices it
 * wants to see alone.
 */
#include "jvm/support/PatchTest.h"

#include "core/JavaHelpers.h"
#include "rack/RemoteControlManager.h"
#include "rack/ZephrinRemoteControl.h"
#include "support/MessageLoop.h"

namespace
{
/** Two remote modules in the user cabinet: the remote controls of the first learn the light of
    the second. */
class RemoteModules : public PatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        first = load ("RemoteModule");
        second = load ("RemoteModule");
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        // Drops whatever loading the modules logged, so that the tests start with an empty log.
        takeLog();
    }

    RemoteControlManager& manager()  { return *rack->remoteControlManager; }

    static ZephrinRemoteControl* remote (Module* module, const char* name)
    {
        // A null module and a component that is no remote control both give null.
        return module != nullptr ? dynamic_cast<ZephrinRemoteControl*> (module->GetZephrinComponentByName (name)) : nullptr;
    }

    static ZephrinComponent* light (Module* module)
    {
        return module != nullptr ? module->GetZephrinComponentByName ("light") : nullptr;
    }

    juce::String takeLog()  { return takeModuleLog (first); }

    /** A Java method of the remote control's twin that answers a string. */
    juce::String text (ZephrinRemoteControl* r, const char* name)
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (r->javaTwin));
        JniLocalRef<jstring> result (e, static_cast<jstring> (e->CallObjectMethod (r->javaTwin, e->GetMethodID (type.get(), name, "()Ljava/lang/String;"))));
        // The exception is taken before the string is read, because most JNI calls must not be
        // made while one is pending.
        EXPECT_EQ (takeException(), "") << name;
        return javaStringToText (e, result.get());
    }

    bool isLearned (ZephrinRemoteControl* r)
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (r->javaTwin));
        const bool learned = e->CallBooleanMethod (r->javaTwin, e->GetMethodID (type.get(), "IsLearned", "()Z")) == JNI_TRUE;
        EXPECT_EQ (takeException(), "");
        return learned;
    }

    /** Whether GetRemoteControlledControl answers the twin of that control (null for none). */
    bool controls (ZephrinRemoteControl* r, ZephrinComponent* control)
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (r->javaTwin));
        JniLocalRef<jobject> twin (e, e->CallObjectMethod (r->javaTwin, e->GetMethodID (type.get(), "GetRemoteControlledControl", "()Ljava/lang/Object;")));
        EXPECT_EQ (takeException(), "");

        // Passing null turns the question round: the answer is true only when the twin reports no
        // control at all.
        if (control == nullptr)
            return twin.get() == nullptr;

        // References to one Java object can differ in value, so IsSameObject compares them. The
        // null check comes first because IsSameObject holds two nulls to be the same, and a
        // control without a twin would then count as a match.
        return twin.get() != nullptr && e->IsSameObject (twin.get(), control->javaTwin);
    }

    void callVoid (ZephrinRemoteControl* r, const char* name)
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (r->javaTwin));
        e->CallVoidMethod (r->javaTwin, e->GetMethodID (type.get(), name, "()V"));
        EXPECT_EQ (takeException(), "") << name;
    }

    /** Learn mode for the remote control through its native, then a click on the control. */
    void learn (ZephrinRemoteControl* r, ZephrinComponent* clicked)
    {
        callVoid (r, "Learn");
        // The manager must be in learn mode before the click is passed on. A failure here leaves
        // only this helper, not the calling test.
        ASSERT_TRUE (manager().IsLearning());
        manager().LearnThisControl (clicked);
    }

    JavaModule* first = nullptr;
    JavaModule* second = nullptr;
};
}

TEST_F (RemoteModules, CreateRemoteControlBindsEachTwinOnItsModule)
{
    for (auto* module : { first, second })
    {
        for (auto [name, shown] : { std::pair { "remoteA", "Sweep" }, std::pair { "remoteB", "Depth" } })
        {
            auto* r = remote (module, name);
            ASSERT_NE (r, nullptr) << name;
            // The module is cast to its base class so that both sides compare as the same pointer
            // type.
            EXPECT_EQ (r->module.get(), static_cast<ModulePanel*> (module)) << name;
            EXPECT_EQ (r->remoteDisplayName, juce::String (shown));
            ASSERT_NE (r->javaTwin, nullptr);
            EXPECT_NE (r->changedMethod, nullptr);
            EXPECT_NE (r->deletingMethod, nullptr);
            EXPECT_TRUE (manager().remotes.contains (r));
        }
    }

    // Two modules with two remote controls each make four.
    EXPECT_EQ (manager().remotes.size(), 4);

    JniLocalRef<jclass> type (e, e->GetObjectClass (remote (first, "remoteA")->javaTwin));
    auto* create = e->GetMethodID (type.get(), "CreateRemoteControl", "(J)J");
    EXPECT_EQ (e->CallLongMethod (remote (first, "remoteA")->javaTwin, create, (jlong) 987654), 0) << "no such module";
    // The refused call must not have registered anything either, so the count stays at four.
    EXPECT_EQ (manager().remotes.size(), 4);
}

TEST_F (RemoteModules, LearningAControlOfAnotherModuleBindsItAndTellsTheTwin)
{
    auto* r = remote (first, "remoteA");
    learn (r, light (second));

    EXPECT_FALSE (manager().IsLearning());
    EXPECT_TRUE (isLearned (r));
    EXPECT_EQ (text (r, "GetControlName"), juce::String ("Light"));
    EXPECT_EQ (text (r, "GetModuleName"), second->name);
    EXPECT_TRUE (controls (r, light (second)));
    // The end of learning and the new binding together reach the twin as a single notice.
    EXPECT_EQ (takeLog(), juce::String ("remoteA changed;"));
}

TEST_F (RemoteModules, AControlOfItsOwnModuleBindsNothing)
{
    auto* r = remote (first, "remoteA");
    // The click falls on a control of the remote control's own module, which ends learn mode but
    // must leave no binding behind.
    learn (r, light (first));

    EXPECT_FALSE (manager().IsLearning());
    EXPECT_FALSE (isLearned (r));
    EXPECT_EQ (text (r, "GetControlName"), juce::String());
    EXPECT_TRUE (controls (r, nullptr));
    EXPECT_EQ (takeLog(), juce::String ("remoteA changed;")) << "only the end of learning";
}

TEST_F (RemoteModules, TheOverlayNamesTheBoundRemotesLastRegisteredFirstAndSparesTheOwnModule)
{
    learn (remote (first, "remoteA"), light (second));
    learn (remote (first, "remoteB"), light (second));

    // The overlay depends on who is learning: with remoteA in learn mode, the first module is the
    // one to be spared, while the light of the second gets the names.
    callVoid (remote (first, "remoteA"), "Learn");
    // remoteA shows "Sweep" and remoteB "Depth", so the one bound second is named first here.
    EXPECT_EQ (manager().OverlayTextFor (light (second)), juce::String ("Depth, Sweep"));
    EXPECT_EQ (manager().OverlayTextFor (light (first)), juce::String()) << "the learning remote's own module";

    // The image starts fully transparent and serves both passes. The pass that must draw nothing
    // comes first, so an alpha of 0 proves it, and any green found later comes from the second
    // pass.
    juce::Image image (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (image);
        rack->PaintRemoteLearnModeOnControl (g, light (first));
    }
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0) << "nothing drawn over the own module";

    {
        juce::Graphics g (image);
        rack->PaintRemoteLearnModeOnControl (g, light (second));
    }
    EXPECT_GT (image.getPixelAt (2, 2).getGreen(), 0);
    manager().StopLearning();
}

TEST_F (RemoteModules, DeletedControlIsReportedAndFoundAgainAfterUndo)
{
    auto* r = remote (first, "remoteA");
    learn (r, light (second));
    // Removes the notice of the learning just done, so that the log below holds only what the
    // deletion causes.
    takeLog();
    // The uuid is copied while the module still exists. It is the only way back to the module
    // after the undo, which restores it as another object.
    const auto uuid = second->uuid.toString();
    // A SafePointer turns null when its component is deleted, so the old light can be asked about
    // without touching freed memory.
    juce::Component::SafePointer<juce::Component> oldLight (light (second)->wrappedComponent);

    // A transaction of its own makes the single undo below take back the removal and not the steps
    // before it.
    rack->undoManager.beginNewTransaction();
    cabinet->Remove (second, true, true);
    // The pointer is dead from here until the lookup by uuid sets it again.
    second = nullptr;

    EXPECT_EQ (oldLight.getComponent(), nullptr) << "the light goes with its module";
    EXPECT_EQ (takeLog(), juce::String ("remoteA deleting;"));
    EXPECT_TRUE (controls (r, nullptr));
    // Being learned and having a target are separate states: the remote control still knows what
    // it was bound to while there is nothing to control.
    EXPECT_TRUE (isLearned (r)) << "the binding is kept";

    ASSERT_TRUE (rack->undoManager.undo());
    second = dynamic_cast<JavaModule*> (rack->findModuleByUuid (uuid));
    ASSERT_NE (second, nullptr);

    // One search interval at most.
    EXPECT_TRUE (holdsBeforeTimer ([r] { return r->target != nullptr; }, ZephrinRemoteControl::searchIntervalMs + 150));
    // Waits longer than the check above, because the lines below need the target even when it was
    // found late.
    ASSERT_TRUE (pumpMessagesUntil ([r] { return r->target != nullptr; }, 3000));

    EXPECT_TRUE (controls (r, light (second)));
    EXPECT_EQ (takeLog(), juce::String ("remoteA changed;"));
}

TEST_F (RemoteModules, SavedBindingRoundTripsAndIsFoundByDisplayName)
{
    auto* r = remote (first, "remoteA");
    learn (r, light (second));

    juce::ValueTree saved ("module");
    first->SaveToPresetTree (saved);
    // Each property name is the name of the remote control, a hyphen and the field, so several
    // remote controls can share one tree.
    EXPECT_EQ (saved.getProperty ("remoteA-moduleUniqueID").toString(), second->uuid.toString());
    EXPECT_EQ (saved.getProperty ("remoteA-controlName").toString(), juce::String ("Light"));
    EXPECT_EQ (saved.getProperty ("remoteA-controlInternalName").toString(), juce::String ("light"));
    EXPECT_EQ (saved.getProperty ("remoteA-remoteDisplayName").toString(), juce::String ("Sweep"));
    // A remote control that was never bound saves an empty control name.
    EXPECT_EQ (saved.getProperty ("remoteB-controlName").toString(), juce::String());

    // The binding must be gone before loading, or the checks below would pass on what was still in
    // memory.
    callVoid (r, "Clear");
    ASSERT_FALSE (isLearned (r));
    takeLog();

    // An internal name that no longer exists: the display name finds the control.
    saved.setProperty ("remoteA-controlInternalName", "renamed", nullptr);
    first->LoadFromPresetTree (saved);

    // The control is not expected to be found within the load itself, so messages are pumped until
    // the target appears.
    ASSERT_TRUE (pumpMessagesUntil ([r] { return r->target != nullptr; }, 3000));
    EXPECT_TRUE (controls (r, light (second)));
    // The search also repairs the binding: "renamed" came from the tree, and the internal name of
    // the control that was found replaces it.
    EXPECT_EQ (r->controlInternalName, juce::String ("light"));
    EXPECT_EQ (text (r, "GetControlName"), juce::String ("Light"));
    // Only this notice matters here, so other entries in the log do no harm.
    EXPECT_TRUE (takeLog().contains ("remoteA changed;"));
}

TEST_F (RemoteModules, ClearStopsLearningAndForgetsTheBindingButKeepsTheNames)
{
    auto* r = remote (first, "remoteA");
    learn (r, light (second));
    // The other remote control is the one learning, so this shows that Clear ends learn mode
    // whoever began it.
    callVoid (remote (first, "remoteB"), "Learn");
    ASSERT_TRUE (manager().IsLearning());

    callVoid (r, "Clear");

    EXPECT_FALSE (manager().IsLearning());
    EXPECT_FALSE (isLearned (r));
    EXPECT_TRUE (controls (r, nullptr));
    EXPECT_EQ (text (r, "GetControlName"), juce::String());
    // Clear empties the name of the control but leaves the name of the module, so a module name
    // alone does not mean that a binding exists.
    EXPECT_EQ (text (r, "GetModuleName"), second->name);
    EXPECT_EQ (r->remoteDisplayName, juce::String ("Sweep"));
    EXPECT_EQ (manager().OverlayTextFor (light (second)), juce::String());
}

TEST_F (RemoteModules, NativesFromAJavaThreadWhileTheOverlayPaints)
{
    learn (remote (first, "remoteA"), light (second));
    auto* r = remote (first, "remoteB");
    learn (r, light (second));

    JniLocalRef<jclass> type (e, e->GetObjectClass (r->javaTwin));
    auto* hammer = e->GetMethodID (type.get(), "hammerOnJavaThread", "(ILjava/lang/String;)Ljava/lang/Thread;");
    ASSERT_NE (hammer, nullptr);
    JniLocalRef<jstring> last (e, e->NewStringUTF ("Final"));
    JniLocalRef<jobject> thread (e, e->CallObjectMethod (r->javaTwin, hammer, (jint) 300, last.get()));
    ASSERT_EQ (takeException(), "");

    juce::Image image (juce::Image::ARGB, 40, 30, true);
    // Painting runs on the message thread while the Java thread calls natives, and the name
    // "Final" shows that its last change has arrived.
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        juce::Graphics g (image);
        rack->PaintRemoteLearnModeOnControl (g, light (second));
        return r->remoteDisplayName == "Final";
    }, 20000));

    JniLocalRef<jclass> threadClass (e, e->GetObjectClass (thread.get()));
    e->CallVoidMethod (thread.get(), e->GetMethodID (threadClass.get(), "join", "()V"));
    EXPECT_EQ (takeException(), "");
    pumpMessages (50);

    // The Java thread may leave learn mode on or off. Either is accepted, and it is switched off
    // so that the next step starts from a known state.
    if (manager().IsLearning())
        manager().StopLearning();

    callVoid (remote (first, "remoteA"), "Learn");
    // The binding of remoteB has outlived the calls, and only its name has changed: "Depth, Sweep"
    // has become "Final, Sweep".
    EXPECT_EQ (manager().OverlayTextFor (light (second)), juce::String ("Final, Sweep"));
    manager().StopLearning();
}

TEST_F (RemoteModules, AfterTheExitFlagGettersOnAJavaThreadAnswerNothingWithoutTheMessageThread)
{
    auto* r = remote (first, "remoteB");
    learn (r, light (second));
    // The remote control must be learned beforehand, or empty answers after the exit flag would
    // prove nothing.
    ASSERT_TRUE (isLearned (r));
    exitThread->signalThreadShouldExit();

    JniLocalRef<jclass> type (e, e->GetObjectClass (r->javaTwin));
    JniLocalRef<jobject> thread (e, e->CallObjectMethod (r->javaTwin, e->GetMethodID (type.get(), "startGetters", "()Ljava/lang/Thread;")));
    ASSERT_EQ (takeException(), "");
    JniLocalRef<jclass> threadClass (e, e->GetObjectClass (thread.get()));

    // The message thread answers nothing while it waits here: a getter that waited for it would
    // still be waiting when the generous deadline ends.
    e->CallVoidMethod (thread.get(), e->GetMethodID (threadClass.get(), "join", "(J)V"), (jlong) 30000);
    // A join with a time limit returns in both cases, so only isAlive tells whether the thread
    // ended or the limit ran out.
    const bool ended = e->CallBooleanMethod (thread.get(), e->GetMethodID (threadClass.get(), "isAlive", "()Z")) == JNI_FALSE;
    EXPECT_TRUE (ended) << "a getter waits for the message thread of a closing instance";

    // Pumping messages lets a stuck getter finish, so that its thread does not outlive the test.
    if (! ended)
        pumpMessagesUntil ([&] { return e->CallBooleanMethod (thread.get(), e->GetMethodID (threadClass.get(), "isAlive", "()Z")) == JNI_FALSE; }, 60000);

    JniLocalRef<jstring> answers (e, static_cast<jstring> (e->GetObjectField (r->javaTwin, e->GetFieldID (type.get(), "getterAnswers", "Ljava/lang/String;"))));
    // Four answers separated by bars: two empty texts, false and null, although the remote control
    // was learned a moment ago.
    EXPECT_EQ (javaStringToText (e, answers.get()), "||false|null");
}
