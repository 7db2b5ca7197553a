/*
 * Exercises SafeDialog, a frame that gives a content component a title bar, a close button and, if
 * asked, draggable edges. The tests build mouse events and button clicks themselves and hand them
 * straight to the frame's handlers, then compare bounds, parents and the calls that a recording
 * listener collected in order. The listener supplies size limits and decides whether a close goes
 * ahead. Work that the frame defers, such as its delayed show, arrives only once the message loop
 * is pumped.
 */
#include "core/ZephrinConstants.h"
#include "support/CaseName.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "ui/foundation/SafeBackground.h"
#include "ui/foundation/SafeDialog.h"

#include <gtest/gtest.h>

namespace
{
/** Records what a frame tells its listener, and answers as told. */
struct RecordingListener : public SafeDialogListener
{
    // The size queries are logged but the two direction queries below are not, so a call list
    // shows limits, resizes, closes and shows without noise from mouse handling.
    juce::Rectangle<int> GetMinSize() override  { calls.add ("min"); return minSize; }
    juce::Rectangle<int> GetMaxSize() override  { calls.add ("max"); return maxSize; }
    bool CanResizeHorizontally() override       { return horizontal; }
    bool CanResizeVertically() override         { return vertical; }

    void OnDialogUserResize (juce::Rectangle<int> area) override
    {
        calls.add ("resize " + area.toString());
        // Keeps the frame's bounds at the moment of the call, which lets a test prove that the
        // listener hears of a resize before the frame moves. Needs frame to be set; otherwise the
        // rectangle is empty.
        frameBoundsAtResize = frame != nullptr ? frame->getBounds() : juce::Rectangle<int>();
    }

    // onClose runs before the answer is returned and may delete the frame that is calling. The
    // listener must outlive that, since allowClose is read afterwards.
    bool OnDialogClose (juce::String id) override
    {
        calls.add ("close " + id);

        if (onClose)
            onClose();

        return allowClose;
    }

    void OnSafeDialogShow() override  { calls.add ("show"); }

    // Limits for the content, not for the frame around it: 100 x 80 up to 400 x 300.
    juce::Rectangle<int> minSize { 0, 0, 100, 80 }, maxSize { 0, 0, 400, 300 };
    bool horizontal = true, vertical = true, allowClose = true;
    std::function<void()> onClose;
    SafeDialog* frame = nullptr;
    juce::Rectangle<int> frameBoundsAtResize;
    juce::StringArray calls;
};

struct ActionRecorder : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override  { heard.add (message); }
    juce::StringArray heard;
};

/** A window stand-in holding a rack view that frames announce themselves to. */
struct RackView : public juce::Component, public juce::ActionBroadcaster
{
    RackView()  { setComponentID (RACK_VIEW_COMPONENT_ID); }
};

// Builds a left-button event at p whose press was at down, both relative to the frame. A drag's
// distance is p minus down; passing the same point twice gives a plain press or move.
juce::MouseEvent at (SafeDialog& frame, juce::Point<int> p, juce::Point<int> down)
{
    return display_test::mouseEvent (frame, p.toFloat(), juce::ModifierKeys::leftButtonModifier, down.toFloat());
}

class SafeDialogTest : public ::testing::Test
{
protected:
    // The expected positions in the tests below are worked out from this 800 x 600 window and 200
    // x 100 content.
    void SetUp() override
    {
        window.setSize (800, 600);
        content.setSize (200, 100);
    }

    // Fixture members outlive the frames, which are locals of the test bodies, so a frame can
    // still detach from both when it is destroyed.
    juce::Component window, content;
};

struct LocationCase
{
    const char* name;
    bool resizable, horizontal, vertical;
    int x, y;  // negative: counted from the right or bottom edge, -1 being the last pixel
    SafeDialog::Mouse_Location expected;
};

void PrintTo (const LocationCase& c, std::ostream* os)  { *os << c.name; }

class SafeDialogLocation : public SafeDialogTest, public ::testing::WithParamInterface<LocationCase>
{
};
}

