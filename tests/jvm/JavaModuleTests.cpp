/*
 * Loads Java modules into a rack, drives them from the C++ side and checks which calls reach Java
 * and which values come back. The test modules write the calls they receive to a static log;
 * takeLog reads and empties it, so a test drops the loading calls first and then compares the
 * exact text that its own steps caused. Other helpers read or change fields of the Java object
 * directly through JNI. The liveCount of a class description is followed through loading, copying
 * and removal, as it decides whether the class loader can be reset. The last test builds a whole
 * new rack and checks its built-in panels.
 */
#include "jvm/support/EngineInstanceTest.h"

#include "core/JavaModule.h"
#include "core/JavaModuleUndo.h"
#include "core/ZephrinObjects.h"
#include "performance/SnapshotManager.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "routing/IOModule.h"
#include "routing/PerformPanel.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/ResourceManager.h"

namespace
{
/** An instance whose natives reach the module services through its ZephrinCommonImpl. */
class JavaModuleTest : public EngineInstanceTest
{
protected:
    // Looks for the exact class name with slashes, such as "zephrintest/TestModule". Null means
    // that the engine holds no such class, either because it was not loaded or because a reset
    // dropped it.
    ModuleDescription* engineDescription (const juce::String& className)
    {
        for (auto* d : JavaEngine::mEngine->moduleDescriptions)
            if (d->moduleClassName == className)
                return d;

        return nullptr;
    }

    /** Takes the Java log of a test module class. */
    juce::String takeLog (const juce::String& className = "zephrintest/TestModule")
    {
        auto* d = engineDescription (className);

        if (d == nullptr)
            return "<class not loaded>";

        auto* e = env();
        // The field is read from the class that the engine loaded. FindClass on a thread without a
        // Java caller would search only the system class loader.
        auto* field = e->GetStaticFieldID (d->moduleClass, "log", "Ljava/lang/StringBuilder;");
        JniLocalRef<jobject> log (e, e->GetStaticObjectField (d->moduleClass, field));
        JniLocalRef<jclass> builder (e, e->GetObjectClass (log.get()));
        JniLocalRef<jstring> text (e, static_cast<jstring> (e->CallObjectMethod (log.get(), e->GetMethodID (builder.get(), "toString", "()Ljava/lang/String;"))));
        // Emptied in place after toString has made its copy, so the next call returns only what
        // was logged since. The log is static, so instances of one class share it.
        e->CallVoidMethod (log.get(), e->GetMethodID (builder.get(), "setLength", "(I)V"), 0);
        return javaStringToText (e, text.get());
    }

    // Looked up in the object's actual class, so methods that only the test module declares are
    // found as well.
    jmethodID method (JavaModule* module, const char* name, const char* signature)
    {
        JniLocalRef<jclass> type (env(), env()->GetObjectClass (module->javaObject));
        return env()->GetMethodID (type.get(), name, signature);
    }

    double gainOf (JavaModule* module)
    {
        JniLocalRef<jclass> type (env(), env()->GetObjectClass (module->javaObject));
        return env()->GetDoubleField (module->javaObject, env()->GetFieldID (type.get(), "gainValue", "D"));
    }

    bool booleanField (JavaModule* module, const char* name)
    {
        JniLocalRef<jclass> type (env(), env()->GetObjectClass (module->javaObject));
        return env()->GetBooleanField (module->javaObject, env()->GetFieldID (type.get(), name, "Z")) != JNI_FALSE;
    }

    // A null undoName reaches Java as a null string, which changes the gain without recording an
    // undo step.
    void changeGain (JavaModule* module, const char* undoName, double value)
    {
        JniLocalRef<jstring> name (env(), undoName != nullptr ? env()->NewStringUTF (undoName) : nullptr);
        env()->CallVoidMethod (module->javaObject, method (module, "changeGain", "(Ljava/lang/String;D)V"), name.get(), value);
        EXPECT_EQ (takeException(), "");
    }

