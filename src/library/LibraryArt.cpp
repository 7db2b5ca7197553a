/*
 * Holds the library's drawings as SVG text built by macros and hands them out by number. find is
 * the one lookup: it turns a Drawing into the address and length of its text, and the other
 * methods go through it. From there a drawing takes one of two ways, either into a state slot of a
 * StateImage or, as a parsed drawable shared through SVNCache, into a star button. The texts are
 * constants that live as long as the program, so their addresses can serve as cache keys.
 */
#include "library/LibraryArt.h"

#include "ui/foundation/SVNCache.h"

namespace
{
// The sizes are turned into text with #, so they must be plain number tokens, and the body must be
// a string literal so that the pieces join at compile time. ZL_SVG (7, 11, ...) gives width 7,
// height 11 and the view box 0 0 7 11.
#define ZL_SVG(w, h, body) "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" #w "\" height=\"" #h "\" viewBox=\"0 0 " #w " " #h "\">" body "</svg>"

// The rectangle starts at 0.5 and is 19 wide because a stroke of 1 lies half on each side of the
// edge: it covers 0 to 20 and is not cut off by the view box.
#define ZL_VIEW_TILE(fill, stroke, inner) \
    ZL_SVG (20, 20, "<rect x=\"0.5\" y=\"0.5\" width=\"19\" height=\"19\" rx=\"2\" fill=\"" fill "\" stroke=\"" stroke "\"/>" inner)
#define ZL_ONE_SQUARE "<rect x=\"5\" y=\"5\" width=\"10\" height=\"10\" fill=\"#000000\"/>"
#define ZL_GRID \
    "<g fill=\"#000000\"><rect x=\"4\" y=\"4\" width=\"3\" height=\"3\"/><rect x=\"8.5\" y=\"4\" width=\"3\" height=\"3\"/>" \
    "<rect x=\"13\" y=\"4\" width=\"3\" height=\"3\"/><rect x=\"4\" y=\"8.5\" width=\"3\" height=\"3\"/>" \
    "<rect x=\"8.5\" y=\"8.5\" width=\"3\" height=\"3\"/><rect x=\"13\" y=\"8.5\" width=\"3\" height=\"3\"/>" \
    "<rect x=\"4\" y=\"13\" width=\"3\" height=\"3\"/><rect x=\"8.5\" y=\"13\" width=\"3\" height=\"3\"/>" \
    "<rect x=\"13\" y=\"13\" width=\"3\" height=\"3\"/></g>"

// The caption is part of the drawing, so it does not pass through juce::translate as the tooltips
// do. It is pasted in as XML text, so a character such as & would have to be escaped.
#define ZL_LABEL(fill, stroke, text) \
    ZL_SVG (45, 15, "<rect x=\"0.5\" y=\"0.5\" width=\"44\" height=\"14\" rx=\"2\" fill=\"" fill "\" stroke=\"" stroke "\"/>" \
            "<text x=\"4\" y=\"11\" font-size=\"10\" fill=\"#1a1a1a\">" text "</text>" \
            "<path d=\"M36 6 L42 6 L39 10 Z\" fill=\"#1a1a1a\"/>")

#define ZL_REFRESH(fill, stroke) \
    ZL_SVG (20, 20, "<rect x=\"0.5\" y=\"0.5\" width=\"19\" height=\"19\" rx=\"2\" fill=\"" fill "\" stroke=\"" stroke "\"/>" \
            "<path d=\"M15 10 A5 5 0 1 1 13.5 6.5\" fill=\"none\" stroke=\"#1a1a1a\" stroke-width=\"1.8\"/>" \
            "<path d=\"M11.5 4 L16 4.5 L15 9 Z\" fill=\"#1a1a1a\"/>")

#define ZL_STAR(fill, stroke) \
    ZL_SVG (15, 15, "<path d=\"M7.5 0.8 L9.4 5.4 L14.3 5.7 L10.5 8.9 L11.7 13.8 L7.5 11.1 L3.3 13.8 L4.5 8.9 L0.7 5.7 L5.6 5.4 Z\"" \
            " fill=\"" fill "\" stroke=\"" stroke "\" stroke-width=\"1\"/>")

const char gripSvg[] = ZL_SVG (7, 7, "<g fill=\"#79797a\"><rect x=\"0\" y=\"0\" width=\"7\" height=\"1\"/>"
                                     "<rect x=\"0\" y=\"2\" width=\"7\" height=\"1\"/><rect x=\"0\" y=\"4\" width=\"7\" height=\"1\"/>"
                                     "<rect x=\"0\" y=\"6\" width=\"7\" height=\"1\"/></g>");
const char closedArrowSvg[] = ZL_SVG (7, 11, "<path d=\"M1 0 L7 5.5 L1 11 L0 10 L5 5.5 L0 1 Z\" fill=\"#79797a\"/>");
const char openArrowSvg[] = ZL_SVG (11, 7, "<path d=\"M0 1 L1 0 L5.5 5 L10 0 L11 1 L5.5 7 Z\" fill=\"#ffe600\"/>");

const char viewOffNormalSvg[] = ZL_VIEW_TILE ("#79797a", "#79797a", ZL_ONE_SQUARE);
const char viewOffHoverSvg[] = ZL_VIEW_TILE ("#79797a", "#ffe600", ZL_ONE_SQUARE);
const char viewOffPushedSvg[] = ZL_VIEW_TILE ("#ffe600", "#ffe600", ZL_ONE_SQUARE);
const char viewOnNormalSvg[] = ZL_VIEW_TILE ("#79797a", "#79797a", ZL_GRID);
const char viewOnHoverSvg[] = ZL_VIEW_TILE ("#79797a", "#ffe600", ZL_GRID);
const char viewOnPushedSvg[] = ZL_VIEW_TILE ("#ffe600", "#ffe600", ZL_GRID);

const char sortNormalSvg[] = ZL_LABEL ("#79797a", "#79797a", "Sort By");
const char sortHoverSvg[] = ZL_LABEL ("#ffe600", "#1a1a1a", "Sort By");
const char sortPushedSvg[] = ZL_LABEL ("#ffe600", "#ffe600", "Sort By");
const char filterNormalSvg[] = ZL_LABEL ("#79797a", "#79797a", "Filter");
const char filterHoverSvg[] = ZL_LABEL ("#ffe600", "#1a1a1a", "Filter");
const char filterPushedSvg[] = ZL_LABEL ("#ffe600", "#ffe600", "Filter");

const char refreshNormalSvg[] = ZL_REFRESH ("#79797a", "#79797a");
const char refreshHoverSvg[] = ZL_REFRESH ("#79797a", "#ffe600");
const char refreshPushedSvg[] = ZL_REFRESH ("#ffe600", "#ffe600");

const char starDarkSvg[] = ZL_STAR ("#202020", "#79797a");
const char starYellowSvg[] = ZL_STAR ("#fde500", "#fde500");
const char starPaleSvg[] = ZL_STAR ("#fff8c7", "#fff8c7");

// Points at one of the arrays above without owning it.
struct Entry
{
    const char* data;
    int size;
};

// Works on arrays alone: sizeof counts the closing zero, which the minus one takes off. On a
// pointer it would measure the pointer instead of the text.
#define ZL_ENTRY(name) Entry { name, (int) sizeof (name) - 1 }

// Indexed by Drawing, so the order must match the enum exactly: starDark is 18 and must be the
// nineteenth entry. An extra entry fails to compile, but two swapped ones would quietly show the
// wrong picture.
const Entry entries[LibraryArt::numDrawings] = {
    ZL_ENTRY (gripSvg), ZL_ENTRY (closedArrowSvg), ZL_ENTRY (openArrowSvg),
    ZL_ENTRY (viewOffNormalSvg), ZL_ENTRY (viewOffHoverSvg), ZL_ENTRY (viewOffPushedSvg),
    ZL_ENTRY (viewOnNormalSvg), ZL_ENTRY (viewOnHoverSvg), ZL_ENTRY (viewOnPushedSvg),
    ZL_ENTRY (sortNormalSvg), ZL_ENTRY (sortHoverSvg), ZL_ENTRY (sortPushedSvg),
    ZL_ENTRY (filterNormalSvg), ZL_ENTRY (filterHoverSvg), ZL_ENTRY (filterPushedSvg),
    ZL_ENTRY (refreshNormalSvg), ZL_ENTRY (refreshHoverSvg), ZL_ENTRY (refreshPushedSvg),
    ZL_ENTRY (starDarkSvg), ZL_ENTRY (starYellowSvg), ZL_ENTRY (starPaleSvg)
};
}

