/*
 * Loads a module whose Java code gives its display widgets skins by name, then checks that the
 * skins were found and that the widgets paint with them. SetUp picks the widgets out of the
 * module's components, stops the meters' timers and gives fixed bounds; the tests then set values,
 * step the meters by hand and paint into images whose pixels are sampled. The sampled positions
 * depend on those bounds, so the two have to change together. The last test lays the painted
 * widgets out on one sheet and saves it as a picture.
 */
#include "jvm/support/EngineInstanceTest.h"

#include "core/JavaModule.h"
#include "rack/Cabinet.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/ZephResource.h"
#include "widgets/ZephrinAnalogVUMeter.h"
#include "widgets/ZephrinDigitalCounter.h"
#include "widgets/ZephrinLED.h"
#include "widgets/ZephrinVUMeter.h"

namespace
{
/** The packed SkinModule: its display widgets take the skins packed with it by name through the
    skin native, as a module's code does. */
class DisplaySkins : public EngineInstanceTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone; the wrapper makes
        // this one stop as well, before it uses anything the base should have prepared.
        ASSERT_NO_FATAL_FAILURE (EngineInstanceTest::SetUp());
        module = loadModule ("SkinModule");
        ASSERT_NE (module, nullptr);
        ASSERT_NE (module->javaObject, nullptr);
        pumpMessages (20);

        for (auto& ref : module->components)
        {
            auto* widget = ref.get();

            // The two bar meters have the same type, so they are told apart by order: the first
            // one found becomes bar and the next reversedBar. The module therefore has to add the
            // upright meter first.
            if (auto* meter = dynamic_cast<ZephrinVUMeter*> (widget))
                (bar == nullptr ? bar : reversedBar) = meter;
            else if (auto* dial = dynamic_cast<ZephrinAnalogVUMeter*> (widget))
                needle = dial;
            else if (auto* led = dynamic_cast<ZephrinLED*> (widget))
                lamp = led;
            else if (auto* digits = dynamic_cast<ZephrinDigitalCounter*> (widget))
                counter = digits;
        }

        ASSERT_TRUE (bar != nullptr && reversedBar != nullptr && needle != nullptr && lamp != nullptr && counter != nullptr);
        // With the timers stopped, the meters move when a test ticks them and not while messages
        // are being pumped, so the painted levels can be repeated.
        bar->stopTimer();
        reversedBar->stopTimer();
        needle->stopTimer();
        bar->setBounds (0, 0, 12, 60);
        reversedBar->setBounds (20, 0, 12, 60);
        needle->setBounds (40, 0, 80, 50);
        lamp->setBounds (130, 0, 20, 20);
        counter->setBounds (0, 70, 100, 40);
    }

    /** Sets a widget's skin by name through the module's Java code, on this thread or a Java one. */
    void skin (const char* widget, const char* name, bool onJavaThread)
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (module->javaObject));
        JniLocalRef<jstring> w (e, e->NewStringUTF (widget));
        JniLocalRef<jstring> n (e, e->NewStringUTF (name));
        // Both Java methods take the same two strings, so one signature serves whichever name is
        // chosen.
        e->CallVoidMethod (module->javaObject, e->GetMethodID (type.get(), onJavaThread ? "skinOnJavaThread" : "skin", "(Ljava/lang/String;Ljava/lang/String;)V"),
                           w.get(), n.get());
        // An exception left pending would upset the JNI calls that follow, so it is fetched
        // straight after the call and reported with the names that caused it.
        EXPECT_EQ (takeException(), "") << widget << " " << name;
    }

    static juce::Image paint (juce::Component& widget)
    {
        // The image has the widget's own size and starts out transparent, so sampled positions
        // count from the widget's corner, not the panel's.
        juce::Image image (juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true);
        juce::Graphics g (image);
        widget.paintEntireComponent (g, false);
        return image;
    }

    static bool present (const StateImage& image)  { return image.mainSlots[StateImage::normal].present; }

    void showBarLevel (ZephrinVUMeter& meter, float level)
    {
        meter.SetComponentValue (level, true, false);

        // Stands in for the stopped timer: the value alone is not relied on to move the bar, so it
        // is ticked five times before it is painted.
        for (int tick = 0; tick < 5; ++tick)
            meter.timerCallback();
    }

    void showNeedleLevel (float level)
    {
        needle->SetComponentValue (level, true, false);

        // The needle is brought to its level in the same way, through its own recalculation.
        for (int tick = 0; tick < 5; ++tick)
            needle->recalculateNeedle (true);
    }

    JavaModule* module = nullptr;
    ZephrinVUMeter* bar = nullptr;
    ZephrinVUMeter* reversedBar = nullptr;
    ZephrinAnalogVUMeter* needle = nullptr;
    ZephrinLED* lamp = nullptr;
    ZephrinDigitalCounter* counter = nullptr;
};

// Colours expected when the painted widgets are sampled. Most are compared exactly, so the sample
// points have to lie inside flat areas and away from edges.
const juce::Colour well (0xff303030), green (0xff40e040), cream (0xfff0e8c8), lit (0xffff4020), dim (0xff3a1a14);

