/*
 * Checks that a multi-jack's bus channel, its Java counterpart, the bus manager's counts and the
 * undo history change together. The fixture loads two modules and takes the "In" multi-jack of
 * each, so that one can be watched while the other acts. Tests usually add a bus and then assign
 * its channel, and a few assign a channel without a bus to see that nothing is shown. Painting is
 * judged from images in memory, and the marker animation by calling the jack's timer by hand.
 */
#include "jvm/support/BusTest.h"

#include "rack/Module.h"
#include "routing/CableMgrCableDrawer.h"
#include "support/MessageLoop.h"

#include <vector>

// The bus side of a multi-jack: its assignment, undo, tooltip, marker and menu items.

namespace
{
class MultiJackBus : public BusTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (BusTest::SetUp());
        first = load ("GainModule");
        second = load ("GainModule");
        jack = multiJack (first, "In");
        other = multiJack (second, "In");
        ASSERT_NE (jack, nullptr);
        ASSERT_NE (other, nullptr);
    }

    /** The jack's timers, a private base of it: only a C-style cast may name it. */
    static juce::MultiTimer& timerOf (ZephrinMultiJack* jack)  { return (juce::MultiTimer&) *jack; }

    /** The values the marker takes, one per step, with its timer called by hand until it stops:
        polling while messages run can miss a step when a loaded machine runs two at once, and
        the toolkit's timers come early after a late one. */
    static std::vector<float> stepsByHand (ZephrinMultiJack* watched)
    {
        std::vector<float> steps;
        auto& timer = timerOf (watched);

        // The longest run expected is the eight steps of a blink, so a timer that fails to stop
        // ends here at 16 and shows up in the comparison instead of hanging the test.
        for (int i = 0; i < 16 && timer.isTimerRunning (ZephrinMultiJack::busMarkerTimerId); ++i)
        {
            timer.timerCallback (ZephrinMultiJack::busMarkerTimerId);
            steps.push_back (watched->busHighlight);
        }

        return steps;
    }

    /** The menu item with that text, in the menu or its submenus; null when there is none. */
    static const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
    {
        // The flag makes the iterator enter submenus. The pointer returned refers to an item held
        // by the menu, so it is good only while that menu exists.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();

        return nullptr;
    }

    // The fixture never deletes these. Once a test removes a module from the rack, its pointer and
    // its jack's pointer must not be used again.
    JavaModule* first = nullptr;
    JavaModule* second = nullptr;
    ZephrinMultiJack* jack = nullptr;
    ZephrinMultiJack* other = nullptr;
};

TEST_F (MultiJackBus, AssignmentIsOneUndoStepAndReachesJava)
{
    ASSERT_TRUE (addBus (BusManager::Mono, 2, "Two"));
    ASSERT_TRUE (addBus (BusManager::Mono, 4, "Four"));
    jack->SetBusAssignment (2, false);
    // The Java side counts channels from zero: bus 2 is 1 there, bus 4 is 3, and no bus is -1.
    EXPECT_EQ (javaChannel (jack), 1);

    rack->undoManager.clearUndoHistory();
    rack->undoManager.beginNewTransaction ("Set Bus");
    jack->SetBusAssignment (4, true);
    EXPECT_EQ (jack->busChannel, 4);
    EXPECT_EQ (javaChannel (jack), 3);
    EXPECT_EQ (busInfo (BusManager::Mono, 2).numJacks, 0);
    EXPECT_EQ (busInfo (BusManager::Mono, 4).numJacks, 1);
    EXPECT_EQ (rack->undoManager.getNumActionsInCurrentTransaction(), 1);

    // A fresh transaction starts its count at 0; staying in "Set Bus" would still show the earlier
    // action. As it remains empty, the undo() below goes back over "Set Bus", from channel 4 to 2.
    rack->undoManager.beginNewTransaction ("again");
    jack->SetBusAssignment (4, true);
    EXPECT_EQ (rack->undoManager.getNumActionsInCurrentTransaction(), 0) << "the same channel again does nothing";

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (jack->busChannel, 2);
    EXPECT_EQ (javaChannel (jack), 1);
    EXPECT_EQ (busInfo (BusManager::Mono, 2).numJacks, 1);
    EXPECT_EQ (busInfo (BusManager::Mono, 4).numJacks, 0);

    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (jack->busChannel, 4);
    EXPECT_EQ (javaChannel (jack), 3);

    // Channel 0 takes the jack off its bus.
    jack->SetBusAssignment (0, true);
    EXPECT_EQ (javaChannel (jack), -1);
    EXPECT_TRUE (buses->GetAllBusJacks().isEmpty());
}