TEST_P (SafeDialogLocation, IsWhatTheTableSays)
{
    const auto& c = GetParam();
    // The three flags are, in order, modal, following the size of its content, and resizable.
    SafeDialog frame (false, false, c.resizable);
    RecordingListener listener;
    listener.horizontal = c.horizontal;
    listener.vertical = c.vertical;
    frame.listener = &listener;
    frame.setSize (300, 200);

    // On this 300 x 200 frame, -6 becomes x 294 or y 194, and -1 becomes 299 or 199.
    const auto x = c.x < 0 ? frame.getWidth() + c.x : c.x;
    const auto y = c.y < 0 ? frame.getHeight() + c.y : c.y;
    EXPECT_EQ (frame.locationAt ({ x, y }), c.expected);

    // Moving the mouse must store the same location that locationAt computes, because
    // getMouseLocation reports the stored one.
    frame.mouseMove (at (frame, { x, y }, { x, y }));
    EXPECT_EQ (frame.getMouseLocation(), c.expected);
}

// The cases pin the order of the checks as well as the limits. The title bar wins over the edges,
// and the left edge wins over the bottom one, so there is no bottom left corner. The left grip
// covers x 0 to 6, seven pixels, while the right and bottom grips cover the last six. A corner
// needs both directions allowed and falls back to the one edge that is left.
INSTANTIATE_TEST_SUITE_P (Frames, SafeDialogLocation, ::testing::Values (
    LocationCase { "y 29 is title bar", false, true, true, 100, 29, SafeDialog::Mouse_TitleBar },
    LocationCase { "y 30 is inside", false, true, true, 100, 30, SafeDialog::Mouse_None },
    LocationCase { "fixed frame has no edges", false, true, true, 0, -1, SafeDialog::Mouse_None },
    LocationCase { "title bar over left edge", true, true, true, 2, 10, SafeDialog::Mouse_TitleBar },
    LocationCase { "x 6 is left edge", true, true, true, 6, 100, SafeDialog::Mouse_LeftEdge },
    LocationCase { "x 7 is inside", true, true, true, 7, 100, SafeDialog::Mouse_None },
    LocationCase { "W minus 6 is right edge", true, true, true, -6, 100, SafeDialog::Mouse_RightEdge },
    LocationCase { "W minus 7 is inside", true, true, true, -7, 100, SafeDialog::Mouse_None },
    LocationCase { "H minus 6 is bottom edge", true, true, true, 100, -6, SafeDialog::Mouse_BottomEdge },
    LocationCase { "H minus 7 is inside", true, true, true, 100, -7, SafeDialog::Mouse_None },
    LocationCase { "bottom right corner", true, true, true, -1, -1, SafeDialog::Mouse_BottomRight },
    LocationCase { "bottom left belongs to left edge", true, true, true, 0, -1, SafeDialog::Mouse_LeftEdge },
    LocationCase { "corner without vertical is right edge", true, true, false, -1, -1, SafeDialog::Mouse_RightEdge },
    LocationCase { "corner without horizontal is bottom edge", true, false, true, -1, -1, SafeDialog::Mouse_BottomEdge },
    LocationCase { "left edge without horizontal is inside", true, false, true, 3, 100, SafeDialog::Mouse_None },
    LocationCase { "bottom without vertical is inside", true, true, false, 100, -1, SafeDialog::Mouse_None }), CaseName());