    // Matches only the start of a line, for lines that end in a varying value such as a load time.
    bool logged (const juce::String& start) const
    {
        for (auto& line : logLines())
            if (line.startsWith (start))
                return true;

        return false;
    }

};

TEST_F (JavaModuleTest, APackedModuleConnectsAtItsRackWidthAndASecondOneReusesItsClass)
{
    auto* module = loadModule ("TestModule");

    EXPECT_TRUE (module->bConnected);
    EXPECT_NE (module->javaObject, nullptr);
    // 4.5 units at 72 pixels each give 324.
    EXPECT_EQ (module->getWidth(), 324) << "4.5 rack units";
    EXPECT_EQ (module->getHeight(), 360);
    EXPECT_EQ (module->getName(), "TestModule");
    EXPECT_TRUE (module->handlesKeyPresses) << "the probe key was refused";
    EXPECT_EQ (takeLog(), "Initialize;AddToSystem;");
    EXPECT_TRUE (logged ("Total module load time: "));
    ASSERT_NE (engineDescription ("zephrintest/TestModule"), nullptr);
    EXPECT_EQ (engineDescription ("zephrintest/TestModule")->liveCount, 1);

    // A fresh logger drops the lines of the first load, which would otherwise satisfy the search
    // below.
    mLogger = std::make_unique<CapturingLogger>();
    auto* second = loadModule ("TestModule");
    EXPECT_TRUE (second->bConnected);
    EXPECT_FALSE (logged ("Total module load time: ")) << "the class was known, no archive was read";
    EXPECT_EQ (engineDescription ("zephrintest/TestModule")->liveCount, 2);
}

TEST_F (JavaModuleTest, AClassWithoutInitializeFailsAndItsObjectIsStillDestroyed)
{
    auto* module = loadModule ("NoInitializeModule", false);

    EXPECT_FALSE (module->bConnected);
    // The Java object is created before Initialize is looked for, so a failed module still owns
    // one and counts as 1. Its removal must therefore call Destroy and bring the count back to 0.
    EXPECT_NE (module->javaObject, nullptr);
    EXPECT_EQ (module->getWidth(), 0) << "the width was set before Initialize was looked for";
    EXPECT_EQ (engineDescription ("zephrintest/NoInitializeModule")->liveCount, 1);

    cabinet->Remove (module, true, false);
    EXPECT_EQ (takeLog ("zephrintest/NoInitializeModule"), "Destroy;");
    EXPECT_EQ (engineDescription ("zephrintest/NoInitializeModule")->liveCount, 0);
}

TEST_F (JavaModuleTest, AThrowingInitializeIsLoggedAndADuplicateOfItGivesItsCountBack)
{
    auto* module = loadModule ("ThrowingInitializeModule", false);

    EXPECT_FALSE (module->bConnected);
    const auto lines = logLines();
    const auto at = lines.indexOf ("ERROR: Exception occurred calling Initialize().");
    ASSERT_GE (at, 0);
    EXPECT_TRUE (lines[at + 1].contains ("no panel today")) << lines[at + 1];

    {
        // The copy lives only in this block, so the count goes from 1 to 2 and must be back at 1
        // after it. Its infoClassName is empty, so the count cannot be given back by that name.
        JavaModule copy (module);
        EXPECT_FALSE (copy.bConnected);
        EXPECT_NE (copy.javaObject, nullptr);
        EXPECT_TRUE (copy.infoClassName.isEmpty());
        EXPECT_EQ (engineDescription ("zephrintest/ThrowingInitializeModule")->liveCount, 2);
    }

    EXPECT_EQ (engineDescription ("zephrintest/ThrowingInitializeModule")->liveCount, 1)
        << "the failed copy gives back the count of the class it was made of";

    cabinet->Remove (module, true, false);
    // The reset drops the class only when no live module is counted, so a count leaked by the copy
    // would show here as a description that is still found.
    JavaEngine::mEngine->ResetClassLoader();
    EXPECT_EQ (engineDescription ("zephrintest/ThrowingInitializeModule"), nullptr) << "no live module holds the reset back";
}

TEST_F (JavaModuleTest, ADuplicateIsANewConnectedObjectCarryingTheJavaState)
{
    auto* source = loadModule ("TestModule");
    changeGain (source, "Gain", 0.8);
    rack->SelectModule (source->zephrinID, true, true);
    rack->undoManager.clearUndoHistory();
    // Drops the calls of the source's own loading, so that the sequence checked at the end can
    // only come from the duplication.
    takeLog();

    auto* copy = rack->DuplicateSelectedModules (true, false, source, false);
    // Passing true moves the components to their final places, so sizes are not read in the middle
    // of an animation.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);

    ASSERT_NE (copy, nullptr);
    EXPECT_TRUE (copy->bConnected);
    EXPECT_FALSE (env()->IsSameObject (copy->javaObject, source->javaObject));
    EXPECT_EQ (copy->infoClassName, "zephrintest/TestModule");
    EXPECT_EQ (copy->getWidth(), 324);
    // The gain was changed to 0.8 after the source had loaded, so the copy can only have it from
    // the source's state.
    EXPECT_DOUBLE_EQ (gainOf (copy), 0.8);
    EXPECT_EQ (engineDescription ("zephrintest/TestModule")->liveCount, 2);
    EXPECT_TRUE (takeLog().contains ("Initialize;AddToSystem;GetStateInformation;"));
}

TEST_F (JavaModuleTest, DestroyingAModuleTellsJavaAndReleasesItsResources)
{
    auto* module = loadModule ("TestModule");
    // Copied by value, because the module is gone when the ids are looked up again.
    const auto ids = module->usedResourceIDs;
    // Stops the test if the list has another size; an empty one would let the loop at the end pass
    // without checking anything.
    ASSERT_EQ (ids.size(), 4);
    takeLog();

    cabinet->Remove (module, true, false);

    EXPECT_EQ (takeLog(), "Destroy;");
    EXPECT_EQ (engineDescription ("zephrintest/TestModule")->liveCount, 0);

    for (auto& id : ids)
        EXPECT_EQ (ResourceManager::FindResource (id, false), nullptr);
}

TEST_F (JavaModuleTest, KeysReachJavaWithCodeCharacterIndexAndModifiers)
{
    using K = juce::KeyPress;
    auto* module = loadModule ("TestModule");
    takeLog();

    // The expected text holds key code, character, index and modifiers. Shift with 'a' typed as
    // 'A' gives 97, 65, 0 and 1. F35 and rewind have an index, 50 and 72, and no character.
    // 0x123456 has no index, and its code 1193046 is passed as the character too.
    const struct { K key; juce::String expected; } cases[] = {
        { K ('a', juce::ModifierKeys::shiftModifier, 'A'), "key 97 65 0 1;" },
        { K (K::F35Key), "key " + juce::String (K::F35Key) + " 0 50 0;" },
        { K (K::rewindKey), "key " + juce::String (K::rewindKey) + " 0 72 0;" },
        { K (0x123456), "key 1193046 1193046 0 0;" },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (module->keyPressed (c.key));
        EXPECT_EQ (takeLog(), c.expected);
    }

    module->handlesKeyPresses = false;
    EXPECT_FALSE (module->keyPressed (K ('b'))) << "Java took it, but the module does not consume keys";
}

TEST_F (JavaModuleTest, RandomizeResetAndVariationListReachJava)
{
    auto* module = loadModule ("TestModule");
    takeLog();

    module->RandomizeModule();
    module->ResetModule();
    // Java receives this call as OnVariationListChanged.
    module->OnShapshotListChanged();

    EXPECT_EQ (takeLog(), "OnRandomized;OnReset;OnVariationListChanged;");
}

TEST_F (JavaModuleTest, OneBypassIsOneUndoStepAndUndoTellsJava)
{
    auto* module = loadModule ("TestModule");
    rack->undoManager.clearUndoHistory();

    EXPECT_TRUE (module->CanBeBypassed());
    module->Bypass (true, true);

    EXPECT_TRUE (module->bypassed);
    EXPECT_TRUE (booleanField (module, "isBypassed"));
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "ByPass Module");
    EXPECT_EQ (rack->undoManager.getNumActionsInCurrentTransaction(), 1);

