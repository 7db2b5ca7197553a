#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class BigLibView;
class ZephLibrary;

/** The list model of one group panel shown as tiles. It holds no items: every row is read from
    its tab's panel record by the panel's name. */
class BigLibModel : public juce::ListBoxModel
{
public:
    BigLibModel (ZephLibrary* tab, juce::String panelName);
    ~BigLibModel() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& event) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    ZephLibrary* tab = nullptr;
    juce::String panelName;
    juce::Font nameFont { 16.0f, juce::Font::bold };
    juce::Font detailFont { 12.0f };
    BigLibView* list = nullptr;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (BigLibModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BigLibModel)
};
