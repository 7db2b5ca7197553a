/*
 * Lays out and paints the review list and its rows into memory images, checking texts, stars,
 * heights, positions and the text of an empty list. A row takes its review and width through
 * SetInfo, which also settles its height; SetData makes one row per review and stacks them in the
 * list's scrolled content. Expected comment heights are worked out from the row's own font, so
 * they follow the font in use. The fixture sets up the shared look and feel before each test and
 * deletes it afterwards.
 */
#include "store/ReviewList.h"
#include "support/MessageLoop.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

// The review list of the product pages and its rows, painted without a window.

namespace
{
    ZephrinWeb::TSingleProdReview review (const juce::String& title, int rating, const juce::String& comment,
                                          const juce::String& username = "ben", const juce::String& created = "2026-03-01 10:00:00")
    {
        ZephrinWeb::TSingleProdReview r;
        r.title = title;
        r.rating = rating;
        r.comment = comment;
        r.username = username;
        r.created_at = created;
        return r;
    }

    ZephrinWeb::TProductReviews reviewsOf (std::initializer_list<ZephrinWeb::TSingleProdReview> list)
    {
        ZephrinWeb::TProductReviews reviews;
        reviews.product_id = "7";
        reviews.reviews.addArray (list);
        reviews.num_reviews = reviews.reviews.size();
        return reviews;
    }

    // Counts the stars in image state 1, which is the lit one.
    int litStars (const ReviewItem& row)
    {
        int lit = 0;

        for (auto& star : row.stars)
            lit += star.GetImageState() == 1 ? 1 : 0;

        return lit;
    }

    /** Whether any pixel of the area differs from fully transparent. */
    bool anyPainted (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Clipping keeps the loops on real pixels; an area wholly outside the image becomes empty
        // and gives false.
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return true;

        return false;
    }

    juce::Image paintListItself (ReviewList& list)
    {
        // The size is kept to at least 1 by 1, as an image needs. It starts out transparent, so
        // any alpha means that something was painted.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, list.getWidth()), juce::jmax (1, list.getHeight()), true);
        juce::Graphics g (image);
        // Calls paint directly, which leaves out the child components: rows never show up in this
        // image.
        list.paint (g);
        return image;
    }
}

/** Rows and lists with the product pages' look and feel and fonts. */
class ReviewListTest : public ::testing::Test
{
protected:
    void SetUp() override     { ZephrinLookAndFeel::Init(); }
    void TearDown() override  { ZephrinLookAndFeel::deleteInstance(); }
};

//==============================================================================
TEST_F (ReviewListTest, ARowLightsTheWholeStarsOfItsRating)
{
    // Ratings outside the range are clamped: -1 lights no star, 6 and 99 light all five.
    const std::pair<int, int> cases[] = { { -1, 0 }, { 0, 0 }, { 1, 1 }, { 3, 3 }, { 5, 5 }, { 6, 5 }, { 99, 5 } };
    // One row serves all the ratings, so SetInfo has to work on a row that is already filled.
    ReviewItem row;

    for (auto& [rating, lit] : cases)
    {
        auto r = review ("T", rating, "C");
        row.SetInfo (r, 300);
        EXPECT_EQ (litStars (row), lit) << "rating " << rating;

        // The total alone would accept any three stars for a rating of 3; this requires stars 0, 1
        // and 2.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (row.stars[k].GetImageState(), k < lit ? 1 : 0) << "rating " << rating << ", star " << k;
    }
}

TEST_F (ReviewListTest, ARowShowsTheReviewsTextsAsTheyCame)
{
    struct Case
    {
        const char* what;
        juce::String title, username, created, comment;
    };

    const Case cases[] = {
        { "plain", "Warm", "ben", "2026-03-01 10:00:00", "Lovely filter" },
        { "a bell character", juce::String ("Ring") + juce::String::charToString (7) + "ring", "cy", "yesterday", "a" },
        { "backslashes and quotes", "C:\\path\\ \"quoted\" \\n", "d\\e", "\\", "\\u0007 stays text" },
        { "emoji beyond the basic plane", juce::String::fromUTF8 ("Keys \xf0\x9f\x8e\xb9 and \xf0\x9f\x98\x80"),
          juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), "2026-13-45T99:99", juce::String::fromUTF8 ("\xf0\x9f\x98\x80") },
        { "an empty date", "T", "u", "", "c" },
    };

    for (auto& c : cases)
    {
        ReviewItem row;
        auto r = review (c.title, 4, c.comment, c.username, c.created);
        row.SetInfo (r, 288);
        EXPECT_EQ (row.title.getText(), c.title) << c.what;
        EXPECT_EQ (row.userName.getText(), c.username) << c.what;
        EXPECT_EQ (row.date.getText(), c.created) << c.what << ": the store's date text is never reformatted";
        EXPECT_EQ (row.comments.getText(), c.comment) << c.what;

        juce::Image image (juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
        juce::Graphics g (image);
        row.paintEntireComponent (g, true);
        // A point near the bottom-right corner must show the row's background, so the fill reaches
        // that far and no text covers it.
        EXPECT_EQ (image.getPixelAt (row.getWidth() - 2, row.getHeight() - 2), juce::Colour (0xFF282828)) << c.what;
    }
}

