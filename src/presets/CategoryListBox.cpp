/*
 * Builds a thinly outlined list box that starts without a model.
 */
#include "presets/CategoryListBox.h"

CategoryListBox::CategoryListBox()
    : juce::ListBox ("Category List Box", nullptr)
{
    setOutlineThickness (1);
}

CategoryListBox::~CategoryListBox() = default;
