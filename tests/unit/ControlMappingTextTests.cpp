/*
 * Checks the texts a mapping yields for its type and source, the cells of the controller table,
 * the size of the learn label and the pixels of the learn overlay. The text tests build
 * ZephrinMapping objects directly, without adding them to the manager. The overlay tests go
 * through AddMapping, switch learn mode on, choose a target and then paint. The last test draws
 * five control types with six sources each into one PNG meant to be looked at, and asserts the
 * target and the writing of the file rather than the picture.
 */
#include "DressedControlsFixture.h"

#include "performance/AutoParameter.h"
#include "performance/ControlMappingManager.h"
#include "routing/PerformPanel.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinSlider.h"
#include "widgets/ZephrinSwitch.h"
#include "widgets/ZephrinToggle.h"

#include <gtest/gtest.h>

// What a mapping reads as in the controller table and in the learn overlay, and what the overlay
// paints on the controls.

namespace
{
class MappingTexts : public DressedControlsTest
{
protected:
    // Set in the constructor because gtest runs SetUp after it, so the flag is in place by the
    // time the base fixture builds the rack.
    MappingTexts()  { withBuiltInPanels = true; }

    ControlMappingManager& mappings()  { return *rack->controlMappingManager; }

    // Leaves the source at its defaults, which lets the tests ask for the text of a mapping that
    // has a kind but no message, key or parameter yet.
    static ZephrinMapping::MapData dataOf (int kind)
    {
        ZephrinMapping::MapData data;
        data.kind = kind;
        return data;
    }

    static ZephrinMapping::MapData midi (const juce::MidiMessage& message)
    {
        auto data = dataOf (ZephrinMapping::midiKind);
        data.midiMessage = message;
        return data;
    }
};

// Allows messages for which JUCE has no matching factory call to be written byte by byte.
// MidiMessage copies the data, so the local vector may end here.
juce::MidiMessage bytes (std::initializer_list<juce::uint8> list)
{
    const std::vector<juce::uint8> data (list);
    return juce::MidiMessage (data.data(), (int) data.size());
}
}

TEST_F (MappingTexts, TypeAndValueTextsByKindAndMessage)
{
    // Taken from JUCE so that the expected text follows the library's wording. Controller 3 has no
    // name there, which is why its row expects the bare number without brackets.
    const juce::String controller1 = juce::MidiMessage::getControllerName (1);
    const juce::String controller7 = juce::MidiMessage::getControllerName (7);

    struct Case { const char* name; ZephrinMapping::MapData data; const char* type; juce::String longText, shortText; };
    // Middle C, note 60, counts as C4, so note 0 is C-1 and note 127 is G9: 127 is 10 times 12
    // plus 7, the 7 is G, and 10 - 1 gives octave 9. Note on and note off read alike, and the
    // channel does not show. The short form differs for named controllers, where it leaves out the
    // brackets. Messages that are neither note, controller nor MMC are typed plain "MIDI" and show
    // JUCE's description. An unknown kind gives empty texts.
    const Case cases[] = {
        { "note 0",            midi (juce::MidiMessage::noteOn (1, 0, 1.0f)),          "MIDI Note", "C-1", "C-1" },
        { "note 60",           midi (juce::MidiMessage::noteOn (3, 60, 1.0f)),         "MIDI Note", "C4",  "C4" },
        { "note 127 off",      midi (juce::MidiMessage::noteOff (1, 127)),             "MIDI Note", "G9",  "G9" },
        { "note 61",           midi (juce::MidiMessage::noteOn (1, 61, 1.0f)),         "MIDI Note", "C#4", "C#4" },
        { "controller 1",      midi (juce::MidiMessage::controllerEvent (1, 1, 5)),    "MIDI CC",   "1 (" + controller1 + ")", "1" },
        { "controller 7",      midi (juce::MidiMessage::controllerEvent (1, 7, 5)),    "MIDI CC",   "7 (" + controller7 + ")", "7" },
        { "controller 3",      midi (juce::MidiMessage::controllerEvent (1, 3, 5)),    "MIDI CC",   "3",   "3" },
        { "MMC stop",          midi (bytes ({ 0xf0, 0x7f, 0x7f, 0x06, 0x01, 0xf7 })), "MIDI MMC",  "f0 7f 7f 06 01 f7", "f0 7f 7f 06 01 f7" },
        { "start",             midi (juce::MidiMessage::midiStart()),                  "MIDI",      "fa",  "fa" },
        { "program change",    midi (juce::MidiMessage::programChange (2, 5)),         "MIDI",      "Program change 5 Channel 2", "Program change 5 Channel 2" },
        { "no message",        dataOf (ZephrinMapping::midiKind),                      "MIDI",      "",    "" },
        { "kind 0",            dataOf (0),                                             "",          "",    "" },
        { "kind 9",            dataOf (9),                                             "",          "",    "" },
    };

    for (const auto& c : cases)
    {
        const ZephrinMapping mapping (mappings(), c.data);
        EXPECT_EQ (mapping.GetTypeString(), c.type) << c.name;
        EXPECT_EQ (mapping.GetDataDisplayString (false), c.longText) << c.name;
        EXPECT_EQ (mapping.GetDataDisplayString (true), c.shortText) << c.name;
    }
}

