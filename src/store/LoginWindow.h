#pragma once

#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeDialogListener.h"
#include "ui/foundation/SafeHyperlinkButton.h"
#include "ui/foundation/SafeMsgDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The store's e-mail and password dialog, shown in an in-window frame whenever a log-in is
    needed. It hands the typed credentials to the web client and learns the outcome from the
    client's messages. Message thread only. */
class LoginWindow : public juce::Component,
                    public SafeDialogListener,
                    public juce::TextEditor::Listener,
                    public juce::ActionListener,
                    public juce::Button::Listener
{
public:
    LoginWindow();
    ~LoginWindow() override;

    /** Shows the window over the parent, filled with the session's user name. */
    void Show (juce::Component* parent);

    /** True while its frame is on screen. */
    bool IsShown() const;

    /** Whether the text is an acceptable e-mail address. */
    static bool IsAcceptableEmail (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool OnDialogClose (juce::String id) override;
    bool OnSafeMsgButtonClicked (juce::String id, int button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void actionListenerCallback (const juce::String& message) override;
    void buttonClicked (juce::Button* button) override;

    /** The site's password-reset page. */
    static juce::String ResetPageFor (const juce::String& email);

    juce::Component::SafePointer<SafeDialog> dialog;
    SafeMsgDialog msgDialog;
    juce::Component::SafePointer<juce::Component> parentComponent;

    juce::ImageComponent picture;
    juce::TextButton createAccountButton;
    juce::TextButton loginButton;
    juce::Label emailLabel;
    juce::Label passwordLabel;
    juce::TextEditor emailEditor;
    juce::TextEditor passwordEditor;
    SafeHyperlinkButton resetLink;

private:
    void updateControls();
    void setWaiting (bool waiting);

    std::unique_ptr<SafeDialog> frame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginWindow)
};
