/*
 * Checks an AddReviewDialog through its own methods: where its parts lie, which star a position
 * picks, how Show fills the form and when Submit may be used. Mouse events are built by hand and
 * passed straight to the dialog's handlers, and the outcome is read back as a star pattern, the
 * stored rating and the button's state. The AddReviewForm fixture holds one dialog per test, so a
 * second show() refills the same object. Text changes arrive through the message loop, so the test
 * that edits the fields has to pump messages before it looks.
 */
#include "store/AddReviewDialog.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <gtest/gtest.h>

// The add-review form: its stars, hints and Submit button, driven without a window.

namespace
{
    // Builds a single, undragged event at a position in the component's own coordinates. The
    // component is passed both as event component and as originator, so the dialog sees c as the
    // source.
    juce::MouseEvent eventAt (juce::Component& c, juce::Point<int> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                                 position.toFloat(), now, 1, false);
    }

    // One character per star from left to right, so a rating of 3 reads "***..". Image state 1
    // counts as lit, and any other state gives a dot.
    juce::String litPattern (const AddReviewDialog& dialog)
    {
        juce::String pattern;

        for (auto& star : dialog.stars)
            pattern << (star.GetImageState() == 1 ? "*" : ".");

        return pattern;
    }

    TCatItem filter()
    {
        TCatItem item;
        item.productID = "7";
        item.name = "Filter";
        item.productType = "modules";
        return item;
    }
}

//==============================================================================
struct NearestCase
{
    juce::Point<int> pointer;
    int star;
    const char* why;
};

// The later star wins a tie: x 25 is 16 from both 9 and 41 and goes to star 1, while x 24 is 15
// from the first centre and 17 from the second. Distances are compared as whole numbers. Squared
// ones (2626 against 2690) would give the row at (24, 60) to star 0, so the truncation is part of
// the tested behaviour.
TEST (AddReviewNearestStar, TakesTheNearestCentreAndOnATieTheRightOne)
{
    AddReviewDialog dialog (nullptr);

    // Centres at x 9, 41, 73, 105, 137 and y 11 on the 160 x 23 strip.
    const NearestCase cases[] = {
        { { 9, 11 }, 0, "on the first centre" },
        { { 0, 0 }, 0, "the strip's corner" },
        { { 24, 11 }, 0, "one pixel left of half-way" },
        { { 25, 11 }, 1, "half-way between the first two" },
        { { 57, 0 }, 2, "half-way between the second and third, off the centre line" },
        { { 89, 22 }, 3, "half-way between the third and fourth" },
        { { 121, 11 }, 4, "half-way between the last two" },
        { { 159, 22 }, 4, "the far corner" },
        { { 24, 60 }, 1, "distances 51.2 and 51.9 are both 51 once truncated: a tie" },
        { { -500, 11 }, 0, "far left" },
        { { 5000, 11 }, 4, "far right, beyond the starting bound" },
    };

    for (auto& c : cases)
        EXPECT_EQ (AddReviewDialog::NearestStar (c.pointer, dialog.stars), c.star) << c.why;
}

//==============================================================================
class AddReviewForm : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        parent.setLookAndFeel (ZephrinLookAndFeel::Init());
        parent.setSize (900, 700);
    }

    void TearDown() override
    {
        // The order matters: the dialog goes while its parent still has a look and feel, and the
        // parent lets go of that before the singleton is deleted, because JUCE expects no
        // component to be using a look and feel when it is destroyed.
        dialog.reset();
        parent.setLookAndFeel (nullptr);
        ZephrinWeb::deleteInstance();
        ZephrinLookAndFeel::deleteInstance();
        TempFoldersTest::TearDown();
    }

    // Creates the dialog on the first call and reuses it afterwards, so a reference from an
    // earlier call in the same test stays valid.
    AddReviewDialog& show (const juce::String& title, const juce::String& text, int rating)
    {
        if (dialog == nullptr)
            dialog = std::make_unique<AddReviewDialog> (nullptr);

        auto item = filter();
        dialog->Show (item, &parent, title, text, rating);
        return *dialog;
    }

    bool submitReady() const
    {
        return dialog->submit.isEnabled()
            && dialog->submit.getProperties()["backButtonColor"].toString() == "fffee600"
            && dialog->submit.getProperties()["textColor"].toString() == "ff000000";
    }

    juce::Component parent;
    std::unique_ptr<AddReviewDialog> dialog;
};

