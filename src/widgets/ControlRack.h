#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct ZephrinObjects;
class ZephrinComponent;

/** What a control needs of the rack that holds it: its context menu, its value bubbles and the
    remote-control learn mode. The rack implements it; widgets reach it through `of`. Message thread only. */
class ControlRack
{
public:
    virtual ~ControlRack() = default;

    /** Shows the control's context menu and carries out the choice before returning. */
    virtual void DoContextPopupMenu (ZephrinComponent& control, juce::Point<int> screenPos, bool learnOnly, bool valueOnly) = 0;

    /** Opens, or keeps open, the control's value bubble, when the settings allow it. */
    virtual void ShowPopupTip (ZephrinComponent* control, bool whileMouseDown, bool closeOnMouseMove) = 0;

    /** Opens the control's value bubble as an edit field. */
    virtual void EditTip (ZephrinComponent& control) = 0;

    /** The mouse rests over this control (null: over none); arms the hover bubble. */
    virtual void PrepareForNewTip (ZephrinComponent* control) = 0;

    /** Remote learn mode: whether it is on, the learn click on a control, and the overlay that
        learnable controls paint over themselves while it is on. */
    virtual bool IsRemoteLearning() = 0;
    virtual void LearnThisControl (ZephrinComponent* clicked) = 0;
    virtual void PaintRemoteLearnModeOnControl (juce::Graphics& g, ZephrinComponent* control) = 0;

    /** Controller-mapping learn mode: whether it is on, offering a clicked control as the learn
        target (false when refused), and the mark a control paints over itself meanwhile. */
    virtual bool IsMappingLearning() = 0;
    virtual bool SetLearnControl (ZephrinComponent* clicked, bool armOnce) = 0;
    virtual void PaintLearnModeOnControl (juce::Graphics& g, ZephrinComponent* control) = 0;

    /** Whether a user change of the control is recorded: its module still exists and records
        control changes, and undo for controls is on (always, without a main interface). */
    virtual bool ShouldRecordControlUndo (ZephrinComponent& control) = 0;

    /** Starts a new step of the rack's undo history under that name. */
    virtual void BeginControlTransaction (const juce::String& name) = 0;

    /** Records a change already made, from oldValue to newValue; nothing while an undo or a redo
        is running. */
    virtual void RecordControlUndo (ZephrinComponent& control, double oldValue, double newValue) = 0;

    /** The same for a change that moved a point of the control: both coordinates are kept. */
    virtual void RecordControlPointUndo (ZephrinComponent& control, juce::Point<double> oldPoint, juce::Point<double> newPoint) = 0;

    /** The host-automation parameter bound to the control: begins or ends its change gesture,
        or gives it the control's normalised value when that differs (false when it did not),
        inside a gesture of its own when asked. */
    virtual void HostGesture (ZephrinComponent& control, bool begin) = 0;
    virtual bool PushHostValue (ZephrinComponent& control, bool withGesture = false) = 0;

    /** The rack of an instance, or null while it has none. Set by the rack. */
    static std::function<ControlRack* (const ZephrinObjects&)> rackOf;

    static ControlRack* of (const ZephrinObjects* objects)
    {
        return objects != nullptr && rackOf != nullptr ? rackOf (*objects) : nullptr;
    }
};
