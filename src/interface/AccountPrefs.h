#pragma once

#include "interface/PrefPage.h"
#include "ui/foundation/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;
class SoftwareUpdater;

/** The settings dialog's "Account" page: the store account in use, a new log-in, the account's
    web page, the update and notification choices and the software-update group. */
class AccountPrefs : public juce::Component,
                     public juce::ActionListener,
                     public PrefPage,
                     public juce::Timer,
                     public juce::Button::Listener
{
public:
    /** The update group asks the interface's update checker, when one is given. */
    AccountPrefs (juce::Component* interfaceComponent, ZephrinObjects* objects, SoftwareUpdater* updater = nullptr);
    ~AccountPrefs() override;

    void actionListenerCallback (const juce::String& message) override;
    void OnClose() override;
    void UpdatePrefPage() override;
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The page's refresh: account, log-in state and update state. */
    void updateGuiItems();

    juce::Label emailLabel;
    juce::TextEditor emailEditor;
    juce::TextButton updateLoginButton;
    juce::ToggleButton askBeforeUpdatingToggle;
    juce::ToggleButton showNotificationsToggle;
    juce::TextButton viewAccountButton;
    juce::GroupComponent updateGroup;
    juce::TextButton checkForUpdateButton;
    juce::Label statusLabel;
    juce::Label updateStatusLabel;
    juce::TextButton downloadButton;

private:
    juce::Component::SafePointer<juce::Component> interfaceComponent;
    ZephrinObjects* objects = nullptr;
    juce::WeakReference<SafeDialogListener> updater;

    /** The update checker while it still exists. */
    SoftwareUpdater* getUpdater() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountPrefs)
};
