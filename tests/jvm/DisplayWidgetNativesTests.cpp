/*
 * Drives the display widgets through their Java twins and checks the C++ side. A test makes a
 * twin, calls its create with the instance address and a module id, and turns the returned id into
 * the C++ widget. It then calls the twin and reads the widget's fields, or changes the widget and
 * reads what the twin recorded. Calls made on a Java thread take effect later, so tests of those
 * run the message loop or drain the shared update queue by hand before they look. The final test
 * paints canvases and decoded GIF frames into a PNG.
 */
#include "jvm/support/PanelWidgetTest.h"

#include "core/ExitThread.h"
#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "ui/foundation/GifDecoder.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"
#include "widgets/ZephrinAnalogVUMeter.h"
#include "widgets/ZephrinCanvas.h"
#include "widgets/ZephrinDigitalCounter.h"
#include "widgets/ZephrinEllipse.h"
#include "widgets/ZephrinImage.h"
#include "widgets/ZephrinLED.h"
#include "widgets/ZephrinLabel.h"
#include "widgets/ZephrinLine.h"
#include "widgets/ZephrinRectangle.h"
#include "widgets/ZephrinVUMeter.h"

#include <array>
#include <limits>
#include <thread>

namespace
{
/** An instance with the real natives object and one panel; the display widgets are made by Java
    twins of the packed test classes in widgettest. */
class DisplayWidgetNatives : public PanelWidgetTest
{
protected:
    /** A canvas made by a CanvasTwin (or its Plain twin) of that size; null when refused. */
    std::pair<jobject, ZephrinCanvas*> makeCanvas (int width, int height, const char* className = "widgettest.CanvasTwin")
    {
        jclass type = nullptr;
        auto* twin = make (className, type);
        const auto id = call<jlong> (twin, "create", "(JJII)J", address(), moduleID(), (jint) width, (jint) height);
        // An id of 0 is a refusal, so it becomes a null canvas here without a look-up. The twin is
        // returned in both cases.
        return { twin, id != 0 ? widgetOf<ZephrinCanvas> (id) : nullptr };
    }

    /** Paints the canvas as JUCE would for a dirty area (in its own coordinates). */
    static void paintArea (ZephrinCanvas& canvas, juce::Rectangle<int> area)
    {
        // The target starts out transparent and has the canvas's own size, so a dirty area
        // reaching past an edge is cut there. The area -5,20,20,30 on a 40 x 30 canvas leaves
        // 0,20,15,10.
        juce::Image target (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        juce::Graphics g (target);
        g.reduceClipRegion (area);
        canvas.paint (g);
    }

    // The twin returns one line for each text it was told of: the text, a bar and a boolean, such
    // as heard|false. An empty string means that no call reached Java.
    juce::String reported (jobject labelTwin)  { return call<juce::String> (labelTwin, "reportedTexts", "()Ljava/lang/String;"); }
};
}

//==============================================================================
TEST_F (DisplayWidgetNatives, EveryCreateReturnsAnIdAndBuildsItsWidget)
{
    struct Case
    {
        const char* className;
        const char* signature;
        bool (*isRightKind) (ZephrinComponent*);
    };

    const Case cases[] = {
        { "widgettest.Twins$Meter", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinVUMeter*> (w) != nullptr; } },
        { "widgettest.Twins$Needle", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinAnalogVUMeter*> (w) != nullptr; } },
        { "widgettest.Twins$Led", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinLED*> (w) != nullptr; } },
        { "widgettest.Twins$Rectangle", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinRectangle*> (w) != nullptr; } },
        { "widgettest.Twins$Ellipse", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinEllipse*> (w) != nullptr; } },
        { "widgettest.LineTwin", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinLine*> (w) != nullptr; } },
        { "widgettest.LineTwin$Plain", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinLine*> (w) != nullptr; } },
    };

    // Starting from the module's own id also checks that widgets are numbered after their module.
    jlong previous = moduleID();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.className);
        jclass type = nullptr;
        auto* twin = make (c.className, type);
        ASSERT_NE (twin, nullptr);
        const auto id = call<jlong> (twin, "create", c.signature, address(), moduleID());
        EXPECT_GT (id, previous);
        previous = id;

        ZephrinComponent* widget = nullptr;

        // Searching the module's own component list shows that create registered the widget there
        // and didn't merely return a number.
        for (auto& ref : module->components)
            if (ref != nullptr && ref->zephrinID == (unsigned int) id)
                widget = ref.get();

        ASSERT_NE (widget, nullptr);
        EXPECT_TRUE (c.isRightKind (widget));
        EXPECT_TRUE (widget->wrappedComponent->isVisible());
    }

    jclass type = nullptr;
    auto* counter = make ("widgettest.Twins$Counter", type);
    const auto id = call<jlong> (counter, "create", "(JJI)J", address(), moduleID(), (jint) 4);
    ASSERT_NE (widgetOf<ZephrinDigitalCounter> (id), nullptr);
    EXPECT_EQ (widgetOf<ZephrinDigitalCounter> (id)->digitCount, 4);

    auto [labelTwin, label] = makeLabel (nullptr);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "") << "a null text is the empty text";
    EXPECT_NE (label->setTextMethod, nullptr);

    EXPECT_EQ (call<jlong> (counter, "create", "(JJI)J", address(), moduleID() + 1000, (jint) 4), 0) << "no such module";
}