const char* LibraryArt::find (Drawing drawing, int& size)
{
    // numDrawings is itself refused, being one past the last entry.
    if (drawing < 0 || drawing >= numDrawings)
    {
        size = 0;
        return nullptr;
    }

    size = entries[drawing].size;
    return entries[drawing].data;
}

void LibraryArt::loadState (StateImage& images, StateImage::ImageState state, Drawing drawing)
{
    int size = 0;

    if (const auto* data = find (drawing, size))
    {
        // The slot is cleared before the new drawing is loaded into it. An unknown drawing skips
        // both steps, which leaves the slot as it was.
        images.ClearState (&images.mainSlots[state]);
        images.LoadImageDataToState (data, size, state);
    }
}

void LibraryArt::loadStates (StateImage& images, Drawing normal, Drawing hover, Drawing pushed)
{
    loadState (images, StateImage::normal, normal);
    loadState (images, StateImage::hover, hover);
    loadState (images, StateImage::pushed, pushed);
}

const juce::Drawable* LibraryArt::cached (Drawing drawing)
{
    int size = 0;
    const auto* data = find (drawing, size);

    if (data == nullptr)
        return nullptr;

    auto* drawable = SVNCache::getFromMemory (data, size);

    if (drawable == nullptr)
        return nullptr;

    // The library keeps one use of each drawing until the cache goes: given back at once, the
    // drawing was parsed again for every tile of every rebuild.
    if (SVNCache::svnc->getUseCount (drawable) > 1)
        SVNCache::remove (drawable);

    // The cache owns the drawable, so callers must not delete it. The use kept above is what holds
    // it in the cache after the extra one was given back.
    return drawable;
}

void LibraryArt::setStarImages (juce::DrawableButton& button, bool favourite)
{
    // The button keeps copies of what it is given: handed the cached drawings, a row's star
    // costs three copies, not five.
    const auto* lit = cached (favourite ? starPale : starYellow);
    // The order is normal, hover, pressed. For a null hover or pressed drawing the button falls
    // back on its normal one.
    button.setImages (cached (favourite ? starYellow : starDark), lit, lit);
}
