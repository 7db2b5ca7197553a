/*
 * Owns a single control and, at each resize of the cell, widens it if asked and centres it.
 */
#include "ui/foundation/CellContainer.h"

CellContainer::CellContainer (std::unique_ptr<juce::Component> contentToShow, bool stretch, int minimum)
    : content (std::move (contentToShow)),
      stretchWidth (stretch),
      minimumWidth (minimum)
{
    if (content != nullptr)
        addAndMakeVisible (*content);
}

CellContainer::~CellContainer() = default;

void CellContainer::resized()
{
    if (content == nullptr)
        return;

    // With a minimum of 120 in a cell 100 wide, the content is 120 wide and overhangs both sides
    // equally.
    if (stretchWidth)
        content->setSize (juce::jmax (minimumWidth, getWidth() - 4), content->getHeight());

    content->setCentrePosition (getLocalBounds().getCentre());
}
