/*
 * Runs the rack's perform panel on a live engine and checks how its labels, knobs and buttons keep
 * names, values and mappings in step. Each test finds controls by their untranslated names, acts
 * through the label editor, the mapping manager or the panel itself, and then reads the labels,
 * the mapped target knob and the undo history. The fixture loads the target module first and
 * empties the undo history last, so the undo checks count only steps made by the test. The second
 * fixture repeats the central cases with a translated label, where the shown text differs from the
 * name used for lookup.
 */
#include "jvm/support/PatchTest.h"

#include "core/ZephrinConstants.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapshotManager.h"
#include "rack/ModuleNoteTape.h"
#include "routing/PerformPanel.h"
#include "support/DisplayWidgetTestSupport.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinLabel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The label's text colour marks a name as default or given by the user, so the tests read it as
// the visible sign of a rename.
constexpr juce::uint32 grey = PerformParameter::defaultNameColour;
constexpr juce::uint32 white = PerformParameter::ownNameColour;

/** The rack's perform panel built from its embedded module file on a running engine; a level
    module's knob, shown as "Cutoff", is the mapping target. */
class PerformPanelTest : public PatchTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion leaves only the function it stands in. Without this wrapper a failed
        // base set-up would go on to read the panel from an incomplete rack.
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        panel = rack->performModule.get();
        ASSERT_NE (panel, nullptr);
        ASSERT_EQ (panel->parameters.size(), 13) << "nine knobs and four buttons with labels";

        auto* level = load ("LevelModule");
        ASSERT_NE (level, nullptr);
        // The lookup uses the component's name "Level". The display name is changed afterwards,
        // and it is the one the learn test expects on the perform label.
        target = dynamic_cast<ZephrinKnob*> (level->GetZephrinComponentByName ("Level"));
        ASSERT_NE (target, nullptr);
        target->displayName = "Cutoff";
        // Must stay the last step of the set-up: several tests take canUndo() as proof of what
        // they recorded themselves.
        rack->undoManager.clearUndoHistory();
    }

    // Numbers count from 1 as in the panel's names. The cast gives null both for an unknown name
    // and for a component of another type.
    ZephrinKnob* knob (int n)        { return dynamic_cast<ZephrinKnob*> (panel->GetZephrinComponentByName ("Knob " + juce::String (n))); }
    ZephrinButton* button (int n)    { return dynamic_cast<ZephrinButton*> (panel->GetZephrinComponentByName ("Button " + juce::String (n))); }
    ZephrinLabel* label (const juce::String& name)  { return dynamic_cast<ZephrinLabel*> (panel->GetZephrinComponentByName (name)); }
    ControlMappingManager& mappings()  { return *rack->controlMappingManager; }

    /** Types the text into the label's editor and closes it, as the user does. */
    void edit (ZephrinLabel& l, const juce::String& text)
    {
        // The text goes into the open editor without a change message, and hideEditor (false) then
        // closes it keeping the contents, so the label's own commit path does the renaming. A
        // failed assertion here leaves only this helper.
        l.showEditor();
        auto* editor = l.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, false);
        l.hideEditor (false);
    }

    static juce::uint32 colourOf (ZephrinLabel& l)  { return l.findColour (juce::Label::textColourId).getARGB(); }

    PerformPanelModule* panel = nullptr;
    ZephrinKnob* target = nullptr;
};

TEST_F (PerformPanelTest, AFreshPanelShowsItsDefaultNamesInGreyAtValueZero)
{
    // Numbers 1 to 9 are knobs and 10 to 13 are buttons 1 to 4: n = 11 looks up "buttonText2" and
    // expects "Button 2".
    for (int n = 1; n <= 13; ++n)
    {
        const bool isKnob = n <= 9;
        const int number = isKnob ? n : n - 9;
        SCOPED_TRACE (number);
        auto* l = label ((isKnob ? "knobText" : "buttonText") + juce::String (number));
        ASSERT_NE (l, nullptr);
        EXPECT_EQ (l->getText(), (isKnob ? "Knob " : "Button ") + juce::String (number));
        EXPECT_EQ (colourOf (*l), grey);
    }

    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ (knob (n)->GetComponentNormalizedValue(), 0.0) << n;
}

