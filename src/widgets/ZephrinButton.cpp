/*
 * Runs a momentary button that reports 1.0 on press and 0.0 on release to its Java twin and, when
 * bound, to a host parameter. A left press sets pressed and may open a host gesture, which the
 * release closes. Juce's click callback serves held repeats, keyboard clicks and the release
 * itself, and pressed and releasing tell these apart. In drag mode the pressed button also tells
 * its neighbours when the drag rectangle covers or leaves them. The natives at the end convert
 * their Java arguments first, then change the button on the message thread.
 */
#include "widgets/ZephrinButton.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/ZephResource.h"
#include "widgets/CableHost.h"
#include "widgets/ControlRack.h"
#include "widgets/ModulePanel.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <cmath>

// Gives wall time in milliseconds. Both mouseDown and clicked read it, so a replacement must serve
// both for their difference to mean anything.
std::function<juce::int64()> ZephrinButton::clock = [] { return juce::Time::currentTimeMillis(); };

ZephrinButton::ZephrinButton (ZephrinObjects* objects)
    : juce::Button ({}),
      ZephrinComponent (objects, this),
      skinImage (this, {})
{
    skinImage.widget = this;

    // skinImage gets its component through its constructor; these array elements get theirs here.
    for (auto& image : overlayImages)
    {
        image.component = this;
        image.widget = this;
    }

    setBufferedToImage (true);
    // The learn marks come and go with learn mode: the rack must drop the image then.
    usesImageCache = true;
    canBeAutomated = true;
    setSize (32, 16);
}

ZephrinButton::~ZephrinButton()
{
    // An open gesture is ended first, while weak references to the button still resolve; after the
    // clear they give null.
    EndHostGesture();
    masterReference.clear();
}

// Guards the calls to Java and the host: none go out once the module is gone or while a file
// dialog is open. An instance without a widget host has no dialog to wait for, so it counts as
// allowed.
bool ZephrinButton::CallsAllowed() const
{
    if (module.get() == nullptr)
        return false;

    auto* host = WidgetHost::of (zephrinObjects);
    return host == nullptr || ! host->fileDialogOpen();
}

//==============================================================================
void ZephrinButton::mouseMove (const juce::MouseEvent& event)
{
    if (IsEnabledWithAncestors())
        CableHost::FollowMouse (zephrinObjects, event);

    ProcessMouseMoveForNotifications (event);
}

void ZephrinButton::mouseExit (const juce::MouseEvent& event)
{
    // Only the drawn state is reset. pressed and value stay as they are, because a held press
    // lasts until its release.
    setState (juce::Button::buttonNormal);
    ProcessMouseExitForNotifications (event);
}

void ZephrinButton::mouseDown (const juce::MouseEvent& event)
{
    if (! IsEnabledWithAncestors())
        return;

    if (event.mods.isLeftButtonDown())
    {
        mouseDownTime = clock();

        // A press taken by learn mode must not act as a press: neither pressed nor value changes,
        // and nothing reaches Java or the host.
        if (! (canBeAutomated && TakenByLearnMode (true)))
        {
            juce::Button::mouseDown (event);
            value = 1.0;
            pressed = true;

            if (CallsAllowed())
            {
                auto* rack = ControlRack::of (zephrinObjects);

                if (canBeAutomated && hostParameter.get() != nullptr && rack != nullptr)
                {
                    // The gesture opens before the value is pushed, and mouseUp pushes before it
                    // closes the gesture, so both changes lie inside it. PushHostValue is given
                    // the button but no number, so value has to be set beforehand.
                    rack->HostGesture (*this, true);
                    gestureActive = true;
                    rack->PushHostValue (*this);
                }

                CallJavaValue (setValueMethod, 1.0);
            }

            if (dragButtonMode)
            {
                // Each press starts a fresh list with the button itself in it. SweepDrag skips its
                // own button, so that entry stays for the whole drag.
                dragLit.clearQuick();
                dragLit.add (this);

                if (CallsAllowed())
                    CallDrag (onDragStartMethod, nullptr);
            }
        }
    }

    ProcessMouseDownForNotifications (event);
}

