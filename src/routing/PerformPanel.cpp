/*
 * Runs a built-in panel of knobs and buttons that drive the control mappings and whose labels the
 * user can rename. Construction loads the embedded module and pairs numbered controls with their
 * labels as parameters; the listeners, name lists and preset code then work through these pairs.
 * Slider and button callbacks pass a value from 0 to 1 to the mapping manager, and in learn mode
 * the moved control also takes the name of its target. Typed, learned, cleared and loaded names go
 * through UpdatePerformControlName(), which sets the parameter's name and the control's display
 * name together. Presets store a name and a value per label, and a snapshot recall restores only
 * the values.
 */
#include "routing/PerformPanel.h"

#include "PanelModuleFiles.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapshotManager.h"
#include "rack/CabinetMgr.h"
#include "ui/foundation/UrlOpener.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinLabel.h"

namespace
{
CabinetMgr* rackOf (ZephrinObjects* objects)
{
    return objects != nullptr ? objects->cabinetMgr : nullptr;
}

ControlMappingManager* mappingsOf (ZephrinObjects* objects)
{
    // Null when the objects, the rack or the manager is absent, so callers test the result before
    // use.
    auto* rack = rackOf (objects);
    return rack != nullptr ? rack->controlMappingManager.get() : nullptr;
}
}

PerformPanelModule::PerformPanelModule (ZephrinObjects* objects)
    : JavaModule (objects)
{
    bBuiltIn = true;

    // The stream reads the embedded bytes in place (false means no copy), which works because the
    // compiled-in array outlives it.
    juce::MemoryInputStream file (PanelModuleFiles::Performer_module, (size_t) PanelModuleFiles::Performer_moduleSize, false);
    Load (&file);

    // Assigned after Load(), so the fixed id replaces whatever id loading left in place.
    uuid = juce::Uuid (juce::String (fixedUuid));
    minimumWidth = getWidth();

    // Without a Java object the panel gets no parameters and no art. The loops over parameters
    // then find nothing to do, and paint() tests art for this case.
    if (javaObject == nullptr)
        return;

    // The knob pass comes first, so knobs precede buttons in parameters, and with them in the
    // indices and name lists built from that array.
    makeParameters (true);
    makeParameters (false);

    art = std::make_unique<BuiltInPanelArt> (*this, PanelModuleFiles::PerformTexture_png, PanelModuleFiles::PerformTexture_pngSize);

    if (infoHeight <= 0)
        setSize (getWidth(), 75);

    // Has to follow makeParameters(), since ClearNames() inside it works through the parameters.
    SetDefaultSetup();
}

PerformPanelModule::~PerformPanelModule()
{
    // The widgets can outlive this destructor's body, so the panel unregisters from them first;
    // otherwise a late callback would reach a partly destroyed object. References to widgets
    // already gone read as null and are skipped.
    for (auto& ref : components)
    {
        if (auto* widget = ref.get())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (widget))
                slider->removeListener (this);
            else if (auto* button = dynamic_cast<juce::Button*> (widget))
                button->removeListener (this);
            else if (auto* label = dynamic_cast<juce::Label*> (widget))
                label->removeListener (this);
        }
    }

    parameters.clear();
    art.reset();
    // From here on, weak references to the panel read as null, before the rest of the object is
    // torn down.
    masterReference.clear();
}