TEST_F (MappingTexts, KeyPerformAndParameterSources)
{
    ZephrinMapping key (mappings(), dataOf (ZephrinMapping::keyKind));
    key.data.keyCode = 'A';
    EXPECT_EQ (key.GetTypeString(), "Keyboard");
    EXPECT_EQ (key.GetDataDisplayString (false), juce::KeyPress ('A').getTextDescription());

    // The perform panel's own controls come from its module file; the Java tests show their names.
    ZephrinMapping perform (mappings(), dataOf (ZephrinMapping::performKind));
    EXPECT_EQ (perform.GetTypeString(), "Perform");
    // A name the perform panel does not know is shown as stored, so the table still tells the user
    // what the mapping was made for.
    perform.data.performControlName = "NoSuchControl";
    EXPECT_EQ (perform.GetDataDisplayString (false), "NoSuchControl");

    ZephrinMapping parameter (mappings(), dataOf (ZephrinMapping::parameterKind));
    EXPECT_EQ (parameter.GetTypeString(), "Param");
    // The default index -1 means no parameter. It must be caught before it is used as a position
    // in autoParameters.
    EXPECT_EQ (parameter.GetDataDisplayString (false), "") << "index -1";
    parameter.data.parameterIndex = 5;
    // The text comes from the parameter itself, so the table and the host show the same name.
    // Index 5 reads as 6 because the numbering starts at 1.
    EXPECT_EQ (parameter.GetDataDisplayString (false), mappings().autoParameters[5]->getName (512));
    EXPECT_EQ (parameter.GetDataDisplayString (false), "6");
}

TEST_F (MappingTexts, CellTextsNameTheControlTypeAndSource)
{
    auto* knob = add<ZephrinKnob> ("knob", "plain", 40, 40);
    ZephrinMapping::MapData data;
    data.kind = ZephrinMapping::midiKind;
    data.midiMessage = juce::MidiMessage::controllerEvent (1, 3, 0);
    data.moduleUuid = module->uuid.toString();
    data.controlName = knob->name;
    data.componentID = knob->zephrinID;
    ZephrinMapping mapping (mappings(), data);

    // The cell shows the displayName of the control found in the rack, not the name stored in the
    // mapping.
    EXPECT_EQ (mappings().getCellText (&mapping, ControlMappingManager::nameColumn), knob->displayName);
    EXPECT_EQ (mappings().getCellText (&mapping, ControlMappingManager::typeColumn), "MIDI CC");
    EXPECT_EQ (mappings().getCellText (&mapping, ControlMappingManager::valueColumn), "3");

    // Columns without a text of their own must give an empty string, and so must the column number
    // 0.
    for (int column : { 4, 5, 6, 0 })
        EXPECT_EQ (mappings().getCellText (&mapping, column), "") << column;

    // The componentID still points at the knob, yet the cell becomes empty: the control is looked
    // up by its name.
    mapping.data.controlName = "gone";
    EXPECT_EQ (mappings().getCellText (&mapping, ControlMappingManager::nameColumn), "");
}