void ZephrinButton::mouseDrag (const juce::MouseEvent& event)
{
    if (! IsEnabledWithAncestors() || module.get() == nullptr)
        return;

    // The module was checked above, so this means an open file dialog. The press is given up, and
    // mouseUp then takes its branch for a release without a press.
    if (! CallsAllowed())
    {
        pressed = false;
        ProcessMouseMoveForNotifications (event);
        return;
    }

    if (pressed)
        juce::Button::mouseDrag (event);

    if (dragButtonMode)
        SweepDrag (event);

    ProcessMouseMoveForNotifications (event);
}

// Compares the buttons under the drag rectangle with dragLit and reports only the differences, so
// a button hears once that it was covered and once that it was left. The rectangle spans
// everything from the press point to the pointer, so a fast drag skips no button in between, and
// dragging back uncovers buttons again.
void ZephrinButton::SweepDrag (const juce::MouseEvent& event)
{
    auto* panel = module.get();
    const auto start = event.mouseDownPosition.roundToInt();
    const auto now = event.getPosition();
    // Each side is at least 1, because a straight drag would otherwise give an empty rectangle
    // that covers nothing. From (5, 8) to (45, 8) the result is 40 wide and 1 high.
    juce::Rectangle<int> sweep (juce::jmin (start.x, now.x), juce::jmin (start.y, now.y),
                                juce::jmax (1, std::abs (now.x - start.x)), juce::jmax (1, std::abs (now.y - start.y)));
    // The neighbours' bounds are in the panel's coordinates, so the rectangle has to be converted
    // before the comparison.
    sweep = panel->getLocalArea (this, sweep);

    for (auto* widget : panel->ListedWidgets())
    {
        auto* other = WidgetNativeFrame::asWidget<ZephrinButton> (widget);

        if (other == nullptr || other == this || ! other->dragButtonMode)
            continue;

        const bool covered = other->getBounds().intersects (sweep) && ! other->getBounds().getIntersection (sweep).isEmpty();

        if (covered && ! dragLit.contains (other))
        {
            dragLit.add (other);
            // The call goes to the covered button's twin and passes the dragged button's twin as
            // the argument.
            other->CallDrag (other->onDragOnMethod, this);
            other->repaint();
        }
        else if (! covered && dragLit.contains (other))
        {
            dragLit.removeFirstMatchingValue (other);
            other->CallDrag (other->onDragOffMethod, this);
            other->repaint();
        }
    }
}

// Calls a drag method on this button's own twin. A null target chooses the form without an
// argument, as used for the start and end of a drag. A twin without the method is skipped.
void ZephrinButton::CallDrag (jmethodID method, ZephrinButton* target)
{
    if (method == nullptr || javaTwin == nullptr || JavaEngine::mEngine == nullptr || ! CallsAllowed())
        return;

    if (target != nullptr)
        JavaEngine::mEngine->Call (javaTwin, method, target->javaTwin);
    else
        JavaEngine::mEngine->Call (javaTwin, method);
}

void ZephrinButton::mouseUp (const juce::MouseEvent& event)
{
    // A disabled button still drops its press and closes its gesture, but sends no value and no
    // notification.
    if (! IsEnabledWithAncestors())
    {
        pressed = false;
        EndHostGesture();
        return;
    }

    if (pressed)
    {
        // Juce can call clicked from inside this mouseUp. A press too short to have been painted
        // is first flashed as down, so isDown alone could not tell that release from a repeat
        // tick.
        releasing = true;
        juce::Button::mouseUp (event);
        releasing = false;
        pressed = false;
        value = 0.0;

        if (CallsAllowed())
        {
            if (auto* rack = ControlRack::of (zephrinObjects))
            {
                if (canBeAutomated && hostParameter.get() != nullptr)
                    rack->PushHostValue (*this);

                // This asks gestureActive and not the binding, so a gesture that was begun is
                // closed here even if automation was switched off during the press.
                if (gestureActive)
                {
                    rack->HostGesture (*this, false);
                    gestureActive = false;
                }
            }

            CallJavaValue (setValueMethod, 0.0);

            if (dragButtonMode)
                CallDrag (onDragEndMethod, nullptr);
        }

        repaint();
    }
    else if (canBeAutomated && ! OpenMenuOnRelease (event))
    {
        // The button no longer exists here, so not even the notification below may run.
        return;
    }

    ProcessMouseUpForNotifications (event);
}

