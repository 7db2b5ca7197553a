/*
 * Runs the I/O and perform panels inside a rack and looks at them as a user would: where the
 * widgets lie, what pixels they draw, and how they take drags and typed text. The fixture gives
 * both panels one fixed width, and the layout, skin and drawing tests walk the widgets found on
 * them. Drags and value bubbles need the rack on a real window, so those tests call showRack first
 * and TearDown takes it down again. Wherever a knob's value changes, the native value is compared
 * with the one its Java twin holds.
 */
#include "jvm/support/Gesture.h"
#include "jvm/support/PatchTest.h"
#include "jvm/support/ScreenPointer.h"

#include "rack/ZephrinToolTip.h"
#include "rack/ZephrinToolTipManager.h"
#include "routing/PerformPanel.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinLabel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The two built-in panels as the rack makes them from their packed module files: every control
// and jack placed, sized and skinned, captions clear of controls, and the knobs answering the
// value bubble and typed values through their Java twins.

namespace
{
// One fixed width for layout and snapshots; each panel keeps its own height.
constexpr int panelWidth = 921;

class BuiltInPanels : public PatchTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base class only leaves that function, so it has to be passed on
        // here or the lines below would use a missing rack.
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        perform = rack->performModule.get();
        ASSERT_NE (perform, nullptr);

        for (auto* panel : panels())
            panel->setSize (panelWidth, panel->getHeight());
    }

    void TearDown() override
    {
        // Bubbles are removed while the controls they point to still exist. The null checks matter
        // because TearDown also runs after a SetUp that failed halfway.
        if (rack != nullptr)
            rack->toolTipManager->RemoveAll();

        // The window has to go before the base class takes the rack down.
        if (rack != nullptr && rack->isOnDesktop())
            rack->removeFromDesktop();

        PatchTest::TearDown();
    }

    // The order counts: the contact sheet takes its last row to be the perform panel.
    std::vector<Module*> panels() const  { return { io, perform }; }

    /** The panel's widgets that sit on the panel itself (sub-jacks live inside their multi-jacks). */
    static std::vector<ZephrinComponent*> widgetsOf (Module& panel)
    {
        std::vector<ZephrinComponent*> found;

        // An entry can be empty or have no component yet, so both are checked before the parent is
        // compared.
        for (auto& ref : panel.components)
            if (auto* widget = ref.get(); widget != nullptr && widget->wrappedComponent != nullptr
                                          && widget->wrappedComponent->getParentComponent() == &panel)
                found.push_back (widget);

        return found;
    }

    static bool isCaption (ZephrinComponent& widget)  { return dynamic_cast<ZephrinLabel*> (&widget) != nullptr; }

    /** Shows the rack on the virtual screen, so its controls count as showing. */
    void showRack()
    {
        ASSERT_TRUE (screen.usable()) << "no virtual screen";
        screen.quietErrors();
        rack->setBounds (0, 0, 1000, 700);
        rack->addToDesktop (0);
        rack->setVisible (true);
        screen.quietErrors();
        // The window appears through the message loop, so isShowing turns true only after messages
        // have run.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return rack->isShowing(); }, 5000));
    }

    ZephrinKnob* knob (Module& panel, const juce::String& name)
    {
        // Null both for an unknown name and for a widget that is not a knob, so callers assert
        // before use.
        return dynamic_cast<ZephrinKnob*> (panel.GetZephrinComponentByName (name));
    }

    /** The value the knob's Java twin holds. */
    double javaValueOf (ZephrinKnob& k)
    {
        auto* e = env();
        JniLocalRef<jclass> type (e, e->GetObjectClass (k.javaTwin));
        const auto getValue = e->GetMethodID (type.get(), "GetValue", "()D");
        EXPECT_NE (getValue, nullptr);
        // -1.0 lies outside the knobs' range of 0 to 1, so a missing method also fails the
        // caller's comparison, and a null method ID is never called.
        return getValue != nullptr ? e->CallDoubleMethod (k.javaTwin, getValue) : -1.0;
    }

    // Null while the control has no bubble, which lets a wait poll it until one appears.
    ZephrinToolTip* tipOf (ZephrinComponent& control)
    {
        for (auto* tip : rack->toolTipManager->tips)
            if (tip->component.get() == &control)
                return tip;

        return nullptr;
    }

    ScreenPointer screen;
    PerformPanelModule* perform = nullptr;
};
}

