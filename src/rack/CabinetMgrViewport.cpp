/*
 * Shows a rack in a scrolling view and zooms it by scaling the rack's own transform. The wheel,
 * the keys, a pinch and the percentage entries of the menu go through setZoomPercent, which limits
 * and stores the value before ZoomBy applies it; SetZoomByType works out its own percentage and
 * then calls ZoomBy too. ZoomBy sets the transform, lays the view out again, moves it to hold the
 * anchor still and sends ZOOM_CHANGE. The rack is only borrowed: it sits in contentHolder, which
 * is resized to match it.
 */
#include "rack/CabinetMgrViewport.h"

#include "core/ZephrinConstants.h"
#include "rack/CabinetMgr.h"
#include "routing/CableMgr.h"
#include "settings/ZephrinPrefs.h"
#include "store/ColorComponent.h"
#include "ui/foundation/MenuPresenter.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinSlider.h"
#include "widgets/ZephrinSwitch.h"

const juce::Array<int>& CabinetMgrViewport::ZoomLevels()
{
    static const juce::Array<int> levels { 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150 };
    return levels;
}

CabinetMgrViewport::CabinetMgrViewport (CabinetMgr* rack, ZephrinObjects* context)
    : juce::Viewport (juce::String()),
      rackManager (rack),
      objects (context)
{
    contentHolder.Follow (rackManager);

    if (rackManager != nullptr)
    {
        // addChildComponent leaves visibility as it is, so the rack has to be made visible itself.
        rackManager->setVisible (true);
        contentHolder.addChildComponent (rackManager);
        contentHolder.setSize (rackManager->getWidth(), rackManager->getHeight());
    }

    // With false the viewport does not delete contentHolder, which belongs to this object.
    setViewedComponent (&contentHolder, false);
    setScrollBarsShown (true, true);
    addKeyListener (this);
    zoomPercent = 100;
    // The holder takes no clicks itself, but its children, the rack among them, still do.
    contentHolder.setInterceptsMouseClicks (false, true);
}

// Undoes the constructor's links while the members still exist. The parent check leaves the rack
// alone when it already sits in another component.
CabinetMgrViewport::~CabinetMgrViewport()
{
    stopTimer();
    removeKeyListener (this);
    contentHolder.Follow (nullptr);

    // The rack belongs to the instance; it only leaves the view.
    if (rackManager != nullptr && rackManager->getParentComponent() == &contentHolder)
        contentHolder.removeChildComponent (rackManager);

    setViewedComponent (nullptr, false);
    // Weak references to this view turn null here, before the base classes are destroyed.
    masterReference.clear();
}

// The mean of both axis scales; a uniform scale of 0.8 gives 0.8, and no rack or no transform
// gives 1.
float CabinetMgrViewport::CurrentScale() const
{
    if (rackManager == nullptr || rackManager->getTransform().isIdentity())
        return 1.0f;

    const auto t = rackManager->getTransform();
    return (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
}

// Scales the rack while the content under the anchor, a point in this view's coordinates, stays
// put. With the view at x 200, the anchor at 100 and a change from 1.0 to 1.5, p is 300 and moves
// to 450, so the view goes to 350 and the point is again 100 from the edge.
void CabinetMgrViewport::ZoomBy (float scale, juce::Point<int> anchor)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (rackManager == nullptr)
        return;

    // Read before the transform is replaced, since the ratio needs the old scale. The floor of 0.1
    // below keeps the next call from dividing by zero.
    const auto current = CurrentScale();
    const auto s = juce::jmax (scale, 0.1f);
    const auto view = getViewPosition().toDouble();
    const auto p = view + anchor.toDouble();
    const auto newView = view + (p * ((double) s / (double) current) - p);

    rackManager->setTransform (juce::AffineTransform::scale (s));

    if (auto* cables = rackManager->cableMgr.get())
    {
        cables->zoomPercent = juce::roundToInt (s * 100.0f);
        cables->EnableCableDrawingCacheMode (true);
    }

    // The content takes its new size before the view moves, or a zoom-in could not reach the
    // position that keeps the anchor in place.
    resized();
    setViewPosition ((int) newView.x, (int) newView.y);
    sendActionMessage (ZOOM_CHANGE);
}

void CabinetMgrViewport::storeZoom (int percent)
{
    ZephrinPrefs::get()->settings.DefaultZoom = percent;
}

// The limited value is kept in zoomPercent, the base for the next wheel or key step, so steps past
// a limit do not add up.
void CabinetMgrViewport::setZoomPercent (int percent, juce::Point<int> anchor)
{
    zoomPercent = juce::jlimit (kMinZoom, kMaxZoom, percent);
    storeZoom (zoomPercent);
    ZoomBy ((float) zoomPercent / 100.0f, anchor);
}

