/*
 * Draws a section's header and turns a short left click into opening that section. A press clears
 * bDragged, movement may set it and the release reads it, while the hover and press flags affect
 * only the painting. Whether the section is open is not stored but read from the content's height,
 * so it stays right however the section was resized. Once the content is deleted, the header
 * counts as closed and clicks do nothing.
 */
#include "library/SingleClickConcertinaPanelHeader.h"

#include "library/LibraryArt.h"

#include <cmath>

SingleClickConcertinaPanelHeader::SingleClickConcertinaPanelHeader (juce::ConcertinaPanel* owner,
                                                                    juce::Component* sectionContent,
                                                                    juce::String name)
    : panel (owner),
      content (sectionContent),
      sectionName (name)
{
    // Only the normal state of each image is loaded, because drawImage asks for no other.
    LibraryArt::loadState (gripImage, StateImage::normal, LibraryArt::grip);
    LibraryArt::loadState (closedArrowImage, StateImage::normal, LibraryArt::closedArrow);
    LibraryArt::loadState (openArrowImage, StateImage::normal, LibraryArt::openArrow);
}

SingleClickConcertinaPanelHeader::~SingleClickConcertinaPanelHeader() = default;

bool SingleClickConcertinaPanelHeader::IsOpen() const
{
    // Heights from 21 to 25 lie between the two limits: at 23 the header paints as closed, yet a
    // click does not expand the section.
    return content != nullptr && content->getHeight() > kOpenAbove;
}

void SingleClickConcertinaPanelHeader::mouseEnter (const juce::MouseEvent&)
{
    bHovered = true;
    bDragged = false;
    repaint();
}

void SingleClickConcertinaPanelHeader::mouseExit (const juce::MouseEvent&)
{
    bHovered = false;
    repaint();
}

void SingleClickConcertinaPanelHeader::mouseDown (const juce::MouseEvent&)
{
    bPressed = true;
    bDragged = false;
    repaint();
}

void SingleClickConcertinaPanelHeader::mouseDrag (const juce::MouseEvent& e)
{
    // Two pixels or more is the concertina's resize drag, not a click.
    if (std::abs (juce::roundToInt (e.position.y - e.mouseDownPosition.y)) >= 2)
        bDragged = true;
}

void SingleClickConcertinaPanelHeader::mouseUp (const juce::MouseEvent& e)
{
    // JUCE still reports the released button in a mouseUp, so this test keeps right clicks out.
    // The section asks for the concertina's whole height, without animation, and the concertina
    // fits that to the space it has.
    if (e.eventComponent == this && e.mods.isLeftButtonDown() && ! bDragged)
        if (panel != nullptr && content != nullptr && content->getHeight() <= kClosedHeight)
            panel->setPanelSize (content, panel->getHeight(), false);

    bPressed = false;
    repaint();
}

void SingleClickConcertinaPanelHeader::drawImage (juce::Graphics& g, StateImage& image, int left)
{
    // Centres the image vertically and keeps its own offset: a 10 by 12 image at offset 0, drawn
    // at left 8 in a header 20 high, lands at (8, 4).
    const auto natural = image.mainBounds;
    juce::Rectangle<int> area (left + natural.getX(),
                               getHeight() / 2 - natural.getHeight() / 2 + natural.getY(),
                               natural.getWidth(), natural.getHeight());
    image.Paint (g, StateImage::normal, false, 0.0f, &area);
}

void SingleClickConcertinaPanelHeader::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const bool open = IsOpen();

    g.fillAll (juce::Colours::black);

    // One colour lights both the frame and the name; the count further down stays grey in every
    // state.
    const auto state = (bPressed || bHovered || open) ? juce::Colour (0xffffff00) : juce::Colour (0xff808080);
    g.setColour (state);
    g.drawRect (0, 0, w, h, 1);

    drawImage (g, gripImage, 8);

    const auto font = g.getCurrentFont();
    // The name begins 13 pixels right of the grip's bounds: the grip's own left margin of 8 plus a
    // gap of 5.
    const juce::Rectangle<int> nameArea (gripImage.mainBounds.getRight() + 8 + 5, 1, juce::jmax (0, w - 4), juce::jmax (0, h - 2));
    g.setColour (state);
    g.drawText (sectionName, nameArea, juce::Justification::centredLeft, true);

    // Rounding up keeps the count clear of the name: a name 60.2 wide shifts the count by 61 + 5 =
    // 66 pixels.
    const auto nameWidth = (int) std::ceil (font.getStringWidthFloat (sectionName));
    g.setColour (juce::Colour (0xff808080));
    g.drawText ("(" + juce::String (itemCount) + ")", nameArea.translated (nameWidth + 5, 0), juce::Justification::centredLeft, true);

    auto& arrow = open ? openArrowImage : closedArrowImage;
    // Leaves 8 pixels at the right edge: in a header 200 wide, an arrow 12 wide starts at 180.
    drawImage (g, arrow, w - arrow.mainBounds.getWidth() - 8);
}