    // The module is already bypassed, so this changes nothing and must not record a step. The new
    // transaction below closes the current one, so the single undo takes back the first bypass and
    // leaves nothing more to undo.
    module->Bypass (true, true);
    rack->undoManager.beginNewTransaction();
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_FALSE (module->bypassed);
    EXPECT_FALSE (booleanField (module, "isBypassed"));
    EXPECT_FALSE (rack->undoManager.canUndo()) << "the repeated bypass recorded nothing";

    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_TRUE (module->bypassed);
    EXPECT_TRUE (booleanField (module, "isBypassed"));
}

TEST_F (JavaModuleTest, PresetStateRoundTripsThroughJavaBetweenTheLoadingCalls)
{
    auto* module = loadModule ("TestModule");
    changeGain (module, "Gain", 0.25);
    takeLog();

    juce::ValueTree node ("module_0");
    module->SaveToPresetTree (node);
    // Eight bytes is the size of one Java double, which is enough for the gain.
    EXPECT_EQ (node.getProperty ("ModuleStateData").getBinaryData()->getSize(), 8u);

    changeGain (module, "Gain", 0.9);
    // The gain was moved to 0.9 after saving, so reading 0.25 below proves that the stored state
    // was applied.
    module->LoadFromPresetTree (node);

    EXPECT_DOUBLE_EQ (gainOf (module), 0.25);
    EXPECT_EQ (takeLog(), "GetStateInformation;SetPresetLoadingStatus true;SetStateInformation;SetPresetLoadingStatus false;");

    // The flag is set by hand to send the save down the variation path, where Java is asked for
    // GetStateInformationForVariations instead.
    rack->snapshotManager->bSaving = true;
    juce::ValueTree variation ("v");
    module->SaveToPresetTree (variation);
    rack->snapshotManager->bSaving = false;
    EXPECT_FALSE (variation.hasProperty ("ModuleStateData")) << "an empty Java state is not stored";

    // The first load has no state data, so Java gets only the two status calls with no
    // SetStateInformation between them. The second load does have data, but with
    // variationsAffectThisModule off it must not reach Java at all, so the log holds one pair of
    // calls.
    rack->snapshotManager->bRecalling = true;
    module->LoadFromPresetTree (variation);
    module->variationsAffectThisModule = false;
    module->LoadFromPresetTree (node);
    rack->snapshotManager->bRecalling = false;

    EXPECT_EQ (takeLog(), "GetStateInformationForVariations;SetVariationLoadingStatus true;SetVariationLoadingStatus false;");
}

