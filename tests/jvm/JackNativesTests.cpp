/*
 * Checks the native methods that give a Java module its jacks, against a running JVM and a loaded
 * gain module. The fixture makes bare Java objects, stores the address of the patch's objects in
 * each, calls the create natives on them through JNI, and turns the returned ids back into
 * components through the rack. A test then compares what the call left behind in the component
 * tree, the cable registry and, in one case, the Java object. An object has to carry that address
 * before a native is called on it, so twin() comes before create().
 */
#include "jvm/support/PatchTest.h"

#include "support/MessageLoop.h"

#include <atomic>
#include <thread>

// The natives through which Java modules build their jacks, called as Java calls them.

namespace
{
class JackNatives : public PatchTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns only from that function. The macro makes
        // this one return as well, before e is used.
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        gain = load ("GainModule");
        // FindClass hands out a local reference. The global one stays valid until TearDown and on
        // other threads, which the threaded test relies on. A class that is not found ends up as
        // null here and fails the checks below.
        jackClass = (jclass) e->NewGlobalRef (e->FindClass ("zephrin/core/Jack"));
        multiJackClass = (jclass) e->NewGlobalRef (e->FindClass ("zephrin/core/MultiJack"));
        ASSERT_NE (jackClass, nullptr);
        ASSERT_NE (multiJackClass, nullptr);
    }

    // googletest runs this even when SetUp failed, hence the null checks. The references go before
    // the base class is torn down, because deleting them needs e.
    void TearDown() override
    {
        for (auto* ref : twins)
            e->DeleteGlobalRef (ref);

        if (jackClass != nullptr)
            e->DeleteGlobalRef (jackClass);

        if (multiJackClass != nullptr)
            e->DeleteGlobalRef (multiJackClass);

        PatchTest::TearDown();
    }

    /** A bare Java twin of that class, naming this instance. */
    jobject twin (jclass type, const char* name)
    {
        JniLocalRef<jobject> local (e, e->NewObject (type, e->GetMethodID (type, "<init>", "()V")));
        // The local reference ends with this call, so the object is kept by a global one, which
        // TearDown deletes through the twins list.
        auto* object = e->NewGlobalRef (local.get());
        twins.push_back (object);
        auto* base = e->FindClass ("zephrin/core/ZephrinComponent");
        // The field is a Java long (signature J), so the address is turned into an integer first.
        // FindClass and GetFieldID use the base class, where both fields are declared.
        e->SetLongField (object, e->GetFieldID (base, "zephrinObjects", "J"), (jlong) reinterpret_cast<uintptr_t> (&objects));
        JniLocalRef<jstring> text (e, e->NewStringUTF (name));
        e->SetObjectField (object, e->GetFieldID (base, "componentName", "Ljava/lang/String;"), text.get());
        return object;
    }

    // Java's values() lists the constants in declaration order, so the array index equals the
    // ordinal: 3 gives the constant whose ordinal() is 3.
    jobject jackType (int ordinal)
    {
        auto* type = e->FindClass ("zephrin/core/Jack$JackType");
        auto* values = (jobjectArray) e->CallStaticObjectMethod (type, e->GetStaticMethodID (type, "values", "()[Lzephrin/core/Jack$JackType;"));
        return e->GetObjectArrayElement (values, ordinal);
    }

    // Both create natives take a module id and a jack type and return a long, so one signature
    // serves for both. The result is the new component's id, or 0 when nothing was made. A Java
    // exception is recorded as a failure, but the test goes on.
    jlong create (jobject object, jclass type, const char* method, jlong moduleID, int ordinal)
    {
        auto* id = e->GetMethodID (type, method, "(JLzephrin/core/Jack$JackType;)J");
        const auto result = e->CallLongMethod (object, id, moduleID, jackType (ordinal));
        EXPECT_EQ (takeException(), "");
        return result;
    }

    void addToMultiJack (jobject jack, jobject target)
    {
        e->CallVoidMethod (jack, e->GetMethodID (jackClass, "AddToMultiJack", "(Lzephrin/core/MultiJack;)V"), target);
        EXPECT_EQ (takeException(), "");
    }

    // Ids travel through Java as 64-bit longs, while the rack looks them up as unsigned ints.
    ZephrinComponent* widget (jlong id)
    {
        return rack->GetZephrinComponent ((unsigned int) id);
    }

    /** A multi-jack and a jack of that type, made through their natives on the gain module. */
    struct Pair
    {
        jobject multiTwin = nullptr, jackTwin = nullptr;
        ZephrinMultiJack* holder = nullptr;
        ZephrinJack* jack = nullptr;
    };

    // Both objects get the same name and ordinal. A component of another type, or none, becomes
    // null in the casts, so callers check holder and jack before using them.
    Pair makePair (const char* name, int ordinal)
    {
        Pair made;
        made.multiTwin = twin (multiJackClass, name);
        made.jackTwin = twin (jackClass, name);
        made.holder = dynamic_cast<ZephrinMultiJack*> (widget (create (made.multiTwin, multiJackClass, "CreateMultiJackGUIObject", gain->zephrinID, ordinal)));
        made.jack = dynamic_cast<ZephrinJack*> (widget (create (made.jackTwin, jackClass, "CreateJackGUIObject", gain->zephrinID, ordinal)));
        return made;
    }

    JavaModule* gain = nullptr;
    jclass jackClass = nullptr;
    jclass multiJackClass = nullptr;
    std::vector<jobject> twins;
};

