#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The drawings of the settings dialog's page buttons, on a 29 by 29 square: grey with dark
    details normally, yellow when hovered or pressed. */
class PrefPageArt
{
public:
    /** The SVG text of a page's icon; hot gives the hover and pressed drawing. Empty for a page
        without a drawing. */
    static juce::String svgFor (const juce::String& pageName, bool hot);

    /** The icon as a drawable, or null for a page without a drawing. */
    static std::unique_ptr<juce::Drawable> makeIcon (const juce::String& pageName, bool hot);
};
