/*
 * Owns the bus list, paints the dark page behind it and fits it to the page.
 */
#include "performance/BusListContainer.h"

#include "routing/BusListView.h"

BusListContainer::BusListContainer (ZephrinObjects* context)
    : objects (context)
{
    busList = std::make_unique<BusListView> (objects);
    addAndMakeVisible (*busList);
    busList->setName ("Bus List Container");
    // The position lasts, but setSize() below leads to resized(), which makes the list 590 by 368.
    busList->setBounds (5, 8, 192, 240);
    setSize (600, 400);
}

BusListContainer::~BusListContainer()
{
    busList.reset();
}

void BusListContainer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void BusListContainer::resized()
{
    if (busList != nullptr)
        busList->setSize (getWidth() - 10, getHeight() - 32);
}