TEST_F (JavaModuleTest, AJavaUndoStepGivesBackTheOldAndNewValues)
{
    auto* module = loadModule ("TestModule");
    rack->undoManager.clearUndoHistory();
    takeLog();

    // Sets the starting value of 0.6 that the second undo below has to give back.
    changeGain (module, nullptr, 0.6);
    EXPECT_FALSE (rack->undoManager.canUndo()) << "no name, no step";

    changeGain (module, "Gain", 0.7);
    // The gain goes from 0.6 to 0.7 to 0.8 in two named steps. The first undo reports 0.7 and the
    // second 0.6, then the redo reports 0.7, the new value of the first step.
    changeGain (module, "More Gain", 0.8);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "More Gain");
    EXPECT_EQ (takeLog(), "") << "recording does not call Java back";

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (takeLog(), "OnUndoRedo gain 0.7 null;");
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (takeLog(), "OnUndoRedo gain 0.6 null;");
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (takeLog(), "OnUndoRedo gain 0.7 null;");

    JniLocalRef<jstring> key (env(), env()->NewStringUTF ("label"));
    JniLocalRef<jstring> name (env(), env()->NewStringUTF ("Rename"));
    JniLocalRef<jstring> before (env(), env()->NewStringUTF ("old"));
    JniLocalRef<jstring> after (env(), env()->NewStringUTF ("new"));
    const auto changeLabel = method (module, "changeLabel", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/Object;Ljava/lang/Object;)V");
    env()->CallVoidMethod (module->javaObject, changeLabel, key.get(), name.get(), before.get(), after.get());
    ASSERT_EQ (takeException(), "");
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Rename");

    ASSERT_TRUE (rack->undoManager.undo());
    // The logged fields are the key, a number and an object. A text change fills the object and
    // leaves the number at 0.0, while a gain change fills the number and leaves the object null.
    EXPECT_EQ (takeLog(), "OnUndoRedo label 0.0 old;");

    // Removing the module keeps the undo history, so the undone "Rename" step can still be redone
    // without its module. It has to report success, because JUCE's UndoManager clears its history
    // when an action fails.
    cabinet->Remove (module, true, false);
    takeLog();
    EXPECT_TRUE (rack->undoManager.redo()) << "a step whose module is gone still succeeds";
    EXPECT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (takeLog(), "");
}