TEST_F (MultiJackBus, TooltipNamesTheBus)
{
    EXPECT_EQ (jack->GetTooltipText(), "");
    EXPECT_FALSE (jack->WantsToShowToolTips());

    ASSERT_TRUE (addBus (BusManager::Mono, 3, "Lead"));
    jack->SetBusAssignment (3, false);
    EXPECT_EQ (jack->GetTooltipText(), "Bus: (3) Lead");
    EXPECT_EQ (jack->getTooltip(), "Bus: (3) Lead");
    EXPECT_TRUE (jack->WantsToShowToolTips());

    // The text is made from the bus's number and name, so a channel without a bus gives none.
    jack->SetBusAssignment (8, false);
    EXPECT_EQ (jack->GetTooltipText(), "") << "no bus on 8";
}

TEST_F (MultiJackBus, ADestroyedJackLeavesItsBus)
{
    ASSERT_TRUE (addBus (BusManager::Mono, 1, "One"));
    jack->SetBusAssignment (1, false);
    other->SetBusAssignment (1, false);
    ASSERT_EQ (busInfo (BusManager::Mono, 1).numJacks, 2);

    // Removal works on the selection, so the module has to be selected first.
    rack->SelectModule (first->zephrinID, true, true);
    rack->RemoveSelectedModules();

    EXPECT_EQ (busInfo (BusManager::Mono, 1).numJacks, 1);
    ASSERT_EQ (buses->GetAllBusJacks().size(), 1);
    // A count of 1 alone would not tell which jack stayed, so the survivor is compared by address.
    EXPECT_EQ (buses->GetAllBusJacks()[0].get(), other);
}

TEST_F (MultiJackBus, ABussedJackDrawsNoPlug)
{
    // Without a cable there would be no plug to lose, and the two pictures could not show the
    // difference.
    ASSERT_NE (connect (subJack (load ("SourceModule"), "Out"), subJack (first, "In")), nullptr);
    const auto snapshot = [this]
    {
        juce::Image image (juce::Image::ARGB, jack->getWidth(), jack->getHeight(), true);
        juce::Graphics g (image);
        // The image starts out transparent and the alpha level is ignored, so two snapshots differ
        // only in what the jack paints.
        jack->paintEntireComponent (g, true);
        return image;
    };
    // Expects images of equal size, which holds here as both take the jack's size.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    };

    const auto plugged = snapshot();
    ASSERT_TRUE (addBus (BusManager::Mono, 1, "One"));
    jack->SetBusAssignment (1, false);
    const auto bussed = snapshot();
    EXPECT_FALSE (same (plugged, bussed)) << "the plug is gone";

    // Matching the first picture again shows that the plug was only hidden while the jack was on
    // the bus.
    jack->SetBusAssignment (0, false);
    EXPECT_TRUE (same (plugged, snapshot())) << "and back off the bus";
}

TEST_F (MultiJackBus, HoverGrowsTheOtherMarkersInFourSteps)
{
    ASSERT_TRUE (addBus (BusManager::Mono, 1, "One"));
    jack->SetBusAssignment (1, false);
    other->SetBusAssignment (1, false);

    jack->AnimateAllBusJacks (true);
    // Starting the animation does not move the marker; the first timer step does. No messages run
    // between here and the manual steps, so the real timer cannot add any.
    EXPECT_EQ (other->busHighlight, 0.0f);
    EXPECT_EQ (timerOf (other).getTimerInterval (ZephrinMultiJack::busMarkerTimerId), 70) << "70 ms a step";
    // Quarters are exact in binary floating point, so the steps can be compared for equality.
    EXPECT_EQ (stepsByHand (other), (std::vector<float> { 0.25f, 0.5f, 0.75f, 1.0f }));
    EXPECT_EQ (jack->busHighlight, 0.0f) << "the hovered marker stays";

    // Longer than two intervals of 70 ms, so a timer still running would have moved the marker.
    pumpMessages (200);
    EXPECT_EQ (other->busHighlight, 1.0f) << "a grown marker rests";

    jack->AnimateAllBusJacks (false);
    EXPECT_EQ (stepsByHand (other), (std::vector<float> { 0.75f, 0.5f, 0.25f, 0.0f }));

    // Starting from rest, a blink grows to full size and shrinks back by itself, in four steps
    // each way.
    other->BlinkBusMarker();
    EXPECT_EQ (stepsByHand (other), (std::vector<float> { 0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f })) << "one blink";

    other->SetBusAssignment (0, false);
    jack->AnimateAllBusJacks (true);
    // Two intervals take 140 ms, so a marker wrongly started would have moved by now.
    pumpMessages (150);
    EXPECT_EQ (other->busHighlight, 0.0f) << "a jack off the bus is left alone";
}