TEST_F (JackNatives, AMultiJackForAModuleThatDoesNotExistIsNotMade)
{
    // No module is expected to have the id 987654. Both natives must answer 0, and create() also
    // checks that neither threw.
    EXPECT_EQ (create (twin (multiJackClass, "Lost"), multiJackClass, "CreateMultiJackGUIObject", 987654, 0), 0);
    EXPECT_EQ (create (twin (jackClass, "Lost"), jackClass, "CreateJackGUIObject", 987654, 1), 0);
}

TEST_F (JackNatives, AJackAddedToAMultiJackBecomesItsHiddenFirstSubJack)
{
    const auto [multi, single, holder, jack] = makePair ("Extra", 0);
    ASSERT_NE (jack, nullptr);
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (jack->getParentComponent(), gain) << "a new jack sits on its module";
    EXPECT_EQ (cables->GetJack (jack->zephrinID), jack) << "and is registered";

    // The jack is the receiver and the multi-jack the argument. The jack moves from the module to
    // the holder, takes index 0 and is hidden.
    addToMultiJack (single, multi);

    EXPECT_EQ (holder->GetJack (0), jack);
    EXPECT_EQ (jack->getParentComponent(), holder);
    EXPECT_FALSE (jack->isVisible());
}

TEST_F (JackNatives, AMultiJackIsNoSubJack)
{
    auto* first = twin (multiJackClass, "First");
    auto* second = twin (multiJackClass, "Second");
    const auto firstId = create (first, multiJackClass, "CreateMultiJackGUIObject", gain->zephrinID, 0);
    const auto secondId = create (second, multiJackClass, "CreateMultiJackGUIObject", gain->zephrinID, 0);

    // Java cannot make that call; the native is given a multi-jack as its jack directly.
    ZephrinJack::AddToMultiJack (e, first, second);

    auto* holder = dynamic_cast<ZephrinMultiJack*> (widget (secondId));
    ASSERT_NE (holder, nullptr);
    // A refused call changes neither side: the holder stays empty and the other multi-jack stays
    // on the module.
    EXPECT_EQ (holder->GetNumJacks(), 0);
    EXPECT_EQ (widget (firstId)->wrappedComponent->getParentComponent(), gain);
}

TEST_F (JackNatives, OrdinalThreeIsAMidiOutputWithTheMidiSkinAndBus)
{
    const auto [multi, single, holder, jack] = makePair ("Midi", 3);
    ASSERT_NE (holder, nullptr);
    ASSERT_NE (jack, nullptr);

    EXPECT_EQ (jack->jackType, ZephrinJack::midiOutput);
    EXPECT_EQ (holder->jackType, 3);
    EXPECT_EQ (holder->WantsSkinType(), "midijack");
    // The type maps to a bus kind of its own numbering: jack type 3 gives bus kind 2.
    EXPECT_EQ (ZephrinMultiJack::BusKind (holder->jackType), 2);
    EXPECT_NE (jack->connectMethod, nullptr);
    EXPECT_NE (holder->addJackMethod, nullptr);
}