TEST_F (BuiltInPanels, EveryControlAndJackHasASizeInsideItsPanelAndNothingOverlaps)
{
    // The sums follow the kinds named beside them: the I/O panel has 17 controls and 18 captions,
    // the perform panel 13 and 14.
    const struct { Module* panel; int controls; int captions; } cases[] = {
        { io, 14 + 3, 4 + 14 },            // jacks, buttons; title, headings, jack captions
        { perform, 9 + 4, 1 + 9 + 4 },     // knobs, buttons; title, name labels
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.panel->getName());
        const juce::Rectangle<int> face (0, 0, panelWidth, c.panel->getHeight());
        const auto widgets = widgetsOf (*c.panel);
        int controls = 0, captions = 0;

        for (auto* widget : widgets)
        {
            const auto bounds = widget->wrappedComponent->getBounds();
            SCOPED_TRACE (widget->name + " " + bounds.toString());
            EXPECT_TRUE (widget->wrappedComponent->isVisible());
            EXPECT_GT (bounds.getWidth(), 0);
            EXPECT_GT (bounds.getHeight(), 0);
            // Touching the panel's edge still counts as inside.
            EXPECT_TRUE (face.contains (bounds));
            (isCaption (*widget) ? captions : controls) += 1;

            // Only two captions may overlap each other; a caption over a control fails. Rectangles
            // that merely share an edge do not intersect.
            for (auto* other : widgets)
                if (other != widget && ! (isCaption (*widget) && isCaption (*other)))
                    EXPECT_FALSE (bounds.intersects (other->wrappedComponent->getBounds())) << "overlaps " << other->name;
        }

        EXPECT_EQ (controls, c.controls);
        EXPECT_EQ (captions, c.captions);
    }

    // The multi-jacks are the 14 in the 17 controls counted above.
    EXPECT_EQ (io->multiJacks.size(), 14);
}

TEST_F (BuiltInPanels, EveryControlAndJackWearsASkinOfThePanel)
{
    for (auto* panel : panels())
        for (auto* widget : widgetsOf (*panel))
        {
            SCOPED_TRACE (panel->getName() + ": " + widget->name);

            if (isCaption (*widget))
                continue;

            // Captions were skipped above, so this asks for a skin on controls and jacks alone.
            EXPECT_FALSE (widget->skin.skinId.isNull()) << "no skin";
            EXPECT_TRUE (widget->skin.skinName.startsWith ("Panel ")) << widget->skin.skinName;

            // A sub-jack's bounds are relative to its multi-jack, so equal rectangles mean that
            // each one covers its parent entirely.
            if (auto* multiJack = dynamic_cast<ZephrinMultiJack*> (widget))
                for (int i = 0; i < multiJack->GetNumJacks(); ++i)
                    EXPECT_EQ (multiJack->GetJack (i)->getBounds(), multiJack->getLocalBounds()) << "sub-jack " << i;
        }
}