void ZephrinButton::enablementChanged()
{
    // Juce also calls this on children when a parent is enabled or disabled, so disabling the
    // whole panel ends a press too.
    juce::Button::enablementChanged();

    // A press that a disable interrupts gets no release of its own.
    if (! IsEnabledWithAncestors())
    {
        pressed = false;
        EndHostGesture();
    }
}

// False means that the button was deleted while its menu was open, and the caller must touch
// nothing more. True also covers releases that open no menu, such as one after the mouse has
// moved.
bool ZephrinButton::OpenMenuOnRelease (const juce::MouseEvent& event)
{
    if (! KeyPredicates::isContextMenuRelease (event) || KeyPredicates::movedSincePress (event))
        return true;

    const juce::Component::SafePointer<ZephrinButton> alive (this);
    DoContextPopupMenu (event.getScreenPosition(), false, false);

    // The menu's loop runs posted messages, and one of them may have deleted the button.
    if (alive == nullptr)
        return false;

    repaint();
    return true;
}

void ZephrinButton::mouseDoubleClick (const juce::MouseEvent& event)
{
    ProcessMouseDoubleClickForNotifications (event);
}

void ZephrinButton::clicked()
{
    if (! IsEnabledWithAncestors())
        return;

    // An auto-repeat tick of a held press: the press lasts until its release.
    if (pressed && ! releasing && isDown())
    {
        if (! dragButtonMode)
        {
            value = 1.0;
            // The 0.0 comes first so that the twin sees a new press on each tick and not a
            // repeated 1.0. value itself stays at 1.0.
            CallJavaValue (setValueMethod, 0.0);
            CallJavaValue (setValueMethod, 1.0);
        }

        return;
    }

    // Without a press this is a click from elsewhere, such as the keyboard. The time check keeps
    // out a click that follows a mouse press too closely. The click of a normal release still
    // finds pressed set and sends nothing, because mouseUp reports the 0.0.
    if (! dragButtonMode && ! pressed && clock() - mouseDownTime >= keyboardClickMs)
    {
        value = 1.0;
        CallJavaValue (setValueMethod, 0.0);
        CallJavaValue (setValueMethod, 1.0);
    }

    pressed = false;
}

void ZephrinButton::SetAutoRepeat (bool on)
{
    // Juce repeats only while the interval is above 0, so passing 0 turns repeating off.
    setRepeatSpeed (on ? firstRepeatMs : 0, on ? repeatMs : 0);
}

void ZephrinButton::SetComponentValue (double newValue, bool update, bool notifyJava)
{
    // NaN fails the comparison below and would otherwise count as 1.0.
    if (std::isnan (newValue))
        return;

    // The value snaps to one of two levels: 0.49 becomes 0.0, while 0.5 and 7 become 1.0. Java is
    // later sent the snapped value, not the one passed in.
    value = newValue < 0.5 ? 0.0 : 1.0;

    // Without update only value changes; pressed and the drawn state stay as they were.
    if (update)
    {
        pressed = value == 1.0;
        setState (pressed ? juce::Button::buttonDown : juce::Button::buttonNormal);
    }

    if (notifyJava)
        CallJavaValue (setValueMethod, value);
}

//==============================================================================
StateImage::ImageState ZephrinButton::CurrentImageState (bool highlighted)
{
    // Disabled wins over pushed, and pushed over hover. The picture follows pressed and not Juce's
    // own down state, so a held button still looks pushed when the pointer has left it.
    if (! IsEnabledWithAncestors())
        return StateImage::disabled;

    if (pressed)
        return StateImage::pushed;

    return highlighted ? StateImage::hover : StateImage::normal;
}