TEST_F (PerformPanelTest, RenamingInTheLabelEditorIsOneUndoableStep)
{
    auto* l = label ("knobText3");
    edit (*l, "Cutoff");

    EXPECT_EQ (l->getText(), juce::String ("Cutoff"));
    EXPECT_EQ (colourOf (*l), white);
    // The knob keeps its default name in front and shows the user's name in brackets, while the
    // label shows the user's name alone.
    EXPECT_EQ (knob (3)->displayName, juce::String ("Knob 3 (Cutoff)"));
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Edit Performance Control Name"));
    EXPECT_EQ (rack->undoManager.getNumActionsInCurrentTransaction(), 1);

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (l->getText(), juce::String ("Knob 3"));
    EXPECT_EQ (colourOf (*l), grey);
    // The history was empty before the edit, so anything left after one undo would be a second
    // step from the same rename.
    EXPECT_FALSE (rack->undoManager.canUndo()) << "one step only";

    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (l->getText(), juce::String ("Cutoff"));
    EXPECT_EQ (colourOf (*l), white);
}

TEST_F (PerformPanelTest, AnEditorClosedUnchangedRecordsNothing)
{
    auto* l = label ("knobText4");
    // Types the text already shown, so the editor opens and closes without a change of name.
    edit (*l, "Knob 4");
    EXPECT_FALSE (rack->undoManager.canUndo());
    EXPECT_EQ (colourOf (*l), grey);
}

TEST_F (PerformPanelTest, LearningAMappingRenamesTheKnobAsAnUndoStep)
{
    // Learning needs this order: learn mode on, then the control to be learned, then a move of the
    // panel knob that is to drive it.
    mappings().SetLearnMode (true, 0);
    ASSERT_TRUE (mappings().SetLearnControl (target, true));

    // The synchronous notification runs the listeners before setValue returns, so the results can
    // be checked at once without pumping messages.
    knob (5)->setValue (0.7, juce::sendNotificationSync);

    EXPECT_EQ (label ("knobText5")->getText(), juce::String ("Cutoff"));
    EXPECT_TRUE (mappings().IsPerformanceControlControllingAnything ("Knob 5"));
    EXPECT_NEAR (target->GetComponentNormalizedValue(), 0.7, 1e-9) << "the learned knob's value is applied";

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (label ("knobText5")->getText(), juce::String ("Knob 5"));
}

TEST_F (PerformPanelTest, AButtonSendsOneOnPressAndZeroOnRelease)
{
    mappings().MapToPerformanceControl (target, "Button 2");
    auto* b = button (2);
    ASSERT_NE (b, nullptr);
    // The button needs a size that contains the point (5, 5), so that press and release both fall
    // inside it.
    b->setBounds (0, 0, 40, 20);
    const juce::Point<float> at (5, 5);

    b->mouseDown (display_test::mouseEvent (*b, at, juce::ModifierKeys::leftButtonModifier, at));
    EXPECT_EQ (target->GetComponentNormalizedValue(), 1.0);

    b->mouseUp (display_test::mouseEvent (*b, at, juce::ModifierKeys::leftButtonModifier, at));
    EXPECT_EQ (target->GetComponentNormalizedValue(), 0.0);
}

TEST_F (PerformPanelTest, AKnobWithAnEmptyRangeSendsZero)
{
    mappings().MapToPerformanceControl (target, "Knob 6");
    // Starts the target away from zero; otherwise the final 0.0 could be its initial value and not
    // something the knob sent.
    target->SetComponentNormalized (0.4, true, false, false);

    auto* k = knob (6);
    // A range from 0.5 to 0.5 has no length, so a plain (value - start) / length would be 0 / 0,
    // which is NaN.
    k->setRange (0.5, 0.5, 0.0);
    panel->sliderValueChanged (k);

    const auto sent = target->GetComponentNormalizedValue();
    EXPECT_FALSE (std::isnan (sent));
    EXPECT_EQ (sent, 0.0);
}