TEST_F (BuiltInPanels, ContactSheetShowsBothPanelsAt100And200PercentAndThePerformControlsDrawTheirValues)
{
    // The larger scale comes last, so the final row is the perform panel at 200 percent, the same
    // scale as the snapshot it is compared with later.
    const float scales[] = { 1.0f, 2.0f };
    std::vector<juce::Image> rows;

    for (auto scale : scales)
    {
        for (auto* panel : panels())
        {
            const auto image = panel->createComponentSnapshot ({ 0, 0, panelWidth, panel->getHeight() }, true, scale);
            ASSERT_EQ (image.getWidth(), juce::roundToInt (panelWidth * scale));

            // Each control shows a drawing of its own: its middle differs from the bare plate around it.
            for (auto* widget : widgetsOf (*panel))
            {
                if (isCaption (*widget))
                    continue;

                // Panel positions are scaled to image pixels. A control at (100, 50), 40 by 40,
                // has its centre at (240, 140) at 200 percent, and the plate is probed at (198,
                // 98), two pixels outside its corner.
                const auto centre = (widget->wrappedComponent->getBounds().getCentre().toFloat() * scale).toInt();
                const auto edge = (widget->wrappedComponent->getBounds().getTopLeft().toFloat() * scale).toInt() - juce::Point<int> (2, 2);
                EXPECT_NE (image.getPixelAt (centre.x, centre.y).getARGB(), image.getPixelAt (edge.x, edge.y).getARGB())
                    << panel->getName() << " " << widget->name << " at " << scale;
            }

            rows.push_back (image);
        }
    }

    // The perform knobs turned to nine values and button 2 held down: the rings and the lamp show them.
    const auto before = rows.back();
    auto* held = dynamic_cast<ZephrinButton*> (perform->GetZephrinComponentByName ("Button 2"));
    ASSERT_NE (held, nullptr);

    // Knob 1 gets 0.111 and knob 9 the full 1.0. The synchronous notification has listeners run
    // before setValue returns, so nothing is pending when the snapshot is taken.
    for (int n = 1; n <= 9; ++n)
        knob (*perform, "Knob " + juce::String (n))->setValue (n / 9.0, juce::sendNotificationSync);

    const juce::Point<float> at (5, 5);
    // The button is pressed but not yet released, so the snapshot catches it held; mouseUp follows
    // once the picture is taken.
    held->mouseDown (display_test::mouseEvent (*held, at, juce::ModifierKeys::leftButtonModifier, at));
    rows.push_back (perform->createComponentSnapshot ({ 0, 0, panelWidth, perform->getHeight() }, true, 2.0f));
    held->mouseUp (display_test::mouseEvent (*held, at, juce::ModifierKeys::leftButtonModifier, at));

    // Where each shows its value: the top of the knob's ring, the lamp along the button's bottom.
    const struct { const char* name; float x, y; } probes[] = { { "Knob 9", 0.5f, 0.06f }, { "Button 2", 0.5f, 0.84f } };

    for (const auto& probe : probes)
    {
        auto* widget = perform->GetZephrinComponentByName (probe.name);
        ASSERT_NE (widget, nullptr);
        // Doubled because both pictures were taken at 200 percent.
        const auto area = (widget->wrappedComponent->getBounds().toFloat() * 2.0f).toNearestInt();
        // The probe is a fraction of the control's size: on an area 100 pixels wide and high, knob
        // 9 is read 50 across and 6 down.
        const auto at = area.getPosition() + juce::Point<int> ((int) (probe.x * area.getWidth()), (int) (probe.y * area.getHeight()));
        EXPECT_NE (before.getPixelAt (at.x, at.y).getARGB(), rows.back().getPixelAt (at.x, at.y).getARGB())
            << probe.name << " looks the same at another value";
    }

    // Each row brings a gap of 8 and the sheet adds one more, so there is space above, between and
    // below. The width is that of a 200 percent row, 1842, plus 8 on either side.
    int height = 0;

    for (const auto& row : rows)
        height += row.getHeight() + 8;

    juce::Image sheet (juce::Image::ARGB, panelWidth * 2 + 16, height + 8, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff101214));
    int top = 8;

    for (const auto& row : rows)
    {
        g.drawImageAt (row, 8, top);
        top += row.getHeight() + 8;
    }

    const auto file = juce::File (ZEPHRIN_TEST_ARTEFACTS).getChildFile ("built-in-panels.png");
    file.getParentDirectory().createDirectory();
    // A FileOutputStream starts at the end of an existing file, so an old picture has to go first
    // or the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}

TEST_F (BuiltInPanels, DraggingAPerformKnobShowsItsValueInTheBubble)
{
    ASSERT_NO_FATAL_FAILURE (showRack());
    auto* k = knob (*perform, "Knob 1");
    ASSERT_NE (k, nullptr);
    ASSERT_TRUE (k->isShowing());

    // The gesture works in the rack's coordinates, so the knob's centre is converted before the
    // drag starts.
    const auto centre = rack->getLocalPoint (k, k->getLocalBounds().getCentre()).toFloat();
    Gesture gesture (*rack, *k, centre, {});

    // Twelve small steps upwards, 60 pixels in all, as a hand would move; upwards raises the
    // value.
    for (int dy = 5; dy <= 60; dy += 5)
        gesture.dragTo (centre - juce::Point<float> (0.0f, (float) dy));

    EXPECT_GT (k->getValue(), 0.0);
    // The bubble shows the name, a space, a new line and two decimals, so 0.3 reads "0.30". It is
    // checked while the button is still down.
    const auto expected = "Knob 1 \n" + juce::String (k->getValue(), 2);
    EXPECT_TRUE (pumpMessagesUntil ([&] { auto* tip = tipOf (*k); return tip != nullptr && tip->bubbleText.getText() == expected; }, 5000))
        << (tipOf (*k) != nullptr ? tipOf (*k)->bubbleText.getText() : juce::String ("no bubble"));
    EXPECT_DOUBLE_EQ (javaValueOf (*k), k->getValue()) << "the twin followed the drag";

    // Released where the last step ended, so letting go adds no further movement.
    gesture.releaseAt (centre - juce::Point<float> (0.0f, 60.0f));
}

