#pragma once

#include "store/MyImageComponent.h"
#include "store/ZephrinWeb.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One row of a product's review list: the review's stars, title, author, date and comment, as
    tall as its comment needs. Message thread. */
class ReviewItem : public juce::Component
{
public:
    ReviewItem();
    ~ReviewItem() override;

    /** Shows the review and sizes the row for width. */
    void SetInfo (ZephrinWeb::TSingleProdReview& review, int width);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** How many stars a review's rating lights: the whole stars it reaches, none to five. */
    static int LitStars (int rating);

    juce::Component starContainer { "Star Container" };
    MyImageComponent stars[5];
    juce::Label title { "title" };
    juce::Label userName { "user name" };
    juce::Label date { "date" };
    juce::TextEditor comments { "comments" };

    static constexpr int kWidth = 340;
    static constexpr int kHeight = 200;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReviewItem)
};