// Follows one text from a Java thread into the label and back to Java. The label must keep its old
// text until the message loop runs, since the test itself occupies the message thread up to that
// point.
TEST_F (DisplayWidgetNatives, ALabelTextFromAJavaThreadShowsAfterItsClosureAndReachesJava)
{
    auto [twin, label] = makeLabel ("first");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (reported (twin), "") << "the initial text is set without notification";

    // NewStringUTF reads modified UTF-8, in which the two bytes c3 a9 mean the same accented
    // letter as in standard UTF-8.
    JniLocalRef<jstring> text (e, e->NewStringUTF ("Cutoff \xc3\xa9"));
    call (twin, "textOnJavaThread", "(Ljava/lang/String;)V", text.get());
    EXPECT_EQ (label->getText(), "first") << "not before the message thread ran the closure";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return label->getText() != "first"; }));
    EXPECT_EQ (label->getText(), juce::String (juce::CharPointer_UTF8 ("Cutoff \xc3\xa9")));
    EXPECT_EQ (reported (twin), juce::String (juce::CharPointer_UTF8 ("Cutoff \xc3\xa9|false")));
}

// Covers three ways for a text to go unreported: set silently, overtaken in the queue, or set
// during a modal dialog. The twin's report grows throughout the test, so the expected strings
// repeat the earlier lines.
TEST_F (DisplayWidgetNatives, SilentTextsCallNoJavaAndOnlyTheLastOfThreeQueuedTextsIsReported)
{
    auto [twin, label] = makeLabel ("start");
    ASSERT_NE (label, nullptr);

    // On this thread the text is set at once. True as the second argument suppresses the callback,
    // and false in the next call lets it through.
    label->SetZeText ("silent", true);
    EXPECT_EQ (reported (twin), "");

    label->SetZeText ("heard", false);
    EXPECT_EQ (reported (twin), "heard|false");

    // The init capture is needed because a lambda can't capture a structured binding by name
    // before C++20.
    std::thread other ([label = label]
    {
        // The true that silenced a text above doesn't silence these: the queued change is still
        // reported, as the expected line three|false shows.
        for (auto* text : { "one", "two", "three" })
            label->SetZeText (text, true);
    });
    other.join();

    // Calling the timer callback by hand drains the queue at a known moment. The join above has
    // made sure that all three texts are waiting by then, so the result doesn't depend on timing.
    common->updateQueue->timerCallback();
    EXPECT_EQ (label->getText(), "three");
    EXPECT_EQ (reported (twin), "heard|false\nthree|false");

    // A notifying text (false) is used here, so that the missing report can be put down to the
    // flag.
    rack->bModalDialogShowing = true;
    label->SetZeText ("while a file dialog is open", false);
    rack->bModalDialogShowing = false;
    EXPECT_EQ (reported (twin), "heard|false\nthree|false") << "no Java while a module's file dialog shows";
}

