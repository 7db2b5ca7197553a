#pragma once

#include "ui/foundation/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The header of one section of a concertina: the section's name and item count, a grip and an
    arrow, lit while hovered, pressed or open. One click opens a closed section; a drag is left
    to the concertina, which resizes the sections. Message thread only. */
class SingleClickConcertinaPanelHeader : public juce::Component
{
public:
    SingleClickConcertinaPanelHeader (juce::ConcertinaPanel* owner, juce::Component* sectionContent, juce::String name);
    ~SingleClickConcertinaPanelHeader() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Open: the content still exists and is taller than 25 pixels. */
    bool IsOpen() const;

    juce::ConcertinaPanel* panel = nullptr;
    juce::Component::SafePointer<juce::Component> content;
    juce::String sectionName;
    /** The section's items; the owner writes it and repaints. */
    int itemCount = -1;
    bool bHovered = false, bPressed = false, bDragged = false;
    StateImage gripImage, closedArrowImage, openArrowImage;

    /** The tallest closed content: a click opens a section only up to this height. */
    static constexpr int kClosedHeight = 20;
    static constexpr int kOpenAbove = 25;

private:
    void drawImage (juce::Graphics& g, StateImage& image, int left);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleClickConcertinaPanelHeader)
};
