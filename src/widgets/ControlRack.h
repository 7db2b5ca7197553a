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

    /** The mouse rests over this control (null: over none); arms the hover bubble. */
    virtual void PrepareForNewTip (ZephrinComponent* control) = 0;

    /** Remote learn mode: whether it is on, the learn click on a control, and the overlay that
        learnable controls paint over themselves while it is on. */
    virtual bool IsRemoteLearning() = 0;
    virtual void LearnThisControl (ZephrinComponent* clicked) = 0;
    virtual void PaintRemoteLearnModeOnControl (juce::Graphics& g, ZephrinComponent* control) = 0;

    /** The rack of an instance, or null while it has none. Set by the rack. */
    static std::function<ControlRack* (const ZephrinObjects&)> rackOf;

    static ControlRack* of (const ZephrinObjects* objects)
    {
        return objects != nullptr && rackOf != nullptr ? rackOf (*objects) : nullptr;
    }
};