TEST_F (DisplayWidgetNatives, LabelNativesConvertEnumsFontsAndColours)
{
    auto [twin, label] = makeLabel ("x");
    ASSERT_NE (label, nullptr);

    // 13 goes in as the Java-side number and comes out as JUCE flags: 10 is right (2) plus top
    // (8).
    call (twin, "justify", "(I)V", (jint) 13);
    EXPECT_EQ (label->getJustificationType().getFlags(), 10);

    JniLocalRef<jstring> face (e, e->NewStringUTF ("trebuchet ms"));
    call (twin, "fontOnJavaThread", "(Ljava/lang/String;IZZ)V", face.get(), (jint) 12, (jboolean) JNI_TRUE, (jboolean) JNI_FALSE);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return label->getFont().getTypefaceName() == "Trebuchet"; }));
    EXPECT_TRUE (label->getFont().isBold());
    EXPECT_EQ (label->getFont().getHeight(), 12.0f);

    // 256 wraps to 0, while 20 and 30 become 0x14 and 0x1e, which gives ff 00 14 1e in ARGB order.
    call (twin, "SetTextColor", "(IIII)V", (jint) 256, (jint) 20, (jint) 30, (jint) 255);
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xff00141eu) << "channels modulo 256";
}

TEST_F (DisplayWidgetNatives, LineBoundsReachJavaThroughItsCallbackAndAMissingCallbackLeavesNothingPending)
{
    jclass type = nullptr;
    auto* twin = make ("widgettest.LineTwin", type);
    const auto id = call<jlong> (twin, "create", "(JJ)J", address(), moduleID());
    auto* line = widgetOf<ZephrinLine> (id);
    ASSERT_NE (line, nullptr);

    call (twin, "shape", "(IIIIFZFF)V", (jint) 10, (jint) 20, (jint) 50, (jint) 20, (jfloat) 2.0f, (jboolean) JNI_FALSE, (jfloat) 0.0f, (jfloat) 0.0f);
    // The bounds cover the line plus half its thickness on each side: with thickness 2, x runs
    // from 10 - 1 for 40 + 2 pixels and y from 20 - 1 for 0 + 2.
    EXPECT_EQ (line->getBounds(), juce::Rectangle<int> (9, 19, 42, 2));
    auto rectangles = juce::StringArray::fromLines (call<juce::String> (twin, "reportedRectangles", "()Ljava/lang/String;"));
    EXPECT_EQ (rectangles[rectangles.size() - 1], "9,19,42,2");

    // Comparing counts instead of the last entry also catches a repeated report of the same
    // rectangle.
    const auto before = rectangles.size();
    call (twin, "SetArrowLengthNative", "(F)V", (jfloat) 20.0f);
    rectangles = juce::StringArray::fromLines (call<juce::String> (twin, "reportedRectangles", "()Ljava/lang/String;"));
    EXPECT_EQ (rectangles.size(), before) << "the arrow length moves nothing";

    call (twin, "shapeOnJavaThread", "(IIIIF)V", (jint) 0, (jint) 0, (jint) 100, (jint) 0, (jfloat) 5.0f);
    // Half of the odd thickness 5 is rounded down, so the bounds start at -2 and are 100 + 5 wide
    // and 5 high.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return line->getBounds() == juce::Rectangle<int> (-2, -2, 105, 5); }));
    rectangles = juce::StringArray::fromLines (call<juce::String> (twin, "reportedRectangles", "()Ljava/lang/String;"));
    EXPECT_EQ (rectangles[rectangles.size() - 1], "-2,-2,105,5") << "reported on the message thread";

    auto* plain = make ("widgettest.LineTwin$Plain", type);
    const auto plainID = call<jlong> (plain, "create", "(JJ)J", address(), moduleID());
    // GetMethodID raises a NoSuchMethodError when a method is missing. Left pending, it would
    // disturb the JNI calls that follow, so the look-up has to clear it and keep a null method.
    EXPECT_FALSE (e->ExceptionCheck()) << "the failed look-up left nothing pending";
    auto* plainLine = widgetOf<ZephrinLine> (plainID);
    ASSERT_NE (plainLine, nullptr);
    EXPECT_EQ (plainLine->setRectangleMethod, nullptr);
    call (plain, "move", "(IIII)V", (jint) 30, (jint) 30, (jint) 30, (jint) 60);
    EXPECT_EQ (plainLine->getBounds(), juce::Rectangle<int> (29, 29, 2, 32));
}