TEST_F (PerformPanelTest, ClearAllControlsResetsOnlyRenamedControls)
{
    // Knob 1 gets a name and a value, knob 2 only a value. Clearing has to go by the name, not by
    // whether the value has moved.
    panel->UpdatePerformControlName ("Knob 1", "Cutoff", false, false);
    knob (1)->SetComponentNormalized (0.6, true, true, true);
    knob (2)->SetComponentNormalized (0.3, true, true, true);

    panel->ClearAllControls (false);

    EXPECT_EQ (label ("knobText1")->getText(), juce::String ("Knob 1"));
    EXPECT_EQ (knob (1)->GetComponentNormalizedValue(), 0.0);
    EXPECT_NEAR (knob (2)->GetComponentNormalizedValue(), 0.3, 1e-9) << "a default name keeps its value";
    EXPECT_TRUE (panel->HasDefaultName ("Knob 1"));
}

TEST_F (PerformPanelTest, ListsAndIndexesCountByKind)
{
    // The last kind stands for neither list. Reading index 0 of an empty StringArray gives an
    // empty string, so that row needs no branch below.
    const struct { TPPM_Control_Type kind; int count; const char* first; } lists[] = {
        { TPPM_Control_Type::knobs, 9, "Knob 1" },
        { TPPM_Control_Type::buttons, 4, "Button 1" },
        { TPPM_Control_Type::bothTests, 0, "" },
    };

    for (const auto& c : lists)
    {
        const auto names = panel->ListOfControlNames (c.kind);
        SCOPED_TRACE ((int) c.kind);
        EXPECT_EQ (names.size(), c.count);
        EXPECT_EQ (names[0], juce::String (c.first));
        EXPECT_EQ (panel->ListOfFriendlyControlNames (c.kind).size(), c.count);
    }

    // Indexes start at zero. With true they count within the control's own kind, with false over
    // the whole panel, knobs first: button 2 is 1 among the buttons and 9 + 1 = 10 overall. A
    // control that is not on the panel gives -1.
    EXPECT_EQ (panel->GetControlIndex (button (2), true), 1);
    EXPECT_EQ (panel->GetControlIndex (button (2), false), 10);
    EXPECT_EQ (panel->GetControlIndex (knob (4), true), 3);
    EXPECT_EQ (panel->GetControlIndex (target, false), -1);
    EXPECT_EQ (panel->GetDefaultNameFromZephrinComponent (knob (4)), juce::String ("Knob 4"));
}

TEST_F (PerformPanelTest, ThePerformNodeHoldsAPairPerLabelAndItsNotes)
{
    panel->UpdatePerformControlName ("Knob 3", "Cutoff", false, false);
    knob (3)->SetComponentNormalized (0.25, true, true, true);

    juce::ValueTree node ("performanceNames");
    panel->SaveToPresetTree (node);

    // Thirteen labels with a name and a value property each make 26. A control with its default
    // name is written too.
    EXPECT_EQ (node.getNumProperties(), 26);
    EXPECT_EQ (node.getNumChildren(), 0) << "no notes, no child";
    EXPECT_EQ (node["knobText3"].toString(), juce::String ("Cutoff"));
    EXPECT_NEAR ((double) node["knobText3-value"], 0.25, 1e-9);
    EXPECT_EQ (node["buttonText4"].toString(), juce::String ("Button 4"));
    EXPECT_TRUE (node.hasProperty ("buttonText4-value"));

    panel->AddModuleNote ("Lead", { 10, 10 }, false, false);
    juce::ValueTree withNotes ("performanceNames");
    panel->SaveToPresetTree (withNotes);
    ASSERT_EQ (withNotes.getNumChildren(), 1);
    EXPECT_EQ (withNotes.getChild (0).getType().toString(), juce::String ("Module_Notes"));
    EXPECT_TRUE (withNotes.getChild (0).getChildWithName ("note0").isValid());

    // Puts names and notes back to their defaults so that the load has something to restore. The
    // history is emptied again because the last check looks for steps recorded by the load.
    panel->SetDefaultSetup();
    rack->undoManager.clearUndoHistory();
    EXPECT_EQ (label ("knobText3")->getText(), juce::String ("Knob 3"));
    EXPECT_TRUE (panel->noteTapes.isEmpty());

    panel->LoadFromPresetTree (withNotes);
    EXPECT_EQ (label ("knobText3")->getText(), juce::String ("Cutoff"));
    // The node holds names and values but no colour, so the load must work out the colour from the
    // name.
    EXPECT_EQ (colourOf (*label ("knobText3")), white);
    EXPECT_NEAR (knob (3)->GetComponentNormalizedValue(), 0.25, 1e-9);
    EXPECT_EQ (panel->noteTapes.size(), 1);
    EXPECT_FALSE (rack->undoManager.canUndo()) << "loading records no step";
}

