/*
 * Shows a content component in a framed panel inside the plug-in window and lets the user move,
 * resize and close it. ShowAt attaches the frame to the window, directly or through the dimming
 * background, and posts handleAsyncUpdate, which moves the focus and tells the listener;
 * CloseDialog undoes the attachment. mouseDown records the frame's place and the part pressed, and
 * mouseDrag works from that record. A listener may delete the frame during a call, so members are
 * used again only after a check.
 */
#include "ui/foundation/SafeDialog.h"

#include "core/ZephrinConstants.h"
#include "ui/foundation/InWindowParent.h"
#include "ui/foundation/SafeBackground.h"

#include "LookAndFeelData.h"

#include <cmath>

namespace
{
// The mean of the horizontal and vertical scale of a component's own transform; its offset does
// not count. A zoom of 1.5 both ways gives (1.5 + 1.5) / 2 = 1.5.
double scaleOf (const juce::Component& c)
{
    const auto t = c.getTransform();
    return (std::abs (t.mat00) + std::abs (t.mat11)) / 2.0;
}

/** Keeps a frame's listener call from deleting the frame under it, and tells whether it survived. */
struct ListenerCall
{
    explicit ListenerCall (SafeDialog& f, int& calls) : frame (&f), counter (calls)  { ++counter; }
    // The counter is a member of the frame, so it may be written back only while the frame lives.
    ~ListenerCall()  { if (frame != nullptr) --counter; }

    bool frameGone() const  { return frame == nullptr; }

    juce::WeakReference<SafeDialog> frame;
    int& counter;
};

/** Focus order within the frame; a content that keeps its own order chooses the default. */
class FrameTraverser : public juce::KeyboardFocusTraverser
{
public:
    explicit FrameTraverser (SafeDialog& f) : frame (&f) {}

    juce::Component* getDefaultComponent (juce::Component* parentComponent) override
    {
        // A content that is a focus container, such as a message box, is asked through its own
        // traverser; with no answer from it, or for another parent, JUCE's usual order decides.
        if (frame != nullptr && parentComponent == frame.getComponent())
            if (auto* c = frame->getContent(); c != nullptr && c->isKeyboardFocusContainer())
                if (auto traverser = c->createKeyboardFocusTraverser())
                    if (auto* chosen = traverser->getDefaultComponent (c))
                        return chosen;

        return juce::KeyboardFocusTraverser::getDefaultComponent (parentComponent);
    }

private:
    juce::Component::SafePointer<SafeDialog> frame;
};
}

SafeDialog::SafeDialog (bool isModal, bool tracksContentSize, bool isResizable)
    : modal (isModal),
      resizable (isResizable),
      trackContentSize (tracksContentSize)
{
    background = std::make_unique<SafeBackground>();

    using namespace LookAndFeelData;
    const auto normal = juce::ImageCache::getFromMemory (closenormal_png, closenormal_pngSize);
    const auto over = juce::ImageCache::getFromMemory (closeover_png, closeover_pngSize);
    const auto down = juce::ImageCache::getFromMemory (closedown_png, closedown_pngSize);

    closeButton = std::make_unique<juce::ImageButton> (SAFEDIALOG_CLOSE_BUTTON_NAME);
    closeButton->setImages (true, true, true,
                            normal, 1.0f, juce::Colours::transparentWhite,
                            over, 1.0f, juce::Colours::transparentWhite,
                            down, 1.0f, juce::Colours::transparentWhite, 0.0f);
    closeButton->setWantsKeyboardFocus (false);
    // Escape goes through buttonClicked, so the listener is asked as it is for a mouse click.
    closeButton->addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    closeButton->addListener (this);
    addAndMakeVisible (*closeButton);

    // Focus traversal stays among the frame's children.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
}

std::unique_ptr<juce::ComponentTraverser> SafeDialog::createKeyboardFocusTraverser()
{
    return std::make_unique<FrameTraverser> (*this);
}

