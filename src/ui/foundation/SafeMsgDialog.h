#pragma once

#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class StringListModel;

/** The one way to show a message, ask a question, ask for a line of text or offer a choice from a
    list, inside the plug-in window. An owner keeps one and reuses it; every showing is the content
    of a fresh modal frame, and its answer reaches the client's OnSafeMsgButtonClicked (Cancel 0,
    OK 1, No 2, Yes 3) or, for the close button and Escape, its OnDialogClose, under the dialog
    id of the showing. Message thread only. */
class SafeMsgDialog : public juce::Component,
                      public juce::Button::Listener,
                      public SafeDialogListener,
                      public juce::KeyboardFocusTraverser,
                      public juce::AsyncUpdater
{
public:
    enum AlertIconType
    {
        NoIcon = 0,
        QuestionIcon = 1,
        WarningIcon = 2,
        InfoIcon = 3
    };

    /** What an answer reports for each button. */
    enum ButtonIndex
    {
        CancelButton = 0,
        OKButton = 1,
        NoButton = 2,
        YesButton = 3
    };

    /** client hears the answers (may be null); parent is the hint the box centres over. */
    SafeMsgDialog (SafeDialogListener* client, juce::Component* parent);
    ~SafeMsgDialog() override;

    void showMessageBox (juce::String dialogId, AlertIconType icon, const juce::String& title, const juce::String& message,
                         const juce::String& buttonText, juce::var userData);
    void showYesNoBox (juce::String dialogId, AlertIconType icon, const juce::String& title, const juce::String& message,
                       const juce::String& yesText, const juce::String& noText, juce::var userData);
    /** Always shows the question icon. */
    void showYesNoCancelBox (juce::String dialogId, AlertIconType icon, const juce::String& title, const juce::String& message,
                             const juce::String& yesText, const juce::String& noText, const juce::String& cancelText,
                             juce::var userData);
    void showGetTextBox (juce::String dialogId, AlertIconType icon, const juce::String& title, const juce::String& message,
                         const juce::String& initialText, juce::var userData, juce::String okText);
    void showListChoice (juce::String dialogId, AlertIconType icon, const juce::String& title, const juce::String& message,
                         const juce::StringArray& items, juce::var userData, juce::String okText);

    /** The text field's text, else the selected list row's string, else empty. */
    juce::String GetTextResult();

    /** The first selected list row, or -1. */
    int GetListboxSelectedRow();

    // The steps the show operations are made of, for clients that compose a variant.
    void SetIcon (AlertIconType type);
    void UpdateCommonStuff();
    void ShowInDialog (juce::String title, juce::String dialogId);

    /** True while a showing is open. */
    bool isOpen() const noexcept;

    AlertIconType getIconType() const noexcept         { return iconType; }
    juce::String getMessage() const                    { return messageLabel.getText(); }
    SafeDialog* getFrame() const noexcept              { return frame.get(); }
    juce::TextEditor* getTextEditor() const noexcept   { return textEditor.get(); }
    juce::ListBox* getListBox() const noexcept         { return listBox.get(); }
    juce::ImageComponent& getIcon() noexcept           { return icon; }
    juce::Component* getDefaultFocus() const noexcept  { return defaultFocus.getComponent(); }

    /** The visible button reporting the index, or null. */
    juce::TextButton* getButton (int index) const;

    void buttonClicked (juce::Button* button) override;
    bool OnDialogClose (juce::String dialogId) override;
    juce::Component* getDefaultComponent (juce::Component* parentComponent) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void handleAsyncUpdate() override;

    const float dialogWidth = 500.0f;
    const int margin = 10;
    const int buttonWidth = 70;
    const int buttonHeight = 24;

    /** Hidden by default; a client may label, set and show it before laying out and showing. */
    juce::ToggleButton checkBox;

    /** The value given with the current showing. */
    juce::var userData;

private:
    enum class Form { message, yesNo, yesNoCancel, getText, listChoice };

    void showForm (Form form, juce::String dialogId, AlertIconType icon, const juce::String& title, const juce::String& message,
                   juce::var data, juce::StringArray texts);
    void prepareTextField (const juce::String& initialText);
    void prepareList (const juce::StringArray& items);
    void cleanUp();
    void retireFrame();

    juce::OwnedArray<juce::TextButton> buttons;
    std::unique_ptr<juce::TextEditor> textEditor;
    juce::Label messageLabel;
    int buttonsY = 0;
    juce::ImageComponent icon;
    AlertIconType iconType = NoIcon;
    std::unique_ptr<SafeDialog> frame;
    juce::WeakReference<SafeDialogListener> client;
    juce::Component::SafePointer<juce::Component> parentComponent;
    juce::Component::SafePointer<juce::Component> defaultFocus;
    std::unique_ptr<juce::ListBox> listBox;
    std::unique_ptr<StringListModel> listModel;
    /** Counts showings, so an answer closes only the showing it answered. */
    int showings = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SafeMsgDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeMsgDialog)
};
