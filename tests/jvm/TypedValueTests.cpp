/*
 * Takes a value typed into the tooltip's edit field through the module's Java code into a native
 * control, and back again through undo and redo. The fixture binds the control to the Java twin,
 * then empties the undo history and the log, so a test can compare their whole content. Tests open
 * the editor, close it with hideEditor, and read the result from the log, the control's value and
 * the undo manager.
 */
#include "jvm/support/PatchTest.h"

#include "rack/ZephrinToolTip.h"
#include "rack/ZephrinToolTipManager.h"
#include "support/MessageLoop.h"
#include "unit/TestControl.h"

#include <cmath>

namespace
{
/** A remote module whose value control is a native test control bound to the module's Java
    twin "level": the module's Java code answers its bubble text and takes its typed values. */
class TypedValues : public PatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        module = load ("RemoteModule");
        ASSERT_NE (module, nullptr);

        control = std::make_unique<TestControl> (&objects, "", "");
        module->addAndMakeVisible (*control);
        module->AddZephrinComponent (control.get());

        JniLocalRef<jclass> type (e, e->GetObjectClass (module->javaObject));
        JniLocalRef<jobject> twin (e, e->GetObjectField (module->javaObject, e->GetFieldID (type.get(), "level", "Lzephrintest/RemoteModule$Control;")));
        ASSERT_EQ (takeException(), "");
        ASSERT_NE (twin.get(), nullptr);
        // The control is given a global reference because the local one does not outlive this
        // method.
        control->SetJavaObjectAndID (e->NewGlobalRef (twin.get()));
        ASSERT_EQ (control->displayName, juce::String ("Level"));

        rack->undoManager.clearUndoHistory();
        takeLog();
    }

    void TearDown() override
    {
        // rack is null when SetUp stopped early. The tips go first, while the control they were
        // opened on still exists.
        if (rack != nullptr)
            rack->toolTipManager->RemoveAll();

        // The control is a child of the module, so it is released before the base takes the module
        // down.
        control.reset();
        PatchTest::TearDown();
    }

    ZephrinToolTipManager& tips()  { return *rack->toolTipManager; }
    ZephrinToolTip* tip()          { return tips().tips.isEmpty() ? nullptr : tips().tips.getFirst(); }

    juce::String takeLog()  { return takeModuleLog (module); }

    /** Opens the edit field and answers its editor. */
    juce::TextEditor* openEditor()
    {
        tips().EditTip (control.get());

        // Null at either stage lets the test stop at its ASSERT_NE instead of following a missing
        // tip.
        if (tip() == nullptr || tip()->editLabel == nullptr)
            return nullptr;

        return tip()->editLabel->getCurrentTextEditor();
    }

    JavaModule* module = nullptr;
    std::unique_ptr<TestControl> control;
};
}

TEST_F (TypedValues, JavaReadsTheNumberOfATypedText)
{
    // Leading spaces and the trailing word are passed over and the exponent counts: 2.5e1 gives
    // 25.
    EXPECT_EQ (ZephrinToolTip::ParseValue ("  2.5e1 volts"), 25.0);
    EXPECT_EQ (ZephrinToolTip::ParseValue ("-.5"), -0.5);
    // Java's reading takes no word for a number, which JUCE's reading would.
    EXPECT_EQ (ZephrinToolTip::ParseValue ("inf"), 0.0);
    EXPECT_EQ (ZephrinToolTip::ParseValue ("volts"), 0.0);
}

TEST_F (TypedValues, TypedTextReachesTheModuleAsOneUndoStepAndTheBubbleReopensWithJavasText)
{
    auto* editor = openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), juce::String ("0.50 units")) << "the module's tooltip text";

    editor->setText ("0.75 units");
    // Passing false keeps the edited text, which sends it to the module; true would discard it.
    tip()->editLabel->hideEditor (false);

    EXPECT_EQ (takeLog(), juce::String ("EditComponentValue level 0.75 0.75 units;"));
    EXPECT_EQ (control->value, 0.75) << "the module set its control";
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Edit Level"));
    EXPECT_EQ (rack->undoManager.getNumActionsInCurrentTransaction(), 1);

    ASSERT_NE (tip(), nullptr);
    EXPECT_TRUE (tip()->monitoring);
    EXPECT_TRUE (tip()->closeOnMouseMove);
    // The bubble text is refreshed through the message loop, so it is waited for.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return tip()->bubbleText.getText() == "Level \n0.75 units"; }, 3000))
        << tip()->bubbleText.getText();

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (control->value, 0.5);
    EXPECT_FALSE (rack->undoManager.canUndo()) << "one step";
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (control->value, 0.75);
}

TEST_F (TypedValues, TheSameTextOrEscapeTellsTheModuleNothing)
{
    // The first pass commits the untouched text; the second types 0.9 and discards it. Neither may
    // leave a log line or an undo step.
    for (const bool escape : { false, true })
    {
        auto* editor = openEditor();
        ASSERT_NE (editor, nullptr);

        if (escape)
            editor->setText ("0.9");

        tip()->editLabel->hideEditor (escape);
        EXPECT_EQ (takeLog(), juce::String()) << (escape ? "escape" : "same text");
        EXPECT_EQ (control->value, 0.5);
        EXPECT_FALSE (rack->undoManager.canUndo());
    }
}
