/*
 * Checks that cables stay in step with the modules and cabinets they join. Each test starts from
 * the patch that SetUp loads: two cables, one between the modules of a cabinet and one leading out
 * of it. The tests then remove, undo, move, duplicate or save, and compare the cable list, the
 * drawn ends, the saved tree or the mixed sound.
 */
#include "jvm/support/PatchTest.h"

// The rack carries cables: removal, destruction, moves and duplication take the cables along.

namespace
{
class RackCables : public PatchTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT inside a called function leaves only that function. The wrapper stops
        // SetUp too, before a test can use the module pointers unset.
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        ASSERT_NO_FATAL_FAILURE (loadHalfRampPatch (source, gain));
    }

    /** Every cable's ends lie at the centres of its jacks. */
    ::testing::AssertionResult endsFollowJacks()
    {
        // The first cable that fails decides the result and is named in it. A cable with a free
        // end counts as a failure, and an empty list passes.
        for (auto* cable : cables->cables)
        {
            auto* jack1 = cable->getJack1 (true);
            auto* jack2 = cable->getJack2 (true);

            if (jack1 == nullptr || jack2 == nullptr)
                return ::testing::AssertionFailure() << "cable " << (int) cable->zephrinID << " has a free end";

            if (cable->end1Point != jack1->CentreInCableMgr().toFloat() || cable->end2Point != jack2->CentreInCableMgr().toFloat())
                return ::testing::AssertionFailure() << "cable " << (int) cable->zephrinID << " ends at "
                                                     << cable->end1Point.toString() << " / " << cable->end2Point.toString();
        }

        return ::testing::AssertionSuccess();
    }

    // Reads a static flag of the Java class, so it still works once the module is gone.
    // gainJavaObject must hold a live reference when this is called.
    bool gainCabledAtDestroy()
    {
        auto* gainClass = e->GetObjectClass (gainJavaObject);
        return e->GetStaticBooleanField (gainClass, e->GetStaticFieldID (gainClass, "cabledAtDestroy", "Z")) != JNI_FALSE;
    }

    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
    // Null except in the destruction test, which creates the global reference and deletes it
    // again.
    jobject gainJavaObject = nullptr;
};

TEST_F (RackCables, RemovingAModuleWithCablesIsOneStepWhoseUndoRestoresBoth)
{
    // Hearing the ramp first gives the silence after the removal its meaning.
    ASSERT_TRUE (carriesHalfRamp (mix (128)));

    // Starts a fresh transaction, so the module and its cables are recorded together and a single
    // undo can bring back both.
    rack->undoManager.beginNewTransaction();
    cabinet->Remove (gain, true, true);

    EXPECT_TRUE (cables->cables.isEmpty());
    EXPECT_TRUE (isSilent (mix (128)));

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_FALSE (rack->undoManager.canUndo()) << "one step";
    EXPECT_EQ (cables->cables.size(), 2);
    EXPECT_TRUE (carriesHalfRamp (mix (128))) << "the audio runs again";

    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_TRUE (cables->cables.isEmpty());
}

TEST_F (RackCables, UndoingARemovalRestoresCablesBeyondTheFirstSubJacks)
{
    auto* holder = multiJack (gain, "In");
    // Automatic sizing is off while jacks are added by hand and on again before the cable is
    // connected to index 7.
    cables->multiJacksAutoSizeOn = false;
    holder->AddNewJack (false);
    holder->AddNewJack (false);
    cables->multiJacksAutoSizeOn = true;
    ASSERT_NE (connect (subJack (source, "Out", 1), holder->GetJack (7)), nullptr);
    // Copied before the removal, because the restored module is looked up by its uuid and not
    // through the old pointer.
    const auto uuid = gain->uuid.toString();

    rack->undoManager.beginNewTransaction();
    cabinet->Remove (gain, true, true);
    ASSERT_TRUE (rack->undoManager.undo());

    auto* restored = dynamic_cast<JavaModule*> (rack->findModuleByUuid (uuid));
    ASSERT_NE (restored, nullptr);
    auto* again = multiJack (restored, "In");
    ASSERT_NE (again, nullptr);
    // Must hold before index 7 is read below. A cable id of 0 there would mean that the jack is
    // free.
    ASSERT_GE (again->GetNumJacks(), 8);
    EXPECT_NE (again->GetJack (7)->cableId, 0u) << "the record grew the multi-jack to its index";
    EXPECT_EQ (cables->cables.size(), 3);
}

