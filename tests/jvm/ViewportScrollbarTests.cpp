/*
 * Creates viewports and scroll bars through their Java twins and checks that the Java side and the
 * native widgets agree. A twin's create call answers an id, which widgetOn turns into the native
 * widget, so the helpers return both as a pair. Tests then call Java setters and read native
 * state, or send mouse events to the native widget and read Java's getters or its list of changes.
 * Calls from a Java thread and reports of a drag travel through the message loop, so those tests
 * pump it. The last test paints a contact sheet into a PNG file.
 */
#include "jvm/support/PanelWidgetTest.h"

#include "core/ZephrinConstants.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinLED.h"
#include "widgets/ZephrinLabel.h"
#include "widgets/ZephrinScrollbar.h"
#include "widgets/ZephrinViewport.h"

#include <cmath>
#include <limits>
#include <map>

using namespace display_test;

namespace
{
/** An instance with the real natives object and one panel; viewports, scroll bars and the widgets
    moved into them are made by the Java twins of widgettest. */
class ViewportScrollbar : public PanelWidgetTest
{
protected:
    // Drops the class that make also hands back, since the helpers get it from the object when
    // they need it.
    jobject twin (const char* className)
    {
        jclass type = nullptr;
        return make (className, type);
    }

    // The native half of the pair is null when creation fails. ASSERT macros cannot be used in a
    // function that returns a value, so each test checks the pointer itself.
    std::pair<jobject, ZephrinViewport*> makeViewport (int width = 200, int height = 150)
    {
        auto* object = twin ("widgettest.ViewportTwin");
        auto* viewport = widgetOn<ZephrinViewport> (*module, call<jlong> (object, "create", "(JJ)J", address(), moduleID()));

        if (viewport != nullptr)
            viewport->setBounds (0, 0, width, height);

        return { object, viewport };
    }

    /** A label of 60 x 18 on the panel. */
    std::pair<jobject, ZephrinLabel*> panelLabel()
    {
        auto made = makeLabel ("in view");

        if (made.second != nullptr)
            made.second->setBounds (5, 5, 60, 18);

        return made;
    }

    std::pair<jobject, ZephrinScrollbar*> makeBar (bool vertical, bool autoHide, const char* className = "widgettest.ScrollbarTwin")
    {
        auto* object = twin (className);
        // In the signature J is a long and Z a boolean: the native address, the module id and the
        // two flags go in, and the widget's id comes out. The casts give the arguments those exact
        // types.
        const auto id = call<jlong> (object, "create", "(JJZZ)J", address(), moduleID(), (jboolean) vertical, (jboolean) autoHide);
        return { object, widgetOn<ZephrinScrollbar> (*module, id) };
    }

    // Answers false when the viewport refuses the widget, as it does for a jack or for one of its
    // own ancestors.
    bool add (jobject viewport, jobject widget, int x, int y)
    {
        return call<jboolean> (viewport, "add", "(Lzephrin/core/ZephrinComponent;II)Z", widget, (jint) x, (jint) y) != JNI_FALSE;
    }

    jint count (jobject viewport)  { return call<jint> (viewport, "count", "()I"); }

    // Returns a local reference that the caller has to release; the tests wrap it in JniLocalRef.
    // An index outside the list gives null.
    jobject child (jobject viewport, int index)
    {
        return e->CallObjectMethod (viewport, e->GetMethodID (e->GetObjectClass (viewport), "child", "(I)Lzephrin/core/ZephrinComponent;"), (jint) index);
    }

    float zoom (jobject viewport, bool vertical)
    {
        // The signature picks the getter: "()F" reads the zoom, while the setter of the same name
        // is "(F)V".
        auto* method = e->GetMethodID (e->GetObjectClass (viewport), vertical ? "verticalZoom" : "horizontalZoom", "()F");
        return e->CallFloatMethod (viewport, method);
    }

    /** A vertical auto-hiding bar, 12 pixels wide and length long, over 0 .. maximum. */
    std::pair<jobject, ZephrinScrollbar*> rangedBar (int length, int maximum, int thumb)
    {
        auto made = makeBar (true, true);

        if (made.second != nullptr)
        {
            made.second->setBounds (0, 0, 12, length);
            // The range is set before the thumb size because a new bar spans only 0 to 1, and a
            // thumb longer than its range is cut down to it.
            call (made.first, "range", "(II)V", (jint) 0, (jint) maximum);
            call (made.first, "thumbSize", "(I)V", (jint) thumb);
        }

        return made;
    }

    // Reading the changes also empties the list, so a second read shows only what was reported in
    // between.
    juce::String changes (jobject bar)  { return call<juce::String> (bar, "takeChanges", "()Ljava/lang/String;"); }
};

// Counts whole lines that equal the text, so a longer line that merely contains it is not counted.
int linesOf (const juce::StringArray& lines, const juce::String& text)
{
    int n = 0;

    for (auto& line : lines)
        if (line == text)
            ++n;

    return n;
}
}