TEST_F (AddReviewForm, IsLaidOutWithStarsByTheStripRuleAndHintsThatLetClicksThrough)
{
    AddReviewDialog d (nullptr);
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (0, 0, 310, 230));
    EXPECT_EQ (d.starContainer.getBounds(), juce::Rectangle<int> (16, 192, 160, 23));

    for (int k = 0; k < 5; ++k)
    {
        // Steps of 32 leave gaps of 13 between the stars and put the last one at x 128 to 146,
        // inside the strip's width of 160.
        EXPECT_EQ (d.stars[k].getBounds(), juce::Rectangle<int> (32 * k, 2, 19, 19)) << "star " << k;
        EXPECT_EQ (d.stars[k].getName(), "star");
        EXPECT_EQ (d.stars[k].getComponentID(), juce::String (k));
        EXPECT_EQ (d.stars[k].getParentComponent(), &d.starContainer);
    }

    for (auto* hint : { &d.titleHint, &d.bodyHint })
    {
        // Both flags start as true, so the check fails unless the call really clears them.
        bool self = true, children = true;
        hint->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children) << hint->getName();
        EXPECT_EQ (hint->getPosition(), hint == &d.titleHint ? d.titleField.getPosition()
                                                                     : d.bodyField.getPosition());
        // JUCE paints children in index order, so a higher index lies on top.
        EXPECT_GT (d.getIndexOfChildComponent (hint), d.getIndexOfChildComponent (&d.bodyField)) << "drawn over the fields";
    }

    EXPECT_EQ (d.titleHint.getText(), "Title");
    EXPECT_EQ (d.bodyHint.getText(), "Message");
    EXPECT_FALSE (d.titleField.isMultiLine());
    EXPECT_TRUE (d.bodyField.isMultiLine());
    EXPECT_TRUE (d.bodyField.getReturnKeyStartsNewLine());
}

struct ShowCase
{
    const char* what;
    const char* title;
    const char* text;
    int rating;
    const char* stars;
    const char* button;
    bool ready;
};

// GoogleTest finds this overload by argument lookup and prints the description instead of the raw
// bytes of the case.
void PrintTo (const ShowCase& c, std::ostream* os)  { *os << c.what; }

class AddReviewShow : public AddReviewForm, public ::testing::WithParamInterface<ShowCase> {};

TEST_P (AddReviewShow, FillsTheFormFromTheEarlierReview)
{
    const auto c = GetParam();
    auto& d = show (c.title, c.text, c.rating);

    EXPECT_EQ (litPattern (d), juce::String (c.stars));
    EXPECT_EQ (d.submit.getButtonText(), juce::String (c.button));
    EXPECT_EQ (submitReady(), c.ready);
    // submitReady() is also false when just a colour is missing, so the enabled state is compared
    // by itself.
    EXPECT_EQ (d.submit.isEnabled(), c.ready);
    EXPECT_EQ (d.titleHint.isVisible(), juce::String (c.title).isEmpty());
    EXPECT_EQ (d.bodyHint.isVisible(), juce::String (c.text).isEmpty());
    EXPECT_EQ (d.submit.getProperties()["style"].toString(), "round");
    EXPECT_EQ ((double) d.submit.getProperties()["curveSize"], 12.0);

    ASSERT_NE (d.getFrame(), nullptr);
    EXPECT_TRUE (d.getFrame()->isShown());
    EXPECT_EQ (d.getFrame()->getDialogId(), "addReviewDlg");
    EXPECT_EQ (d.getFrame()->getTitle(), "Write Review for Filter");
    EXPECT_EQ (d.getFrame()->getContent(), &d);
}

// The -1 row reads Update yet lights no star and is not ready, so the label and the readiness
// follow different rules. A rating of 99 lights no more than the five stars there are.
INSTANTIATE_TEST_SUITE_P (Cases, AddReviewShow, ::testing::Values (
    ShowCase { "no earlier review", "", "", 0, ".....", "Submit", false },
    ShowCase { "an earlier review", "Warm", "Lovely filter", 3, "***..", "Update", true },
    ShowCase { "five stars", "Best", "Ever", 5, "*****", "Update", true },
    ShowCase { "a title without a message", "Warm", "", 4, "****.", "Update", false },
    ShowCase { "a rating of 99 from the store", "High", "Off the scale", 99, "*****", "Update", true },
    ShowCase { "a negative rating", "Low", "Below zero", -1, ".....", "Update", false }));

TEST_F (AddReviewForm, ClearingAFieldDisablesSubmitAndTypingEnablesItAgain)
{
    auto& d = show ("Warm", "Lovely", 4);
    ASSERT_TRUE (submitReady());

    for (auto* field : { &d.titleField, &d.bodyField })
    {
        const auto text = field->getText();
        // The second argument asks the editor to notify its listeners. JUCE posts that notice as a
        // message, so the dialog reacts once the loop runs.
        field->setText ({}, true);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! d.submit.isEnabled(); }, 60000)) << field->getName();
        // An absent property reads as an empty string: the ready colours must be taken back, not
        // left on a disabled button.
        EXPECT_EQ (d.submit.getProperties()["backButtonColor"].toString(), "");
        EXPECT_EQ (d.submit.getProperties()["textColor"].toString(), "");
        EXPECT_TRUE ((field == &d.titleField ? d.titleHint : d.bodyHint).isVisible());

        // The field is empty here, so inserting at the caret restores the whole text, and the next
        // round of the loop starts from a complete form again.
        field->insertTextAtCaret (text);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return submitReady(); }, 60000)) << field->getName();
        EXPECT_FALSE ((field == &d.titleField ? d.titleHint : d.bodyHint).isVisible());
    }
}