SafeDialog::~SafeDialog()
{
    cancelPendingUpdate();

    // An open frame closes properly first, so a modal one still announces its closing and the
    // focus can go back.
    if (content != nullptr && content->getParentComponent() == this)
        CloseDialog();

    if (parent != nullptr)
        parent->removeComponentListener (this);

    if (content != nullptr)
    {
        content->removeComponentListener (this);

        // A content shown meanwhile by another frame stays there.
        if (content->getParentComponent() == this)
            removeChildComponent (content);
    }

    if (auto* p = getParentComponent())
        p->removeChildComponent (this);

    closeButton.reset();
    background.reset();
}

void SafeDialog::ShowCentered (juce::Component* hint, juce::Component* newContent, juce::String newTitle, juce::String newDialogId)
{
    jassert (hint != nullptr && newContent != nullptr);

    if (hint == nullptr || newContent == nullptr)
        return;

    previousFocus = juce::Component::getCurrentlyFocusedComponent();
    centred = true;

    const auto s = scaleOf (*hint);
    // With no scaling, a hint at x 100 that is 600 wide and a content 300 wide give 400 - 150 =
    // 250. This position is provisional, since ShowAt ends by centring the frame again.
    const auto x = juce::jmax ((int) ((hint->getX() + hint->getWidth() / 2) / s) - newContent->getWidth() / 2, 0);
    const auto y = juce::jmax ((int) ((hint->getY() + hint->getHeight() / 2) / s) - (titleBarHeight + newContent->getHeight()) / 2, 0);

    ShowAt (hint, newContent, newTitle, { x, y, newContent->getWidth(), titleBarHeight + newContent->getHeight() }, newDialogId);
}

void SafeDialog::ShowAt (juce::Component* hint, juce::Component* newContent, juce::String newTitle,
                         juce::Rectangle<int> area, juce::String newDialogId)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (hint != nullptr && newContent != nullptr);

    if (hint == nullptr || newContent == nullptr)
        return;

    previousFocus = juce::Component::getCurrentlyFocusedComponent();

    title = newTitle;

    if (parent != nullptr)
        parent->removeComponentListener (this);

    parent = InWindowParent::find (hint);
    parent->addComponentListener (this);

    juce::Component* container = parent;

    if (modal)
    {
        // The background covers the parent and holds the frame, so it takes mouse clicks aimed at
        // what lies beneath; a modeless frame becomes a child of the parent itself.
        background->setVisible (true);
        parent->addChildComponent (*background);
        background->toFront (false);
        background->setSize (parent->getWidth(), parent->getHeight());
        container = background.get();
    }

    setVisible (true);
    container->addChildComponent (*this);
    toFront (false);

    if (trackContentSize)
        newContent->addComponentListener (this);

    content = newContent;
    newContent->setVisible (true);
    addChildComponent (*newContent);
    // Below the title bar and inside the border and left edge: (7, 30) when resizable, (1, 30)
    // when not.
    newContent->setTopLeftPosition (borderSize + (resizable ? edgeSize : 0), borderSize + titleBarHeight);

    if (! modal)
        setAlwaysOnTop (true);

    dialogId = newDialogId;
    shown = true;

    // Counts the title bar but not the border or resize edges, whether the size comes from the
    // content or from the caller's area.
    juce::Rectangle<int> inner;

    if (trackContentSize)
    {
        inner.setSize (newContent->getWidth(), newContent->getHeight() + titleBarHeight);

        if (centred)
            inner.setPosition (juce::jmax (parent->getWidth() / 2 - newContent->getWidth() / 2, 0),
                               juce::jmax (parent->getHeight() / 2 - inner.getHeight() / 2, 0));
        else
            inner.setPosition (area.getPosition());
    }
    else
    {
        inner = area;
    }

    // The top needs no resize edge, having the title bar. A 300 by 200 content makes inner 300 by
    // 229 and the frame 302 by 231, or 314 by 237 when resizable.
    auto w = inner.getWidth() + 2 * borderSize + (resizable ? 2 * edgeSize : 0);
    auto h = inner.getHeight() + 2 * borderSize + (resizable ? edgeSize : 0);

    if (parent.getComponent() != hint)
    {
        // getLocalArea applies the hint's zoom to the size, so it is divided out first: at 1.5 a
        // width of 300 goes in as 200 and comes back as 300.
        const auto s = scaleOf (*hint);
        w = (int) (w / s);
        h = (int) (h / s);
    }

    setBounds (container->getLocalArea (hint, juce::Rectangle<int> (inner.getX(), inner.getY(), w, h)));

    if (modal)
        broadcast (SAFEDIALOG_SHOWING);

    UpdateForDefChange (true);
    // Focus and the listener's OnSafeDialogShow come later from the message loop, once the caller
    // has finished its own set-up.
    triggerAsyncUpdate();
}

