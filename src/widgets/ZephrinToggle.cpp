/*
 * Runs an on/off button, alone or in a radio group, and reports its changes to Java, the host and
 * undo. JUCE switches the state on the press and calls clicked(), which records undo. Java hears a
 * plain toggle on release, but a radio member on the press, and the members it switches off
 * through their own clicked(). The flags pressed and gestureActive carry a press from mouseDown to
 * mouseUp. Value changes from outside go through SetComponentValue instead. While the button is
 * on, toggled overlays and text colours take precedence over the base's.
 */
#include "widgets/ZephrinToggle.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/ZephrinConstants.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/ZephResource.h"
#include "widgets/ControlRack.h"
#include "widgets/ModulePanel.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <cmath>

ZephrinToggle::ZephrinToggle (ZephrinObjects* objects, int radioGroup)
    : ZephrinButton (objects),
      toggledImages (this, {})
{
    toggledImages.widget = this;

    for (auto& image : toggledOverlayImages)
    {
        image.component = this;
        image.widget = this;
    }

    setClickingTogglesState (true);

    if (radioGroup > 0 && radioGroup != getRadioGroupId())
        setRadioGroupId (radioGroup);

    // The click fires inside Button::mouseDown, so the state has already changed when mouseUp
    // reads it.
    setTriggeredOnMouseDown (true);
}

ZephrinToggle::~ZephrinToggle() = default;

//==============================================================================
void ZephrinToggle::mouseDown (const juce::MouseEvent& event)
{
    if (! IsEnabledWithAncestors())
        return;

    // TakenByLearnMode is asked only for automatable controls. A press that it takes does not set
    // pressed, so its drag and release are not passed to JUCE either.
    if (event.mods.isLeftButtonDown() && ! (canBeAutomated && TakenByLearnMode (true)))
    {
        auto* rack = ControlRack::of (zephrinObjects);

        // Opened before Button::mouseDown below, because the click that it fires reaches
        // clicked(), which records into this transaction.
        if (rack != nullptr && rack->ShouldRecordControlUndo (*this))
            rack->BeginControlTransaction (juce::translate (UNDO_PUSH_CONTROL) + " " + name);

        // A press can only switch a radio member on, so its value is known to be 1.0 without
        // waiting for the release. The host gesture is opened before the value is pushed and stays
        // open until mouseUp.
        if (IsRadio() && setValueMethod != nullptr && CallsAllowed())
        {
            value = 1.0;
            CallJavaValue (setValueMethod, 1.0);

            if (canBeAutomated && hostParameter.get() != nullptr && rack != nullptr)
            {
                rack->HostGesture (*this, true);
                gestureActive = true;
                rack->PushHostValue (*this);
            }
        }

        juce::Button::mouseDown (event);
        pressed = true;
    }

    ProcessMouseDownForNotifications (event);
}

void ZephrinToggle::mouseDrag (const juce::MouseEvent& event)
{
    if (! IsEnabledWithAncestors())
        return;

    if (pressed)
        juce::Button::mouseDrag (event);

    ProcessMouseMoveForNotifications (event);
}

void ZephrinToggle::mouseUp (const juce::MouseEvent& event)
{
    if (! IsEnabledWithAncestors())
    {
        // Disabled in the middle of a press: the flag is reset and the host gesture ended here, as
        // the normal release below is not reached.
        pressed = false;
        EndHostGesture();
        return;
    }

    if (pressed)
    {
        juce::Button::mouseUp (event);
        pressed = false;
        auto* rack = ControlRack::of (zephrinObjects);

        // Radio members told Java on the press. A plain toggle reports the state that the press
        // left.
        if (! IsRadio() && setValueMethod != nullptr && CallsAllowed())
        {
            value = getToggleState() ? 1.0 : 0.0;
            CallJavaValue (setValueMethod, value);

            if (canBeAutomated && hostParameter.get() != nullptr && rack != nullptr)
                rack->PushHostValue (*this);
        }

        if (gestureActive && rack != nullptr)
        {
            rack->HostGesture (*this, false);
            gestureActive = false;
        }

        repaint();
    }
    else if (canBeAutomated && ! OpenMenuOnRelease (event))
    {
        return;
    }

    ProcessMouseUpForNotifications (event);
}