// Makes one pass over the widgets for one kind of control. In the knob pass, a slider whose name
// ends in 3 is paired with the label named labelPrefix plus "3", and its default name is the
// translation of namePrefix plus " 3". A control whose label is not found gets no parameter.
void PerformPanelModule::makeParameters (bool knobs)
{
    const auto& labelPrefix = knobs ? PERFORM_KNOB_LABEL_PREFIX : PERFORM_BUTTON_LABEL_PREFIX;
    const auto& namePrefix = knobs ? PERFORM_KNOB_PREFIX : PERFORM_BUTTON_PREFIX;

    for (auto* widget : ListedWidgets())
    {
        // Labels of both kinds come by in either pass, so they are registered in the knob pass
        // alone.
        if (knobs)
        {
            if (auto* label = dynamic_cast<ZephrinLabel*> (widget))
            {
                label->addListener (this);
                label->setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
            }
        }

        // One of the two pointers is null by design in a given pass, so knobs skip the button pass
        // and buttons skip the knob pass.
        auto* slider = knobs ? dynamic_cast<juce::Slider*> (widget) : nullptr;
        auto* button = knobs ? nullptr : dynamic_cast<juce::Button*> (widget);

        if (slider == nullptr && button == nullptr)
            continue;

        if (slider != nullptr)
        {
            slider->addListener (this);
            slider->setName (widget->name);
        }
        else
        {
            button->addListener (this);
            button->setName (widget->name);
        }

        // Set before the number and label tests, so a control that fails them is still listed by
        // performControls().
        widget->performPanelFlag = true;

        const auto digits = widget->name.retainCharacters ("0123456789");
        const bool endsInNumber = widget->name.isNotEmpty() && juce::CharacterFunctions::isDigit (widget->name.getLastCharacter());

        // A name without trailing digits would give the number 0 below and could be paired with a
        // label numbered 0, so it stops here.
        if (! endsInNumber || digits.isEmpty())
            continue;

        // Takes the digits at the end only: a name such as "A2Knob12" gives 12, not 212.
        const auto number = widget->name.getTrailingIntValue();

        if (auto* label = dynamic_cast<ZephrinLabel*> (GetZephrinComponentByName (labelPrefix + juce::String (number))))
            parameters.add (std::make_unique<PerformParameter> (zephrinObjects, widget, label,
                                                                juce::translate (namePrefix + " " + juce::String (number))));
    }
}

void PerformPanelModule::paint (juce::Graphics& g)
{
    if (art != nullptr)
        art->paint (g, g.getClipBounds());
}

void PerformPanelModule::DoHelp()
{
    UrlOpener::OpenUrl (DOCUMENTATION_HOST + PERFORM_PANEL_HELP_PATH);
}

//==============================================================================
PerformParameter* PerformPanelModule::parameterOf (ZephrinComponent* control)
{
    // The null test on the argument matters: a parameter whose control has been deleted also holds
    // null and would otherwise match a null argument.
    for (auto* parameter : parameters)
        if (control != nullptr && parameter->control.get() == control)
            return parameter;

    return nullptr;
}

PerformParameter* PerformPanelModule::parameterOfLabel (juce::Label* label)
{
    for (auto* parameter : parameters)
        if (label != nullptr && static_cast<juce::Label*> (parameter->label) == label)
            return parameter;

    return nullptr;
}

PerformParameter* PerformPanelModule::parameterByName (const juce::String& controlName)
{
    // An unknown name gives index -1, which JUCE's OwnedArray answers with null instead of
    // failing. Callers rely on that null.
    return parameters[ParamIndexByControlName (controlName)];
}

int PerformPanelModule::ParamIndexByControlName (juce::String controlName)
{
    for (int i = 0; i < parameters.size(); ++i)
        if (auto* control = parameters.getUnchecked (i)->control.get())
            if (control->name == controlName)
                return i;

    return -1;
}

//==============================================================================
void PerformPanelModule::drive (ZephrinComponent* control, const juce::String& labelPrefix, double value)
{
    auto* mappings = mappingsOf (zephrinObjects);

    if (control == nullptr || mappings == nullptr)
        return;

    ZephrinLabel* label = nullptr;

    // The mode is read ahead of the mapping call, so the renaming depends on learning being on
    // when the control was moved, whatever state the call leaves behind. Outside learn mode the
    // label stays null and nothing is renamed.
    if (mappings->learnMode)
        label = dynamic_cast<ZephrinLabel*> (GetZephrinComponentByName (labelPrefix + juce::String (control->name.getTrailingIntValue())));

    // Comes before the renaming, because the name is taken from the mapping found for this control
    // afterwards.
    mappings->OnSoftwarePerformanceControl (control->name, value);

    if (label == nullptr)
        return;

    // A rename of its own transaction, so that undo takes back only the new name.
    if (auto* mapping = mappings->GetMappingForPerformanceControl (control->name))
        if (auto* target = mapping->GetZephrinComponent())
            if (auto* parameter = parameterOfLabel (label))
                UpdatePerformControlName (parameter->key, target->displayName.isNotEmpty() ? target->displayName : target->name, true, true);
}

