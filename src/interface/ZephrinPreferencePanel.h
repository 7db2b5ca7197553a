#pragma once

#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;

/** The settings dialog: a row of page buttons over the page they select, shown in the plug-in
    window by one in-window frame that is made on the first showing and reused after. Pages are
    made afresh whenever they are selected and fill themselves from the settings. Closing the
    dialog tells the shown page, remembers it and makes the settings announce "Prefs_Changed".
    Message thread only. */
class ZephrinPreferencePanel : public juce::PreferencesPanel,
                               public SafeDialogListener
{
public:
    explicit ZephrinPreferencePanel (ZephrinObjects* objects);
    ~ZephrinPreferencePanel() override;

    /** The page of a name: a translated page name makes that page; "Audio/MIDI" without a device
        manager, and a name this build does not offer, make the General page, named "General". */
    juce::Component* createComponentForPage (const juce::String& pageName) override;

    bool OnDialogClose (juce::String dialogId) override;
    bool OnSafeMsgButtonClicked (juce::String dialogId, int button) override;

    /** Shows the panel, 500 by 500, centred over the interface in its frame, and refreshes the
        shown page from the settings. */
    void ShowDialog();

    /** Selects a page by name; a name without a button of its own leaves every button off. */
    void SelectPage (const juce::String& pageName);

    /** The shown page (the panel's first child), or null. */
    juce::Component* GetShownPage() const;

    /** The frame that shows the panel; null before the first showing. */
    SafeDialog* GetDialog() const noexcept  { return dialog.get(); }

    /** The names of the pages offered, in button order. */
    juce::StringArray GetPageNames() const;

    /** The page shown when the dialog last closed. */
    juce::String lastPageName;

    static constexpr int kButtonSize = 64;
    static constexpr int kPanelSize = 500;

private:
    ZephrinObjects* objects = nullptr;
    juce::OwnedArray<juce::Drawable> icons;
    std::unique_ptr<SafeDialog> dialog;

    void addPage (const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinPreferencePanel)
};
