/*
 * Builds each settings page's icon as SVG text at run time and turns it into a drawable. svgFor
 * picks the colour, glyphFor returns the page's shapes in that colour, and svgFor wraps them in
 * the svg element that makeIcon parses. An empty string means "no drawing" all along this path and
 * ends as a null drawable.
 */
#include "interface/PrefPageArt.h"

namespace
{
const char* const grey = "#79797a";
const char* const dark = "#282828";

juce::String disc (const juce::String& colour)
{
    return "<circle cx=\"14.5\" cy=\"14.5\" r=\"11.5\" fill=\"" + colour + "\"/>";
}

// Page names are compared exactly and with case, so a renamed page loses its icon until its branch
// here is renamed too.
juce::String glyphFor (const juce::String& page, const juce::String& colour, bool hot)
{
    const juce::String d (dark);

    // Two of the three slider knobs move when hot: the upper from x 12 to 17, the middle one from
    // 17 to 11.
    if (page == "General")
        return disc (colour)
             + "<path d=\"M9 10.5h11M9 14.5h11M9 18.5h11\" stroke=\"" + d + "\" stroke-width=\"1.6\" stroke-linecap=\"round\"/>"
             + "<circle cx=\"" + juce::String (hot ? 17 : 12) + "\" cy=\"10.5\" r=\"1.9\" fill=\"" + d + "\"/>"
             + "<circle cx=\"" + juce::String (hot ? 11 : 17) + "\" cy=\"14.5\" r=\"1.9\" fill=\"" + d + "\"/>"
             + "<circle cx=\"14\" cy=\"18.5\" r=\"1.9\" fill=\"" + d + "\"/>";

    // No disc here: the chip is drawn in the page colour itself, and hot fills its dark core.
    if (page == "CPU")
        return "<rect x=\"7.5\" y=\"7.5\" width=\"14\" height=\"14\" rx=\"1.5\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.8\"/>"
             + "<rect x=\"11\" y=\"11\" width=\"7\" height=\"7\" fill=\"" + (hot ? colour : d) + "\" stroke=\"" + colour + "\"/>"
             + "<path d=\"M11 3.5v4M14.5 3.5v4M18 3.5v4M11 21.5v4M14.5 21.5v4M18 21.5v4"
               "M3.5 11h4M3.5 14.5h4M3.5 18h4M21.5 11h4M21.5 14.5h4M21.5 18h4\" stroke=\"" + colour + "\" stroke-width=\"1.5\"/>";

    if (page == "Interface")
        return disc (colour)
             + "<rect x=\"8\" y=\"9\" width=\"13\" height=\"11\" rx=\"1\" fill=\"none\" stroke=\"" + d + "\" stroke-width=\"1.6\"/>"
             + "<path d=\"M8 12h13M12 12v8\" stroke=\"" + d + "\" stroke-width=\"1.4\"/>";

    // Hot bends only the curve's control points. The cable still runs from (8, 19) by (13, -9) to
    // (21, 10), where the second plug is drawn.
    if (page == "Cables")
        return disc (colour)
             + "<path d=\"M8 19c3 " + juce::String (hot ? -9 : -6) + " 10 " + juce::String (hot ? 3 : 0) + " 13 -9\" fill=\"none\" stroke=\"" + d + "\" stroke-width=\"1.8\" stroke-linecap=\"round\"/>"
             + "<circle cx=\"8\" cy=\"19\" r=\"2.2\" fill=\"" + d + "\"/><circle cx=\"21\" cy=\"10\" r=\"2.2\" fill=\"" + d + "\"/>";

    if (page == "Account")
        return disc (colour)
             + "<circle cx=\"14.5\" cy=\"11.5\" r=\"3.3\" fill=\"" + d + "\"/>"
             + "<path d=\"M8.5 21.5c0.8 -4 3 -5.5 6 -5.5s5.2 1.5 6 5.5z\" fill=\"" + d + "\"/>";

    if (page == "Audio/MIDI")
        return "<path d=\"M5 11.5h4l5 -4.5v15l-5 -4.5h-4z\" fill=\"" + colour + "\"/>"
             + "<path d=\"M17.5 10.5c1.6 2.2 1.6 5.8 0 8M20.5 8c3 3.6 3 9.4 0 13\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.8\" stroke-linecap=\"round\"/>";

    return {};
}
}

juce::String PrefPageArt::svgFor (const juce::String& pageName, bool hot)
{
    const juce::String colour = ! hot ? juce::String (grey) : pageName == "Cables" ? juce::String ("#f8e700") : juce::String ("#fde500");
    const auto glyph = glyphFor (pageName, colour, hot);

    // Wrapping an empty glyph would give a blank but valid SVG, and callers could no longer tell
    // that the page has no drawing.
    if (glyph.isEmpty())
        return {};

    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"29\" height=\"29\" viewBox=\"0 0 29 29\">" + glyph + "</svg>";
}

std::unique_ptr<juce::Drawable> PrefPageArt::makeIcon (const juce::String& pageName, bool hot)
{
    const auto svg = svgFor (pageName, hot);

    if (svg.isEmpty())
        return {};

    if (auto xml = juce::parseXML (svg))
        return juce::Drawable::createFromSVG (*xml);

    return {};
}
