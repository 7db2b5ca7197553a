/*
 * The constructor builds the row with placeholder texts at fixed positions, and SetInfo then fills
 * in a review and fits the row to it. Vertical positions stay as the constructor set them; SetInfo
 * changes the widths of the texts, the height of the comment and the size of the row. That is why
 * resized has nothing to lay out.
 */
#include "store/ReviewItem.h"

namespace
{
    void styleLabel (juce::Label& label, float height, const char* style, juce::Rectangle<int> bounds)
    {
        label.setFont (juce::Font (height, juce::Font::plain).withTypefaceStyle (style));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
        label.setColour (juce::Label::textWhenEditingColourId, juce::Colours::black);
        label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
        label.setBounds (bounds);
    }
}

ReviewItem::ReviewItem()
{
    starContainer.setBounds (5, 25, 83, 16);
    addAndMakeVisible (starContainer);

    for (auto& star : stars)
    {
        star.LoadStar();
        starContainer.addAndMakeVisible (star);
    }

    MyImageComponent::PlaceInStrip (starContainer, stars);

    // The label starts above the row's top edge, but its text is centred vertically, so the middle
    // of the text lies at -6 + 16 = 10.
    styleLabel (title, 15.0f, "Bold", { 0, -6, 337, 32 });
    title.setText ("Review title", juce::dontSendNotification);
    addAndMakeVisible (title);

    styleLabel (userName, 12.0f, "Bold", { 89, 25, 191, 16 });
    userName.setColour (juce::Label::textColourId, juce::Colour (0xFFD7D412));
    userName.setText ("user name", juce::dontSendNotification);
    addAndMakeVisible (userName);

    styleLabel (date, 12.0f, "Regular", { 0, 45, 256, 16 });
    date.setColour (juce::Label::textColourId, juce::Colour (0xFFB4B4B4));
    date.setText ("date", juce::dontSendNotification);
    addAndMakeVisible (date);

    comments.setBounds (1, 66, 296, 120);
    comments.setReadOnly (true);
    comments.setMultiLine (true, true);
    comments.setReturnKeyStartsNewLine (true);
    // No scrollbar is needed, because SetInfo makes the editor as tall as its text.
    comments.setScrollbarsShown (false);
    comments.setCaretVisible (false);
    comments.setPopupMenuEnabled (true);
    comments.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    comments.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00495358));
    comments.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    comments.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    comments.setLineSpacing (1.3f);
    comments.setText ("Comments", false);
    addAndMakeVisible (comments);

    setSize (kWidth, kHeight);
}

ReviewItem::~ReviewItem() = default;

int ReviewItem::LitStars (int rating)
{
    // Ratings outside the range are clamped: -1 lights no star and 7 lights five.
    return juce::jlimit (0, 5, rating);
}

void ReviewItem::SetInfo (ZephrinWeb::TSingleProdReview& review, int width)
{
    const int lit = LitStars (review.rating);

    // A rating of 3 puts stars 0 to 2 in state 1 and stars 3 and 4 in state 0.
    for (int k = 0; k < 5; ++k)
        stars[k].SetImageState (k < lit ? 1 : 0);

    for (auto* label : { &title, &userName, &date })
        label->setSize (width, label->getHeight());

    title.setText (review.title, juce::dontSendNotification);
    userName.setText (review.username, juce::dontSendNotification);
    date.setText (review.created_at, juce::dontSendNotification);
    comments.setText (review.comment, false);

    // The editor wraps at its own width, so it is sized before its text is measured.
    comments.setSize (width - 12, comments.getHeight());
    const float fontHeight = comments.getFont().getHeight();
    // The factor has the same value as the line spacing set in the constructor. With a font height
    // of 15 and a text height of 60 this gives (5 + 60) * 1.3 = 84.5, cut to 84.
    const int height = (int) ((fontHeight / 3.0f + (float) comments.getTextHeight()) * 1.3f);
    comments.setSize (comments.getWidth(), height);

    // Half a font height is left below the comment: 66 + 84 + 7.5 = 157.5 makes the row 157 tall.
    setSize (width, (int) ((float) (comments.getY() + height) + fontHeight / 2.0f));
}

void ReviewItem::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF282828));
}

void ReviewItem::resized()
{
}
