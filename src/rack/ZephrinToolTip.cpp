/*
 * Shows a control's value in a bubble kept current by polling, and turns that bubble into an
 * editor for typing a value. SetMonitoring starts and stops the polling and attaches the bubble to
 * its host. timerCallback calls ShowTip when the text changes; the idle timer leads to fadeOut,
 * whose close timer ends monitoring. EditTip puts a label in the bubble instead of polling, and
 * labelTextChanged applies the typed text, records undo and resumes monitoring. The control may
 * vanish at any time, hence the repeated checks.
 */
#include "rack/ZephrinToolTip.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/JavaHelpers.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "performance/ControlMappingManager.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "rack/ZephrinComponentUndo.h"
#include "routing/PerformPanel.h"
#include "settings/ZephrinPrefs.h"

ZephrinToolTip::ZephrinToolTip (ZephrinComponent* control, juce::Component* hostToUse, bool mouseDown, bool closeOnMove)
    : component (control),
      componentView (control != nullptr ? control->wrappedComponent : nullptr),
      closeOnMouseMove (closeOnMove),
      host (hostToUse)
{
    SetMonitoring (true, mouseDown, closeOnMove);
}

ZephrinToolTip::~ZephrinToolTip()
{
    // Stops the timers and removes the mouse listener while the members still exist, so no
    // callback meets a half-destroyed bubble.
    SetMonitoring (false, false, false);
    editLabel.reset();
    masterReference.clear();
}

void ZephrinToolTip::SetMonitoring (bool on, bool mouseDown, bool closeOnMove)
{
    if (on)
    {
        // A second start is ignored, and the flags of the first stay in force.
        if (monitoring)
            return;

        whileMouseDown = mouseDown;
        closeOnMouseMove = closeOnMove;
        mousePositionTaken = false;

        if (host != nullptr)
        {
            setVisible (true);
            host->addChildComponent (this);
        }

        if (! controlGone())
            componentView->addMouseListener (this, false);

        // Stands for "nothing seen yet": a control reading 0.4 differs from -1, so the first poll
        // asks for its text.
        lastValue = -1.0;
        startTimer (updateTimerId, pollMs);
        monitoring = true;
        return;
    }

    if (! monitoring)
        return;

    if (auto* p = getParentComponent())
        p->removeChildComponent (this);

    stopTimer (updateTimerId);
    stopTimer (closeTimerId);
    stopTimer (idleTimerId);

    if (componentView != nullptr)
        componentView->removeMouseListener (this);

    monitoring = false;
    lastValue = -1.0;
    // With the text emptied, the next start shows the bubble again even if the value has not
    // moved.
    tipText = {};
}

void ZephrinToolTip::ShowTip()
{
    if (controlGone())
        return;

    bubbleText.clear();
    // A control named "Cutoff" with the tip "440 Hz" gets two lines, the name above the value.
    const auto text = component->displayName.isEmpty() ? tipText : component->displayName + " \n" + tipText;
    bubbleText.append (text, juce::Font (12.0f, juce::Font::bold), juce::Colours::white);
    bubbleText.setJustification (juce::Justification::centred);
    toFront (false);
    // The zero timeout and the false flags leave removal to this class's own timers.
    showAt (componentView.getComponent(), bubbleText, 0, false, false);
}

void ZephrinToolTip::fadeOut()
{
    // The animator fades a proxy image, so the bubble itself can be hidden at once; the close
    // timer ends monitoring when the fade is due to finish.
    if (isShowing())
        juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);

    setVisible (false);
    startTimer (closeTimerId, fadeMs);
}

void ZephrinToolTip::timerCallback (int timerID)
{
    if (controlGone())
        return;

    if (timerID == closeTimerId)
    {
        SetMonitoring (false, false, false);
        return;
    }

    if (timerID == idleTimerId)
    {
        stopTimer (idleTimerId);
        fadeOut();
        return;
    }

    // The first poll only records where the pointer is. From (100, 100), a move to (101, 100)
    // keeps the bubble and one to (102, 100) fades it. A held button suspends the check, and a
    // running close timer keeps a fade from starting twice.
    if (closeOnMouseMove)
    {
        const auto mouse = juce::Desktop::getMousePosition();

        if (! mousePositionTaken)
        {
            startMousePosition = mouse;
            mousePositionTaken = true;
        }
        else if (! whileMouseDown && mouse.getDistanceFrom (startMousePosition) >= 2 && ! isTimerRunning (closeTimerId))
        {
            fadeOut();
        }
    }

    // For these controls the number is compared first, so the tooltip text is built only after a
    // change; for others the text is fetched at each poll.
    if (component->canBeAutomated)
    {
        const double value = component->GetComponentNormalizedValue();

        if (value != lastValue)
        {
            // A moving value cancels the idle countdown, which starts again at a poll with no new
            // text.
            if (! whileMouseDown)
                stopTimer (idleTimerId);

            lastValue = value;
            const auto text = component->GetTooltipText();

            if (text != tipText)
            {
                tipText = text;
                ShowTip();
                return;
            }
        }
    }
    else if (const auto text = component->GetTooltipText(); text != tipText)
    {
        tipText = text;
        ShowTip();
        return;
    }

    // A countdown already running is left alone, since startTimer would begin it anew at every
    // poll and it might never expire.
    if (! whileMouseDown && ! closeOnMouseMove && ! editing && ! isTimerRunning (idleTimerId))
        startTimer (idleTimerId, idleMs);
}

void ZephrinToolTip::mouseExit (const juce::MouseEvent& event)
{
    if (componentView != nullptr && (event.eventComponent == componentView.getComponent() || component == nullptr)
        && ! isTimerRunning (closeTimerId))
        fadeOut();
}