TEST_F (MappingTexts, LabelBoxesAreSquareInTallControlsAndAtMost26WideInWideOnes)
{
    struct Case { int width, height; juce::Rectangle<int> box; };
    // The box keeps one pixel free on each side and is centred. For 60 by 30 the width 58 is
    // capped at 26, so x is (60 - 26) / 2 = 17 and the height is 28. For 10 by 40 the width is 8,
    // the height is cut to the same 8, and y is (40 - 8) / 2 = 16. Controls of two pixels or less
    // end at size 0, never below it.
    const Case cases[] = {
        { 10, 40, { 1, 16, 8, 8 } },
        { 60, 30, { 17, 1, 26, 28 } },
        { 20, 20, { 1, 1, 18, 18 } },
        { 27, 10, { 1, 1, 25, 8 } },
        { 2, 20,  { 1, 10, 0, 0 } },
        { 0, 0,   { 1, 1, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ControlMappingManager::LearnLabelBox (c.width, c.height), c.box) << c.width << " x " << c.height;
}

TEST_F (MappingTexts, TheOverlayTintsMarksTheTargetAndLabelsTheFirstMapping)
{
    auto* target = add<ZephrinKnob> ("knob", "plain", 40, 40);
    auto* mapped = add<ZephrinKnob> ("knob", "plain", 40, 40);
    auto addMidi = [this] (ZephrinComponent& control, const juce::MidiMessage& message)
    {
        ZephrinMapping::MapData data;
        data.kind = ZephrinMapping::midiKind;
        data.midiMessage = message;
        data.moduleID = module->zephrinID;
        data.moduleUuid = module->uuid.toString();
        data.controlName = control.name;
        data.componentID = control.zephrinID;
        mappings().AddMapping (data);
    };

    addMidi (*mapped, juce::MidiMessage::controllerEvent (1, 7, 0));
    addMidi (*mapped, juce::MidiMessage::noteOn (1, 60, 1.0f));
    // Learn mode goes on before a target is chosen, and the result of SetLearnControl is asserted
    // because the pixel checks below depend on the target being accepted.
    mappings().SetLearnMode (true, 0);
    ASSERT_TRUE (mappings().SetLearnControl (target, false));

    // Paints on a transparent image with no control drawn beneath, so the alpha read back is that
    // of the overlay alone.
    auto paint = [this] (ZephrinComponent& control)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        mappings().PaintLearnModeOnControl (g, &control);
        return image;
    };

    const auto targetImage = paint (*target);
    EXPECT_EQ (targetImage.getPixelAt (0, 0), juce::Colours::white) << "the target's frame";
    const auto tint = targetImage.getPixelAt (20, 20);
    // Alpha 0.3 is 76.5 of 255 and has to be rounded, and colours are stored multiplied by alpha,
    // which costs more precision when they are read back. The tolerances allow for both.
    EXPECT_NEAR (tint.getFloatAlpha(), 0.3f, 0.01f) << "no label on a target without a mapping";
    EXPECT_NEAR (tint.getFloatRed(), 0.5f, 0.02f) << "purple";
    EXPECT_EQ (tint.getGreen(), 0);
    EXPECT_NEAR (tint.getFloatBlue(), 0.5f, 0.02f);

    // A 40 by 40 control's label is 26 wide and centred: (7, 1, 26, 38).
    const auto mappedImage = paint (*mapped);
    EXPECT_EQ (mappedImage.getPixelAt (0, 0).getBlue(), 255) << "blue tint, no frame";
    EXPECT_NEAR (mappedImage.getPixelAt (0, 0).getFloatAlpha(), 0.3f, 0.01f);
    EXPECT_EQ (mappedImage.getPixelAt (7, 1), juce::Colours::black) << "the label box's frame";
    // Two pixels in from the box corner at (7, 1), which is inside the frame and away from the
    // centred text.
    EXPECT_EQ (mappedImage.getPixelAt (9, 3), juce::Colour (0xffffffe0)) << "light yellow label";
    // The box covers x from 7 to 32, so 34 is just outside it, where the blue tint must show
    // again.
    EXPECT_EQ (mappedImage.getPixelAt (34, 20).getBlue(), 255) << "tint beside the label";

    // Both directions are cut, the module's list of controls and the control's pointer to its
    // module, so the paint call cannot reach the module either way.
    module->RemoveZephrinComponent (mapped);
    mapped->module = nullptr;
    const auto orphan = paint (*mapped);
    EXPECT_EQ (orphan.getPixelAt (20, 20).getAlpha(), 0) << "a control without its module gets nothing";
}

TEST_F (MappingTexts, LearnOverlayContactSheet)
{
    constexpr int cellWidth = 110, cellHeight = 96;
    // Six columns for the sources and five rows for the control types, with a margin of 8, make
    // 668 by 508 pixels.
    juce::Image sheet (juce::Image::ARGB, 8 + 6 * cellWidth, 8 + 5 * cellHeight + 20, true);
    juce::Graphics (sheet).fillAll (juce::Colour (0xff1c1f24));
    int row = 0, column = 0;

    // Draws the caption and, 16 pixels below its top, a snapshot of the control as it looks at
    // this moment. It advances the column but not the row, which is left to the loop that calls
    // it.
    auto cell = [&] (juce::Component& c, const juce::String& caption)
    {
        const int x = 8 + column * cellWidth, y = 8 + row * cellHeight;
        juce::Graphics g (sheet);
        g.setColour (juce::Colours::white);
        g.setFont (11.0f);
        g.drawText (caption, x, y, cellWidth - 4, 14, juce::Justification::centredLeft);
        g.drawImageAt (c.createComponentSnapshot (c.getLocalBounds()), x, y + 16);
        ++column;
    };

    // Numbers 1 to 4 are mapping kinds. 5 exists in this test alone and is stored as kind 1 with a
    // controller message, so that the sheet shows both a note and a controller label.
    auto source = [this] (ZephrinComponent& control, int kind)
    {
        ZephrinMapping::MapData data;
        data.kind = kind;
        data.moduleID = module->zephrinID;
        data.moduleUuid = module->uuid.toString();
        data.controlName = control.name;
        data.componentID = control.zephrinID;

        switch (kind)
        {
            case 1:  data.midiMessage = juce::MidiMessage::noteOn (1, 60, 1.0f); break;
            case 5:  data.kind = 1; data.midiMessage = juce::MidiMessage::controllerEvent (1, 74, 1); break;
            case 2:  data.keyCode = 'Q'; break;
            case 3:  data.performControlName = "PerformKnob1"; break;
            case 4:  data.parameterIndex = 11; break;
            default: break;
        }

        mappings().AddMapping (data);
    };

    const char* kinds[] = { "knob", "slider", "switch", "button", "toggle" };
    // Indexed by s. Entry 0 is empty because the first cell of a row gets the caption "target CC"
    // instead.
    const char* labels[] = { "", "note", "key", "perform", "param", "CC" };
    std::vector<std::pair<ZephrinComponent*, juce::String>> cells;
    ZephrinComponent* target = nullptr;

    for (int k = 0; k < 5; ++k)
    {
        for (int s = 0; s < 6; ++s)
        {
            ZephrinComponent* control = nullptr;

            switch (k)
            {
                case 0: control = add<ZephrinKnob> ("knob", "plain", 48, 48); break;
                case 1: control = add<ZephrinSlider> ("vert-slider", "fader", 24, 72, true); break;
                case 2: control = add<ZephrinSwitch> ("switch", "three", 24, 40); break;
                case 3: control = add<ZephrinButton> ("", "", 60, 24); break;
                default: control = add<ZephrinToggle> ("", "", 36, 20, 0); break;
            }

            // Column 0 uses the same controller source as column 5, so a target and an ordinary
            // control can be compared with equal labels.
            source (*control, s == 0 ? 5 : s);

            // The first cell of each row is the learn target, the others are not.
            if (s == 0 && target == nullptr)
                target = control;

            // The cells are collected first and drawn later, because the overlay appears in the
            // snapshots once learn mode is on and the mappings are in place.
            cells.emplace_back (control, juce::String (kinds[k]) + " " + (s == 0 ? "target CC" : labels[s]));
        }
    }

    mappings().SetLearnMode (true, 0);
    ASSERT_TRUE (mappings().SetLearnControl (target, false));
    auto* row0target = target;

    for (size_t i = 0; i < cells.size(); ++i)
    {
        // At i = 6, 12, 18 and 24 a new row begins and its first control becomes the target. The
        // rows above are already drawn into the sheet as pixels, so moving the target does not
        // change them.
        if (i > 0 && i % 6 == 0)
        {
            ++row;
            column = 0;
            mappings().SetLearnControl (cells[i].first, false);
        }

        cell (*dynamic_cast<juce::Component*> (cells[i].first), cells[i].second);
    }

    juce::ignoreUnused (row0target);
    mappings().SetLearnMode (false, 0);

    const auto file = juce::File (ZEPHRIN_TEST_ARTEFACTS).getChildFile ("learn-overlay.png");
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to a file that exists, so an old picture would otherwise stay in
    // front of the new one. The folder is created first because the stream cannot open a file in a
    // missing one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