TEST_F (SafeDialogTest, ShowingPlacesContentAndSizesTheFrameByItsGeometry)
{
    SafeDialog fixed (true, false, false), resizable (false, false, true);
    juce::Component other;
    other.setSize (150, 60);

    // The rectangle's position becomes the frame's own position. Its height counts the title bar:
    // 100 of content plus 29.
    fixed.ShowAt (&window, &content, "Fixed", { 10, 20, 200, 129 }, "a");
    resizable.ShowAt (&window, &other, "Resizable", { 30, 40, 150, 89 }, "b");

    EXPECT_EQ (content.getParentComponent(), &fixed);
    // One pixel of border on the left; above the content, one pixel plus the 29 of the title bar.
    EXPECT_EQ (content.getPosition(), juce::Point<int> (1, 30));
    // Width 200 + 2 and height 100 + 29 + 2, the 2 being the border on both sides.
    EXPECT_EQ (fixed.getBounds(), juce::Rectangle<int> (10, 20, 202, 131));
    EXPECT_EQ (fixed.getParentComponent(), fixed.getBackground()) << "a modal frame sits on the dimming layer";
    EXPECT_EQ (fixed.getBackground()->getBounds(), window.getLocalBounds());
    EXPECT_EQ (fixed.getCloseButton()->getName(), juce::String ("Go Away"));
    // The button is a 29 pixel square, one border pixel short of the right side, so it starts at x
    // 172.
    EXPECT_EQ (fixed.getCloseButton()->getBounds(), juce::Rectangle<int> (202 - 29 - 1, 0, 29, 29));

    EXPECT_EQ (other.getPosition(), juce::Point<int> (7, 30));
    // A resizable frame adds 6 pixels at the left, right and bottom but none at the top: 164 x 97.
    // That is why its content starts at x 7 and still at y 30.
    EXPECT_EQ (resizable.getBounds(), juce::Rectangle<int> (30, 40, 152 + 12, 91 + 6));
    EXPECT_EQ (resizable.getParentComponent(), &window);
    EXPECT_TRUE (resizable.isAlwaysOnTop());
    // The resize margin pushes the button further in, to x 128.
    EXPECT_EQ (resizable.getCloseButton()->getX(), 164 - 6 - 29 - 1);
}

TEST_F (SafeDialogTest, TitleBarDragsStopWithFortyPixelsInsideAndTheBarAboveTheBottom)
{
    SafeDialog frame (false, false, false);
    frame.ShowAt (&window, &content, "Moving", { 100, 100, 200, 129 }, "m");
    const auto w = frame.getWidth();

    // The frame is 202 wide, so the left limit is 40 - 202 = -162, which leaves 40 pixels in view.
    // On the right it stops at 760. The top may not go above 0, and at the bottom the 29 pixel
    // title bar stays whole, at y 571.
    const struct { const char* name; juce::Point<int> offset; juce::Point<int> expected; } cases[] {
        { "far left", { -5000, 0 }, { 40 - w, 100 } },
        { "far right", { 5000, 0 }, { 800 - 40, 100 } },
        { "far up", { 0, -5000 }, { 100, 0 } },
        { "far down", { 0, 5000 }, { 100, 600 - 29 } },
        { "a little", { 13, -7 }, { 113, 93 } },
    };

    for (const auto& c : cases)
    {
        // Drag points are relative to the frame, so each case starts from the same place.
        frame.setTopLeftPosition (100, 100);
        frame.mouseDown (at (frame, { 50, 10 }, { 50, 10 }));
        // The drag acts on the location found by the press; if the press missed the title bar, the
        // checks below would mean nothing.
        ASSERT_EQ (frame.getMouseLocation(), SafeDialog::Mouse_TitleBar);
        frame.mouseDrag (at (frame, juce::Point<int> (50, 10) + c.offset, { 50, 10 }));
        EXPECT_EQ (frame.getPosition(), c.expected) << c.name;
        EXPECT_EQ (frame.getWidth(), w) << c.name;
    }
}

