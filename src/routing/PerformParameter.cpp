/*
 * Keeps a control's label, its stored name and the undo record in step: a rename first records the
 * old label text, then changes the label, then the stored name.
 */
#include "routing/PerformParameter.h"

#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "routing/PerformancePanelUndo.h"
#include "widgets/ZephrinLabel.h"

PerformParameter::PerformParameter (ZephrinObjects* context, ZephrinComponent* controlToUse, ZephrinLabel* labelToUse, juce::String defaultNameToUse)
    : objects (context),
      label (labelToUse),
      control (controlToUse),
      key (controlToUse != nullptr ? controlToUse->name : juce::String()),
      defaultName (defaultNameToUse),
      displayName (defaultNameToUse)
{
}

PerformParameter::~PerformParameter()
{
    masterReference.clear();
}

void PerformParameter::SetDisplayName (juce::String name, bool undoable)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    // Must run before the label changes, because the old name is read from the label; a name equal
    // to the text already shown records nothing.
    if (undoable && rack != nullptr && control != nullptr && label != nullptr && label->getText() != name)
        rack->PerformUndoable (std::make_unique<PerformancePanelUndo> (objects, label->getText(), name, key));

    if (label != nullptr)
    {
        label->SetZeText (name, false);
        label->SetTextColour (name == defaultName ? defaultNameColour : ownNameColour);
    }

    displayName = name;
}
