#pragma once

#include "core/JavaModule.h"

/** The two kinds of perform controls: knobs (for knobs, sliders and switches) and buttons (for
    buttons and toggles). */
enum class TPPM_Control_Type
{
    knobs,
    buttons
};

/** The built-in perform panel: loaded from the module file compiled into the program, shown alone
    in a cabinet of its own, never moved or deleted by the user; its controls drive mapped controls. */
class PerformPanelModule : public JavaModule
{
public:
    /** Builds the panel from its embedded module file; message thread. */
    explicit PerformPanelModule (ZephrinObjects* objects);
    ~PerformPanelModule() override;

    void resized() override                                                       {}
    bool UsesEntireCabinet() override                                             { return true; }
    bool CanBeDeletedByUser() override                                            { return false; }
    int getMinWidth() override                                                    { return minimumWidth; }
    bool ControllerMappingsSavedWithAppPreferences (ZephrinComponent*) override   { return true; }
    bool CanBeMoved() override                                                    { return false; }
    bool ShouldSaveToPresetTree() override                                        { return true; }
    bool ShouldDoUndoRedoForControls() override                                   { return false; }
    bool IsBuiltInModule() override                                               { return true; }

    /** The perform-control kind a control maps to, by its skin type. */
    static TPPM_Control_Type KindOf (ZephrinComponent* control);

    /** The user-visible labels of the panel's perform controls of that kind, in panel order. */
    juce::StringArray ListOfFriendlyControlNames (TPPM_Control_Type kind);

    /** The internal names of the same controls, in the same order. */
    juce::StringArray ListOfControlNames (TPPM_Control_Type kind);

    /** The position of a perform control among the panel's controls of its kind, or -1. */
    int GetControlIndex (ZephrinComponent* control, bool);

    /** The default name of one of the panel's perform controls; empty for any other control. */
    juce::String GetDefaultNameFromZephrinComponent (ZephrinComponent* control);

    /** The same in every instance and run, so presets find the panel again. */
    static constexpr const char* fixedUuid = "69fb5422-5d16-4813-be73-868585dc4a57";

    /** The width the panel had once loaded. */
    int minimumWidth = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PerformPanelModule)

private:
    juce::Array<ZephrinComponent*> performControls (TPPM_Control_Type kind);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformPanelModule)
};