void ZephrinToolTip::mouseUp (const juce::MouseEvent&)
{
    // From here on the movement check and the idle countdown may close the bubble.
    whileMouseDown = false;
}

void ZephrinToolTip::EditTip()
{
    if (controlGone())
        return;

    // A fade still running from the value bubble would end by hiding this bubble and its editor,
    // taking the keyboard focus away.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    SetMonitoring (false, false, false);
    // Marked as monitoring without starting a timer: no poll can fade the bubble while the user
    // types, and editorHidden's SetMonitoring (false) does its clean-up instead of returning
    // early.
    monitoring = true;
    editing = true;

    if (host != nullptr)
    {
        setVisible (true);
        host->addChildComponent (this);
    }

    lastValue = component->GetComponentNormalizedValue();
    tipText = component->GetTooltipText();
    ShowTip();

    editLabel = std::make_unique<ZTooltipLabel> ("Edit Value", tipText);
    editLabel->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff263238));
    editLabel->setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);

    // Read only after ShowTip, which sizes the bubble to its text.
    const auto content = getLocalBounds();
    const int w = content.getWidth(), h = content.getHeight();

    // Under a title the editor takes the lower half: a 100 by 40 bubble gives x 20, y 20, width
    // 94, height 19. Without one it starts at y 16, and the width is at least 20, so a bubble 24
    // wide gets 20 rather than 18.
    if (component->displayName.isNotEmpty())
        editLabel->setBounds (20, h / 2, w - 6, h / 2 - 1);
    else
        editLabel->setBounds (20, 16, w < 26 ? 20 : w - 6, h - 2);

    editLabel->setVisible (true);
    addAndMakeVisible (*editLabel);
    editLabel->addListener (this);
    editLabel->setEditable (true, false, false);
    editLabel->showEditor();
}

void ZephrinToolTip::editorHidden (juce::Label*, juce::TextEditor&)
{
    // SetMonitoring empties tipText, but juce::Label reports the text change after hiding its
    // editor, and labelTextChanged needs the original text to compare with.
    const auto shown = tipText;

    // Only detached, not destroyed, because the label itself is making this call.
    if (editLabel != nullptr)
        removeChildComponent (editLabel.get());

    editing = false;
    SetMonitoring (false, false, false);
    tipText = shown;
}

// Prefers the Java parser and falls back to JUCE's, which reads a leading number: "12.5 dB" gives
// 12.5, "abc" gives 0.
double ZephrinToolTip::ParseValue (const juce::String& text)
{
    auto* engine = JavaEngine::mEngine;
    auto* env = engine != nullptr ? engine->GetJNIEnv() : nullptr;

    if (env != nullptr)
    {
        JavaCalls::ValuesMethods calls;
        auto type = JavaCallIds::findClass (env, JavaCalls::ValuesMethods::className);
        JavaCallIds::lookUp (env, type.get(), calls);

        if (calls.parseStringToDouble != nullptr)
        {
            JniLocalRef<jstring> javaText (env, env->NewStringUTF (text.toRawUTF8()));
            const double value = env->CallStaticDoubleMethod (type.get(), calls.parseStringToDouble, javaText.get());
            // Checked straight after the call, as most JNI functions must not be used while a Java
            // exception is pending.
            engine->CheckExceptions (env);
            return value;
        }
    }

    return text.getDoubleValue();
}

void ZephrinToolTip::labelTextChanged (juce::Label* label)
{
    if (componentView == nullptr || label == nullptr)
        return;

    const auto text = label->getText();
    const double value = ParseValue (text);

    // Unchanged text is not applied, so a value of 0.4567 shown as "0.46" keeps its precision.
    if (text != tipText && component != nullptr)
    {
        auto* control = component.get();
        const double before = control->GetComponentValue();
        control->UserEditComponentValue (value, text);
        // Read back because the control may hold something other than the number typed; undo and
        // the mapped controls get what it really holds.
        const double after = control->GetComponentValue();

        auto* objects = control->zephrinObjects;
        auto* module = dynamic_cast<Module*> (control->module.get());
        auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
        bool undoForControls = true;
        ZephrinPrefs::callIfAlive ([&undoForControls] (ZephrinPrefs& prefs) { undoForControls = prefs.settings.AddUndoForControls; });

        // Without a main interface the preference is ignored and the edit is recorded; the
        // preference also counts as on when the prefs object is gone.
        if (module != nullptr && rack != nullptr && module->ShouldDoUndoRedoForControls()
            && (objects->mainInterface == nullptr || undoForControls))
        {
            // A transaction of its own lets one undo step revert just this edit. The record skips
            // its first perform, the value being set already.
            rack->undoManager.beginNewTransaction (juce::translate (UNDO_EDIT_VALUE) + " " + control->displayName);
            rack->PerformUndoable (std::make_unique<ZephrinComponentUndo> (objects, control, before, after, true));
        }

        // A perform-panel control drives the controls mapped to it.
        auto* performPanel = rack != nullptr ? rack->performModule.get() : nullptr;

        if (objects != nullptr && objects->mainInterface != nullptr && performPanel != nullptr
            && module == static_cast<Module*> (performPanel) && rack->controlMappingManager != nullptr)
        {
            if (const auto performName = performPanel->GetDefaultNameFromZephrinComponent (control); performName.isNotEmpty())
                rack->controlMappingManager->OnSoftwarePerformanceControl (performName, after);
        }
    }

    // Reopened as a hover bubble: the next poll shows the new value.
    if (! monitoring)
        SetMonitoring (true, whileMouseDown, true);
}
