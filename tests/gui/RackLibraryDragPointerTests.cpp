#include "library/LibraryDragSource.h"
#include "support/MessageLoop.h"
#include "unit/RackFixture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// A module dragged from the library into the rack with the real pointer: the toolkit's own
// drag-and-drop follows the X server's pointer and button, as it does a person's.

namespace
{
/** The plug-in window: it carries drags, and a press-and-drag over it starts the library's. */
class DragWindow : public juce::Component, public juce::DragAndDropContainer
{
public:
    void mouseDown (const juce::MouseEvent&) override  { ++presses; }

    void mouseDrag (const juce::MouseEvent&) override
    {
        if (! started && startDrag)
            started = startDrag();
    }

    std::function<bool()> startDrag;
    bool started = false;
    int presses = 0;
};

class RackLibraryDragPointer : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        // Without a window manager some window hints name missing atoms, which Xlib would make fatal.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE (XTestQueryExtension (display, &event, &error, &major, &minor));

        cabinet = addCabinet();
        window.setBounds (100, 100, 1000, 800);
        source.setBounds (10, 10, 80, 80);
        rack->setBounds (100, 0, 900, 800);
        window.addAndMakeVisible (source);
        window.addAndMakeVisible (*rack);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window.isShowing(); }));
        window.toFront (false);
    }

    void TearDown() override
    {
        if (display != nullptr)
        {
            button (false);
            XCloseDisplay (display);
        }

        pumpMessages (50);
        window.removeAllChildren();
        window.removeFromDesktop();
        RackTest::TearDown();
    }

    void moveTo (juce::Point<int> inWindow)
    {
        const auto screen = window.localPointToGlobal (inWindow);
        XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
        XFlush (display);
        pumpMessagesUntil ([screen] { return juce::Desktop::getMousePosition() == screen; }, 2000);
    }

    void button (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XFlush (display);
    }

    /** Moves the pointer in even steps, letting the toolkit see each one. */
    void glide (juce::Point<int> from, juce::Point<int> to, int steps)
    {
        for (int i = 1; i <= steps; ++i)
            moveTo (from + (to - from) * i / steps);
    }

    Display* display = nullptr;
    DragWindow window;
    LibraryDragSource source;
    Cabinet* cabinet = nullptr;
};

TEST_F (RackLibraryDragPointer, PressingDraggingAndReleasingPutsTheModuleWhereThePlanShowed)
{
    const auto className = installModuleProduct ("com/example/drag/Dragged", "801", "Dragged Module");
    TCatItem item;
    ASSERT_GE (ZephrinWeb::getInstance()->catalog->GetItemByID ("801", item), 0);
    window.startDrag = [this, item] { return source.StartDrag (item); };

    const juce::Point<int> start (50, 50);
    const auto target = window.getLocalPoint (&cabinet->background, juce::Point<int> (400, 20));
    ASSERT_TRUE (window.getLocalBounds().contains (target));

    moveTo (start);
    button (true);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return window.presses > 0; }));

    glide (start, target, 12);
    // The pointer is where it was sent before the toolkit has read every motion event.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return window.started; })) << "the drag did not start from the pressed pointer";
    ASSERT_TRUE (pumpMessagesUntil ([this] { return rack->bDraggingModules && rack->libraryDropCabinet.get() == cabinet; }))
        << "the rack did not take the drag over its cabinet";
    // The server's motion events reach the toolkit after the pointer has moved: let the last arrive.
    const auto planned = [this] { return cabinet->dropX; };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return planned() > 0; })) << "the plan stayed at the cabinet's start";
    pumpMessages (200);
    const int plannedX = planned();

    button (false);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return cabinet->getNumModules() == 1; }));
    auto* added = dynamic_cast<JavaModule*> (cabinet->getModule (0));
    ASSERT_NE (added, nullptr);

    finishSlides();
    EXPECT_EQ (added->ModuleClassName (false), className);
    EXPECT_EQ (added->getX(), plannedX);
    EXPECT_TRUE (added->selected);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Add Dragged Module");
    EXPECT_FALSE (rack->bDraggingModules);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! window.isDragAndDropActive(); }));
    EXPECT_EQ (rack->cabinetList.size(), 1) << "no new cabinet for a drop into one";
}
} // namespace
