#pragma once

#include "store/CatalogItemListBoxModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A read-only list of products (a bundle's contents, a pack's modules): a click selects a row
    and nothing else. The content is a copy made when it is built. */
class CatalogItemListBox : public juce::ListBox
{
public:
    explicit CatalogItemListBox (const juce::Array<TCatItem>& products);
    ~CatalogItemListBox() override;

    CatalogItemListBoxModel model;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (CatalogItemListBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CatalogItemListBox)
};