// Moves a line between the smallest and largest int, where a width of hi - lo would be 2^32 - 1
// and overflow. The bounds must leave a margin, so that growing them by one pixel on every side
// still fits in an int.
TEST_F (DisplayWidgetNatives, ALineAtTheIntegerExtremesKeepsBoundsThatGrowAndMoveWithinInt)
{
    jclass type = nullptr;
    auto* twin = make ("widgettest.LineTwin$Plain", type);
    auto* line = widgetOf<ZephrinLine> (call<jlong> (twin, "create", "(JJ)J", address(), moduleID()));
    ASSERT_NE (line, nullptr);
    constexpr auto lo = std::numeric_limits<jint>::min(), hi = std::numeric_limits<jint>::max();
    const std::array<jint, 4> ends[] = {
        { lo, 0, hi, 0 }, { 0, lo, 0, hi }, { lo, lo, hi, hi }, { hi, hi, hi, hi }, { lo, lo, lo, lo }, { hi, lo, lo, hi },
    };

    // Each move first repaints the area around the bounds that the last one left.
    for (const auto& e : ends)
    {
        // Inside this loop e is the row of end points and hides the JNI environment of the same
        // name.
        call (twin, "move", "(IIII)V", e[0], e[1], e[2], e[3]);
        const auto b = line->getBounds();
        SCOPED_TRACE (b.toString());

        // The values are widened to 64 bits first, since the sums below could overflow in int and
        // hide the very error they look for. They describe the rectangle grown by one pixel on
        // each side.
        for (auto [start, extent] : { std::pair<juce::int64, juce::int64> { b.getX(), b.getWidth() }, { b.getY(), b.getHeight() } })
        {
            EXPECT_GE (start - 1, (juce::int64) lo);
            EXPECT_LE (start + extent + 1, (juce::int64) hi);
            EXPECT_LE (extent + 2, (juce::int64) hi);
        }
    }

    call (twin, "move", "(IIII)V", (jint) 30, (jint) 30, (jint) 30, (jint) 60);
    EXPECT_EQ (line->getBounds(), juce::Rectangle<int> (29, 29, 2, 32)) << "and back";
}

// Runs five widgets through the same pattern: make the twin, find the widget, call a setter and
// read the fields. Meter, LED and counter also take a call from a Java thread, which has to be
// processed before its result is read.
TEST_F (DisplayWidgetNatives, MetersLedsCountersAndShapesFollowTheirTwins)
{
    jclass type = nullptr;
    auto* meterTwin = make ("widgettest.Twins$Meter", type);
    auto* meter = widgetOf<ZephrinVUMeter> (call<jlong> (meterTwin, "create", "(JJ)J", address(), moduleID()));
    ASSERT_NE (meter, nullptr);
    // With the meter's own timer stopped, a change of the target has to come from the queue drain
    // below.
    meter->stopTimer();
    JniLocalRef<jdoubleArray> levels (e, e->NewDoubleArray (3));
    const jdouble values[] { 0.1, 0.9, 0.5 };
    e->SetDoubleArrayRegion (levels.get(), 0, 3, values);
    call (meterTwin, "levelsOnJavaThread", "([D)V", levels.get());
    EXPECT_EQ (meter->smoothing.target, 0.0f) << "queued until the drain";
    common->updateQueue->timerCallback();
    EXPECT_EQ (meter->smoothing.target, 0.5f) << "only the newest level";

    auto* ledTwin = make ("widgettest.Twins$Led", type);
    auto* led = widgetOf<ZephrinLED> (call<jlong> (ledTwin, "create", "(JJ)J", address(), moduleID()));
    ASSERT_NE (led, nullptr);
    call (ledTwin, "blinkOnJavaThread", "(II)V", (jint) 500, (jint) 100);
    EXPECT_EQ (led->value, 0.0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return led->period == 500; }));
    EXPECT_TRUE (led->isTimerRunning (ZephrinLED::blinkTimer));
    // Stopping from this thread acts at once, so value and timer can be read without running the
    // loop.
    call (ledTwin, "stop", "()V");
    EXPECT_EQ (led->value, 0.0);
    EXPECT_FALSE (led->isTimerRunning (ZephrinLED::blinkTimer));

    auto* counterTwin = make ("widgettest.Twins$Counter", type);
    auto* counter = widgetOf<ZephrinDigitalCounter> (call<jlong> (counterTwin, "create", "(JJI)J", address(), moduleID(), (jint) 0));
    ASSERT_NE (counter, nullptr);
    EXPECT_EQ (counter->digitCount, 1) << "zero digits become one";
    call (counterTwin, "segmentsOnJavaThread", "(II)V", (jint) 5, (jint) 0x7f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return counter->barStates[0] == 0x7f; }));
    call (counterTwin, "justify", "(I)V", (jint) 14);
    // As JUCE flags, 17 is left (1) plus bottom (16).
    EXPECT_EQ (counter->justification, 17);

    auto* rectTwin = make ("widgettest.Twins$Rectangle", type);
    auto* rect = widgetOf<ZephrinRectangle> (call<jlong> (rectTwin, "create", "(JJ)J", address(), moduleID()));
    ASSERT_NE (rect, nullptr);
    EXPECT_FALSE (rect->isMouseOverOrDragging());
    call (rectTwin, "style", "(II)V", (jint) 3, (jint) 6);
    // Border and corner size come from the two arguments, the colours from the twin itself. In
    // ARGB order the fill is alpha 255 with 44, 20, 30, and the border is alpha 4 with 1, 2, 3.
    EXPECT_EQ (rect->fillColour, 0xff2c141eu);
    EXPECT_EQ (rect->borderColour, 0x04010203u);
    EXPECT_EQ (rect->borderSize, 3);
    EXPECT_EQ (rect->cornerSize, 6);

    auto* ellipseTwin = make ("widgettest.Twins$Ellipse", type);
    auto* ellipse = widgetOf<ZephrinEllipse> (call<jlong> (ellipseTwin, "create", "(JJ)J", address(), moduleID()));
    ASSERT_NE (ellipse, nullptr);
    call (ellipseTwin, "style", "(I)V", (jint) 2);
    EXPECT_EQ (ellipse->fillColour, 0x280a141eu);
    EXPECT_EQ (ellipse->borderColour, 0x50323c46u);
    EXPECT_EQ (ellipse->borderSize, 2);
}

