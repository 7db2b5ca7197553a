/*
 * Checks that a button cut off by the rack view at the default window size comes fully into view
 * when the horizontal scroll bar is dragged with the pointer. The set-up opens the interface and
 * waits until the view has a size, because the measurements mean nothing before that. The test
 * compares the button's visible part with its whole area, first to prove that it is cut off and
 * then, during the drag, to see that it no longer is.
 */
#include "jvm/support/InterfaceScreenTest.h"

#include "rack/CabinetMgrViewport.h"
#include "routing/PerformPanel.h"
#include "support/TestFolders.h"
#include "widgets/ZephrinButton.h"

#include <gtest/gtest.h>

// The rack in the interface's default window: what does not fit the rack view is reached by
// scrolling, with the real pointer on the view's scroll bar.

namespace
{
class RackViewWindow : public InterfaceScreenTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (InterfaceScreenTest::SetUp());

        // A skip in the base set-up is no fatal failure, so the assertion above lets it through
        // and the rest would still run.
        if (IsSkipped())
            return;

        // The interface's default window size.
        ASSERT_TRUE (showInterface ({ 0, 0, 1265, 700 }));
        view = ui->GetCabinetMgrViewport();
        ASSERT_NE (view, nullptr);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return view->isShowing() && view->getWidth() > 0; }, kGenerousMs));
    }

    /** The part of the component that the rack view shows, in the view's coordinates. */
    juce::Rectangle<int> shownPartOf (juce::Component& c)
    {
        const auto area = view->getLocalArea (&c, c.getLocalBounds());
        // The visible area starts at the view's origin. With 1000 visible pixels, a button from
        // 950 to 1050 gives a part 50 wide, and one wholly outside gives an empty rectangle.
        return area.getIntersection (juce::Rectangle<int> (view->getMaximumVisibleWidth(), view->getMaximumVisibleHeight()));
    }

    void keepPicture (const juce::String& name)
    {
        const auto shot = window.createComponentSnapshot (window.getLocalBounds());
        auto file = testArtefactsFolder().getChildFile (name);
        file.getParentDirectory().createDirectory();
        // A juce::FileOutputStream appends to an existing file, so a picture of an earlier run has
        // to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    CabinetMgrViewport* view = nullptr;
};
}

TEST_F (RackViewWindow, TheRightmostPerformButtonIsReachedWithTheHorizontalScrollBar)
{
    auto* perform = rack->performModule.get();
    ASSERT_NE (perform, nullptr);
    auto* rightmost = dynamic_cast<ZephrinButton*> (perform->GetZephrinComponentByName ("Button 4"));
    ASSERT_NE (rightmost, nullptr);
    keepPicture ("rack-view-default-window.png");

    const auto whole = view->getLocalArea (rightmost, rightmost->getLocalBounds());
    ASSERT_LT (shownPartOf (*rightmost).getWidth(), whole.getWidth()) << "the button shows whole without scrolling: "
                                                                        << whole.toString() << " in a view " << view->getWidth() << " wide";

    auto& bar = view->getHorizontalScrollBar();
    ASSERT_TRUE (bar.isShowing()) << "no horizontal scroll bar while the rack is wider than its view";

    // The thumb dragged all the way right with the pointer.
    const auto thumbStart = bar.localPointToGlobal (juce::Point<int> (bar.getHeight() + 4, bar.getHeight() / 2));
    // The end lies 200 pixels past the bar, so the thumb reaches its limit wherever it was
    // gripped.
    const auto end = bar.localPointToGlobal (juce::Point<int> (bar.getWidth() + 200, bar.getHeight() / 2));
    ASSERT_TRUE (pointer.moveUntilHeard (window, thumbStart, kGenerousMs));
    pointer.button (1, true);

    // Ten moves make a drag rather than a jump: over 1000 pixels, step 3 is at 300 and step 10
    // exactly at the end.
    for (int step = 1; step <= 10; ++step)
        pointer.moveTo (thumbStart + (end - thumbStart) * step / 10);

    // Both sides are measured anew on each poll, since scrolling shifts the button in the view's
    // coordinates.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shownPartOf (*rightmost) == view->getLocalArea (rightmost, rightmost->getLocalBounds()); }, kGenerousMs))
        << "the view shows " << view->getViewArea().toString() << " of a rack " << rack->getWidth() << " wide; the button is at "
        << view->getLocalArea (rightmost, rightmost->getLocalBounds()).toString();
    pointer.button (1, false);
    pumpMessages (20);
    keepPicture ("rack-view-scrolled-right.png");
}