//==============================================================================
TEST_F (ViewportScrollbar, NewViewportIsAnEmptyBlackContentThatCannotScroll)
{
    auto [object, viewport] = makeViewport();
    ASSERT_NE (viewport, nullptr);

    EXPECT_EQ (viewport->getViewedComponent(), viewport->content.get());
    // The content starts with no size at all, which is why neither axis can scroll and both bars
    // are hidden.
    EXPECT_EQ (viewport->content->getBounds(), juce::Rectangle<int>());
    EXPECT_EQ (viewport->content->colour.getARGB(), 0xff000000u);
    EXPECT_EQ (count (object), 0);
    EXPECT_FALSE (call<jboolean> (object, "canScrollVertically", "()Z"));
    EXPECT_FALSE (call<jboolean> (object, "canScrollHorizontally", "()Z"));
    EXPECT_FALSE (viewport->getVerticalScrollBar().isVisible());
    EXPECT_FALSE (viewport->getHorizontalScrollBar().isVisible());
    EXPECT_EQ (zoom (object, true), 1.0f);
    EXPECT_EQ (zoom (object, false), 1.0f);
    // With no thickness set, Java is told the look and feel's default width.
    EXPECT_EQ (call<jint> (object, "thickness", "()I"), viewport->getLookAndFeel().getDefaultScrollbarWidth());
    EXPECT_EQ (viewport->WantsSkinType(), "");
    EXPECT_FALSE (viewport->ShouldSaveToPresetTree());
}

TEST_F (ViewportScrollbar, AddedWidgetsMoveIntoTheContentAndBetweenViewports)
{
    auto [first, viewport] = makeViewport();
    auto [second, other] = makeViewport();
    auto [labelTwin, label] = panelLabel();
    ASSERT_TRUE (viewport != nullptr && other != nullptr && label != nullptr);

    EXPECT_TRUE (add (first, labelTwin, 10, 20));
    EXPECT_EQ (label->getParentComponent(), viewport->content.get());
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (10, 20, 60, 18)) << "the size is kept";
    EXPECT_TRUE (label->isVisible());
    EXPECT_EQ (count (first), 1);

    EXPECT_TRUE (add (first, labelTwin, 30, 40));
    EXPECT_EQ (count (first), 1) << "adding again only moves";
    EXPECT_EQ (label->getPosition(), juce::Point<int> (30, 40));

    JniLocalRef<jobject> listed (e, child (first, 0));
    // Two JNI references to one object can have different values, so they are compared with
    // IsSameObject and not with ==.
    EXPECT_TRUE (e->IsSameObject (listed.get(), labelTwin));

    // With one child only index 0 is valid. These are the nearest indexes on either side of it.
    for (int index : { -1, 1 })
    {
        JniLocalRef<jobject> none (e, child (first, index));
        EXPECT_EQ (none.get(), nullptr) << index;
    }

    // A component has one parent, so adding the label to the second viewport also has to take it
    // out of the first one's count.
    EXPECT_TRUE (add (second, labelTwin, 0, 0));
    EXPECT_EQ (count (first), 0);
    EXPECT_EQ (count (second), 1);

    // The label now sits in the second viewport, so the first must leave it alone instead of
    // detaching it from wherever it is.
    call (first, "remove", "(Lzephrin/core/ZephrinComponent;)V", labelTwin);
    EXPECT_EQ (count (second), 1) << "not in this viewport: nothing changes";

    call (second, "remove", "(Lzephrin/core/ZephrinComponent;)V", labelTwin);
    EXPECT_EQ (count (second), 0);
    EXPECT_EQ (label->getParentComponent(), nullptr);
    EXPECT_TRUE (module->ListedWidgets().contains (label)) << "the module still lists it";
}

TEST_F (ViewportScrollbar, AJackIsRefusedWithOneLogLineAndStaysOnItsPanel)
{
    auto [object, viewport] = makeViewport();
    auto* jackTwin = twin ("widgettest.ViewportTwin$JackTwin");
    auto* jack = widgetOn<ZephrinJack> (*module, call<jlong> (jackTwin, "create", "(JJ)J", address(), moduleID()));
    ASSERT_TRUE (viewport != nullptr && jack != nullptr);
    // Remembered before the attempt, to show that a refused jack is not detached from its panel on
    // the way.
    auto* panel = jack->getParentComponent();

    EXPECT_FALSE (add (object, jackTwin, 10, 10));
    EXPECT_EQ (linesOf (logLines(), VIEWPORT_JACK_REFUSED), 1);
    EXPECT_EQ (jack->getParentComponent(), panel);
    EXPECT_EQ (count (object), 0);
}