void SafeDialog::handleAsyncUpdate()
{
    // The frame may have been closed between the post and its delivery.
    if (! shown)
        return;

    grabKeyboardFocus();

    if (auto* l = listener.get())
    {
        ListenerCall call (*this, listenerCalls);
        l->OnSafeDialogShow();
    }
}

void SafeDialog::CloseDialog()
{
    if (! shown)
        return;

    // Cleared first, so a call that comes back in through the focus change or the removals below
    // returns at once.
    shown = false;

    if (modal)
        broadcast (SAFEDIALOG_CLOSING);

    if (previousFocus != nullptr && previousFocus->isShowing())
        previousFocus->grabKeyboardFocus();

    // Lets a later ShowAt on the same frame keep the position it is given.
    centred = false;

    // Takes a modal frame off the window along with its background; for a modeless one the
    // background has no parent.
    if (auto* p = background->getParentComponent())
        p->removeChildComponent (background.get());

    if (content != nullptr)
    {
        if (content->getParentComponent() == this)
            removeChildComponent (content);

        if (trackContentSize)
            content->removeComponentListener (this);
    }

    content = nullptr;

    if (parent != nullptr)
    {
        parent->removeComponentListener (this);

        if (! modal)
            parent->removeChildComponent (this);
    }
}

// The parent's size with its zoom undone, width in x and height in y: 900 by 600 at 1.5 gives 600
// by 400. Without a parent both are 0.
juce::Point<int> SafeDialog::visibleArea() const
{
    if (parent == nullptr)
        return {};

    auto t = parent->getTransform();

    if (std::abs (t.getDeterminant()) > 0.0)
        t = t.inverted();

    const auto area = parent->getBounds().toFloat().transformedBy (t);
    return { (int) area.getWidth(), (int) area.getHeight() };
}

void SafeDialog::UpdateForDefChange (bool recentre)
{
    if (parent == nullptr)
        return;

    if (modal)
        background->setSize (parent->getWidth(), parent->getHeight());

    const auto visible = visibleArea();
    const auto aw = visible.x, ah = visible.y;
    const auto w = getWidth(), h = getHeight();
    auto x = getX(), y = getY();

    // A centred modal frame returns to the middle on every call, a modeless one only when asked.
    // With 900 available and a width of 302, x is 450 - 151 = 299.
    if (centred && (modal || recentre))
    {
        x = juce::jmax (aw / 2 - w / 2, 0);
        y = juce::jmax (ah / 2 - (titleBarHeight + h) / 2, 0);
    }

    const auto m = resizable ? 40 + edgeSize : 40;

    if (x + m > aw)
        x = aw - m;

    if (y + 40 > ah)
        y = ah - 40;

    // At least m pixels stay in view on the left as on the right: with m = 40, a frame 302 wide
    // stops at 40 - 302 = -262. The second test matters just for a frame narrower than m, whose
    // limit would be positive.
    if (x < m - w && x + (m - w) < 0)
        x = m - w;

    // Comes last, so that in a very low window the top of the frame, with the title bar, wins over
    // the bottom limit.
    y = juce::jmax (y, 0);
    setBounds (x, y, w, h);
}