TEST_F (SafeDialogTest, EdgeDragsKeepTheListenersLimitsAndTellItFirst)
{
    SafeDialog frame (false, false, true);
    RecordingListener listener;
    listener.frame = &frame;
    frame.listener = &listener;
    content.setSize (200, 50);  // shorter than the minimum height of 80
    frame.ShowAt (&window, &content, "Sizing", { 100, 100, 200, 79 }, "r");
    // Content of 200 x 50 plus 14 across and 37 down gives 214 x 87. The content area therefore
    // starts as 107, 130, 200, 50 in the window, the basis for the areas in the table.
    const auto start = frame.getBounds();
    ASSERT_EQ (start, juce::Rectangle<int> (100, 100, 214, 87));

    // Each area is the content's, in window coordinates. The right edge dragged from 211 to 231
    // adds 20, giving width 220, and also lifts the height from 50 to the minimum of 80. The left
    // edge keeps the right side at 307: dragged far right, the width stops at 100 and x becomes
    // 207. It leaves the height at 50. The bottom edge moves 40 down to height 90 and ignores the
    // 50 pixels sideways.
    const struct { const char* name; juce::Point<int> press, drag; juce::Rectangle<int> area; } cases[] {
        { "right edge grows the height to the minimum", { 211, 60 }, { 231, 60 }, { 107, 130, 220, 80 } },
        { "right edge stops at the maximum width", { 211, 60 }, { 2000, 60 }, { 107, 130, 400, 80 } },
        { "left edge stops at the minimum width", { 3, 60 }, { 500, 60 }, { 207, 130, 100, 50 } },
        { "left edge grows leftwards", { 3, 60 }, { -47, 60 }, { 57, 130, 250, 50 } },
        { "bottom edge keeps the width", { 100, 84 }, { 150, 124 }, { 107, 130, 200, 90 } },
        { "corner stops at the maximum", { 212, 85 }, { 2000, 2000 }, { 107, 130, 400, 300 } },
    };

    for (const auto& c : cases)
    {
        frame.setBounds (start);
        // Cleared before the press, so the expected list also proves that a press alone asks for
        // no limits and reports no resize.
        listener.calls.clear();
        frame.mouseDown (at (frame, c.press, c.press));
        frame.mouseDrag (at (frame, c.drag, c.press));

        EXPECT_EQ (listener.calls.joinIntoString (","), "min,max,resize " + c.area.toString()) << c.name;
        EXPECT_EQ (listener.frameBoundsAtResize, start) << "told before the frame moves: " << c.name;
        // Goes back from content area to frame: 7 to the left, 30 up, 14 wider and 37 higher.
        EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (c.area.getX() - 7, c.area.getY() - 30,
                                                            c.area.getWidth() + 14, c.area.getHeight() + 37)) << c.name;
    }
}

TEST_F (SafeDialogTest, ZoomTwoRecentresAModalFrameInTheVisibleHalf)
{
    SafeDialog frame (true, false, false);
    frame.ShowCentered (&window, &content, "Zoomed", "z");
    // The frame is 202 x 131. Half its width puts x at 299. For y the title bar is counted a
    // second time, so half of 160 is taken from 300, giving 220 and a frame slightly above the
    // true centre.
    EXPECT_EQ (frame.getPosition(), juce::Point<int> (400 - 101, 300 - (29 + 131) / 2));

    // At scale 2 only 400 x 300 of the window's own units are in view, so the centre moves to 200,
    // 150 and the frame to 99, 70.
    window.setTransform (juce::AffineTransform::scale (2.0f));
    frame.UpdateForDefChange (false);
    EXPECT_EQ (frame.getPosition(), juce::Point<int> (200 - 101, 150 - (29 + 131) / 2));

    SafeDialog floating (false, false, false);
    juce::Component other;
    other.setSize (100, 50);
    floating.ShowAt (&window, &other, "Kept", { 700, 500, 100, 79 }, "k");
    floating.UpdateForDefChange (false);
    // From 700, 500 it is pulled back just far enough to leave 40 units in view both ways, at 360,
    // 260.
    EXPECT_EQ (floating.getPosition(), juce::Point<int> (400 - 40, 300 - 40)) << "a non-modal frame is only kept reachable";
}

TEST_F (SafeDialogTest, OnlyAModalFrameAnnouncesShowingThenClosingToTheRackView)
{
    RackView rack;
    window.addAndMakeVisible (rack);
    ActionRecorder recorder;
    rack.addActionListener (&recorder);

    SafeDialog modal (true, false, false), floating (false, false, false);
    juce::Component other;
    modal.ShowCentered (&window, &content, "Modal", "m");
    modal.CloseDialog();
    // The second call finds the frame closed already and must not announce it again.
    modal.CloseDialog();
    floating.ShowCentered (&window, &other, "Floating", "f");
    floating.CloseDialog();
    // Action messages are posted, not delivered at once, so nothing is heard until the loop runs.
    pumpMessages (50);

    EXPECT_EQ (recorder.heard.joinIntoString (","), "safedialog_showing,safedialog_closing");
    EXPECT_EQ (content.getParentComponent(), nullptr);
    // Closing has to take the dimming layer out of the window too, or it would go on covering it.
    EXPECT_EQ (modal.getBackground()->getParentComponent(), nullptr);
    EXPECT_EQ (floating.getParentComponent(), nullptr);
    // The recorder is destroyed before the rack, so it has to leave the rack's list first.
    rack.removeActionListener (&recorder);
}