TEST_F (BuiltInPanels, EditValueSetsTheTypedValueThroughTheKnobsRange)
{
    ASSERT_NO_FATAL_FAILURE (showRack());

    // The cases cover a plain number, one above the range held at 1, a negative one with a unit
    // held at 0, and one with a leading space and no digit before the point.
    const struct { Module* panel; const char* knob; const char* typed; double expected; } cases[] = {
        { perform, "Knob 3", "0.7", 0.7 },
        { perform, "Knob 4", "5", 1.0 },
        { perform, "Knob 5", "-2 dB", 0.0 },
        { perform, "Knob 6", " .25", 0.25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.knob) + " <- " + c.typed);
        auto* k = knob (*c.panel, c.knob);
        ASSERT_NE (k, nullptr);

        rack->toolTipManager->EditTip (k);
        auto* tip = tipOf (*k);
        ASSERT_NE (tip, nullptr);
        ASSERT_NE (tip->editLabel, nullptr);
        auto* editor = tip->editLabel->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getText(), juce::String (k->getValue(), 2)) << "the field opens with the value";

        editor->setText (c.typed);
        // False means the typed text is kept, not discarded, so closing the editor is what enters
        // the value.
        tip->editLabel->hideEditor (false);

        EXPECT_TRUE (pumpMessagesUntil ([&] { return k->getValue() == c.expected; }, 5000)) << k->getValue();
        EXPECT_DOUBLE_EQ (javaValueOf (*k), c.expected);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return tip->bubbleText.getText().endsWith (juce::String (c.expected, 2)); }, 5000))
            << tip->bubbleText.getText();
        // The next case starts without a bubble, and the tip pointer must not be used after this.
        rack->toolTipManager->RemoveAll();
    }
}

TEST_F (BuiltInPanels, KnobTwinsFollowEveryValueTheRackGivesTheKnobs)
{
    std::vector<ZephrinKnob*> knobs;

    for (auto* panel : panels())
        for (auto* widget : widgetsOf (*panel))
            if (auto* k = dynamic_cast<ZephrinKnob*> (widget))
                knobs.push_back (k);

    // All nine are on the perform panel; the I/O panel has none.
    ASSERT_EQ (knobs.size(), 9u);
    // Lives outside the steps because the lambdas capture it by reference and run later, in the
    // loop.
    juce::ValueTree saved ("performanceNames");

    // The steps build on each other and must stay in this order: the undo takes back the randomize
    // just before it.
    const struct { const char* what; std::function<void()> change; } steps[] = {
        { "a mapping sets knob 5", [&] { perform->SetControlValue ("Knob 5", 0.4); } },
        { "randomize", [&] { perform->RandomizeModule(); io->RandomizeModule(); } },
        { "undo of randomize", [&] { rack->undoManager.undo(); } },
        { "preset saved, knobs moved, preset loaded", [&]
          {
              // Saving first and then moving knob 2 to 0.9 makes the load change a value, which
              // the twin has to follow.
              perform->SaveToPresetTree (saved);
              perform->SetControlValue ("Knob 2", 0.9);
              perform->LoadFromPresetTree (saved);
          } },
        { "reset", [&] { perform->ResetModule(); io->ResetModule(); } },
        { "default set-up after a change", [&]
          {
              perform->SetControlValue ("Knob 7", 0.6);
              io->SetDefaultSetup();
              perform->SetDefaultSetup();
          } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Each step gets its own transaction, so the undo reverts the randomize alone and not the
        // mapping before it.
        rack->undoManager.beginNewTransaction();
        step.change();
        pumpMessages (20);

        // Randomized values are not known beforehand, so the twin is compared with the knob and
        // not with a fixed number.
        for (auto* k : knobs)
            EXPECT_DOUBLE_EQ (javaValueOf (*k), k->getValue()) << k->name;
    }

    // Agreement alone would also hold if the last step had changed nothing. This shows that knob 7
    // really went from 0.6 back to 0.
    EXPECT_DOUBLE_EQ (knob (*perform, "Knob 7")->getValue(), 0.0) << "back at its start value";
}
