#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A message box or yes/no question shown inside the plug-in window rather than as a window of
    its own, since a host may not allow one. It returns at once and reports the pressed button
    under its dialog name. */
class SafeMsgDialog : public juce::Component
{
public:
    enum AlertIconType
    {
        NoIcon = 0,
        QuestionIcon = 1,
        WarningIcon = 2,
        InfoIcon = 3
    };

    /** Told the dialog name and the button: 1 for OK or Yes, 0 for No. */
    using ResultCallback = std::function<void (const juce::String& name, int button, const juce::String& extra)>;

    SafeMsgDialog (juce::String name, AlertIconType icon, juce::String title, juce::String message,
                   bool question, juce::String extra, ResultCallback onResult);
    ~SafeMsgDialog() override;

    AlertIconType getIcon() const noexcept          { return mIcon; }
    const juce::String& getTitle() const noexcept   { return mTitle; }
    const juce::String& getMessage() const noexcept { return mMessage; }
    bool isQuestion() const noexcept                { return mQuestion; }

    /** The boxes shown as children of the parent, oldest first. */
    static juce::Array<SafeMsgDialog*> boxesIn (const juce::Component& parent);

    /** Presses a button as the user would: 1 OK or Yes, 0 No. The dialog is deleted afterwards. */
    void pressButton (int button);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::String mTitle, mMessage, mExtra;
    AlertIconType mIcon;
    bool mQuestion;
    ResultCallback mOnResult;
    juce::TextButton mYesButton, mNoButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeMsgDialog)
};