void PerformPanelModule::sliderValueChanged (juce::Slider* slider)
{
    auto* control = dynamic_cast<ZephrinComponent*> (slider);

    if (control == nullptr)
        return;

    const auto minimum = slider->getMinimum();
    // Never negative, as the maximum is raised to at least the minimum. For a range of 20 to 120
    // the span is 100, and a slider at 45 sends (45 - 20) / 100 = 0.25.
    const auto span = juce::jmax (slider->getMaximum(), minimum) - minimum;

    // An empty range has no position within it: the control sits at its start.
    drive (control, PERFORM_KNOB_LABEL_PREFIX, span > 0.0 ? (slider->getValue() - minimum) / span : 0.0);
}

void PerformPanelModule::buttonClicked (juce::Button* button)
{
    // A JUCE button clicks on release by default, so this 0.0 follows the 1.0 that
    // buttonStateChanged() sent for the press.
    drive (dynamic_cast<ZephrinComponent*> (button), PERFORM_BUTTON_LABEL_PREFIX, 0.0);
}

void PerformPanelModule::buttonStateChanged (juce::Button* button)
{
    // JUCE also reports hovering and release as state changes; only the press counts here.
    if (button->getState() != juce::Button::buttonDown)
        return;

    auto* control = dynamic_cast<ZephrinButton*> (button);
    auto* mappings = mappingsOf (zephrinObjects);

    // Goes to the mappings directly and not through drive(), which leaves the learn-mode renaming
    // to the click.
    if (control != nullptr && mappings != nullptr)
        mappings->OnSoftwarePerformanceControl (control->name, 1.0);
}

//==============================================================================
void PerformPanelModule::editorShown (juce::Label* label, juce::TextEditor&)
{
    // Kept so that editorHidden() can tell a real edit from an editor that was opened and closed
    // unchanged, which must not create an undo step.
    textWhenEditorOpened = label->getText();
}

void PerformPanelModule::editorHidden (juce::Label* label, juce::TextEditor& editor)
{
    const auto text = editor.getText();

    if (text == textWhenEditorOpened)
        return;

    auto* parameter = parameterOfLabel (label);

    if (parameter == nullptr)
        return;

    // The label goes back first, so the undo step records the name it had.
    label->setText (parameter->displayName, juce::dontSendNotification);
    UpdatePerformControlName (parameter->key, text, true, true);
}

void PerformPanelModule::UpdatePerformControlName (juce::String controlName, juce::String newName, bool undoable, bool newTransaction)
{
    auto* parameter = parameterByName (controlName);

    if (parameter == nullptr)
        return;

    auto* rack = rackOf (zephrinObjects);

    // Without a new transaction, an undoable rename joins whichever one is current. A rename that
    // is not undoable opens none, even if newTransaction is true.
    if (undoable && newTransaction && rack != nullptr)
        rack->undoManager.beginNewTransaction (juce::translate (UNDO_EDIT_PERFORM_NAME));

    parameter->SetDisplayName (newName, undoable);

    // For a control named "K1", the new name "Cutoff" shows as "K1 (Cutoff)", while the new name
    // "K1" shows as plain "K1" and not "K1 (K1)".
    if (auto* control = parameter->control.get())
        control->SetDisplayName (newName == control->name ? control->name : control->name + " (" + newName + ")");
}

void PerformPanelModule::SetParamTextByLabel (ZephrinLabel* label, juce::String text, bool undoable)
{
    // Changes the parameter's name alone: no transaction is begun here and the control's own
    // display name is left as it is.
    if (auto* parameter = parameterOfLabel (label))
        parameter->SetDisplayName (text, undoable);
}

void PerformPanelModule::ClearNames()
{
    for (auto* parameter : parameters)
        UpdatePerformControlName (parameter->key, parameter->defaultName, false, false);
}

void PerformPanelModule::ClearAllControls (bool undoable)
{
    for (auto* parameter : parameters)
    {
        // A control that still has its default name is passed over entirely, so its value is kept
        // as well.
        if (parameter->HasDefaultName())
            continue;

        UpdatePerformControlName (parameter->key, parameter->defaultName, undoable, true);

        if (auto* control = parameter->control.get())
            control->SetComponentNormalized (0.0, true, true, true);
    }
}