//==============================================================================
TEST_F (DisplayWidgetNatives, CanvasSizesThatAreEmptyOverflowOrPassTheCapAreRefused)
{
    struct Case { int width; int height; bool made; };
    // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, and 46341 x 46341 is 2,147,488,281, just
    // above the largest int. 4097 x 4096 fits in an int even at four bytes per pixel, so it is the
    // cap that refuses it, while 1 x 4096 shows that a side of 4096 is accepted.
    const Case cases[] { { 64, 32, true }, { 0, 10, false }, { 10, -1, false }, { 65536, 65536, false },
                         { 46341, 46341, false }, { 4097, 4096, false }, { 1, 4096, true } };

    for (const auto& c : cases)
    {
        auto [twin, canvas] = makeCanvas (c.width, c.height);
        EXPECT_EQ (canvas != nullptr, c.made) << c.width << " x " << c.height;

        if (canvas == nullptr)
            continue;

        EXPECT_EQ (canvas->getBounds(), juce::Rectangle<int> (c.width, c.height));
        EXPECT_EQ (e->GetArrayLength (canvas->pixelBuffer), c.width * c.height * 4);
        EXPECT_NE (canvas->pixelRectMethod, nullptr);
        // Both start as false, so the check passes only if the canvas really reports true for
        // itself and its children.
        bool self = false, children = false;
        canvas->getInterceptsMouseClicks (self, children);
        EXPECT_TRUE (self && children);
    }
}