juce::String at (int x, int y)  { return "at " + juce::String (x) + "," + juce::String (y); }
}

//==============================================================================
TEST_F (DisplaySkins, EachWidgetTakesThePackedSkinOfItsKindByName)
{
    const struct
    {
        ZephrinComponent* widget;
        const char* kind;
        const char* name;
    } cases[] { { bar, "vert-vumeter", "Green Bar" }, { reversedBar, "vert-vumeter", "Green Bar Reversed" },
                { needle, "analog-vumeter", "Cream Dial" }, { lamp, "led", "Red Lamp" },
                { counter, "digital-counter", "Seven Segment" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.widget->WantsSkinType(), c.kind) << c.name;
        EXPECT_EQ (c.widget->skin.skinName, c.name);
        EXPECT_FALSE (c.widget->skin.skinId.isNull()) << c.name;
        EXPECT_EQ (c.widget->skin.skinId, module->GetRezID (c.name, c.kind)) << c.name << ": the skin's own id is its resource id";
        auto* resource = ResourceManager::FindResource (c.widget->skin.skinId, false);
        ASSERT_NE (resource, nullptr) << c.name;
        EXPECT_EQ (resource->type, ZephResource::typeSkin) << c.name;
    }

    EXPECT_TRUE (present (bar->baseImage) && present (bar->signalImage));
    EXPECT_FALSE (bar->signalReversed);
    EXPECT_TRUE (reversedBar->signalReversed) << "the skin's properties item";

    EXPECT_TRUE (present (needle->backgroundImage));
    // The factor turns degrees into radians, but it is 3.14 / 180 and not the more exact
    // 0.0174533. The start angle is therefore about -2.355; converting with full pi gives -2.3562,
    // too far off for EXPECT_FLOAT_EQ.
    EXPECT_FLOAT_EQ (needle->startAngle, -135.0f * 0.017444445f);
    EXPECT_FLOAT_EQ (needle->endAngle, -45.0f * 0.017444445f);
    EXPECT_EQ (needle->needleColour, 0xff202020u);
    EXPECT_EQ (needle->needleThickness, 2);

    EXPECT_TRUE (present (lamp->onImage) && present (lamp->offImage));
    ASSERT_EQ (lamp->levelImages.size(), 3u) << "led_1 to led_3";

    EXPECT_TRUE (present (counter->backImage) && present (counter->offDigitImage));

    for (auto& digit : counter->digitImages)
        EXPECT_TRUE (present (*digit));

    for (auto& segment : counter->segmentImages)
        EXPECT_TRUE (present (*segment));
}

TEST_F (DisplaySkins, ANameOfAnotherKindOrNoSkinChangesNothingAndAJavaThreadsSkinArrivesOnTheMessageThread)
{
    const auto lampSkin = lamp->skin.skinId;
    skin ("lamp", "Green Bar", false);
    skin ("lamp", "No Such Skin", false);
    // Messages are pumped before the check, so that a change arriving late would be noticed too.
    pumpMessages (10);
    EXPECT_EQ (lamp->skin.skinId, lampSkin);
    EXPECT_EQ (lamp->levelImages.size(), 3u);

    skin ("reversedBar", "Green Bar", true);
    // This has to be read before any messages are pumped: the skin was asked for on a Java thread,
    // and the old one must still be in place.
    EXPECT_TRUE (reversedBar->signalReversed) << "not before the message thread ran";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! reversedBar->signalReversed; }));
    EXPECT_EQ (reversedBar->skin.skinName, "Green Bar");
    // Both bars now use the same skin, so their ids must agree.
    EXPECT_EQ (reversedBar->skin.skinId, bar->skin.skinId);
}

TEST_F (DisplaySkins, MetersPaintTheirSkinsPictures)
{
    // At half level one end of the 60 pixel bar is lit and the other is not. Rows 5 and 55 lie
    // close to the ends, so the pair of samples shows the direction of the fill.
    showBarLevel (*bar, 0.5f);
    showBarLevel (*reversedBar, 0.5f);
    const auto upright = paint (*bar);
    const auto reversed = paint (*reversedBar);

    EXPECT_EQ (upright.getPixelAt (6, 55), green) << "filled from the bottom";
    EXPECT_EQ (upright.getPixelAt (6, 5), well);
    EXPECT_EQ (reversed.getPixelAt (6, 5), green) << "filled from the top";
    EXPECT_EQ (reversed.getPixelAt (6, 55), well);

    // The pivot is below the face's middle; the needle leans left at 0 and right at 1.
    const juce::Point<int> left (22, 42), right (57, 42);

    for (const auto level : { 0.0f, 1.0f })
    {
        showNeedleLevel (level);
        const auto face = paint (*needle);
        const auto needleSide = level == 0.0f ? left : right;
        const auto clearSide = level == 0.0f ? right : left;
        // The needle is drawn in a dark grey whose edges may blend with the face, so its side is
        // tested for being dark and the opposite side for the exact face colour. The spot at the
        // top centre has to stay clear at both ends of the scale.
        EXPECT_LT (face.getPixelAt (needleSide.x, needleSide.y).getBrightness(), 0.5f) << "level " << level;
        EXPECT_EQ (face.getPixelAt (clearSide.x, clearSide.y), cream) << "level " << level;
        EXPECT_EQ (face.getPixelAt (40, 5), cream) << "level " << level;
    }
}