TEST_F (SafeDialogTest, TheCloseButtonAsksTheListenerAndARefusalKeepsTheFrame)
{
    SafeDialog frame (true, false, false);
    RecordingListener listener;
    frame.listener = &listener;
    frame.ShowCentered (&window, &content, "Asking", "ask-id");

    listener.allowClose = false;
    frame.buttonClicked (frame.getCloseButton());
    EXPECT_TRUE (frame.isShown());

    listener.allowClose = true;
    frame.buttonClicked (frame.getCloseButton());
    EXPECT_FALSE (frame.isShown());
    // Both clicks asked, with the id given on showing; the refusal did not use up the question.
    EXPECT_EQ (listener.calls.joinIntoString (","), "close ask-id,close ask-id");
    // Escape is a shortcut of the close button, so it takes the same path and the listener can
    // refuse it as well.
    EXPECT_TRUE (frame.getCloseButton()->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (frame.getCloseButton()->getWantsKeyboardFocus());
}

TEST_F (SafeDialogTest, ADeletedListenerCountsAsNone)
{
    SafeDialog frame (true, false, true);
    auto listener = std::make_unique<RecordingListener>();
    // With this listener alive the right edge would not be draggable. Getting Mouse_RightEdge
    // below therefore proves that the frame no longer consults it.
    listener->horizontal = false;
    frame.listener = listener.get();
    frame.ShowCentered (&window, &content, "Orphan", "o");
    listener.reset();

    EXPECT_EQ (frame.locationAt ({ frame.getWidth() - 1, 100 }), SafeDialog::Mouse_RightEdge) << "both directions without a listener";
    pumpMessages (30);  // the delayed show
    frame.buttonClicked (frame.getCloseButton());
    EXPECT_FALSE (frame.isShown());
}

TEST_F (SafeDialogTest, AFrameDeletedInItsOwnCloseCallReturnsUntouched)
{
    auto frame = std::make_unique<SafeDialog> (true, false, false);
    RecordingListener listener;
    // Destroys the frame while its own buttonClicked is still running. After the listener returns,
    // the frame may not touch its members, even though the answer allows closing.
    listener.onClose = [&] { frame.reset(); };
    frame->listener = &listener;
    frame->ShowCentered (&window, &content, "Gone", "g");

    // The unique_ptr is emptied during the call, so the call goes through a plain pointer.
    auto* raw = frame.get();
    raw->buttonClicked (raw->getCloseButton());
    EXPECT_EQ (frame, nullptr);
    EXPECT_EQ (content.getParentComponent(), nullptr);
    // The frame's destruction takes its dimming layer out of the window as well.
    EXPECT_EQ (window.getNumChildComponents(), 0);
}

TEST_F (SafeDialogTest, TheDelayedShowTellsTheListenerOnce)
{
    SafeDialog frame (true, false, false);
    RecordingListener listener;
    frame.listener = &listener;
    frame.ShowCentered (&window, &content, "Shown", "s");
    pumpMessages (30);
    // The whole list is compared, so a second show or a size query on this fixed frame would fail
    // the test.
    EXPECT_EQ (listener.calls.joinIntoString (","), "show");
}

TEST_F (SafeDialogTest, AFrameFollowsItsTrackedContent)
{
    SafeDialog frame (false, true, false);
    frame.ShowCentered (&window, &content, "Following", "f");
    // Resizing the content is enough; no call to the frame is needed. The new size is 250 + 2 by
    // 140 + 2 + 29.
    content.setSize (250, 140);
    EXPECT_EQ (frame.getWidth(), 252);
    EXPECT_EQ (frame.getHeight(), 140 + 2 + 29);
}