TEST_F (DisplayWidgetNatives, CanvasAsksJavaForTheDirtyRegionInsideItAndConvertsItsPixels)
{
    auto [twin, canvas] = makeCanvas (40, 30);
    ASSERT_NE (canvas, nullptr);

    paintArea (*canvas, { -5, 20, 20, 30 });
    // The region is given as left, top, right, bottom and not as a size: the area is cut to the
    // canvas and becomes x 0 to 15 and y 20 to 30.
    EXPECT_EQ (call<juce::String> (twin, "takeRegions", "()Ljava/lang/String;"), "0,20,15,30");
    // At x 3 and y 24 the twin's pattern gives 0x03, 0x18 and 0x1b (3 + 24), so swapped channels
    // or a wrong row offset would show.
    EXPECT_EQ (canvas->backingImage.getPixelAt (3, 24).getARGB(), 0xff03181bu) << "red x, green y, blue x + y";
    EXPECT_EQ (canvas->backingImage.getPixelAt (16, 24).getARGB(), 0u) << "outside the region nothing changed";

    call (twin, "fillWith", "(IIII)V", (jint) 255, (jint) 0, (jint) 0, (jint) 128);
    paintArea (*canvas, { 0, 0, 40, 30 });
    EXPECT_EQ (call<juce::String> (twin, "takeRegions", "()Ljava/lang/String;"), "0,0,40,30");
    const juce::Image::BitmapData stored (canvas->backingImage, juce::Image::BitmapData::readOnly);
    // getPixelAt would undo the premultiplication, so the stored pixel is read raw: 255 x 128 /
    // 255 is 128, or 0x80, in red next to alpha 0x80. The pixel at 39,29 is the last one of the
    // canvas.
    EXPECT_EQ (reinterpret_cast<const juce::PixelARGB*> (stored.getPixelPointer (39, 29))->getNativeARGB(), 0x80800000u)
        << "stored premultiplied: red 128 at alpha 128";

    call (twin, "fillWith", "(IIII)V", (jint) 255, (jint) 255, (jint) 255, (jint) 255);
    paintArea (*canvas, { 5, 5, 1, 1 });
    EXPECT_EQ (canvas->backingImage.getPixelAt (5, 5).getARGB(), 0xffffffffu) << "opaque white stays white";
}

// Two rectangles sent from a Java thread are merged while they wait, and a single paint of the
// merged area must cover both. A cached image installed for the test records what JUCE is asked to
// invalidate.
TEST_F (DisplayWidgetNatives, TwoRectanglesInvalidatedFromAJavaThreadBothReachJava)
{
    /** Records the areas JUCE invalidates instead of painting them (the panel has no window). */
    struct DirtyAreas : public juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        // A return of false tells JUCE that the request ends here, so it isn't passed on to a
        // window. An invalidation of the whole component is kept as an empty rectangle.
        bool invalidateAll() override  { areas.add ({}); return false; }
        bool invalidate (const juce::Rectangle<int>& area) override  { areas.add (area); return false; }
        void releaseResources() override {}
        juce::Array<juce::Rectangle<int>> areas;
    };

    auto [twin, canvas] = makeCanvas (200, 100);
    ASSERT_NE (canvas, nullptr);
    // The canvas takes ownership of this object, so there is no delete. The pointer is valid until
    // the cached image is set to null at the end.
    auto* dirty = new DirtyAreas();
    canvas->setCachedComponentImage (dirty);
    // Installing the cached image makes JUCE repaint the component, and that entry has to go
    // before the test counts.
    dirty->areas.clear();

    JniLocalRef<jintArray> rects (e, e->NewIntArray (8));
    const jint values[] { 10, 10, 5, 5, 100, 0, 5, 5 };
    e->SetIntArrayRegion (rects.get(), 0, 8, values);
    call (twin, "invalidateRectsOnJavaThread", "([I)V", rects.get());
    EXPECT_TRUE (dirty->areas.isEmpty()) << "queued until the drain";

    common->updateQueue->timerCallback();
    ASSERT_EQ (dirty->areas.size(), 1);

    paintArea (*canvas, dirty->areas[0]);
    // The union spans x 10 to 105 and y 0 to 15, in the twin's left, top, right, bottom order.
    EXPECT_EQ (call<juce::String> (twin, "takeRegions", "()Ljava/lang/String;"), "10,0,105,15");
    canvas->setCachedComponentImage (nullptr);
}