void ZephrinToggle::clicked()
{
    if (! IsEnabledWithAncestors() || zephrinObjects == nullptr || module.get() == nullptr)
        return;

    const auto newValue = getToggleState() ? 1.0 : 0.0;
    const auto oldValue = 1.0 - newValue;

    // Switched off by another member of its group: Java and the host always hear it.
    if (newValue == 0.0 && IsRadio())
    {
        value = 0.0;
        CallJavaValue (setValueMethod, 0.0, true);

        if (canBeAutomated)
            NotifyHostOfParameterChange (true);
    }

    auto* rack = ControlRack::of (zephrinObjects);

    if (rack == nullptr || ! rack->ShouldRecordControlUndo (*this) || ! recordUndo)
        return;

    // Used up by one click: thread_safe_SetComponentValue marks the other group members, so that
    // switching them off does not add undo records of their own.
    if (skipNextUndo)
    {
        skipNextUndo = false;
        return;
    }

    rack->RecordControlUndo (*this, oldValue, newValue);
}

//==============================================================================
void ZephrinToggle::SetDragButtonMode (bool on)
{
    if (! IsRadio())
        dragButtonMode = on;
}

void ZephrinToggle::OnLoadSkin (SkinObj& skinToLoad)
{
    skinImage.Load (skinToLoad, "button", false);
    toggledImages.Load (skinToLoad, "buttonDown", false);
}

void ZephrinToggle::SetComponentValue (double newValue, bool update, bool notifyJava)
{
    if (std::isnan (newValue))
        return;

    // The halfway point counts as on: 0.49 is off, 0.5 is on.
    const auto v = newValue < 0.5 ? 0.0 : 1.0;

    if (update)
    {
        // A radio member cannot be switched off directly with update set; the request ends here,
        // the Java call included.
        if (IsRadio() && v == 0.0)
            return;

        // A radio group needs the notification: JUCE switches the other members off with the same
        // one, and their clicked() tells Java 0.0. A plain toggle stays silent, as Java is called
        // below.
        setToggleState (v == 1.0, IsRadio() ? juce::sendNotificationSync : juce::dontSendNotification);
    }

    if (notifyJava && setValueMethod != nullptr && CallsAllowed())
    {
        value = v;
        CallJavaValue (setValueMethod, v);

        // Off the message thread the widget does not show v yet, and telling the host takes its
        // listeners' lock: the mapping engine gives the parameter its value and tells the host
        // from the message thread.
        if (canBeAutomated && onMessageThreadWithoutLock())
            NotifyHostOfParameterChange (true);
    }
}

void ZephrinToggle::SetComponentNormalized (double normalized, bool update, bool notifyJava, bool)
{
    if (! IsEnabledWithAncestors() || std::isnan (normalized) || (IsRadio() && normalized < 0.5))
        return;

    SetComponentValue (normalized, update, notifyJava);
}

void ZephrinToggle::thread_safe_SetComponentValue (double newValue, bool update, bool notifyJava, bool protectGroup)
{
    ZephrinComponent::thread_safe_SetComponentValue (newValue, update, notifyJava, protectGroup);

    // JUCE forms a radio group from children of one parent that share an id, so the search covers
    // the siblings.
    if (! protectGroup || ! IsRadio())
        return;

    // The group's other members are switched off by this change, not by the user.
    if (auto* parent = getParentComponent())
        for (auto* child : parent->getChildren())
            if (auto* other = dynamic_cast<ZephrinToggle*> (child); other != nullptr && other != this
                                                                     && other->getRadioGroupId() == getRadioGroupId())
                other->skipNextUndo = true;
}

void ZephrinToggle::GetResourcesUsed (juce::Array<ZephResource*>& list)
{
    for (auto& id : toggledOverlayIds)
        if (! id.isNull())
            if (auto* resource = ResourceManager::FindResource (id, false))
                list.addIfNotAlreadyThere (resource);

    ZephrinButton::GetResourcesUsed (list);
}

void ZephrinToggle::CheckWhetherOverlayImagesShouldBeActive()
{
    ZephrinButton::CheckWhetherOverlayImagesShouldBeActive();

    for (auto& image : toggledOverlayImages)
        overlayImagesActive = overlayImagesActive || image.hasMain;
}

StateImage* ZephrinToggle::OverlayFor (StateImage::ImageState state)
{
    if (! getToggleState())
        return ZephrinButton::OverlayFor (state);

    // Falls back from the toggled image of this state to the toggled normal one, then to the
    // base's normal one, even if the base has an image for this state. The result is never null,
    // but may have no main image.
    if (toggledOverlayImages[state].hasMain)
        return &toggledOverlayImages[state];

    if (toggledOverlayImages[StateImage::normal].hasMain)
        return &toggledOverlayImages[StateImage::normal];

    return &overlayImages[StateImage::normal];
}