TEST_F (ReviewListTest, ARowIsAsTallAsItsCommentsLines)
{
    // A line of the comment box is its font's height times the line spacing of 1.3; the box is
    // its text's height and a third of a font height, times 1.3, and the row ends half a font
    // height below it.
    const juce::String comments[] = { "One line", "One\nTwo", "One\nTwo\nThree", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10" };
    const int width = 288;
    // Height of the one-line comment, set in the first pass and used as the base for the longer
    // ones and for the wrapping check.
    int oneLineText = 0;

    for (int n = 0; n < 4; ++n)
    {
        ReviewItem row;
        auto r = review ("T", 3, comments[n]);
        row.SetInfo (r, width);
        const int lines = juce::StringArray::fromLines (comments[n]).size();
        const float f = row.comments.getFont().getHeight();
        const int text = row.comments.getTextHeight();

        if (n == 0)
            oneLineText = text;
        else
            EXPECT_NEAR (text - oneLineText, (lines - 1) * f * 1.3f, 1.0f) << lines << " lines";

        // With a font height of 10 and a text height of 13, the box is (3.33 + 13) * 1.3 = 21 high
        // after truncation. It then ends at 66 + 21 = 87, and the row at 87 + 5 = 92.
        EXPECT_EQ (row.comments.getBounds(), juce::Rectangle<int> (1, 66, width - 12, (int) ((f / 3.0f + (float) text) * 1.3f)))
            << lines << " lines";
        EXPECT_EQ (row.getBounds().getWidth(), width);
        EXPECT_EQ (row.getHeight(), (int) ((float) row.comments.getBottom() + f / 2.0f)) << lines << " lines";

        for (auto* label : { &row.title, &row.userName, &row.date })
            EXPECT_EQ (label->getWidth(), width) << label->getName();
    }

    ReviewItem narrow, wide;
    auto longReview = review ("T", 3, juce::String::repeatedString ("A word or two in a long comment. ", 30));
    narrow.SetInfo (longReview, 200);
    wide.SetInfo (longReview, 600);
    EXPECT_GT (narrow.getHeight(), wide.getHeight()) << "the comment wraps at the row's width";
    // Without this check the comment might fit on one line at 600 pixels, and the comparison above
    // would say nothing about wrapping in the wide row.
    EXPECT_GT (wide.comments.getTextHeight(), oneLineText) << "and wraps at all";
}

//==============================================================================
TEST_F (ReviewListTest, RowsStackInTheStoresOrderWithoutGaps)
{
    ReviewList list;
    list.setSize (288, 202);
    list.SetData (reviewsOf ({ review ("First", 5, "Short"), review ("Second", 2, "Two\nlines"),
                               review ("Third", 1, juce::String::repeatedString ("Longer text ", 40)) }));

    ASSERT_EQ (list.getNumRows(), 3);
    EXPECT_EQ (list.getViewedComponent(), &list.getContent());
    // Running sum of the row heights: the expected top of the next row and, after the loop, the
    // height of the whole content.
    int y = 0;
    const char* titles[] = { "First", "Second", "Third" };

    for (int i = 0; i < 3; ++i)
    {
        auto* row = list.getRow (i);
        EXPECT_EQ (row->title.getText(), titles[i]);
        EXPECT_EQ (row->getParentComponent(), &list.getContent());
        EXPECT_TRUE (row->isVisible());
        EXPECT_EQ (row->getPosition(), juce::Point<int> (0, y)) << "row " << i;
        EXPECT_EQ (row->getWidth(), 288);
        y += row->getHeight();
    }

    EXPECT_EQ (list.getContent().getBounds(), juce::Rectangle<int> (0, 0, 288, y));
    EXPECT_FALSE (anyPainted (paintListItself (list), { 0, 0, 288, 202 })) << "with rows the list draws nothing itself";

    // The rows keep their width when the list is resized, until the next data.
    list.setSize (400, 202);
    EXPECT_EQ (list.getRow (0)->getWidth(), 288);
    EXPECT_EQ (list.getContent().getWidth(), 288);
}

TEST_F (ReviewListTest, NewDataReplacesEveryRowAndNoDataShowsNoReviewsFound)
{
    ReviewList list;
    list.setSize (288, 202);
    list.SetData (reviewsOf ({ review ("A", 5, "a"), review ("B", 4, "b"), review ("C", 3, "c") }));
    // Kept for comparison after the same three reviews are loaded again and cleared.
    const auto contentSize = list.getContent().getBounds();

    list.SetData (reviewsOf ({ review ("Only", 2, "o") }));
    ASSERT_EQ (list.getNumRows(), 1);
    EXPECT_EQ (list.getContent().getNumChildComponents(), 1) << "nothing of the old rows remains";
    EXPECT_EQ (list.getRow (0)->title.getText(), "Only");

    list.SetData (reviewsOf ({ review ("A", 5, "a"), review ("B", 4, "b"), review ("C", 3, "c") }));
    EXPECT_EQ (list.getContent().getBounds(), contentSize);
    // Clearing removes the rows but leaves the content's bounds, whereas SetData with an empty
    // reply, further down, brings its height to 0.
    list.ClearData();
    EXPECT_EQ (list.getNumRows(), 0);
    EXPECT_EQ (list.getContent().getNumChildComponents(), 0);
    EXPECT_EQ (list.getContent().getBounds(), contentSize) << "clearing keeps the content's size";

    // The empty-list text: white, from 5 pixels inside the top-left corner.
    const auto image = paintListItself (list);
    EXPECT_TRUE (anyPainted (image, { 5, 5, 140, 16 }));
    // The three empty areas frame the text: nothing in the top 5 rows, nothing in the left 5
    // columns, and nothing from y = 40 to the bottom at 202.
    EXPECT_FALSE (anyPainted (image, { 0, 0, 288, 5 }));
    EXPECT_FALSE (anyPainted (image, { 0, 0, 5, 202 }));
    EXPECT_FALSE (anyPainted (image, { 0, 40, 288, 162 }));
    bool white = false;

    // Glyph edges are blended with the transparent ground, so the search goes through the text
    // area until it meets one fully white pixel.
    for (int x = 5; x < 140 && ! white; ++x)
        for (int y = 5; y < 21 && ! white; ++y)
            white = image.getPixelAt (x, y) == juce::Colours::white;

    EXPECT_TRUE (white);

    list.SetData (reviewsOf ({}));
    EXPECT_EQ (list.getNumRows(), 0);
    EXPECT_EQ (list.getContent().getHeight(), 0);
    EXPECT_TRUE (anyPainted (paintListItself (list), { 5, 5, 140, 16 })) << "an empty reply shows the text too";

    ReviewList tiny;
    tiny.setSize (8, 6);
    EXPECT_FALSE (anyPainted (paintListItself (tiny), { 0, 0, 8, 6 })) << "no room inside the margin, nothing drawn";
}

TEST_F (ReviewListTest, AThousandReviewsAllGetRowsAndScrollToTheLast)
{
    // num_reviews is not set here, unlike in reviewsOf, so the thousand rows have to come from the
    // array itself.
    ZephrinWeb::TProductReviews reviews;

    for (int i = 0; i < 1000; ++i)
        reviews.reviews.add (review ("Review " + juce::String (i), 1 + i % 5, i % 7 == 0 ? "Two\nlines" : "One line",
                                     "user" + juce::String (i)));

    ReviewList list;
    list.setSize (288, 202);
    list.SetData (reviews);
    ASSERT_EQ (list.getNumRows(), 1000);
    auto* last = list.getRow (999);
    EXPECT_EQ (last->title.getText(), "Review 999");
    EXPECT_EQ (last->getBottom(), list.getContent().getHeight());

    // Asks for a position past the end. The viewport pulls it back to the content height less the
    // visible height, which brings the last row into view.
    list.setViewPosition (0, list.getContent().getHeight());
    EXPECT_EQ (list.getViewPositionY(), list.getContent().getHeight() - list.getViewHeight());
    EXPECT_TRUE (list.getViewArea().intersects (last->getBounds()));
}
