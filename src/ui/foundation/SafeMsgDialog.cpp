#include "ui/foundation/SafeMsgDialog.h"

SafeMsgDialog::SafeMsgDialog (juce::String name, AlertIconType icon, juce::String title, juce::String message,
                              bool question, juce::String extra, ResultCallback onResult)
    : juce::Component (name),
      mTitle (std::move (title)),
      mMessage (std::move (message)),
      mExtra (std::move (extra)),
      mIcon (icon >= QuestionIcon && icon <= InfoIcon ? icon : NoIcon),
      mQuestion (question),
      mOnResult (std::move (onResult))
{
    mYesButton.setButtonText (question ? "Yes" : "OK");
    mYesButton.onClick = [this] { pressButton (1); };
    addAndMakeVisible (mYesButton);

    if (question)
    {
        mNoButton.setButtonText ("No");
        mNoButton.onClick = [this] { pressButton (0); };
        addAndMakeVisible (mNoButton);
    }

    setSize (460, 200);
}

SafeMsgDialog::~SafeMsgDialog() = default;

void SafeMsgDialog::pressButton (int button)
{
    auto onResult = std::move (mOnResult);
    const auto name = getName();
    const auto extra = mExtra;

    // The box goes first, so a callback may show the next one in its place.
    delete this;

    if (onResult)
        onResult (name, button, extra);
}

void SafeMsgDialog::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colour (0xf0303338));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (juce::Colour (0xff8a9099));
    g.drawRoundedRectangle (area, 6.0f, 1.5f);

    auto content = getLocalBounds().reduced (16).withTrimmedBottom (40);

    if (mIcon != NoIcon)
    {
        auto iconArea = content.removeFromLeft (48).removeFromTop (48).toFloat().reduced (4.0f);
        const auto colour = mIcon == WarningIcon ? juce::Colour (0xffe0a030)
                          : mIcon == QuestionIcon ? juce::Colour (0xff5080e0)
                                                  : juce::Colour (0xff50b070);
        g.setColour (colour);
        g.fillEllipse (iconArea);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (26.0f, juce::Font::bold));
        g.drawText (mIcon == WarningIcon ? "!" : mIcon == QuestionIcon ? "?" : "i", iconArea, juce::Justification::centred);
        content.removeFromLeft (12);
    }

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawFittedText (mTitle, content.removeFromTop (26), juce::Justification::centredLeft, 1);
    g.setColour (juce::Colour (0xffd8dde3));
    g.setFont (juce::Font (14.0f));
    g.drawFittedText (mMessage, content.reduced (0, 4), juce::Justification::topLeft, 6);
}

void SafeMsgDialog::resized()
{
    auto buttons = getLocalBounds().reduced (16).removeFromBottom (28);
    mYesButton.setBounds (buttons.removeFromRight (90));

    if (mQuestion)
    {
        buttons.removeFromRight (8);
        mNoButton.setBounds (buttons.removeFromRight (90));
    }
}

juce::Array<SafeMsgDialog*> SafeMsgDialog::boxesIn (const juce::Component& parent)
{
    juce::Array<SafeMsgDialog*> boxes;

    for (auto* child : parent.getChildren())
        if (auto* box = dynamic_cast<SafeMsgDialog*> (child))
            boxes.add (box);

    return boxes;
}