// Paints the marker on a light and a dark bus at five sizes, then measures the digits' contrast
// and the disc's width. The pictures are also gathered on one sheet, a row for each colour and a
// column for each size.
TEST_F (MultiJackBus, MarkersCarryTheChannelInAReadableColour)
{
    struct Look
    {
        juce::uint32 colour;
        juce::Colour digits;
    };
    const Look looks[] = { { 0xffffffff, juce::Colours::black }, { 0xff00008b, juce::Colours::white } };
    const float sizes[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    // Enlarged so that the small digits cover enough pixels to count.
    constexpr int scale = 6;
    // The marker is painted in the coordinates of the cable layer, not those of the jack.
    const auto layer = cables->getLocalArea (jack, jack->getLocalBounds());
    // The margin of 4 units lets a marker that grows too wide show up in the measurement instead
    // of being clipped.
    const auto cell = layer.expanded (4);
    juce::Image sheet (juce::Image::ARGB, cell.getWidth() * scale * 5, cell.getHeight() * scale * 2, true);
    juce::Graphics sheetGraphics (sheet);
    // Mid-grey keeps both the white and the dark markers visible on the sheet.
    sheetGraphics.fillAll (juce::Colour (0xff808080));

    for (int row = 0; row < 2; ++row)
    {
        ASSERT_TRUE (addBus (BusManager::Mono, 3, "Three", looks[row].colour));
        jack->SetBusAssignment (3, false);

        for (int column = 0; column < 5; ++column)
        {
            // Set directly, so each size is painted without running the animation.
            jack->busHighlight = sizes[column];
            juce::Image marker (juce::Image::ARGB, cell.getWidth() * scale, cell.getHeight() * scale, true);
            {
                juce::Graphics g (marker);
                // The cell's corner is moved to the origin first and the result is then enlarged;
                // the other order would leave the offset unscaled.
                g.addTransform (juce::AffineTransform::translation ((float) -cell.getX(), (float) -cell.getY()).scaled ((float) scale));
                jack->PaintBusAssignment (g);
            }

            // Digits of the contrasting colour sit at the marker's centre.
            int digitPixels = 0;
            const auto centre = marker.getBounds().getCentre();

            // Searches a square of 24 by 24 pixels. The dark blue has a brightness of about 0.55
            // and white has 1, so a tolerance of 0.25 does not count the fill as digits.
            for (int y = centre.y - 2 * scale; y < centre.y + 2 * scale; ++y)
                for (int x = centre.x - 2 * scale; x < centre.x + 2 * scale; ++x)
                    if (std::abs (marker.getPixelAt (x, y).getBrightness() - looks[row].digits.getBrightness()) < 0.25f)
                        ++digitPixels;

            EXPECT_GT (digitPixels, 4) << "row " << row << ", size " << sizes[column];

            // Counts the pixels on the middle row that are more than about half opaque, which
            // places the smoothed edge near its true position.
            const auto diameter = [&marker]
            {
                int widest = 0;

                for (int x = 0; x < marker.getWidth(); ++x)
                    if (marker.getPixelAt (x, marker.getHeight() / 2).getAlpha() > 128)
                        ++widest;

                return widest;
            }();

            const auto plug = (float) jack->GetJack (0)->plugOffset;
            // The width runs evenly from plugOffset at size 0 to the jack's full width at size 1.
            // With a width of 30 and an offset of 10, size 0.25 gives 15 units, or 90 pixels; the
            // check allows 12 pixels either way.
            const auto expected = ((float) layer.getWidth() - plug) * sizes[column] + plug;
            EXPECT_NEAR (diameter, expected * scale, 2.0 * scale) << "row " << row << ", size " << sizes[column];

            sheetGraphics.drawImageAt (marker, column * marker.getWidth(), row * marker.getHeight());
        }

        // Frees channel 3, so that the next row can add it again in its own colour.
        buses->RemoveBus (BusManager::Mono, 3, false, true);
    }

    auto file = juce::File (ZEPHRIN_TEST_ARTEFACTS).getChildFile ("bus-markers.png");
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old sheet has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}

TEST_F (MultiJackBus, TheCableLayerDrawsTheMarkersOfCountedMembers)
{
    auto* layer = cables->cableDrawer.get();
    ASSERT_NE (layer, nullptr);
    const auto centre = cables->getLocalArea (jack, jack->getLocalBounds()).getCentre();
    const auto pixelAtJack = [&]
    {
        juce::Image image (juce::Image::ARGB, layer->getWidth(), layer->getHeight(), true);
        juce::Graphics g (image);
        layer->paint (g);
        return image.getPixelAt (centre.x, centre.y);
    };

    // The jack holds a channel, but no bus was added for it, so the layer has to leave the spot
    // transparent.
    jack->SetBusAssignment (2, false);
    EXPECT_EQ (pixelAtJack().getAlpha(), 0) << "no bus on the channel: no marker";

    ASSERT_TRUE (addBus (BusManager::Mono, 9, "Nine", 0xffea2129));
    jack->SetBusAssignment (9, false);
    // The mask leaves the blue byte out and compares alpha, red and green.
    EXPECT_EQ (pixelAtJack().getARGB() & 0xffffff00u, 0xffea2100u) << "the bus colour, at the jack";
}

TEST_F (MultiJackBus, MenuOffersTheBusesOfItsKind)
{
    ASSERT_TRUE (addBus (BusManager::Mono, 3, "Lead"));
    ASSERT_TRUE (addBus (BusManager::MIDI, 4, "Keys"));

    juce::PopupMenu menu;
    jack->AddBusMenuItems (menu);

    const auto* off = findItem (menu, "Off");
    ASSERT_NE (off, nullptr);
    EXPECT_TRUE (off->isTicked);
    // Bus items are numbered 1000 plus the channel, so 1000 itself is "Off" and 1003 is bus 3.
    EXPECT_EQ (off->itemID, 1000);
    const auto* lead = findItem (menu, "3 (Lead)");
    ASSERT_NE (lead, nullptr);
    EXPECT_EQ (lead->itemID, 1003);
    EXPECT_FALSE (lead->isTicked);
    EXPECT_EQ (findItem (menu, "4 (Keys)"), nullptr) << "another kind's bus";
    ASSERT_NE (findItem (menu, "Add New Bus..."), nullptr);
    EXPECT_TRUE (findItem (menu, "Add New Bus...")->isEnabled);
    EXPECT_NE (findItem (menu, "Assign To Mono Bus"), nullptr);
    ASSERT_NE (findItem (menu, "Convert Bus To Cables"), nullptr);
    // No jack is on a bus yet, so there is nothing to turn into cables.
    EXPECT_FALSE (findItem (menu, "Convert Bus To Cables")->isEnabled);

    rack->undoManager.clearUndoHistory();
    ASSERT_TRUE (jack->HandleBusMenuResult (1003));
    EXPECT_EQ (jack->busChannel, 3);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Set Bus");

    // Ticks and enabled states are fixed when the items are added, so each change is checked on a
    // newly built menu.
    juce::PopupMenu onBus;
    jack->AddBusMenuItems (onBus);
    EXPECT_FALSE (findItem (onBus, "Off")->isTicked);
    EXPECT_TRUE (findItem (onBus, "3 (Lead)")->isTicked);

    // Bus 3 now has an output as well as the input, which gives the conversion a pair to connect.
    multiJack (second, "Out")->SetBusAssignment (3, false);
    juce::PopupMenu convertible;
    jack->AddBusMenuItems (convertible);
    EXPECT_TRUE (findItem (convertible, "Convert Bus To Cables")->isEnabled);

    // Bus 3 exists already, so this adds 31 and makes 32. The MIDI bus on 4 does not stop a Mono
    // bus from taking the same number.
    for (int channel = 1; channel <= 32; ++channel)
        if (channel != 3)
            ASSERT_TRUE (addBus (BusManager::Mono, channel, "Bus"));

    juce::PopupMenu full;
    jack->AddBusMenuItems (full);
    EXPECT_FALSE (findItem (full, "Add New Bus...")->isEnabled) << "32 buses of the kind";

    ASSERT_TRUE (jack->HandleBusMenuResult (1000));
    EXPECT_EQ (jack->busChannel, 0);
    EXPECT_FALSE (jack->HandleBusMenuResult (2)) << "not a bus item";

    // The jack was just switched off, so it has to rejoin bus 3 before the conversion.
    ASSERT_TRUE (jack->HandleBusMenuResult (1003));
    ASSERT_TRUE (jack->HandleBusMenuResult (5));
    // One output and one input on the bus give a single cable.
    EXPECT_EQ (cables->cables.size(), 1);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Convert Buss To Cables");
}
} // namespace