// Fits the rack to the view or returns it to 100%; an unknown type changes nothing. The empty
// anchor keeps the content at the view's top left corner in place.
void CabinetMgrViewport::SetZoomByType (int type)
{
    if (type == kNormal)
    {
        zoomPercent = 100;
        storeZoom (100);
        ZoomBy (1.0f, {});
        return;
    }

    if (type != kFit && type != kFitHorizontal && type != kFitVertical)
        return;

    // Scroll bars showing now take their thickness from the room to fill.
    const int thickness = getScrollBarThickness();
    const int availableWidth = getWidth() - (getVerticalScrollBar().isVisible() ? thickness : 0);
    const int availableHeight = getHeight() - (getHorizontalScrollBar().isVisible() ? thickness : 0);
    const int contentWidth = rackManager != nullptr ? rackManager->MinCabinetWidth (false) : 0;
    const int contentHeight = rackManager != nullptr && rackManager->cabinetHolder != nullptr
                                  ? rackManager->cabinetHolder->getHeight() + 2 * rackManager->railHeight
                                  : 0;

    // An empty side fits at any scale: it takes the largest.
    const double most = kMaxZoom / 100.0;
    const double sx = contentWidth > 0 ? (double) availableWidth / contentWidth : most;
    const double sy = contentHeight > 0 ? (double) availableHeight / contentHeight : most;
    // The plain fit takes the smaller scale, so that both sides fit. A room of 1000 by 600 for
    // content of 1200 by 900 gives 0.83 and 0.66, hence 0.66.
    const double scale = type == kFitHorizontal ? sx : (type == kFitVertical ? sy : juce::jmin (sx, sy));
    const double percent = juce::jlimit (0.0, (double) kMaxZoom, scale * 100.0);

    // Rounds down to a whole ten, as rounding up could push the content past the edge: 66.7
    // becomes 60. kMinZoom may still raise the result.
    zoomPercent = juce::jlimit (kMinZoom, kMaxZoom, ((int) percent / 10) * 10);
    ZoomBy ((float) zoomPercent / 100.0f, {});
    storeZoom (zoomPercent);
}

juce::PopupMenu CabinetMgrViewport::BuildZoomMenu() const
{
    auto shortcut = [this] (int command)
    {
        return shortcutText != nullptr ? shortcutText (command) : juce::String();
    };

    auto withShortcut = [&shortcut] (int command, const juce::String& text)
    {
        juce::PopupMenu::Item item (text);
        item.setID (command);
        item.shortcutKeyDescription = shortcut (command);
        return item;
    };

    juce::PopupMenu menu;
    menu.addItem (withShortcut (kCmdFit, TRANS ("Fit")));
    menu.addItem (kCmdFitHorizontal, TRANS ("Fit Horizontal"));
    menu.addItem (kCmdFitVertical, TRANS ("Fit Vertical"));
    menu.addItem (withShortcut (kCmdNormal, TRANS ("Normal")));
    menu.addSeparator();

    // Ids are the level plus one, so 100% is 101, and must stay below kCmdFit. A zoom between two
    // levels ticks none.
    for (auto level : ZoomLevels())
        menu.addItem (level + 1, juce::String (level) + "%", true, level == zoomPercent);

    return menu;
}

// Turns a menu id back into a zoom; 0, a dismissed menu, does nothing. The subtraction needs the
// fit commands numbered in the same order as the fit types, starting from kFit at 0.
void CabinetMgrViewport::ApplyZoomMenuResult (int result)
{
    if (result == kCmdFit || result == kCmdFitHorizontal || result == kCmdFitVertical)
        SetZoomByType (result - kCmdFit);
    else if (result == kCmdNormal)
        SetZoomByType (kNormal);
    else if (result > 0 && result < kCmdFit)
        setZoomPercent (result - 1, {});
}

void CabinetMgrViewport::DoZoomMenu (juce::Point<int> screenPoint, juce::Component*)
{
    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ screenPoint.x, screenPoint.y, 0, 0 });

    if (menuParent != nullptr)
        options = options.withParentComponent (menuParent);

    ApplyZoomMenuResult (MenuPresenter::get().showMenu (BuildZoomMenu(), options));
}

// Climbs from the source to this view. The rack is a Viewport too and has to be left out, or
// everything inside it would count.
bool CabinetMgrViewport::isInsideModuleViewport (juce::Component* source) const
{
    // A scrolling view inside the rack, other than the rack itself, is a module's viewport widget.
    for (auto* c = source; c != nullptr && c != this; c = c->getParentComponent())
        if (c != rackManager && dynamic_cast<juce::Viewport*> (c) != nullptr)
            return true;

    return false;
}

