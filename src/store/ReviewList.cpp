/*
 * Keeps the reviews and one owned row for each, stacked in a content component that the viewport
 * scrolls. SetData rebuilds the rows, and paint writes its notice while there are none.
 */
#include "store/ReviewList.h"

ReviewList::ReviewList()
{
    setViewedComponent (&content, false);
}

ReviewList::~ReviewList()
{
    // content is a member and dies before the Viewport base, so it is detached first.
    setViewedComponent (nullptr, false);
    deleteRows();
}

void ReviewList::SetData (ZephrinWeb::TProductReviews reviews)
{
    JUCE_ASSERT_MESSAGE_THREAD
    data = std::move (reviews);
    deleteRows();

    const int width = getWidth();
    int y = 0;
    rows.ensureStorageAllocated (data.reviews.size());

    for (auto& review : data.reviews)
    {
        auto* row = rows.add (std::make_unique<ReviewItem>());
        row->SetInfo (review, width);
        content.addAndMakeVisible (row);
        row->setTopLeftPosition (0, y);
        // Rows 150 and 120 tall start at 0 and 150, and content becomes 270 tall.
        y += row->getHeight();
    }

    content.setSize (width, y);
    repaint();
}

void ReviewList::ClearData()
{
    JUCE_ASSERT_MESSAGE_THREAD
    data.reviews.clear();
    deleteRows();
    repaint();
}

void ReviewList::deleteRows()
{
    for (int i = rows.size(); --i >= 0;)
    {
        // The row leaves content before remove deletes it.
        content.removeChildComponent (rows[i]);
        rows.remove (i);
    }
}

void ReviewList::paint (juce::Graphics& g)
{
    if (! rows.isEmpty())
        return;

    g.setColour (juce::Colours::white);
    g.drawText ("No Reviews Found", getLocalBounds().reduced (5), juce::Justification::topLeft, true);
}