void PerformPanelModule::ClearControl (juce::String controlName)
{
    if (auto* parameter = parameterByName (controlName))
    {
        UpdatePerformControlName (parameter->key, parameter->defaultName, true, true);

        if (auto* control = parameter->control.get())
            control->SetComponentNormalized (0.0, true, true, true);
    }
}

bool PerformPanelModule::HasDefaultName (juce::String controlName)
{
    auto* parameter = parameterByName (controlName);
    // False for an unknown name too, so false alone does not prove that the control was renamed.
    return parameter != nullptr && parameter->HasDefaultName();
}

void PerformPanelModule::SetControlValue (juce::String controlName, double normalized)
{
    if (auto* parameter = parameterByName (controlName))
        if (auto* control = parameter->control.get())
            control->SetComponentNormalized (normalized, true, true, true);
}

//==============================================================================
bool PerformPanelModule::isKnobLike (ZephrinComponent* control)
{
    // A null control gives an empty type, which matches none of the tests, so callers may pass
    // null.
    const auto type = control != nullptr ? control->WantsSkinType() : juce::String();
    return type == "knob" || type == "switch" || type.endsWith ("slider");
}

bool PerformPanelModule::isButtonLike (ZephrinComponent* control)
{
    const auto type = control != nullptr ? control->WantsSkinType() : juce::String();
    return type == "button" || type == "toggle";
}

bool PerformPanelModule::passes (ZephrinComponent* control, TPPM_Control_Type kind)
{
    switch (kind)
    {
        case TPPM_Control_Type::knobs:     return isKnobLike (control);
        case TPPM_Control_Type::buttons:   return isButtonLike (control);
        case TPPM_Control_Type::bothTests: return isKnobLike (control) && isButtonLike (control);
    }

    return false;
}

TPPM_Control_Type PerformPanelModule::KindOf (ZephrinComponent* control)
{
    // Whatever is not button-like counts as a knob, null and unknown skin types included.
    return isButtonLike (control) ? TPPM_Control_Type::buttons : TPPM_Control_Type::knobs;
}

juce::Array<ZephrinComponent*> PerformPanelModule::performControls()
{
    // Labelled controls come first in parameter order, then the unlabelled ones in widget order.
    // Both name lists are built from this sequence, so for the same kind the same position in each
    // means the same control.
    juce::Array<ZephrinComponent*> found;

    for (auto* parameter : parameters)
        if (auto* control = parameter->control.get())
            found.add (control);

    // A perform control without a label still drives mappings, so menus offer it too.
    for (auto* widget : ListedWidgets())
        if (widget != nullptr && widget->performPanelFlag && ! found.contains (widget))
            found.add (widget);

    return found;
}

juce::String PerformPanelModule::shownName (ZephrinComponent* control)
{
    // The control must not be null, because the fallback below reads its names directly;
    // performControls() supplies only live ones.
    if (auto* parameter = parameterOf (control))
        return parameter->displayName;

    return control->displayName.isNotEmpty() ? control->displayName : control->name;
}

juce::StringArray PerformPanelModule::ListOfControlNames (TPPM_Control_Type kind)
{
    juce::StringArray names;

    for (auto* control : performControls())
        if (passes (control, kind))
            names.add (control->name);

    return names;
}

juce::StringArray PerformPanelModule::ListOfFriendlyControlNames (TPPM_Control_Type kind)
{
    juce::StringArray names;

    for (auto* control : performControls())
        if (passes (control, kind))
            names.add (shownName (control));

    return names;
}

int PerformPanelModule::GetControlIndex (ZephrinComponent* control, bool sameKindOnly)
{
    if (control == nullptr)
        return -1;

    // Counts the listed controls ahead of the wanted one. With two knobs followed by two buttons,
    // the last button has index 3 over both kinds, but 1 when only its own kind counts, which is
    // its position in the name list for buttons.
    bool countKnobs = true;
    bool countButtons = true;

    if (sameKindOnly && isButtonLike (control))
        countKnobs = false;
    else if (sameKindOnly && isKnobLike (control))
        countButtons = false;

    int counter = 0;

    for (auto* candidate : performControls())
    {
        if (candidate == control)
            return counter;

        if ((countButtons && isButtonLike (candidate)) || (countKnobs && isKnobLike (candidate)))
            ++counter;
    }

    return -1;
}