void SafeDialog::EnsureVisible (bool whole)
{
    if (parent == nullptr)
        return;

    const auto visible = visibleArea();
    const auto w = getWidth(), h = getHeight();
    // For whole the margin is the frame's own size, so the left limit mx - w is 0. A frame 700
    // wide in 600 first gets x = -100 and is then brought back to 0, keeping its left side in
    // view.
    const auto mx = whole ? w : 40, my = whole ? h : 40;
    auto x = getX(), y = getY();

    if (x + mx > visible.x)
        x = visible.x - mx;

    if (y + my > visible.y)
        y = visible.y - my;

    if (x < mx - w && x + (mx - w) < 0)
        x = mx - w;

    y = juce::jmax (y, 0);
    setBounds (x, y, w, h);
}

juce::ActionBroadcaster* SafeDialog::GetCabinetMgr (juce::Component* root)
{
    if (root == nullptr)
        return nullptr;

    // Direct children are tried before deeper ones, and the first with the id ends the search at
    // this level, giving null if it is not a broadcaster.
    for (auto* child : root->getChildren())
        if (child->getComponentID() == RACK_VIEW_COMPONENT_ID)
            return dynamic_cast<juce::ActionBroadcaster*> (child);

    for (auto* child : root->getChildren())
        if (auto* found = GetCabinetMgr (child))
            return found;

    return nullptr;
}

void SafeDialog::broadcast (const juce::String& message)
{
    if (auto* rack = GetCabinetMgr (parent))
        rack->sendActionMessage (message);
}

void SafeDialog::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized)
        return;

    if (&component == parent.getComponent())
    {
        UpdateForDefChange (false);
    }
    else if (&component == content.getComponent())
    {
        auto w = component.getWidth() + 2 * borderSize + (resizable ? 2 * edgeSize : 0);
        auto h = component.getHeight() + 2 * borderSize + titleBarHeight + (resizable ? edgeSize : 0);

        if (resizable)
        {
            w = juce::jmax (w, 0);
            h = juce::jmax (h, 0);
        }

        setSize (w, h);
    }
}

void SafeDialog::resized()
{
    closeButton->setTopLeftPosition (getWidth() - (resizable ? edgeSize : 0) - closeButton->getWidth() - 1, 0);
}

void SafeDialog::paint (juce::Graphics& g)
{
    // The resize edges at the left, right and bottom stay unpainted but still take the mouse.
    const auto r = resizable ? juce::Rectangle<int> (edgeSize, 0, juce::jmax (getWidth() - 2 * edgeSize, 0), juce::jmax (getHeight() - edgeSize, 0))
                             : getLocalBounds();
    const auto t = juce::jmin (titleBarHeight, r.getHeight());
    const juce::Rectangle<int> bar (r.getX(), 0, r.getWidth(), t);

    g.setColour (findColour (titleBarColourId));
    g.fillRect (bar);
    g.setColour (findColour (titleTextColourId));
    g.drawText (title, juce::Rectangle<int> (r.getX() + 5, 1, juce::jmax (r.getWidth(), 10) - 10, juce::jmax (t, 2) - 2),
                juce::Justification::centredLeft, true);
    g.setColour (findColour (backgroundColourId));
    g.fillRect (r.getX(), t, r.getWidth(), r.getHeight() - t);
    g.setColour (juce::Colours::grey);
    g.drawRect (bar, 1);
    g.drawRect (r, 1);
}

