/*
 * Shows copied products through its own model, which the destructor detaches before that member is
 * destroyed.
 */
#include "store/CatalogItemListBox.h"

CatalogItemListBox::CatalogItemListBox (const juce::Array<TCatItem>& products)
    : juce::ListBox ("CatalogList", nullptr)
{
    setModel (&model);
    model.items.addArray (products);
}

CatalogItemListBox::~CatalogItemListBox()
{
    masterReference.clear();
    setModel (nullptr);
}