juce::String PerformPanelModule::GetDefaultNameFromZephrinComponent (ZephrinComponent* control)
{
    if (auto* parameter = parameterOf (control))
        return parameter->defaultName;

    // An unlabelled perform control of this panel falls back to its own name; null or a control
    // from elsewhere gives an empty string.
    return control != nullptr && control->performPanelFlag && control->module.get() == this ? control->name : juce::String();
}

//==============================================================================
void PerformPanelModule::SaveToPresetTree (juce::ValueTree& node)
{
    auto* rack = rackOf (zephrinObjects);
    auto* mappings = mappingsOf (zephrinObjects);
    const bool capturing = rack != nullptr && rack->snapshotManager != nullptr && rack->snapshotManager->bSaving;

    for (auto* widget : ListedWidgets())
    {
        auto* label = dynamic_cast<ZephrinLabel*> (widget);
        auto* parameter = parameterOfLabel (label);

        if (parameter == nullptr)
            continue;

        // A snapshot stores only controls that are mapped to something, so recalling it leaves the
        // others where they are. Without a mapping manager it stores none.
        if (capturing && (mappings == nullptr || ! mappings->IsPerformanceControlControllingAnything (parameter->key)))
            continue;

        auto* control = parameter->control.get();
        // The label's widget name is the key, and the same name plus the suffix holds the value.
        // LoadFromPresetTree() finds the label again by that key.
        node.setProperty (widget->name, label->getText(), nullptr);
        node.setProperty (widget->name + PERFORM_VALUE_SUFFIX, control != nullptr ? control->GetComponentNormalizedValue() : 0.0, nullptr);
    }

    saveModuleNotes (node);
}

void PerformPanelModule::LoadFromPresetTree (const juce::ValueTree& node)
{
    auto* rack = rackOf (zephrinObjects);
    const bool recalling = rack != nullptr && rack->snapshotManager != nullptr && rack->snapshotManager->bRecalling;

    // Clearing first gives default names to controls the preset does not mention. A snapshot
    // recall keeps the present names.
    if (! recalling)
        ClearNames();

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i).toString();
        // The value entries come by in this loop as well; they are skipped unless a label bears
        // the suffixed name, and are read through their label's entry instead.
        auto* label = dynamic_cast<ZephrinLabel*> (GetZephrinComponentByName (name));

        if (label == nullptr)
            continue;

        auto* parameter = parameterOfLabel (label);

        // Through the rename, so the control's display name follows the stored one too.
        if (! recalling && parameter != nullptr)
            UpdatePerformControlName (parameter->key, node.getProperty (name).toString(), false, false);

        const juce::Identifier valueKey (name + PERFORM_VALUE_SUFFIX);

        if (! node.hasProperty (valueKey) || parameter == nullptr)
            continue;

        const double value = node.getProperty (valueKey, -1.0);

        // A negative number means no stored value and leaves the control alone, while 0.0 is a
        // real position and is applied.
        if (value >= 0.0)
            if (auto* control = parameter->control.get())
                control->SetComponentNormalized (value, true, true, true);
    }

    // Notes follow the names: a full preset load replaces them, a snapshot recall does not touch
    // them.
    if (! recalling)
        restoreModuleNotes (node.getChildWithName (MODULE_NOTES_NODE));
}

void PerformPanelModule::SetDefaultSetup()
{
    for (auto* widget : ListedWidgets())
        if (widget != nullptr)
            widget->SetComponentNormalized (0.0, true, true, true);

    // Limited to this panel by its id, so the mappings of other modules survive a reset.
    if (auto* mappings = mappingsOf (zephrinObjects))
        mappings->ClearAutomationParamsForModule (zephrinID, false);

    // Uses renames that are not undoable, so a reset adds no name changes to the undo history.
    ClearNames();
    RemoveAllModuleNotes (false);
}