SafeDialog::Mouse_Location SafeDialog::locationAt (juce::Point<int> p)
{
    // The title bar comes first, over the full width, so the side edges begin below it and the
    // listener is not asked here.
    if (p.y <= titleBarHeight)
        return Mouse_TitleBar;

    if (! resizable)
        return Mouse_None;

    auto horizontal = true, vertical = true;

    if (auto* l = listener.get())
    {
        ListenerCall call (*this, listenerCalls);
        horizontal = l->CanResizeHorizontally();

        // The first answer may have deleted the frame or the listener, so both are checked before
        // the second question.
        if (call.frameGone())
            return Mouse_None;

        if (auto* again = listener.get())
            vertical = again->CanResizeVertically();

        if (call.frameGone())
            return Mouse_None;
    }

    const auto w = getWidth(), h = getHeight();

    // The corner is tested before the edges that overlap it: in a 314 by 237 frame it starts at
    // (308, 231).
    if (horizontal && vertical && p.y >= h - edgeSize && p.x >= w - edgeSize)
        return Mouse_BottomRight;

    if (horizontal)
    {
        if (p.x >= w - edgeSize)
            return Mouse_RightEdge;

        if (p.x >= 0 && p.x <= edgeSize)
            return Mouse_LeftEdge;
    }

    if (vertical && p.y >= h - edgeSize)
        return Mouse_BottomEdge;

    return Mouse_None;
}

void SafeDialog::SetCursorForLocation (Mouse_Location location)
{
    switch (location)
    {
        case Mouse_LeftEdge:
        case Mouse_RightEdge:   setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        case Mouse_BottomEdge:  setMouseCursor (juce::MouseCursor::BottomEdgeResizeCursor); break;
        case Mouse_BottomRight: setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor); break;
        case Mouse_None:
        case Mouse_TitleBar:
        default:                setMouseCursor (juce::MouseCursor::ParentCursor); break;
    }
}

void SafeDialog::mouseMove (const juce::MouseEvent& e)
{
    // locationAt calls the listener, so the result waits in a local until the frame is known to
    // exist.
    juce::WeakReference<SafeDialog> self (this);
    const auto location = locationAt (e.getPosition());

    if (self == nullptr)
        return;

    mouseLocation = location;
    SetCursorForLocation (mouseLocation);
}

void SafeDialog::mouseDown (const juce::MouseEvent& e)
{
    // Each step of a drag is computed from these, not from the previous step, so clamping and
    // rounding do not add up.
    dragStartPos = getPosition();
    dragStartBounds = getBounds();

    juce::WeakReference<SafeDialog> self (this);
    const auto location = locationAt (e.position.roundToInt());

    if (self == nullptr)
        return;

    mouseLocation = location;
    SetCursorForLocation (mouseLocation);
}