TEST_F (DisplayWidgetNatives, HighDensityCanvasDoublesItsPixelsButKeepsItsPlaceOnThePanel)
{
    auto [twin, canvas] = makeCanvas (60, 40);
    ASSERT_NE (canvas, nullptr);

    call (twin, "setHighDensity", "(Z)V", (jboolean) JNI_TRUE);
    canvas->ZMSet_Size (100, 50);
    EXPECT_EQ (canvas->backingImage.getBounds(), juce::Rectangle<int> (200, 100));
    EXPECT_EQ (e->GetArrayLength (canvas->pixelBuffer), 200 * 100 * 4);
    // getBoundsInParent includes the component's transform, so it gives the place on the panel,
    // which must not double with the pixels.
    EXPECT_EQ (canvas->getBoundsInParent().getWidth(), 100);
    EXPECT_EQ (canvas->getBoundsInParent().getHeight(), 50);

    canvas->ZMSet_Position (10, 20);
    EXPECT_EQ (canvas->getBoundsInParent().getPosition(), juce::Point<int> (10, 20));

    paintArea (*canvas, canvas->getLocalBounds());
    EXPECT_EQ (call<juce::String> (twin, "takeRegions", "()Ljava/lang/String;"), "0,0,200,100");
}

// A canvas whose Java class lacks the pixel method has to work from its image alone. Exceptions
// are looked for twice: after create, for the failed look-up, and after paint, for a call through
// the null method.
TEST_F (DisplayWidgetNatives, CanvasWithoutGetPixelDataRectPaintsItsImageAndLeavesNothingPending)
{
    auto [twin, canvas] = makeCanvas (20, 20, "widgettest.CanvasTwin$Plain");
    ASSERT_NE (canvas, nullptr);
    EXPECT_EQ (takeException(), "");
    EXPECT_EQ (canvas->pixelRectMethod, nullptr);

    paintArea (*canvas, canvas->getLocalBounds());
    EXPECT_EQ (takeException(), "");
    EXPECT_EQ (canvas->backingImage.getPixelAt (5, 5).getARGB(), 0u);
}

//==============================================================================
TEST_F (DisplayWidgetNatives, ImageTwinAddsGifFramesFromBytesAndDrivesTheAnimation)
{
    jclass type = nullptr;
    auto* twin = make ("widgettest.ImageTwin", type);
    auto* image = widgetOf<ZephrinImage> (call<jlong> (twin, "create", "(JJZ)J", address(), moduleID(), (jboolean) JNI_TRUE));
    ASSERT_NE (image, nullptr);
    EXPECT_TRUE (image->isAnimation);
    // Starting from true proves that the image switches both off, the reverse of the canvas.
    bool self = true, children = true;
    image->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    // Two full frames of a 2 x 1 screen, codes 4 1 2 5 and 4 2 1 5.
    const jbyte gif[] { 'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, (jbyte) 0x81, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                        0x2c, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, (jbyte) 0x8c, 0x0a, 0,
                        0x2c, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x54, 0x0a, 0, 0x3b };
    JniLocalRef<jbyteArray> bytes (e, e->NewByteArray (sizeof (gif)));
    e->SetByteArrayRegion (bytes.get(), 0, sizeof (gif), gif);
    JniLocalRef<jbyteArray> empty (e, e->NewByteArray (0));

    call (twin, "addBytes", "([B)V", empty.get());
    EXPECT_EQ (image->frames.size(), 0) << "an empty array does nothing";

    call (twin, "addBytesOnJavaThread", "([B)V", bytes.get());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return image->frames.size() == 2; }));
    // The two frames hold the same two pixels in opposite order, so the first pixel of the second
    // frame tells them apart.
    EXPECT_EQ (image->frames[1]->mainSlots[StateImage::normal].bitmap->getPixelAt (0, 0).getARGB(), 0xff070809u);
    EXPECT_EQ (call<jint> (twin, "frames", "()I"), 2);

    // Backward play over two frames begins at the last one, index 1.
    call (twin, "start", "(IZII)V", (jint) ZephrinImage::backward, (jboolean) JNI_TRUE, (jint) 1000, (jint) -1);
    EXPECT_EQ (image->mode, (int) ZephrinImage::backward);
    EXPECT_EQ (call<jint> (twin, "frame", "()I"), 1);
    EXPECT_TRUE (image->isTimerRunning());

    call (twin, "show", "(I)V", (jint) 99);
    EXPECT_EQ (image->currentFrame, 1) << "clamped";

    call (twin, "showImage", "(Ljava/lang/String;)V", (jstring) nullptr);
    EXPECT_EQ (image->frames.size(), 2) << "a null name leaves the frames";

    call (twin, "clear", "()V");
    EXPECT_EQ (image->frames.size(), 0);
    // Clearing the frames doesn't stop the timer, so a running animation has to cope with an empty
    // list.
    EXPECT_TRUE (image->isTimerRunning());
}