TEST_F (PerformPanelTest, AVariationCapturesOnlyMappedControlsAndItsRecallChangesValuesOnly)
{
    // Knob 2 is mapped and renamed, knob 7 only renamed: a name of its own must not be enough to
    // get a control into the capture.
    mappings().MapToPerformanceControl (target, "Knob 2");
    panel->UpdatePerformControlName ("Knob 2", "Cutoff", false, false);
    panel->UpdatePerformControlName ("Knob 7", "Unmapped", false, false);
    knob (2)->SetComponentNormalized (0.5, true, true, true);

    juce::String name ("Verse");
    ASSERT_TRUE (rack->snapshotManager->SaveCurrentSetUpAsSnapShot (name));

    // What a capture writes of the panel: knob 2's pair only.
    juce::ValueTree captured ("capture");
    // While bSaving is set, SaveToPresetTree writes only the mapped controls, 2 properties here
    // instead of 26. It is lowered straight after the call so that the rest of the test runs
    // outside a capture.
    rack->snapshotManager->bSaving = true;
    panel->SaveToPresetTree (captured);
    rack->snapshotManager->bSaving = false;
    EXPECT_EQ (captured.getNumProperties(), 2);
    EXPECT_EQ (captured["knobText2"].toString(), juce::String ("Cutoff"));

    // Changes both name and value after the capture, so that the recall shows which of the two it
    // restores.
    panel->UpdatePerformControlName ("Knob 2", "Other", false, false);
    knob (2)->SetComponentNormalized (0.9, true, true, true);
    ASSERT_TRUE (rack->snapshotManager->SetSnapshot (0));

    EXPECT_NEAR (knob (2)->GetComponentNormalizedValue(), 0.5, 1e-9) << "the value comes back";
    EXPECT_EQ (label ("knobText2")->getText(), juce::String ("Other")) << "the name does not";
}

/** The same panel with a translation of "Knob 3" installed before it is built. */
class TranslatedPerformPanelTest : public PerformPanelTest
{
protected:
    void SetUp() override
    {
        // The mappings must be in place before the panel is built, since its labels take their
        // default texts then. JUCE takes ownership of the object.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Test\n\"Knob 3\" = \"Regler 3\"\n", false));
        PerformPanelTest::SetUp();
    }

    void TearDown() override
    {
        PerformPanelTest::TearDown();
        // Passing null deletes the installed mappings, so later tests in this process see
        // untranslated names. The panel is torn down before that.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }
};

TEST_F (TranslatedPerformPanelTest, RenamesUndoClearingAndCaptureFindTheControlByItsOwnName)
{
    auto* l = label ("knobText3");
    EXPECT_EQ (l->getText(), juce::String ("Regler 3")) << "the translation is shown";
    EXPECT_EQ (colourOf (*l), grey);

    edit (*l, "Cutoff");
    EXPECT_EQ (l->getText(), juce::String ("Cutoff"));
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (l->getText(), juce::String ("Regler 3"));
    EXPECT_EQ (colourOf (*l), grey);
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (l->getText(), juce::String ("Cutoff"));

    // Mapping still uses "Knob 3", although the label has shown only "Regler 3" and "Cutoff". The
    // capture has to match the mapping by that internal name.
    mappings().MapToPerformanceControl (target, "Knob 3");
    juce::ValueTree captured ("capture");
    rack->snapshotManager->bSaving = true;
    panel->SaveToPresetTree (captured);
    rack->snapshotManager->bSaving = false;
    EXPECT_EQ (captured["knobText3"].toString(), juce::String ("Cutoff"));

    panel->ClearAllControls (false);
    EXPECT_EQ (l->getText(), juce::String ("Regler 3"));
    EXPECT_TRUE (panel->HasDefaultName ("Knob 3"));
}
}