TEST_F (RackCables, DestructionDeletesTheCablesBeforeJavaDestroy)
{
    // The global reference keeps the Java object, and so its class, reachable after the native
    // module is gone.
    gainJavaObject = e->NewGlobalRef (gain->javaObject);

    cabinet->Remove (gain, true, false);

    EXPECT_FALSE (gainCabledAtDestroy()) << "Java heard Disconnect first";
    EXPECT_TRUE (cables->cables.isEmpty());
    e->DeleteGlobalRef (gainJavaObject);
}

TEST_F (RackCables, CableEndsFollowMovedModulesAndCabinets)
{
    EXPECT_TRUE (endsFollowJacks());
    // The second end of this cable sits on the gain module, so moving that module by 100 must
    // shift the point by exactly 100.
    const auto before = cables->cables[0]->end2Point;

    gain->setTopLeftPosition (gain->getX() + 100, gain->getY());
    EXPECT_EQ (cables->cables[0]->end2Point, before + juce::Point<float> (100.0f, 0.0f));
    EXPECT_TRUE (endsFollowJacks()) << "after a module moved";

    // Inserting at the cabinet's own index pushes it down. Its modules keep their places inside
    // it, yet the cable ends must move.
    rack->Add (rack->cabinetList.indexOf (cabinet), false);
    EXPECT_TRUE (endsFollowJacks()) << "after a cabinet was put above";
}

TEST_F (RackCables, DuplicatingACabinetCopiesInnerAndAskedForOutsideCables)
{
    struct Case
    {
        bool inner, outside;
        // The patch has one inner and one outside cable, so copying both turns 2 cables into 4.
        int newCables;
    };

    for (const auto c : { Case { false, false, 0 }, Case { true, false, 1 }, Case { true, true, 2 } })
    {
        const auto before = cables->cables.size();
        auto* copy = rack->Duplicate (cabinet, c.inner, c.outside);
        ASSERT_NE (copy, nullptr);

        EXPECT_EQ (cables->cables.size() - before, c.newCables) << c.inner << c.outside;
        EXPECT_TRUE (endsFollowJacks());
        // Takes the copy and its cables away, so that the next case starts from the original
        // patch.
        rack->Remove (copy, true, false);
    }
}

TEST_F (RackCables, MissingInfoListsTheMultiJacksOfAModule)
{
    juce::ValueTree node ("cabinet");
    cabinet->SaveToPresetTree (node);

    const auto info = node.getChild (1).getChildWithName ("missingInfo");
    ASSERT_TRUE (info.isValid());
    EXPECT_EQ ((int) info["NumJacks"], 2);
    ASSERT_EQ (info.getNumChildren(), 2);

    // Column 0 is the node's type and the others follow the order of the keys, which is why the
    // loop compares key k with column k + 1.
    const char* expected[][7] = { { "Jack0", "60", "40", "24", "24", "In", "0" },
                                  { "Jack1", "60", "120", "24", "24", "Out", "1" } };

    for (int i = 0; i < 2; ++i)
    {
        const auto jack = info.getChild (i);
        EXPECT_EQ (jack.getType().toString(), expected[i][0]);
        const char* keys[] = { "x", "y", "w", "h", "name", "type" };

        for (int k = 0; k < 6; ++k)
            EXPECT_EQ (jack[keys[k]].toString(), expected[i][k + 1]) << keys[k];
    }

    // Two multi-jacks at one place are written once.
    multiJack (gain, "Out")->setTopLeftPosition (60, 40);
    juce::ValueTree again ("cabinet");
    cabinet->SaveToPresetTree (again);
    EXPECT_EQ ((int) again.getChild (1).getChildWithName ("missingInfo")["NumJacks"], 1);
}
} // namespace