// Each damaged picture still adds a frame, so the frame count stays in step with the pictures
// sent, but the bitmap in that frame is null.
TEST_F (DisplayWidgetNatives, ImageTwinBytesOfMalformedPicturesGiveEmptyFrames)
{
    jclass type = nullptr;
    auto* twin = make ("widgettest.ImageTwin", type);
    auto* image = widgetOf<ZephrinImage> (call<jlong> (twin, "create", "(JJZ)J", address(), moduleID(), (jboolean) JNI_TRUE));
    ASSERT_NE (image, nullptr);
    const auto data = juce::File (ZEPHRIN_SOURCE_ROOT).getChildFile ("java/modules/testmodule/data");
    int added = 0;

    for (auto* name : { "malformed-crc.png", "malformed-truncated.png", "malformed-cmyk.jpg", "malformed-sampling.jpg" })
    {
        juce::MemoryBlock picture;
        ASSERT_TRUE (data.getChildFile (name).loadFileAsData (picture)) << name;
        JniLocalRef<jbyteArray> bytes (e, e->NewByteArray ((jsize) picture.getSize()));
        e->SetByteArrayRegion (bytes.get(), 0, (jsize) picture.getSize(), static_cast<const jbyte*> (picture.getData()));

        call (twin, "addBytes", "([B)V", bytes.get());
        ASSERT_EQ (image->frames.size(), ++added) << name;
        EXPECT_EQ (image->frames.getLast()->mainSlots[StateImage::normal].bitmap, nullptr) << name;
        EXPECT_EQ (takeException(), "") << name;
    }
}

TEST_F (DisplayWidgetNatives, PaintsAContactSheetOfCanvasesAndGifFrames)
{
    constexpr int zoom = 3;
    juce::Image sheet (juce::Image::ARGB, 760, 420, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff30343a));
    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    // Enlarged pixels stay square, so densities and patches can be told apart.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // The same canvas footprint at normal and high density, shown three times enlarged.
    int x = 10;

    for (bool dense : { false, true })
    {
        auto [twin, canvas] = makeCanvas (64, 48);
        ASSERT_NE (canvas, nullptr);

        if (dense)
        {
            call (twin, "setHighDensity", "(Z)V", (jboolean) JNI_TRUE);
            canvas->ZMSet_Size (64, 48);
        }

        paintArea (*canvas, canvas->getLocalBounds());
        g.drawText (dense ? "canvas, high density" : "canvas", x, 6, 200, 16, juce::Justification::left);
        // Both images go into the same 192 x 144 rectangle, so the denser one shows smaller pixels
        // instead of a larger picture.
        g.drawImage (canvas->backingImage, juce::Rectangle<float> ((float) x, 26.0f, 64.0f * zoom, 48.0f * zoom));
        x += 64 * zoom + 20;
    }

    // Every frame of an animation with partial frames, composed over the one before.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (ZEPHRIN_SOURCE_ROOT).getChildFile ("tests/corpus/gif/animation-partial.gif").loadFileAsData (bytes));
    // Passing false makes the stream read from bytes without copying, so bytes has to live as long
    // as the stream.
    juce::MemoryInputStream stream (bytes, false);
    juce::Array<juce::Image> frames;
    ASSERT_TRUE (GifDecoder (stream).Decode (frames));
    ASSERT_EQ (frames.size(), 4);

    g.drawText ("GIF frames, composed", 10, 190, 300, 16, juce::Justification::left);
    x = 10;

    for (auto& frame : frames)
    {
        g.setColour (juce::Colours::grey);
        g.drawRect (x - 1, 209, frame.getWidth() * zoom * 2 + 2, frame.getHeight() * zoom * 2 + 2);
        g.drawImage (frame, juce::Rectangle<float> ((float) x, 210.0f, (float) frame.getWidth() * zoom * 2, (float) frame.getHeight() * zoom * 2));
        x += frame.getWidth() * zoom * 2 + 30;
    }

    const auto file = testArtefactsFolder().getChildFile ("canvas-and-gif-frames.png");
    // FileOutputStream appends to an existing file, so the picture of an earlier run has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
