#pragma once

#include "store/ReviewItem.h"
#include "store/ZephrinWeb.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The scrolling list of a product's reviews on its store page: one row per review, stacked from
    the top in the order the store gave them, or "No Reviews Found". Message thread. */
class ReviewList : public juce::Viewport
{
public:
    ReviewList();
    ~ReviewList() override;

    /** Replaces every row by one per review, laid out for the list's width now. */
    void SetData (ZephrinWeb::TProductReviews reviews);

    /** Removes every row; the content keeps its size. */
    void ClearData();

    void paint (juce::Graphics& g) override;

    int getNumRows() const noexcept                 { return rows.size(); }
    ReviewItem* getRow (int index) const noexcept   { return rows[index]; }
    juce::Component& getContent() noexcept          { return content; }

private:
    void deleteRows();

    ZephrinWeb::TProductReviews data;
    juce::OwnedArray<ReviewItem> rows;
    juce::Component content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReviewList)
};