TEST_F (ViewportScrollbar, AViewportCannotHoldItselfOrAnAncestorOfItself)
{
    auto [outerTwin, outer] = makeViewport();
    auto [innerTwin, inner] = makeViewport (50, 50);
    ASSERT_TRUE (outer != nullptr && inner != nullptr);
    auto* panel = outer->getParentComponent();

    EXPECT_FALSE (add (innerTwin, innerTwin, 0, 0));
    // The permitted nesting comes first, because it is what makes the next call a cycle. A
    // component that was its own ancestor would send a walk up the parents round for ever.
    EXPECT_TRUE (add (outerTwin, innerTwin, 5, 5));
    EXPECT_FALSE (add (innerTwin, outerTwin, 0, 0)) << "the outer viewport contains the inner one";
    EXPECT_EQ (outer->getParentComponent(), panel);
    EXPECT_EQ (count (innerTwin), 0);
}

TEST_F (ViewportScrollbar, ZoomScalesThePaintedContentAlongEachAxis)
{
    auto [object, viewport] = makeViewport (300, 300);
    ASSERT_NE (viewport, nullptr);
    // The content is kept small so that even at zoom 2 by 3, as 100 x 120 pixels, it fits the 300
    // x 300 view and nothing is clipped or scrolled.
    call (object, "viewedSize", "(II)V", (jint) 50, (jint) 40);
    call (object, "background", "(III)V", (jint) 255, (jint) 0, (jint) 0);

    // Measures the painted content by walking along the first row and down the first column until
    // the red ends, which relies on the view showing the content's top left corner. The capture
    // names viewport again because a structured binding cannot be captured directly in C++17.
    const auto redArea = [viewport = viewport]
    {
        const auto image = paintOf (*viewport);
        int width = 0, height = 0;

        while (width < image.getWidth() && near (image.getPixelAt (width, 0), juce::Colours::red))
            ++width;

        while (height < image.getHeight() && near (image.getPixelAt (0, height), juce::Colours::red))
            ++height;

        return juce::Point<int> (width, height);
    };

    EXPECT_EQ (redArea(), juce::Point<int> (50, 40));

    // zoom sets both axes and verticalZoom then replaces only y, so 50 x 40 is painted as 100 x
    // 120.
    call (object, "zoom", "(F)V", 2.0f);
    call (object, "verticalZoom", "(F)V", 3.0f);
    EXPECT_EQ (zoom (object, false), 2.0f);
    EXPECT_EQ (zoom (object, true), 3.0f);
    EXPECT_EQ (redArea(), juce::Point<int> (100, 120));

    // Only x changes: 50 times 1.5 is 75, and the height stays at 120.
    call (object, "horizontalZoom", "(F)V", 1.5f);
    EXPECT_EQ (redArea(), juce::Point<int> (75, 120));

    // A single call to zoom also resets the axes that were set separately, and leaves no transform
    // behind.
    call (object, "zoom", "(F)V", 1.0f);
    EXPECT_TRUE (viewport->content->getTransform().isIdentity());
    EXPECT_EQ (redArea(), juce::Point<int> (50, 40));
    EXPECT_EQ (call<jint> (object, "viewedWidth", "()I"), 50) << "the content's size is unzoomed";
}

TEST_F (ViewportScrollbar, ZoomsThatAreNotFiniteOrNotAboveZeroAreRefused)
{
    struct Case
    {
        const char* name;
        float zoom;
    };

    // Not-a-number needs a case of its own because each ordered comparison with it is false, so a
    // test for "zero or less" would let it through.
    const Case cases[] = {
        { "zero", 0.0f },
        { "negative", -2.0f },
        { "not a number", std::numeric_limits<float>::quiet_NaN() },
        { "infinite", std::numeric_limits<float>::infinity() },
    };

    auto [object, viewport] = makeViewport();
    ASSERT_NE (viewport, nullptr);
    call (object, "viewedSize", "(II)V", (jint) 400, (jint) 300);
    // Starting from 2 and not from the default 1 makes a refused value distinguishable from one
    // that resets the zoom.
    call (object, "zoom", "(F)V", 2.0f);

    for (const auto& c : cases)
    {
        for (const char* setter : { "zoom", "verticalZoom", "horizontalZoom" })
        {
            call (object, setter, "(F)V", c.zoom);
            EXPECT_EQ (zoom (object, false), 2.0f) << c.name << ", " << setter;
            EXPECT_EQ (zoom (object, true), 2.0f) << c.name << ", " << setter;
            // The transform is read as well as the getters, so a bad value that is refused in the
            // fields but still applied to the content would show.
            EXPECT_EQ (viewport->content->getTransform().mat00, 2.0f) << c.name << ", " << setter;
        }
    }
}

TEST_F (ViewportScrollbar, AZoomFromAJavaThreadArrivesThroughItsClosure)
{
    auto [object, viewport] = makeViewport();
    ASSERT_NE (viewport, nullptr);

    call (object, "zoomOnJavaThread", "(F)V", 2.5f);
    // The Java thread does not change the component itself; the new zoom is applied while messages
    // are pumped. Once x has arrived, y is expected without any more pumping.
    ASSERT_TRUE (pumpMessagesUntil ([viewport = viewport] { return viewport->horizontalZoom == 2.5f; }));
    EXPECT_EQ (viewport->verticalZoom, 2.5f);
}