juce::Colour ZephrinToggle::OverlayTextColourFor (StateImage::ImageState state)
{
    if (! getToggleState())
        return ZephrinButton::OverlayTextColourFor (state);

    // Alpha 0 marks a colour as not set, so a wholly transparent one cannot be chosen; the order
    // of fallbacks is that of OverlayFor.
    if (toggledOverlayTextColours[state].getAlpha() != 0)
        return toggledOverlayTextColours[state];

    if (toggledOverlayTextColours[StateImage::normal].getAlpha() != 0)
        return toggledOverlayTextColours[StateImage::normal];

    return overlayTextColours[StateImage::normal];
}

void ZephrinToggle::SetToggledOverlayImage (juce::Uuid id, StateImage::ImageState state)
{
    if (state < StateImage::normal || state > StateImage::disabled)
        return;

    auto& image = toggledOverlayImages[state];

    // A null id removes the image. Whether overlays stay active must then be worked out anew,
    // since another state may still have one.
    if (id.isNull())
    {
        toggledOverlayIds[state] = id;

        for (int i = 0; i < 4; ++i)
        {
            image.ClearState (&image.mainSlots[i]);
            image.ClearState (&image.lowSlots[i]);
        }

        image.hasMain = false;
        CheckWhetherOverlayImagesShouldBeActive();
        repaint();
        return;
    }

    if (ResourceManager::FindResource (id, false) != nullptr)
    {
        LoadOverlay (image, toggledOverlayIds[state], id);
        overlayImagesActive = true;
        showOverlay = true;
    }

    repaint();
}

void ZephrinToggle::SaveToPresetTree (juce::ValueTree& tree)
{
    // The name is the property key, so a nameless toggle is neither saved nor loaded.
    if (name.isNotEmpty())
        tree.setProperty (name, getToggleState(), nullptr);
}

void ZephrinToggle::LoadFromPresetTree (const juce::ValueTree& tree)
{
    if (name.isEmpty() || ! tree.hasProperty (name))
        return;

    const bool on = tree.getProperty (name);
    // Silent, so clicked() does not run and no undo record is made there; Java is therefore called
    // directly below, for off as well as on.
    setToggleState (on, juce::dontSendNotification);

    if (setValueMethod != nullptr)
    {
        value = on ? 1.0 : 0.0;
        CallJavaValue (setValueMethod, value, true);
    }
}

//==============================================================================
jlong ZephrinToggle::CreateToggleGUIObject (JNIEnv* env, jobject object, jlong moduleID, jboolean initialState, jlong radioGroup)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    const auto setValue = JavaCallIds::idsOfObject<JavaCalls::ControlCallbacks> (env, object).setValue;

    return WidgetNativeFrame::create (env, object, objects, moduleID, [=]
    {
        auto toggle = std::make_unique<ZephrinToggle> (objects, (int) radioGroup);
        toggle->setValueMethod = setValue;
        toggle->setToggleState (initialState != JNI_FALSE, juce::dontSendNotification);
        toggle->defaultValue = initialState != JNI_FALSE ? 1.0 : 0.0;
        toggle->hasDefault = true;
        return toggle;
    });
}

void ZephrinToggle::SetToggledStateImageOverlay (JNIEnv* env, jobject object, jstring resourceName, jint state)
{
    if (resourceName == nullptr || state < 0 || state > 3)
        return;

    // The jstring is only valid during the native call, so its text is taken before the lambda can
    // be posted.
    WidgetNativeFrame::applyOrPost<ZephrinToggle> (env, object, [n = WidgetNativeArgs::text (env, resourceName), state] (ZephrinToggle& t)
    {
        auto* panel = t.module.get();
        const auto id = panel != nullptr ? panel->GetRezID (n, "overlay") : juce::Uuid::null();

        // A name that resolves to a null id clears the overlay of states 1 to 3, but leaves that
        // of state 0 as it was.
        if (! (id.isNull() && state == 0))
            t.SetToggledOverlayImage (id, (StateImage::ImageState) state);
    });
}

void ZephrinToggle::_SetToggledOverlayStateTextColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha, jint state)
{
    if (state < 0 || state > 3)
        return;

    WidgetNativeFrame::applyOrPost<ZephrinToggle> (env, object, [c = juce::Colour (WidgetNativeArgs::colour (red, green, blue, alpha)), state] (ZephrinToggle& t)
    {
        t.toggledOverlayTextColours[state] = c;
    });
}
