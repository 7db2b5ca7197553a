#pragma once

#include "ui/foundation/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The library's built-in drawings (SVG text compiled into the program): the section header's
    grip and arrows, the search header's buttons and the tiles' favourite stars. */
class LibraryArt
{
public:
    enum Drawing
    {
        grip,
        closedArrow,
        openArrow,
        viewOffNormal, viewOffHover, viewOffPushed,
        viewOnNormal, viewOnHover, viewOnPushed,
        sortNormal, sortHover, sortPushed,
        filterNormal, filterHover, filterPushed,
        refreshNormal, refreshHover, refreshPushed,
        starDark,
        starYellow,
        starPale,
        numDrawings
    };

    /** The drawing's bytes; the SVG cache knows a drawing by this address, so it is never copied. */
    static const char* find (Drawing drawing, int& size);

    /** Puts the drawing into one state of the images through the SVG cache; the natural bounds
        are kept in the images' mainBounds. */
    static void loadState (StateImage& images, StateImage::ImageState state, Drawing drawing);

    /** Loads three drawings into the normal, hover and pushed states. */
    static void loadStates (StateImage& images, Drawing normal, Drawing hover, Drawing pushed);

    /** Gives the button the favourite star's images for the state: the yellow star (hover and
        pressed pale) for a favourite, else the dark star (hover and pressed yellow). */
    static void setStarImages (juce::DrawableButton& button, bool favourite);

private:
    /** The drawing as the SVG cache holds it, or null. */
    static const juce::Drawable* cached (Drawing drawing);
};