TEST_F (ViewportScrollbar, TheViewPositionIsClampedIntoTheContent)
{
    auto [object, viewport] = makeViewport (200, 150);
    ASSERT_NE (viewport, nullptr);

    call (object, "viewedSize", "(II)V", (jint) 400, (jint) 300);
    call (object, "viewedPosition", "(II)V", (jint) 1000, (jint) -5);
    // Asking for x 1000 stops where the right edge of the content meets that of the view, and y -5
    // stops at 0. The view's own width is used instead of 200 because the visible vertical bar
    // takes some of it.
    EXPECT_EQ (call<jint> (object, "positionX", "()I"), 400 - viewport->getViewWidth());
    EXPECT_EQ (call<jint> (object, "positionY", "()I"), 0);
    EXPECT_TRUE (call<jboolean> (object, "canScrollHorizontally", "()Z"));
    EXPECT_TRUE (call<jboolean> (object, "canScrollVertically", "()Z"));
    EXPECT_TRUE (viewport->getVerticalScrollBar().isVisible());

    call (object, "zoom", "(F)V", 2.0f);
    call (object, "viewedPosition", "(II)V", (jint) 10000, (jint) 10000);
    // Positions count zoomed pixels: at zoom 2 the 400 x 300 content measures 800 x 600, and the
    // limits grow with it.
    EXPECT_EQ (call<jint> (object, "positionX", "()I"), 800 - viewport->getViewWidth()) << "zoomed pixels";
    EXPECT_EQ (call<jint> (object, "positionY", "()I"), 600 - viewport->getViewHeight());
}

TEST_F (ViewportScrollbar, AWheelMovesTheViewFourteenSingleStepsPerUnitOfWheel)
{
    struct Case
    {
        const char* name;
        float deltaY;
        int step;
    };

    // X11 wheel notches are 50/256 of a unit.
    const Case cases[] = {
        { "one notch down, step 7", -50.0f / 256.0f, 7 },
        { "two notches down, step 16", -100.0f / 256.0f, 16 },
        { "half a unit down, step 3", -0.5f, 3 },
    };

    for (const auto& c : cases)
    {
        auto [object, viewport] = makeViewport (200, 150);
        ASSERT_NE (viewport, nullptr);
        // The content is narrower than the view and 2000 high, so only y can scroll and none of
        // the cases reaches the end, where clamping would hide the distance.
        call (object, "viewedSize", "(II)V", (jint) 150, (jint) 2000);
        call (object, "singleStep", "(II)V", (jint) 5, (jint) c.step);

        juce::MouseWheelDetails wheel {};
        wheel.deltaY = c.deltaY;
        viewport->mouseWheelMove (mouseEvent (*viewport, { 50.0f, 50.0f }, {}, { 50.0f, 50.0f }), wheel);

        // One notch down at step 7 is 50/256 x 14 x 7 = 19.14, so the view moves 19 pixels; half a
        // unit at step 3 gives 21. A negative delta scrolls down, hence the sign.
        EXPECT_EQ (call<jint> (object, "positionY", "()I"), juce::roundToInt (-c.deltaY * 14.0f * (float) c.step)) << c.name;
    }
}

