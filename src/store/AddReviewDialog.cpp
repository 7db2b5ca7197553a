/*
 * Lets the user give a store item one to five stars, a title and a message, and passes them to
 * ZephrinWeb. Show fills the dialog for one item and must come before a submit, which takes the
 * product ID from that item. The rating field holds the chosen stars, while hovering only changes
 * how the stars are drawn. Each click on a star and each text change ends in OnGuiChange, which
 * works out the hints and the submit button afresh.
 */
#include "store/AddReviewDialog.h"

#include "store/ZephrinWeb.h"

#include <cmath>

const juce::String AddReviewDialog::kDialogId { "addReviewDlg" };

namespace
{
    void styleHint (juce::Label& hint, const juce::String& text, juce::Rectangle<int> bounds)
    {
        hint.setText (juce::translate (text), juce::dontSendNotification);
        hint.setFont (juce::Font (15.0f, juce::Font::italic).withTypefaceStyle ("Italic"));
        // The alpha of 0x67 is 103 of 255, so the hint is black at about 40 percent.
        hint.setColour (juce::Label::textColourId, juce::Colour (0x67000000));
        hint.setColour (juce::Label::textWhenEditingColourId, juce::Colours::black);
        hint.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
        hint.setJustificationType (juce::Justification::centredLeft);
        hint.setEditable (false, false, false);
        // A click on the hint is a click into its field.
        hint.setInterceptsMouseClicks (false, false);
        hint.setBounds (bounds);
    }

    void styleField (juce::TextEditor& field, juce::Rectangle<int> bounds)
    {
        field.setReadOnly (false);
        field.setScrollbarsShown (true);
        field.setCaretVisible (true);
        field.setPopupMenuEnabled (true);
        // A TextEditor applies this colour to text added later, so it is set before Show puts any
        // text in.
        field.setColour (juce::TextEditor::textColourId, juce::Colours::black);
        field.setBounds (bounds);
    }
}

AddReviewDialog::AddReviewDialog (ZephrinObjects* context)
    : objects (context)
{
    starContainer.setBounds (16, 192, 160, 23);
    addAndMakeVisible (starContainer);

    for (int k = 0; k < 5; ++k)
    {
        stars[k].LoadStar();
        // The name and the index in the component ID are how starIndexOf later tells which star an
        // event came from.
        stars[k].setName ("star");
        stars[k].setComponentID (juce::String (k));
        starContainer.addAndMakeVisible (stars[k]);
    }

    MyImageComponent::PlaceInStrip (starContainer, stars);
    // With true, events from the stars arrive here too. eventComponent is then the star itself, or
    // the container when the pointer is in a gap.
    starContainer.addMouseListener (this, true);

    titleField.setMultiLine (false);
    styleField (titleField, { 16, 8, 280, 24 });
    titleField.addListener (this);
    addAndMakeVisible (titleField);

    bodyField.setMultiLine (true, true);
    bodyField.setReturnKeyStartsNewLine (true);
    styleField (bodyField, { 16, 40, 280, 144 });
    bodyField.addListener (this);
    addAndMakeVisible (bodyField);

    submit.setButtonText (juce::translate ("Submit"));
    submit.setBounds (192, 192, 104, 24);
    submit.addListener (this);
    addAndMakeVisible (submit);

    // The hints are added after the fields, so they lie on top of them.
    styleHint (titleHint, "Title", { 16, 8, 150, 24 });
    addAndMakeVisible (titleHint);
    styleHint (bodyHint, "Message", { 16, 40, 150, 24 });
    addAndMakeVisible (bodyHint);

    setSize (kWidth, kHeight);
    OnGuiChange();
}

AddReviewDialog::~AddReviewDialog()
{
    // Cleared first, so that weak references to this listener are already null while the frame is
    // being destroyed.
    SafeDialogListener::masterReference.clear();
    frame.reset();
    starContainer.removeMouseListener (this);
}

//==============================================================================
void AddReviewDialog::Show (TCatItem& product, juce::Component* parent, juce::String title, juce::String text, int earlierRating)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (frame == nullptr)
    {
        frame = std::make_unique<SafeDialog> (true, false, false);
        frame->listener = this;
    }

    // Kept for OnSubmit, which needs its productID.
    item = product;
    const auto dialogTitle = juce::translate ("Write Review for") + " " + item.name;
    submit.setButtonText (juce::translate (title.isNotEmpty() ? "Update" : "Submit"));
    // Passing false sends no change message, so OnGuiChange runs once below, when texts and rating
    // are all in place.
    titleField.setText (title, false);
    bodyField.setText (text, false);

    // A rating the store should never have sent counts as none or as five stars.
    rating = juce::jlimit (0, 5, earlierRating);
    UpdateStarControl (rating - 1);
    OnGuiChange();

    // Without a parent the dialog is filled in but not shown.
    if (parent != nullptr)
        frame->ShowCentered (parent, this, dialogTitle, kDialogId);
}