// A state without a picture of its own borrows the normal one. That one may be empty too, so the
// caller still has to check hasMain.
StateImage* ZephrinButton::OverlayFor (StateImage::ImageState state)
{
    if (state != StateImage::normal && overlayImages[state].hasMain)
        return &overlayImages[state];

    return &overlayImages[StateImage::normal];
}

juce::Colour ZephrinButton::OverlayTextColourFor (StateImage::ImageState state)
{
    // Zero alpha stands for "not set", so a state cannot have fully transparent text of its own;
    // it gets the normal colour.
    return overlayTextColours[state].getAlpha() != 0 ? overlayTextColours[state] : overlayTextColours[StateImage::normal];
}

void ZephrinButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto state = CurrentImageState (highlighted);
    Face().Paint (g, state);

    if (showOverlay)
    {
        if (overlayImagesActive)
        {
            if (auto* image = OverlayFor (state); image != nullptr && image->hasMain)
            {
                // Without a set area the picture is centred at its own size, with each half
                // rounded down. On a 32 by 16 button an 11 by 8 picture starts at x = 16 - 5 = 11
                // and y = 8 - 4 = 4.
                auto area = useOverlayArea ? overlayArea
                                           : juce::Rectangle<int> (getWidth() / 2 - image->mainBounds.getWidth() / 2,
                                                                   getHeight() / 2 - image->mainBounds.getHeight() / 2,
                                                                   image->mainBounds.getWidth(), image->mainBounds.getHeight());
                // Each overlay is a StateImage of its own that keeps its single picture in the
                // normal slot, so normal is right for any button state.
                image->Paint (g, StateImage::normal, false, 0.0f, &area);
            }
        }

        if (overlayText.isNotEmpty())
        {
            g.setFont (overlayFont);
            g.setColour (OverlayTextColourFor (state));
            g.drawText (overlayText, useOverlayArea ? overlayArea : getLocalBounds(), overlayJustification, false);
        }
    }

    // The learn marks are drawn last so that no overlay hides them.
    if (canBeAutomated)
        PaintLearnMarks (g, true);
}

//==============================================================================
void ZephrinButton::OnLoadSkin (SkinObj& skinToLoad)
{
    skinImage.Load (skinToLoad, "button", false);
}

void ZephrinButton::GetResourcesUsed (juce::Array<ZephResource*>& list)
{
    // Ids are looked up anew on each call. One without a resource is left out, and a picture
    // shared by several states is listed once.
    for (auto& id : overlayIds)
        if (! id.isNull())
            if (auto* resource = ResourceManager::FindResource (id, false))
                list.addIfNotAlreadyThere (resource);

    ZephrinComponent::GetResourcesUsed (list);
}

void ZephrinButton::CheckWhetherOverlayImagesShouldBeActive()
{
    overlayImagesActive = false;

    for (auto& image : overlayImages)
        overlayImagesActive = overlayImagesActive || image.hasMain;
}

juce::String ZephrinButton::getTooltip()
{
    const auto text = GetTooltipText();
    return text.isNotEmpty() ? text : juce::Button::getTooltip();
}

void ZephrinButton::LoadOverlay (StateImage& image, juce::Uuid& storedId, const juce::Uuid& id)
{
    storedId = id;
    // The old picture goes first, so it cannot linger under the new id if loading brings nothing.
    image.ClearState (&image.mainSlots[StateImage::normal]);

    if (auto* resource = ResourceManager::FindResource (id, false))
        image.LoadImageDataToState (resource->data.getData(), (int) resource->data.getSize(), StateImage::normal);
}

void ZephrinButton::SetOverlayImage (juce::Uuid id, StateImage::ImageState state)
{
    if (state < StateImage::normal || state > StateImage::disabled)
        return;

    // A null id removes the state's overlay. hasMain has to be false before the recount below,
    // which switches overlay drawing off once no state has a picture.
    if (id.isNull())
    {
        for (int i = 0; i < 4; ++i)
        {
            overlayImages[state].ClearState (&overlayImages[state].mainSlots[i]);
            overlayImages[state].ClearState (&overlayImages[state].lowSlots[i]);
        }

        overlayImages[state].hasMain = false;
        overlayIds[state] = id;
        CheckWhetherOverlayImagesShouldBeActive();
        repaint();
        return;
    }

    // An id without a resource leaves the state's present picture and id in place.
    if (ResourceManager::FindResource (id, false) != nullptr)
    {
        overlayImagesActive = true;
        LoadOverlay (overlayImages[state], overlayIds[state], id);
    }

    repaint();
}