TEST_F (JackNatives, AddNewJackReturnsTheSubJackJavaAttached)
{
    auto* holder = multiJack (gain, "In");
    ASSERT_NE (holder, nullptr);
    // The count before adding fixes the numbers below: with six sub-jacks at indices 0 to 5, the
    // new one is at index 6 and the count is 7.
    ASSERT_EQ (holder->GetNumJacks(), 6);

    auto* added = holder->AddNewJack (false);

    ASSERT_NE (added, nullptr);
    EXPECT_EQ (holder->GetNumJacks(), 7);
    EXPECT_EQ (holder->GetJack (6), added);
    EXPECT_EQ (added->name, "In") << "sub-jacks carry their multi-jack's name";
    // The Java object is asked for its count too, since the native and the Java side must agree
    // after the addition.
    auto* type = e->GetObjectClass (holder->javaTwin);
    EXPECT_EQ (e->CallIntMethod (holder->javaTwin, e->GetMethodID (type, "GetNumJacks", "()I")), 7);
}

TEST_F (JackNatives, AddingFromAnotherThreadChangesComponentsOnlyUnderTheMessageLock)
{
    // Plain variables instead of structured bindings, which a lambda cannot capture before C++20.
    const auto made = makePair ("Threaded", 0);
    auto* multi = made.multiTwin;
    auto* single = made.jackTwin;
    auto* holder = made.holder;
    auto* jack = made.jack;
    ASSERT_NE (holder, nullptr);
    ASSERT_NE (jack, nullptr);

    // JUCE calls the listener on the thread that changes the parent, so the check is made on the
    // very thread that does the work. Each call overwrites the flag, and both flags are atomic
    // because the test thread reads them.
    struct LockWitness : public juce::ComponentListener
    {
        void componentParentHierarchyChanged (juce::Component&) override
        {
            auto* mm = juce::MessageManager::getInstance();
            locked = mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager();
            seen = true;
        }

        std::atomic<bool> seen { false }, locked { false };
    } witness;

    jack->addComponentListener (&witness);
    std::atomic<bool> done { false };

    std::thread caller ([&]
    {
        // A JNIEnv belongs to one thread, so this thread gets its own instead of using e. The two
        // objects and the class are global references and may cross threads.
        auto* threadEnv = JavaEngine::mEngine->GetJNIEnv();
        threadEnv->CallVoidMethod (single, threadEnv->GetMethodID (jackClass, "AddToMultiJack", "(Lzephrin/core/MultiJack;)V"), multi);
        threadEnv->ExceptionClear();
        done = true;
    });

    // Messages are pumped before joining: a thread that waits for the message lock gets it only
    // while the message loop runs, so joining first could block both threads for good.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return done.load(); }));
    caller.join();
    // The witness lives on this stack, so it is taken off the jack before it goes out of scope.
    jack->removeComponentListener (&witness);

    EXPECT_EQ (holder->GetJack (0), jack);
    EXPECT_TRUE (witness.seen.load());
    EXPECT_TRUE (witness.locked.load());
}

TEST_F (JackNatives, ARemovedSubJackLeavesTheRegistryAtOnce)
{
    auto* holder = multiJack (gain, "In");
    auto* jack = holder->GetJack (2);
    // The id is copied first, because the jack is deleted later and must not be read then.
    const auto id = jack->zephrinID;
    ASSERT_EQ (cables->GetJack (id), jack);

    holder->RemoveJack (id, false);

    EXPECT_EQ (cables->GetJack (id), nullptr) << "lookups never reach the dying jack";
    EXPECT_EQ (holder->GetNumJacks(), 5);
    EXPECT_FALSE (gain->jacks.contains (jack));
    // Deletion is deferred and needs the message loop, so the test pumps it, allowing 2000 ms for
    // a 200 ms delay.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return holder->pendingDelete.isEmpty(); }, 2000)) << "deleted 200 ms later";
}
} // namespace