// Decides who gets the wheel: a module's own viewport first, then a control if the preference says
// so, then zoom with the command key, and last plain scrolling. The first two also win over
// zooming.
void CabinetMgrViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto* source = e.originalComponent;

    if (isInsideModuleViewport (source))
        return;

    if (dynamic_cast<ZephrinKnob*> (source) != nullptr || dynamic_cast<ZephrinSlider*> (source) != nullptr
        || dynamic_cast<ZephrinSwitch*> (source) != nullptr)
    {
        // Stays false when the preferences are gone, so the wheel then acts on the rack.
        bool controlsTakeWheel = false;
        ZephrinPrefs::callIfAlive ([&] (ZephrinPrefs& prefs) { controlsTakeWheel = prefs.settings.bMouseWheelingOverControlsAdjustsValue; });

        if (controlsTakeWheel)
            return;
    }

    if (source != this && ! isParentOf (source))
        return;

    const auto local = e.getEventRelativeTo (this);

    // Only the direction counts: one event is one kZoomStep, however large its delta.
    if (local.mods.isCommandDown() && wheel.deltaY != 0.0f)
    {
        zoomAnchor = { (int) local.position.x, (int) local.position.y };
        setZoomPercent (zoomPercent + (wheel.deltaY < 0.0f ? -kZoomStep : kZoomStep), zoomAnchor);
        return;
    }

    if (local.mods.isAnyMouseButtonDown())
        return;

    // Covers drags by other pointers, such as a second touch, which this event's own modifiers do
    // not show.
    for (auto& mouse : juce::Desktop::getInstance().getMouseSources())
        if (mouse.isDragging())
            return;

    juce::Viewport::mouseWheelMove (local, wheel);
}

void CabinetMgrViewport::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    juce::Logger::writeToLog ("CabinetMgrViewport::mouseMagnify - enter - scale = " + juce::String (scaleFactor));

    // Factors from 1.00 to just under 1.01 are cut to 100 and go to the base class, without a
    // zoom.
    if ((int) (scaleFactor * 100.0f) == 100)
    {
        juce::Viewport::mouseMagnify (e, scaleFactor);
        return;
    }

    const auto local = e.getEventRelativeTo (this);
    zoomAnchor = { (int) local.position.x, (int) local.position.y };

    // The factor is taken as the gesture's scale since it began, which is what the pinch gives.
    const int percent = juce::jlimit (kMinZoom, kMaxZoom, (int) (scaleFactor * 100.0f));
    juce::Logger::writeToLog ("CabinetMgrViewport::mouseMagnify - setting new Zoom left to = " + juce::String (percent) + "%");
    setZoomPercent (percent, zoomAnchor);
}

void CabinetMgrViewport::resized()
{
    juce::Viewport::resized();

    if (rackManager != nullptr)
        rackManager->UpdateCabinetSizes (true);

    const auto area = contentHolder.FollowedArea();
    // Right and bottom, not width and height, keep an offset area whole: x 10 and width 800 need
    // 810. The new size can show or hide a scroll bar, so the viewport and the cabinets are laid
    // out once more.
    contentHolder.setSize (area.getRight(), area.getBottom());
    juce::Viewport::resized();

    if (rackManager != nullptr)
        rackManager->UpdateCabinetSizes (true);
}

void CabinetMgrViewport::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    juce::Viewport::scrollBarMoved (bar, newRangeStart);
}

// Zooms about the middle of the view. Without the command key, or for another key, false lets the
// key travel on.
bool CabinetMgrViewport::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (! key.getModifiers().isCommandDown())
        return false;

    const auto c = key.getTextCharacter();
    const auto code = key.getKeyCode();
    int step = 0;

    // Character and key code are both tested, since the character can be missing while a modifier
    // is held; '=' spares the user Shift for plus.
    if (c == '+' || c == '=' || code == '+' || code == '=')
        step = kZoomStep;
    else if (c == '-' || c == '_' || code == '-' || code == '_')
        step = -kZoomStep;
    else
        return false;

    setZoomPercent (zoomPercent + step, { getWidth() / 2, getHeight() / 2 });
    return true;
}

// Runs once per start: shows the cables again, then stops the timer, even without a rack.
void CabinetMgrViewport::timerCallback()
{
    if (rackManager != nullptr && rackManager->cableMgr != nullptr)
        rackManager->cableMgr->setVisible (true);

    stopTimer();
}