TEST_F (AddReviewForm, HoveringPreviewsStarsAndLeavingShowsTheRatingAgain)
{
    auto& d = show ("Warm", "Lovely", 2);
    ASSERT_EQ (litPattern (d), "**...");

    // Star 2 starts at (64, 2) on the strip, so this is (69, 7) there, nearest to the third centre
    // at x 73.
    d.mouseMove (eventAt (d.stars[2], { 5, 5 }));
    EXPECT_EQ (litPattern (d), "***..") << "over the third star";
    // x 30 is past the star's width of 19 but just 94 on the strip, so the pointer is still among
    // the stars and the preview stays.
    d.mouseExit (eventAt (d.stars[2], { 30, 5 }));
    EXPECT_EQ (litPattern (d), "***..") << "leaving one star changes nothing by itself";

    d.mouseMove (eventAt (d.starContainer, { 121, 11 }));
    EXPECT_EQ (litPattern (d), "*****") << "in the gap half-way between the last two";
    d.mouseMove (eventAt (d.starContainer, { 57, 11 }));
    EXPECT_EQ (litPattern (d), "***..");

    // x 200 lies beyond the strip's width of 160, so the preview ends and the stored rating of 2
    // shows again.
    d.mouseExit (eventAt (d.starContainer, { 200, 11 }));
    EXPECT_EQ (litPattern (d), "**...") << "off the strip";

    d.mouseMove (eventAt (d.stars[4], { 5, 5 }));
    d.mouseMove (eventAt (d, { 250, 220 }));
    EXPECT_EQ (litPattern (d), "**...") << "over the dialog itself";

    // Hovering never sets the rating.
    EXPECT_EQ (d.getRating(), 2);
}

TEST_F (AddReviewForm, ClickingAStarSetsTheRatingAndAnywhereElseNothing)
{
    auto& d = show ("Warm", "Lovely", 0);
    ASSERT_FALSE (d.submit.isEnabled());

    // Goes up and then down, so a click has to switch stars off as well as on.
    const std::pair<int, const char*> clicks[] = { { 0, "*...." }, { 4, "*****" }, { 2, "***.." } };

    for (auto& [k, pattern] : clicks)
    {
        d.mouseUp (eventAt (d.stars[k], { 5, 5 }));
        EXPECT_EQ (d.getRating(), k + 1);
        EXPECT_EQ (litPattern (d), juce::String (pattern));
        EXPECT_TRUE (submitReady()) << "a rating completes the form";
    }

    // Hovering at x 25 would preview two stars, but the point lies in the gap between star 0,
    // ending at 18, and star 1, starting at 32. A click has to hit the star itself.
    d.mouseUp (eventAt (d.starContainer, { 25, 11 }));
    d.mouseUp (eventAt (d, { 250, 220 }));
    d.mouseUp (eventAt (d.submit, { 5, 5 }));
    EXPECT_EQ (d.getRating(), 3) << "the strip's gaps and the rest of the form set nothing";

    // Bears the same name as the real stars, so the name alone must not be enough. Taken at face
    // value, its ID would give a rating of 8.
    juce::Component stranger ("star");
    stranger.setComponentID ("7");
    d.mouseUp (eventAt (stranger, { 1, 1 }));
    EXPECT_EQ (d.getRating(), 3) << "a star id outside 0 to 4";
}

TEST_F (AddReviewForm, AnIncompleteReviewIsNotSentAndTheFormStaysOpen)
{
    auto& d = show ("", "Lovely", 4);
    // Called directly, past the disabled button, so the submit path itself has to check that the
    // review is complete.
    d.OnSubmit();
    EXPECT_TRUE (d.getFrame()->isShown()) << "no title";

    show ("Warm", "Lovely", 0);
    d.buttonClicked (&d.submit);
    EXPECT_TRUE (d.getFrame()->isShown()) << "no rating";

    // Complete, it goes to the store client (which sends nothing without a session) and closes.
    d.mouseUp (eventAt (d.stars[0], { 5, 5 }));
    d.buttonClicked (&d.submit);
    EXPECT_FALSE (d.getFrame()->isShown());
    EXPECT_EQ (d.titleField.getText(), "Warm") << "the fields keep their texts until the next Show";

    // Taken before the next Show, to tell a reused frame from a new one that looks the same.
    auto* frame = d.getFrame();
    show ("", "", 0);
    EXPECT_EQ (d.getFrame(), frame) << "the frame is reused";
    EXPECT_TRUE (frame->isShown());
    EXPECT_TRUE (d.titleField.isEmpty());
}