TEST_F (JavaModuleTest, BinaryResourcesArePrivateCopiesFoundByKindOrder)
{
    auto* module = loadModule ("TestModule");
    const auto resourceMethod = method (module, "resource", "(Ljava/lang/String;)Ljava/nio/ByteBuffer;");

    // Fetches a resource through the Java module and returns its bytes. A null buffer gives an
    // empty block, and an unknown name must take that way without an exception.
    auto fetch = [&] (const char* resourceName) -> juce::MemoryBlock
    {
        JniLocalRef<jstring> name (env(), env()->NewStringUTF (resourceName));
        JniLocalRef<jobject> buffer (env(), env()->CallObjectMethod (module->javaObject, resourceMethod, name.get()));
        EXPECT_EQ (takeException(), "");

        if (! buffer)
            return {};

        const auto size = (size_t) env()->GetDirectBufferCapacity (buffer.get());
        auto* bytes = env()->GetDirectBufferAddress (buffer.get());

        // Writing into the buffer must not reach the shared resource.
        juce::MemoryBlock copy (bytes, size);

        // The bytes were copied out first, so the write does not change the result. An empty
        // buffer has no first byte to write.
        if (size > 0)
            static_cast<char*> (bytes)[0] = 'X';

        return copy;
    };

    auto fileBytes = [] (const char* path)
    {
        juce::MemoryBlock bytes;
        // The expected bytes come from the source tree and not from the packed module, so the
        // comparison covers packing and loading too.
        juce::File (ZEPHRIN_SOURCE_ROOT).getChildFile ("java/modules/testmodule/data").getChildFile (path).loadFileAsData (bytes);
        return bytes;
    };

    EXPECT_EQ (fetch ("click"), fileBytes ("click.wav")) << "audio before image";
    EXPECT_EQ (fetch ("knob"), fileBytes ("knob.svg"));
    EXPECT_EQ (fetch ("table"), fileBytes ("table.bin"));
    // The first fetch of this name left an 'X' in byte 0 of its buffer, which would show here if
    // the buffers shared memory.
    EXPECT_EQ (fetch ("click"), fileBytes ("click.wav")) << "the earlier write changed only the copy";
    EXPECT_TRUE (fetch ("missing").isEmpty());
}

TEST_F (JavaModuleTest, ANewRackHoldsTheIOPanelsCabinetThenThePerformPanels)
{
    // The old rack goes first and the shared pointer to it is cleared, so the new one is not built
    // while objects still refers to a deleted manager.
    rack.reset();
    objects.cabinetMgr = nullptr;
    rack = std::make_unique<CabinetMgr> (&objects, true);

    ASSERT_EQ (rack->cabinetList.size(), 2);
    auto* ioCabinet = rack->cabinetList[0];
    auto* performCabinet = rack->cabinetList[1];
    EXPECT_EQ (ioCabinet->zephrinID, rack->ioCabinetID);

    auto* io = rack->ioModule.get();
    auto* perform = rack->performModule.get();
    ASSERT_NE (io, nullptr);
    ASSERT_NE (perform, nullptr);
    EXPECT_EQ (ioCabinet->getModule (0), io);
    EXPECT_EQ (performCabinet->getModule (0), perform);

    EXPECT_TRUE (io->bConnected);
    EXPECT_TRUE (perform->bConnected);
    EXPECT_TRUE (io->bBuiltIn && perform->bBuiltIn);
    EXPECT_EQ (io->ModuleClassName (false), "zephrin/system/IOPanel");
    EXPECT_EQ (perform->ModuleClassName (false), "com/ravodizarid/performer/Performer");
    // Both ids are fixed values that a newly built rack has to reproduce.
    EXPECT_EQ (io->uuid.toString(), "18d51667907d40449df0ea8f414ce103");
    EXPECT_EQ (perform->uuid.toString(), "69fb54225d164813be73868585dc4a57");
    EXPECT_FALSE (io->variationsAffectThisModule);

    EXPECT_EQ (io->getHeight(), 149);
    EXPECT_EQ (perform->getHeight(), 89);
    EXPECT_EQ (ioCabinet->getHeight(), 149);
    EXPECT_EQ (performCabinet->getHeight(), 89);
    EXPECT_EQ (io->getMinWidth(), 921) << "the width of its plate";
    EXPECT_EQ (perform->getMinWidth(), 921);
    // The panel is as wide as the cabinet without its left and right sides, while getMinWidth
    // stays at 921.
    EXPECT_EQ (io->getWidth(), ioCabinet->getWidth() - ioCabinet->leftWidth - ioCabinet->rightWidth) << "the panel fills its cabinet";

    rack->DeleteAll (true);
    EXPECT_EQ (rack->cabinetList.size(), 2) << "the built-in cabinets survive a clear";
}
}