void ZephrinButton::SetZeOverlayTextFont (juce::String fontName, float height, bool bold, bool italic)
{
    // The height is compared with the last one asked for, not with the font's, so repeating a
    // rejected height also ends here.
    if (fontName == overlayFontName && height == overlayFontHeight && bold == overlayFont.isBold() && italic == overlayFont.isItalic())
        return;

    overlayFontName = fontName;
    overlayFontHeight = height;
    overlayFont.setTypefaceName (fontName);
    // A height that is not finite or not above 0 keeps the current one: after 14, a request for 0
    // is remembered as 0 but still drawn at 14.
    overlayFont.setHeight (std::isfinite (height) && height > 0.0f ? height : overlayFont.getHeight());
    overlayFont.setBold (bold);
    overlayFont.setItalic (italic);
    repaint();
}

//==============================================================================
namespace
{
juce::Uuid overlayId (ModulePanel* panel, const juce::String& name, bool imagesToo)
{
    if (panel == nullptr)
        return {};

    // A resource listed as an overlay wins over an image of the same name. The result is null when
    // there is no panel or no match.
    auto id = panel->GetRezID (name, "overlay");

    if (id.isNull() && imagesToo)
        id = panel->GetRezID (name, "image");

    return id;
}
}

jlong ZephrinButton::CreateButtonGUIObject (JNIEnv* env, jobject object, jlong moduleID)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    // The method ids are read from the twin before create takes the lock. The closure copies them,
    // so the button has its callbacks before it is placed on the module.
    const auto setValue = JavaCallIds::idsOfObject<JavaCalls::ControlCallbacks> (env, object).setValue;
    const auto drag = JavaCallIds::idsOfObject<JavaCalls::ButtonDragCallbacks> (env, object);

    return WidgetNativeFrame::create (env, object, objects, moduleID, [=]
    {
        auto button = std::make_unique<ZephrinButton> (objects);
        button->setValueMethod = setValue;
        button->onDragStartMethod = drag.onDragStart;
        button->onDragOnMethod = drag.onDragOn;
        button->onDragOffMethod = drag.onDragOff;
        button->onDragEndMethod = drag.onDragEnd;
        return button;
    });
}

void ZephrinButton::_SetImageOverlay (JNIEnv* env, jobject object, jstring resourceName)
{
    if (resourceName == nullptr)
        return;

    // The name is converted before posting, because the JNIEnv and the string reference are valid
    // only on this thread and during this call. The id lookup waits for the closure, since it
    // needs the button's module.
    WidgetNativeFrame::applyOrPost<ZephrinButton> (env, object, [n = WidgetNativeArgs::text (env, resourceName)] (ZephrinButton& b)
    {
        const auto id = overlayId (b.module.get(), n, true);

        if (! id.isNull())
            b.SetOverlayImage (id);
    });
}

void ZephrinButton::_SetButtonStateImageOverlay (JNIEnv* env, jobject object, jstring resourceName, jint state)
{
    if (resourceName == nullptr || state < 0 || state > 3)
        return;

    WidgetNativeFrame::applyOrPost<ZephrinButton> (env, object, [n = WidgetNativeArgs::text (env, resourceName), state] (ZephrinButton& b)
    {
        const auto id = overlayId (b.module.get(), n, true);

        // An unknown name changes nothing for state 0. For states 1 to 3 the null id goes through
        // and clears that state's overlay, so OverlayFor falls back to the normal one.
        if (! (id.isNull() && state == 0))
            b.SetOverlayImage (id, (StateImage::ImageState) state);
    });
}