void AddReviewDialog::UpdateStarControl (int n)
{
    // Lights the stars up to and including index n: 2 lights three stars, and -1, which a rating
    // of 0 gives, lights none.
    for (int k = 0; k < 5; ++k)
        stars[k].SetImageState (k <= n ? 1 : 0);
}

void AddReviewDialog::OnGuiChange()
{
    const bool hasTitle = titleField.getText().isNotEmpty();
    const bool hasBody = bodyField.getText().isNotEmpty();
    titleHint.setVisible (! hasTitle);
    bodyHint.setVisible (! hasBody);

    const bool complete = rating > 0 && hasTitle && hasBody;
    auto& properties = submit.getProperties();
    properties.set ("style", "round");
    // Half the button's height, so 12 for the height of 24 set in the constructor.
    properties.set ("curveSize", submit.getHeight() / 2.0);
    properties.set ("backButtonColor", complete ? "fffee600" : "");
    properties.set ("textColor", complete ? juce::Colours::black.toString() : juce::String());
    submit.setEnabled (complete);
    // Changing a component's properties does not redraw it.
    submit.repaint();
}

void AddReviewDialog::OnSubmit()
{
    const auto title = titleField.getText();
    const auto text = bodyField.getText();

    // The same condition that enables the button, checked again before anything is sent.
    if (rating <= 0 || title.isEmpty() || text.isEmpty())
        return;

    ZephrinWeb::getInstance()->PostReview (item.productID, title, text, rating);

    if (frame != nullptr)
        frame->CloseDialog();
}

//==============================================================================
int AddReviewDialog::NearestStar (juce::Point<int> position, const MyImageComponent (&row)[5])
{
    int nearest = 4;
    int bound = 100000;

    // Runs from the last star down and replaces only on a strictly smaller distance, so a tie goes
    // to the higher star: at x = 32, centres at 16 and 48 are both 16 away and the right one wins.
    for (int k = 4; k >= 0; --k)
    {
        const auto b = row[k].getBounds();
        const auto dx = (double) (position.x - (b.getX() + b.getWidth() / 2));
        const auto dy = (double) (position.y - (b.getY() + b.getHeight() / 2));
        const auto distance = (int) std::sqrt (dx * dx + dy * dy);

        if (distance < bound)
        {
            bound = distance;
            nearest = k;
        }
    }

    return juce::jlimit (0, 4, nearest);
}

int AddReviewDialog::starIndexOf (juce::Component* c)
{
    if (c == nullptr || c->getName() != "star")
        return -1;

    const auto id = c->getComponentID();

    // getIntValue turns text without digits into 0, which would pass for the first star.
    if (id.isEmpty() || ! id.containsOnly ("0123456789"))
        return -1;

    const int i = id.getIntValue();
    return i <= 4 ? i : -1;
}

void AddReviewDialog::mouseMove (const juce::MouseEvent& e)
{
    auto* c = e.eventComponent;

    if (c != nullptr && c->getName() == "star")
    {
        const int i = starIndexOf (c);

        if (i >= 0)
            UpdateStarControl (i);
    }
    else if (c == &starContainer)
    {
        // The position is relative to the container, as are the stars' bounds, so the two can be
        // compared directly.
        UpdateStarControl (NearestStar (e.getPosition(), stars));
    }
    else
    {
        // Away from the row, the stars go back to the chosen rating.
        UpdateStarControl (rating - 1);
    }
}

void AddReviewDialog::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent == &starContainer)
        UpdateStarControl (rating - 1);
}

void AddReviewDialog::mouseUp (const juce::MouseEvent& e)
{
    // Only a star sets the rating; a click in a gap gives -1 and changes nothing.
    const int i = starIndexOf (e.eventComponent);

    if (i < 0)
        return;

    // Ratings count from 1 and stars from 0, so star 3 gives a rating of 4.
    rating = i + 1;
    UpdateStarControl (i);
    OnGuiChange();
}

void AddReviewDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF282828));
}

void AddReviewDialog::resized()
{
}

bool AddReviewDialog::OnDialogClose (juce::String)
{
    return true;
}

void AddReviewDialog::textEditorTextChanged (juce::TextEditor&)
{
    OnGuiChange();
}

void AddReviewDialog::buttonClicked (juce::Button* button)
{
    if (button == &submit)
        OnSubmit();
}