TEST_F (DisplaySkins, TheLampShowsOffTheThreeLevelsAndOn)
{
    // One value for each picture: 0 shows the off picture and 1 the on picture, while 0.2, 0.5 and
    // 0.7 pick the three level pictures in rising order.
    const struct
    {
        double value;
        juce::uint32 colour;
    } cases[] { { 0.0, 0xff401010 }, { 0.2, 0xff702018 }, { 0.5, 0xffa02820 }, { 0.7, 0xffd03028 }, { 1.0, 0xffff3030 } };

    for (const auto& c : cases)
    {
        lamp->SetComponentValue (c.value, true, false);
        EXPECT_EQ (paint (*lamp).getPixelAt (10, 10).getARGB(), c.colour) << "value " << c.value;
    }
}

TEST_F (DisplaySkins, TheCounterDrawsDigitsAndSegmentsFromItsSkin)
{
    const auto cells = counter->cellBounds();
    ASSERT_EQ (cells.size(), 4u);
    // The last cell shows the units, so a number of one digit can be read from it.
    const auto last = cells.back();
    // Centres of the top and middle segments, and of the top-right one, in the cell's 20 x 30 picture.
    auto point = [&] (float x, float y)
    {
        // Scales a position in the 20 x 30 picture to the cell's real size and drops the fraction:
        // in a cell 25 pixels wide, x = 10 becomes 12.
        return juce::Point<int> (last.getX() + (int) (x * (float) last.getWidth() / 20.0f),
                                 last.getY() + (int) (y * (float) last.getHeight() / 30.0f));
    };
    const auto top = point (10.0f, 3.5f), middle = point (10.0f, 14.5f), topRight = point (16.5f, 9.0f);

    counter->SetComponentValue (8.0, true, false);
    auto image = paint (*counter);
    EXPECT_EQ (image.getPixelAt (top.x, top.y), lit) << "8 " << at (top.x, top.y);
    EXPECT_EQ (image.getPixelAt (middle.x, middle.y), lit) << "8";

    // A 1 uses the bars on the right, so the top bar goes dark while the top right one stays lit;
    // this also shows that the 8 was cleared.
    counter->SetComponentValue (1.0, true, false);
    image = paint (*counter);
    EXPECT_EQ (image.getPixelAt (top.x, top.y), dim) << "1";
    EXPECT_EQ (image.getPixelAt (topRight.x, topRight.y), lit) << "1";

    // The bars lit by the number are cleared first, so that nothing but the bar set next is
    // showing. Position 0 is the rightmost cell, the one sampled here, and bit 3 is the middle
    // bar.
    counter->ClearBarState (-1);
    counter->SetBarState (0, 1 << 3);
    image = paint (*counter);
    EXPECT_EQ (image.getPixelAt (middle.x, middle.y), lit) << "the middle bar alone";
    EXPECT_EQ (image.getPixelAt (top.x, top.y), dim) << "the middle bar alone";
}

TEST_F (DisplaySkins, ContactSheetOfTheSkinnedWidgets)
{
    const int cell = 130;
    // Six columns and two rows make 12 places, exactly as many as are filled below; another
    // picture needs a larger sheet. The widest widget is 100 pixels, so it fits a 130 pixel cell
    // with its margin.
    juce::Image sheet (juce::Image::ARGB, cell * 6, cell * 2, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::white);
    int slot = 0;

    auto place = [&] (juce::Component& widget)
    {
        // Fills the sheet row by row with a margin of 10 pixels: slot 7 is column 1 of row 1 and
        // lands at (140, 140).
        g.drawImageAt (paint (widget), (slot % 6) * cell + 10, (slot / 6) * cell + 10);
        ++slot;
    };

    for (const auto level : { 0.0f, 0.5f, 1.0f })
    {
        showBarLevel (*bar, level);
        place (*bar);
    }

    showBarLevel (*reversedBar, 0.5f);
    place (*reversedBar);

    for (const auto level : { 0.0f, 1.0f })
    {
        showNeedleLevel (level);
        place (*needle);
    }

    for (const auto value : { 0.0, 0.5, 1.0 })
    {
        lamp->SetComponentValue (value, true, false);
        place (*lamp);
    }

    counter->SetComponentValue (1287.0, true, false);
    place (*counter);
    counter->SetComponentValue (-42.0, true, false);
    place (*counter);
    counter->ClearBarState (-1);
    // 0x7f sets bits 0 to 6 and lights all seven bars at position 3; position 1 gets the middle
    // bar alone.
    counter->SetBarState (3, 0x7f);
    counter->SetBarState (1, 1 << 3);
    place (*counter);

    const auto file = testArtefactsFolder().getChildFile ("SkinnedDisplayWidgets.png");
    // A FileOutputStream adds to the end of a file that already exists, so the picture from an
    // earlier run has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // Just the writing is checked here; the look of the sheet is left to whoever opens it.
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