void ZephrinButton::_SetAutoRepeat (JNIEnv* env, jobject object, jboolean autoRepeat)
{
    WidgetNativeFrame::applyOrPost<ZephrinButton> (env, object, [on = autoRepeat != JNI_FALSE] (ZephrinButton& b)
    {
        b.SetAutoRepeat (on);
    });
}

void ZephrinButton::_ShowOverlay (JNIEnv* env, jobject object, jboolean show)
{
    WidgetNativeFrame::applyOrPost<ZephrinButton> (env, object, [on = show != JNI_FALSE] (ZephrinButton& b)
    {
        if (b.showOverlay != on)
        {
            b.showOverlay = on;
            b.repaint();
        }
    });
}

void ZephrinButton::_SetOverlayArea (JNIEnv* env, jobject object, jint x, jint y, jint width, jint height)
{
    WidgetNativeFrame::applyOrPost<ZephrinButton> (env, object, [=] (ZephrinButton& b)
    {
        // A width of 0 turns the area off: the picture is centred again and the text gets the
        // whole button. The stored rectangle is kept but not used.
        if (width != 0)
            b.overlayArea = { x, y, width, height };

        b.useOverlayArea = width != 0;
    });
}

void ZephrinButton::_SetOverlayTextFont (JNIEnv* env, jobject object, jstring fontName, jint height, jboolean bold, jboolean italic)
{
    if (fontName == nullptr)
        return;

    WidgetNativeFrame::applyOrPost<ZephrinButton> (env, object, [n = WidgetNativeArgs::byteText (env, fontName), height, bold, italic] (ZephrinButton& b)
    {
        b.SetZeOverlayTextFont (n, (float) height, bold != JNI_FALSE, italic != JNI_FALSE);
    });
}

void ZephrinButton::_SetOverlayText (JNIEnv* env, jobject object, jstring text)
{
    if (text == nullptr)
        return;

    WidgetNativeFrame::applyOrPost<ZephrinButton> (env, object, [t = WidgetNativeArgs::text (env, text)] (ZephrinButton& b)
    {
        if (t != b.overlayText)
        {
            b.overlayText = t;
            b.repaint();
        }
    });
}

void ZephrinButton::_SetOverlayTextJustification (JNIEnv* env, jobject object, jobject justification)
{
    if (justification == nullptr)
        return;

    // The ordinal is read here because the enum reference does not outlive this call; the closure
    // carries only the flags.
    WidgetNativeFrame::applyOrPost<ZephrinButton> (env, object,
                                                   [flags = WidgetNativeArgs::justificationFlags (WidgetNativeArgs::ordinal (env, justification))] (ZephrinButton& b)
    {
        b.overlayJustification = juce::Justification (flags);
        b.repaint();
    });
}

void ZephrinButton::_SetOverlayTextColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha)
{
    WidgetNativeFrame::applyOrPost<ZephrinButton> (env, object, [c = juce::Colour (WidgetNativeArgs::colour (red, green, blue, alpha))] (ZephrinButton& b)
    {
        // Entry 0 is also the colour that states without their own fall back to.
        if (b.overlayTextColours[0] != c)
        {
            b.overlayTextColours[0] = c;
            b.repaint();
        }
    });
}

void ZephrinButton::_SetOverlayStateTextColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha, jint state)
{
    // The state indexes the colour array directly in the closure, so it has to be in range before
    // anything is posted.
    if (state < 0 || state > 3)
        return;

    WidgetNativeFrame::applyOrPost<ZephrinButton> (env, object, [c = juce::Colour (WidgetNativeArgs::colour (red, green, blue, alpha)), state] (ZephrinButton& b)
    {
        b.overlayTextColours[state] = c;
    });
}

void ZephrinButton::_SetDragMode (JNIEnv* env, jobject object, jboolean dragMode)
{
    // Drag mode also changes clicked, which then sends no values for repeat ticks or keyboard
    // clicks.
    WidgetNativeFrame::applyOrPost<ZephrinButton> (env, object, [on = dragMode != JNI_FALSE] (ZephrinButton& b) { b.SetDragButtonMode (on); });
}