TEST_F (ViewportScrollbar, EachAxisShowsItsBarOnlyWhenAskedAndNeededAndTheWheelScrollsBoth)
{
    struct Case
    {
        const char* name;
        bool vertical, horizontal;
        int contentWidth, contentHeight;
        bool verticalShown, horizontalShown;
    };

    const Case cases[] = {
        { "both asked, both needed", true, true, 400, 300, true, true },
        { "vertical only", true, false, 400, 300, true, false },
        { "horizontal only", false, true, 400, 300, false, true },
        { "neither", false, false, 400, 300, false, false },
        { "both asked, only the height needs one", true, true, 150, 300, true, false },
        { "both asked, only the width needs one", true, true, 400, 120, false, true },
        { "both asked, content fits", true, true, 100, 100, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto [object, viewport] = makeViewport (200, 150);
        ASSERT_NE (viewport, nullptr);
        call (object, "viewedSize", "(II)V", (jint) c.contentWidth, (jint) c.contentHeight);

        call (object, "showScrollbars", "(ZZ)V", (jboolean) c.vertical, (jboolean) c.horizontal);

        // Whether a bar is visible depends on the content too, while isVerticalScrollBarShown
        // repeats only what was asked. For content of 100 x 100 with both asked, the first is
        // false and the second true.
        EXPECT_EQ (viewport->getVerticalScrollBar().isVisible(), c.verticalShown);
        EXPECT_EQ (viewport->getHorizontalScrollBar().isVisible(), c.horizontalShown);
        EXPECT_EQ (viewport->isVerticalScrollBarShown(), c.vertical);
        EXPECT_EQ (viewport->isHorizontalScrollBarShown(), c.horizontal);

        // The wheel scrolls along an axis whose bar is hidden, as far as the content reaches.
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = -0.5f;
        wheel.deltaY = -0.5f;
        viewport->mouseWheelMove (mouseEvent (*viewport, { 50.0f, 50.0f }, {}, { 50.0f, 50.0f }), wheel);

        // A moved view is expected exactly where the content is larger than the visible area,
        // whether or not that axis has a bar. In the case "neither" both bars are hidden and both
        // positions still move.
        EXPECT_EQ (call<jint> (object, "positionX", "()I") > 0, c.contentWidth > viewport->getMaximumVisibleWidth());
        EXPECT_EQ (call<jint> (object, "positionY", "()I") > 0, c.contentHeight > viewport->getMaximumVisibleHeight());
    }
}

TEST_F (ViewportScrollbar, TheScrollThicknessFallsBackToTheLookAndFeelsWidth)
{
    auto [object, viewport] = makeViewport();
    ASSERT_NE (viewport, nullptr);

    call (object, "thickness", "(I)V", (jint) 9);
    EXPECT_EQ (call<jint> (object, "thickness", "()I"), 9);

    for (int back : { 0, -4 })
    {
        // Set to 9 again so that the second pass also starts from an explicit thickness and not
        // from the fallback left by the first.
        call (object, "thickness", "(I)V", (jint) 9);
        call (object, "thickness", "(I)V", (jint) back);
        EXPECT_EQ (call<jint> (object, "thickness", "()I"), viewport->getLookAndFeel().getDefaultScrollbarWidth()) << back;
    }
}

TEST_F (ViewportScrollbar, ColoursTakeEachChannelModulo256AndTheThumbSetterSetsTheThumb)
{
    auto [object, viewport] = makeViewport();
    ASSERT_NE (viewport, nullptr);

    call (object, "background", "(III)V", (jint) 300, (jint) 0, (jint) 0);
    // 300 modulo 256 is 44, or 2c in hexadecimal; clamping would have given ff. The colour is
    // opaque although no alpha was passed.
    EXPECT_EQ (viewport->content->colour.getARGB(), 0xff2c0000u);

    // The look and feel draws only the thumb, so the other colours are checked by their ids.
    call (object, "scrollBack", "(III)V", (jint) 1, (jint) 2, (jint) 3);
    call (object, "scrollTrack", "(III)V", (jint) 4, (jint) 5, (jint) 6);
    call (object, "scrollThumb", "(III)V", (jint) 255, (jint) 0, (jint) 0);

    for (auto* bar : { &viewport->getVerticalScrollBar(), &viewport->getHorizontalScrollBar() })
    {
        EXPECT_EQ (bar->findColour (juce::ScrollBar::backgroundColourId).getARGB(), 0xff010203u);
        EXPECT_EQ (bar->findColour (juce::ScrollBar::trackColourId).getARGB(), 0xff040506u);
        EXPECT_EQ (bar->findColour (juce::ScrollBar::thumbColourId).getARGB(), 0xffff0000u);
    }
}

TEST_F (ViewportScrollbar, DestroyingTheModuleDestroysTheViewportAndEveryAddedWidgetOnce)
{
    // Counts deletions by the component's address. A listener hears of a deletion while the
    // component is being destroyed, so the counter has to outlive the widgets.
    struct DeletionCounter : juce::ComponentListener
    {
        void componentBeingDeleted (juce::Component& c) override  { ++deleted[&c]; }
        std::map<juce::Component*, int> deleted;
    };

    auto [object, viewport] = makeViewport();
    auto [barTwin, bar] = makeBar (true, false);
    auto* ledTwin = twin ("widgettest.Twins$Led");
    auto* led = widgetOn<ZephrinLED> (*module, call<jlong> (ledTwin, "create", "(JJ)J", address(), moduleID()));
    ASSERT_TRUE (viewport != nullptr && bar != nullptr && led != nullptr);
    // Once added, the bar and the LED are children of the viewport's content and are still listed
    // by the module, so this is the arrangement in which a widget could be deleted twice or not at
    // all.
    EXPECT_TRUE (add (object, barTwin, 1, 1));
    EXPECT_TRUE (add (object, ledTwin, 2, 2));

    DeletionCounter counter;

    // The casts give the three pointers one common type, which the braced list needs.
    for (juce::Component* c : { (juce::Component*) viewport, (juce::Component*) bar, (juce::Component*) led })
        c->addComponentListener (&counter);

    ASSERT_EQ (panels.size(), 1u);
    // Letting go of the module and then the panels is what destroys the widgets, so viewport, bar
    // and led must not be used from here on.
    module = nullptr;
    panels.clear();

    // Three entries mean that none of the widgets was left alive, and the loop below shows that
    // none was reported twice.
    EXPECT_EQ (counter.deleted.size(), 3u);

    for (auto& [component, times] : counter.deleted)
        EXPECT_EQ (times, 1);
}

//==============================================================================
TEST_F (ViewportScrollbar, ANewBarIsHiddenUntilItsRangeIsLongerThanItsThumb)
{
    auto [object, bar] = makeBar (true, true);
    ASSERT_NE (bar, nullptr);
    bar->setBounds (0, 0, 12, 200);

    // A new bar's thumb covers the whole range of 0 to 1. There is nothing to scroll, so auto-hide
    // keeps the bar out of sight.
    EXPECT_FALSE (bar->isVisible());
    EXPECT_EQ (bar->getRangeLimit(), juce::Range<double> (0.0, 1.0));
    EXPECT_EQ (bar->WantsSkinType(), "scrollbar");
    EXPECT_TRUE (bar->NeedsMouseEvents());

    call (object, "range", "(II)V", (jint) 0, (jint) 100);
    call (object, "thumbSize", "(I)V", (jint) 10);
    EXPECT_TRUE (bar->isVisible());
    EXPECT_EQ (bar->getCurrentRange(), juce::Range<double> (0.0, 10.0));
    // Java made these changes itself, so they are not reported back to it.
    EXPECT_EQ (changes (object), "[]");
}

TEST_F (ViewportScrollbar, RangesThumbsAndPositionsFromJavaAreFittedAndNotReported)
{
    struct Case
    {
        const char* name;
        int minimum, maximum, thumb, position;
        juce::Range<double> visible;
    };

    // Past the end, a thumb of 10 at 95 would reach 105, so it is moved back to 90. A maximum
    // below the minimum leaves an empty range at the minimum, and a negative thumb counts as
    // length 0. A thumb of 30 over a range of 20 fills it from 0, whatever position is asked.
    const Case cases[] = {
        { "past the end", 0, 100, 10, 95, { 90.0, 100.0 } },
        { "before the start", 0, 100, 10, -5, { 0.0, 10.0 } },
        { "inside", 0, 100, 10, 42, { 42.0, 52.0 } },
        { "maximum below minimum", 50, 10, 10, 50, { 50.0, 50.0 } },
        { "negative thumb", 0, 100, -3, 20, { 20.0, 20.0 } },
        { "thumb longer than the range", 0, 20, 30, 5, { 0.0, 20.0 } },
    };

    for (const auto& c : cases)
    {
        auto [object, bar] = makeBar (false, true);
        ASSERT_NE (bar, nullptr);
        bar->setBounds (0, 0, 200, 12);

        call (object, "range", "(II)V", (jint) c.minimum, (jint) c.maximum);
        call (object, "thumbSize", "(I)V", (jint) c.thumb);
        call (object, "scrollTo", "(I)V", (jint) c.position);
        // A report would come through the message loop, so it gets the chance to arrive before the
        // list is expected to be empty.
        pumpMessages (5);

        EXPECT_EQ (bar->getCurrentRange(), c.visible) << c.name;
        EXPECT_EQ (changes (object), "[]") << c.name;
    }
}

TEST_F (ViewportScrollbar, APositionFromAJavaThreadArrivesThroughItsClosure)
{
    auto [object, bar] = rangedBar (200, 100, 10);
    ASSERT_NE (bar, nullptr);

    call (object, "scrollToOnJavaThread", "(I)V", (jint) 30);
    ASSERT_TRUE (pumpMessagesUntil ([bar = bar] { return bar->getCurrentRangeStart() == 30.0; }));
    // More pumping after the position has arrived, so that a late report back to Java would be
    // caught.
    pumpMessages (5);
    EXPECT_EQ (changes (object), "[]");
}

TEST_F (ViewportScrollbar, DraggingTheThumbReportsTheTruncatedStartOnce)
{
    // Track 1100 pixels, thumb 100: each pixel moves the start by a tenth.
    auto [object, bar] = rangedBar (1100, 110, 10);
    ASSERT_NE (bar, nullptr);

    // The press at y 50 falls inside the 100 pixel thumb, so it drags the thumb instead of paging.
    // Moving 378 pixels at a tenth each brings the start to 37.8, which Java receives as the whole
    // number 37.
    const juce::Point<float> down (6.0f, 50.0f), to (6.0f, 50.0f + 378.0f);
    bar->mouseDown (mouseEvent (*bar, down, juce::ModifierKeys::leftButtonModifier, down));
    bar->mouseDrag (mouseEvent (*bar, to, juce::ModifierKeys::leftButtonModifier, down, 1, true));
    bar->mouseUp (mouseEvent (*bar, to, {}, down, 1, true));
    EXPECT_NEAR (bar->getCurrentRangeStart(), 37.8, 1e-9);

    // Each poll empties the list, so the check that follows sees only what came after the first
    // report.
    ASSERT_TRUE (pumpMessagesUntil ([&, object = object] { return changes (object) == "[37]"; }));
    pumpMessages (5);
    EXPECT_EQ (changes (object), "[]") << "reported once";
}

TEST_F (ViewportScrollbar, ABarWithoutOnChangeLeavesNothingPendingAndReportsNothing)
{
    auto [object, bar] = makeBar (true, true, "widgettest.ScrollbarTwin$Plain");
    ASSERT_NE (bar, nullptr);
    // A Java method that is looked up and not found leaves an exception pending, which would
    // disturb later JNI calls. Creating the bar must already have cleared it.
    EXPECT_EQ (takeException(), "");
    EXPECT_EQ (bar->onChangeMethod, nullptr);

    bar->setBounds (0, 0, 12, 200);
    bar->setRangeLimits (0.0, 100.0);
    bar->setCurrentRange (0.0, 10.0);
    // A thumb of 10 in a range of 100 leaves room to move, so this step really changes the
    // position and goes through the notification with no Java method to call.
    bar->moveScrollbarInSteps (1, juce::sendNotificationSync);
    EXPECT_EQ (takeException(), "");
}

TEST_F (ViewportScrollbar, AutoHideFalseKeepsAFullRangeBarShown)
{
    for (bool autoHide : { true, false })
    {
        auto [object, bar] = makeBar (true, autoHide);
        ASSERT_NE (bar, nullptr);
        bar->setBounds (0, 0, 12, 200);
        // Neither bar is given a range, so both thumbs fill the track and only the auto-hide flag
        // decides whether the bar is seen.
        EXPECT_EQ (bar->isVisible(), ! autoHide) << "auto-hide " << autoHide;

        if (! autoHide)
        {
            const auto image = paintOf (*bar, juce::Colours::white);
            EXPECT_TRUE (near (image.getPixelAt (6, 100), juce::Colour (0xff7a7a7a), 0)) << "a thumb over the whole track";
        }
    }
}

TEST_F (ViewportScrollbar, TheBarPaintsItsColoursAndLightensTheThumbUnderTheMouse)
{
    auto [object, bar] = rangedBar (200, 100, 50);
    ASSERT_NE (bar, nullptr);

    // A thumb of 50 in a range of 100 covers the upper half of the 200 pixel bar. The pixel at y
    // 50 is therefore on the thumb and the one at y 190 on the bare background.
    auto image = paintOf (*bar);
    EXPECT_TRUE (near (image.getPixelAt (6, 190), juce::Colour (0xff141414), 0)) << "background";
    EXPECT_TRUE (near (image.getPixelAt (6, 50), juce::Colour (0xff7a7a7a), 0)) << "thumb";
    EXPECT_TRUE (near (image.getPixelAt (0, 50), juce::Colour (0xff141414), 0)) << "the thumb is inset by a pixel";

    // Alpha is the last of the four channels: this is an opaque red, and the next call a
    // background that is fully transparent.
    call (object, "thumbColour", "(IIII)V", (jint) 255, (jint) 0, (jint) 0, (jint) 255);
    call (object, "backColour", "(IIII)V", (jint) 0, (jint) 0, (jint) 0, (jint) 0);
    image = paintOf (*bar, juce::Colours::white);
    EXPECT_TRUE (near (image.getPixelAt (6, 50), juce::Colours::red, 0));
    EXPECT_TRUE (near (image.getPixelAt (6, 190), juce::Colours::white, 0)) << "a transparent background is not filled";

    // Each channel moves a fifth of the way to white: 0 becomes 51, or 33 in hexadecimal, and 255
    // stays. Alpha is left as it is, as the half-transparent black in the next line shows.
    EXPECT_EQ (ZephrinScrollbarLookAndFeel::hoverColour (juce::Colours::red).getARGB(), 0xffff3333u);
    EXPECT_EQ (ZephrinScrollbarLookAndFeel::hoverColour (juce::Colour (0x80000000)).getARGB(), 0x80333333u);

    struct Corner
    {
        const char* name;
        double size;
        float expected;
    };

    const Corner corners[] = { { "negative", -3.0, 0.0f }, { "not a number", std::nan (""), 0.0f }, { "six", 6.0, 6.0f } };

    for (const auto& c : corners)
    {
        call (object, "cornerSize", "(D)V", c.size);
        EXPECT_EQ (bar->lookAndFeel.thumbCornerSize, c.expected) << c.name;
    }

    // The loop ended with a corner size of 6, so it is set back to square before painting. With
    // the thumb inset by one pixel, (1, 1) is its outermost corner, which rounding would leave
    // unfilled.
    call (object, "cornerSize", "(D)V", -3.0);
    image = paintOf (*bar, juce::Colours::white);
    EXPECT_TRUE (near (image.getPixelAt (1, 1), juce::Colours::red, 0)) << "square corners";
}

//==============================================================================
TEST_F (ViewportScrollbar, PaintsAContactSheetOfViewportsAndScrollBars)
{
    juce::Image sheet (juce::Image::ARGB, 760, 420, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff30343a));
    g.setFont (14.0f);

    const auto caption = [&g] (const juce::String& text, int x, int y)
    {
        g.setColour (juce::Colours::white);
        g.drawText (text, x, y, 240, 16, juce::Justification::left);
    };

    struct View
    {
        const char* name;
        float horizontalZoom, verticalZoom;
        int x, y;
    };

    // The same content of two labels, plain, zoomed and scrolled, and stretched along y.
    const View views[] = {
        { "viewport", 1.0f, 1.0f, 0, 0 },
        { "zoom 2, scrolled to 60, 40", 2.0f, 2.0f, 60, 40 },
        { "zoom 1 x 2, scrolled down", 1.0f, 2.0f, 0, 200 },
    };

    // Each view is 200 pixels wide and takes a column of 240, so the third ends at 690, inside the
    // 760 pixel sheet.
    int x = 10;

    for (const auto& v : views)
    {
        auto [object, viewport] = makeViewport (200, 150);
        auto [firstTwin, first] = panelLabel();
        auto [secondTwin, second] = panelLabel();
        ASSERT_TRUE (viewport != nullptr && first != nullptr && second != nullptr);
        call (object, "viewedSize", "(II)V", (jint) 300, (jint) 240);
        call (object, "background", "(III)V", (jint) 40, (jint) 70, (jint) 120);
        add (object, firstTwin, 10, 10);
        add (object, secondTwin, 150, 120);
        call (object, "horizontalZoom", "(F)V", v.horizontalZoom);
        call (object, "verticalZoom", "(F)V", v.verticalZoom);
        // The position is set after the zoom because it is clamped to the zoomed content.
        // Unzoomed, the content is 240 high and would stop the third view well short of y 200.
        call (object, "viewedPosition", "(II)V", (jint) v.x, (jint) v.y);

        caption (v.name, x, 6);
        g.drawImageAt (paintOf (*viewport, juce::Colour (0xff30343a)), x, 26);
        x += 240;
    }

    struct Bar
    {
        const char* name;
        bool vertical, autoHide;
        int thumb, position;
        juce::uint32 thumbColour, backColour;
        double corner;
    };

    // Scroll bars in their states; the hidden one leaves its place empty.
    const Bar bars[] = {
        { "hidden", true, true, 1, 0, 0, 0, 4.0 },
        { "start", true, true, 20, 0, 0, 0, 4.0 },
        { "middle", true, true, 20, 40, 0, 0, 4.0 },
        { "end", true, true, 20, 100, 0, 0, 4.0 },
        { "red, no track", true, true, 30, 35, 0xffff0000, 0x00000000, 4.0 },
        { "square", true, true, 30, 35, 0, 0, 0.0 },
        { "full range", true, false, 100, 0, 0, 0, 4.0 },
    };

    x = 10;

    for (const auto& b : bars)
    {
        auto [object, bar] = makeBar (b.vertical, b.autoHide);
        ASSERT_NE (bar, nullptr);
        bar->setBounds (0, 0, 14, 160);

        // A thumb of 1 marks the bar that is left as created, which auto-hide then keeps hidden.
        if (b.thumb > 1)
        {
            call (object, "range", "(II)V", (jint) 0, (jint) 100);
            call (object, "thumbSize", "(I)V", (jint) b.thumb);
            call (object, "scrollTo", "(I)V", (jint) b.position);
        }

        // A thumb colour of 0 means that the bar keeps its own colours. The background's value is
        // read only together with a thumb colour, so 0 there can stand for transparent.
        if (b.thumbColour != 0)
        {
            const juce::Colour t (b.thumbColour), back (b.backColour);
            call (object, "thumbColour", "(IIII)V", (jint) t.getRed(), (jint) t.getGreen(), (jint) t.getBlue(), (jint) t.getAlpha());
            call (object, "backColour", "(IIII)V", (jint) back.getRed(), (jint) back.getGreen(), (jint) back.getBlue(), (jint) back.getAlpha());
        }

        call (object, "cornerSize", "(D)V", b.corner);
        g.setColour (juce::Colours::white);
        g.drawFittedText (b.name, x - 6, 196, 90, 30, juce::Justification::centredTop, 2);

        // A hidden bar is not painted, but x still moves on below, so the later bars stay under
        // their names.
        if (bar->isVisible())
            g.drawImageAt (paintOf (*bar, juce::Colour (0xff30343a)), x + 30, 230);

        x += 100;
    }

    auto [object, horizontal] = makeBar (false, true);
    ASSERT_NE (horizontal, nullptr);
    horizontal->setBounds (0, 0, 300, 14);
    call (object, "range", "(II)V", (jint) 0, (jint) 100);
    call (object, "thumbSize", "(I)V", (jint) 25);
    call (object, "scrollTo", "(I)V", (jint) 60);
    caption ("horizontal", 10, 396);
    // At y 398 the 14 pixel bar ends at 412, just inside the sheet's height of 420.
    g.drawImageAt (paintOf (*horizontal, juce::Colour (0xff30343a)), 100, 398);

    const auto file = testArtefactsFolder().getChildFile ("viewports-and-scrollbars.png");
    // A JUCE file stream writes on at the end of an existing file, so an older picture has to be
    // deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    // The picture is not compared with anything; the test passes once the widgets were created and
    // the PNG was written.
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