void SafeDialog::mouseUp (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void SafeDialog::mouseDrag (const juce::MouseEvent& e)
{
    const auto offset = e.getOffsetFromDragStart();

    if (mouseLocation == Mouse_None)
        return;

    if (mouseLocation == Mouse_TitleBar)
    {
        auto x = dragStartPos.x + offset.x;
        auto y = dragStartPos.y + offset.y;

        if (auto* p = parent.getComponent())
        {
            const auto pw = p->getWidth(), ph = p->getHeight(), w = getWidth();

            // Keeps 40 pixels of the frame in view: with a parent 900 wide and a frame 302 wide, x
            // runs from -262 to 860.
            if (x < 40 - w)
                x = 40 - w;
            else
                x = juce::jmin (x, 40 - w + juce::jmax (juce::jmax (pw + 2 * w - 80, 0) - w, 0));

            if (y < 0)
                y = 0;
            else
                y = juce::jmin (y, juce::jmax (juce::jmax (ph, 0) - titleBarHeight, 0));
        }

        setTopLeftPosition (x, y);
        return;
    }

    auto dx = mouseLocation == Mouse_BottomEdge ? 0 : offset.x;
    auto dy = (mouseLocation == Mouse_LeftEdge || mouseLocation == Mouse_RightEdge) ? 0 : offset.y;

    juce::Rectangle<int> minSize (0, 0, 1, 1), maxSize (0, 0, 32767, 32767);

    if (auto* l = listener.get())
    {
        ListenerCall call (*this, listenerCalls);
        minSize = l->GetMinSize();

        if (call.frameGone())
            return;

        if (auto* again = listener.get())
            maxSize = again->GetMaxSize();

        if (call.frameGone())
            return;
    }

    // The content area at the press, taken out of the frame: a frame at (100, 50) of 314 by 237
    // gives (107, 80) and 300 by 200.
    const auto cx = dragStartBounds.getX() + borderSize + edgeSize;
    const auto cy = dragStartBounds.getY() + borderSize + titleBarHeight;
    const auto cw = juce::jmax (dragStartBounds.getWidth() - 2 * borderSize - 2 * edgeSize, 0);
    const auto ch = juce::jmax (dragStartBounds.getHeight() - 2 * borderSize - titleBarHeight - edgeSize, 0);

    juce::Rectangle<int> area;

    if (mouseLocation == Mouse_LeftEdge)
    {
        // dx is limited rather than the width, so the right side stays put: with 300 wide, a
        // minimum of 100 and dx 250, dx becomes 200 and the area is 100 wide.
        if (cw - dx < minSize.getWidth())
            dx = cw - minSize.getWidth();
        else if (cw - dx > maxSize.getWidth())
            dx = cw - maxSize.getWidth();

        area = { cx + dx, cy, juce::jmax (cw - dx, 0), ch };
    }
    else
    {
        if (cw + dx < minSize.getWidth())
            dx = minSize.getWidth() - cw;
        else if (cw + dx > maxSize.getWidth())
            dx = maxSize.getWidth() - cw;

        if (ch + dy < minSize.getHeight())
            dy = minSize.getHeight() - ch;
        else if (ch + dy > maxSize.getHeight())
            dy = maxSize.getHeight() - ch;

        area = { cx, cy, cw + dx, ch + dy };
    }

    if (auto* l = listener.get())
    {
        ListenerCall call (*this, listenerCalls);
        // The listener resizes the content, the frame does not; it is told before the frame takes
        // its new bounds.
        l->OnDialogUserResize (area);

        if (call.frameGone())
            return;
    }

    // Puts back what was subtracted above: 300 by 200 becomes 314 by 237 again.
    const auto w = juce::jmax (area.getWidth() + 2 * borderSize, 0) + 2 * edgeSize;
    const auto h = juce::jmax (juce::jmax (juce::jmax (area.getHeight() + 2 * borderSize, 0) + titleBarHeight, 0) + edgeSize, 0);
    setBounds (area.getX() - borderSize - edgeSize, area.getY() - borderSize - titleBarHeight, w, h);
}

void SafeDialog::buttonClicked (juce::Button* button)
{
    if (button != closeButton.get())
        return;

    if (auto* l = listener.get())
    {
        ListenerCall call (*this, listenerCalls);
        const auto mayClose = l->OnDialogClose (dialogId);

        if (call.frameGone() || ! mayClose)
            return;
    }

    CloseDialog();
}

void SafeDialog::ShowRemembered (std::unique_ptr<SafeDialog>& frame, juce::Component* hint, juce::Component* content,
                                 const juce::String& dialogId, juce::Rectangle<int>& bounds)
{
    if (frame == nullptr)
        frame = std::make_unique<SafeDialog> (false, false, false);

    if (bounds.isEmpty())
        frame->ShowCentered (hint, content, juce::translate (dialogId), dialogId);
    else
        frame->ShowAt (hint, content, juce::translate (dialogId), bounds, dialogId);

    // The window may have shrunk since the bounds were remembered, so the frame is brought into
    // view before they are stored again.
    frame->EnsureVisible (true);
    bounds = frame->getBounds();
}
