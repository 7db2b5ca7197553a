#pragma once

#include "interface/MyBorderToolbarItem.h"
#include "ui/foundation/StateImage.h"

/** The tempo field: a number edited with one click. An entry inside the accepted range becomes
    the tempo and is reported; anything else puts the previous tempo back silently. */
class ToolbarTempoControl : public MyBorderToolbarItem,
                            public juce::Label::Listener,
                            public juce::ChangeBroadcaster
{
public:
    explicit ToolbarTempoControl (juce::String label);
    ~ToolbarTempoControl() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int toolbarDepth, bool isVertical, int& preferredSize, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDown) override;
    void contentAreaChanged (const juce::Rectangle<int>& newArea) override;
    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;

    /** Shows a tempo from the patch, without reporting it; ignored outside the range. */
    void SetTempoDisplay (float newTempo);

    float minTempo = 1.0f;
    float maxTempo = 450.0f;
    float tempo = 120.0f;
    juce::Label tempoLabel;
    StateImage background;
    juce::Rectangle<int> backgroundBounds;
    bool labelHovered = false;

private:
    bool inRange (float value) const  { return minTempo <= value && value <= maxTempo; }
    void showTempo();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarTempoControl)
};
