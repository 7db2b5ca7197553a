/*
 * Gives the plug-in's JUCE windows their look: one shared object supplies the colours, fonts and
 * pictures and draws the widgets. Init creates it and makes it JUCE's default look; deleteInstance
 * takes it down again. Construction fills JUCE's colour ids, a table of colours found by text
 * name, and the state images, and the drawing methods read from these. JUCE's font requests run
 * through a choice of face and then a wrapper that adds fallback faces, with the results kept for
 * later requests. Buttons and labels can steer their drawing through component properties such as
 * "style", "textColor" or "multiLine".
 */
#include "ui/foundation/ZephrinLookAndFeel.h"

#include "core/JavaEngine.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/QuietCaret.h"
#include "ui/foundation/SafeDialogColourIds.h"

#include "LookAndFeelData.h"

#include <optional>

// The one shared object, or null before Init and after deletion. Init asserts the message thread
// when it sets this pointer.
ZephrinLookAndFeel* ZephrinLookAndFeel::zlf = nullptr;
// Optional hook that reports the API level of a label's owner. Null, or a negative answer, makes
// getApiLevelForLabel use the engine's cached level instead.
ZephrinLookAndFeel::LabelOwnerApiLevel ZephrinLookAndFeel::labelOwnerApiLevel = nullptr;

namespace
{
void loadState (StateImage& image, const char* data, int size, StateImage::ImageState state)
{
    image.LoadImageDataToState (data, size, state);
}

/** A colour property in AARRGGBB text; absent when missing or empty. */
std::optional<juce::Colour> colourProperty (const juce::Component& c, const juce::Identifier& name)
{
    // A missing property reads as a void value, whose text is empty, so missing and empty end up
    // in the same branch.
    const auto text = c.getProperties()[name].toString();

    if (text.isEmpty())
        return std::nullopt;

    // The text is read as one hexadecimal number, so the alpha digits must be there: "ffff0000" is
    // opaque red, but "ff0000" has alpha 0 and paints nothing.
    return juce::Colour::fromString (text);
}

bool isRoundStyle (const juce::Component& c)
{
    return c.getProperties()["style"].toString() == "round";
}

// Scales the alpha the colour already has instead of replacing it, so a half-transparent colour
// gets fainter still. Alpha 255 with factor 0.5 gives 128. The cap at 255 keeps a factor above 1
// from wrapping in the 8-bit cast, and that cast also selects withAlpha's 0 to 255 overload rather
// than the 0.0 to 1.0 one.
juce::Colour fadedBy (juce::Colour c, float factor)
{
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * factor)));
}
}

//==============================================================================
ZephrinLookAndFeel::ZephrinLookAndFeel()
    : lightGreyColor (0xffd3d3d3),
      midGreyColor (0xffa6a6a6),
      darkGreyColor (0xff666666),
      greyColor (0xff7a7a7a),
      panelColor (0xff282828),
      accentColor (0xfffee600),
      inkColor (0xff010101)
{
    // Reads the palette members, so it has to follow the initialiser list that sets them.
    SetUpDefaultColorScheme();

    using namespace LookAndFeelData;
    loadState (menuArrowImage, menuarrownormal_svg, menuarrownormal_svgSize, StateImage::normal);
    loadState (menuArrowImage, menuarrowhover_svg, menuarrowhover_svgSize, StateImage::hover);
    loadState (menuArrowImage, menuarrowpushed_svg, menuarrowpushed_svgSize, StateImage::pushed);

    menuFont = juce::Font ("Arial", 15.0f, juce::Font::plain);
}

ZephrinLookAndFeel::~ZephrinLookAndFeel()
{
    // Null sends JUCE back to its own default look. If another object has become the default in
    // the meantime, it stays in place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Fonts resolved through this object must be looked up again by JUCE's own default.
    juce::Typeface::clearTypefaceCache();

    // An object that is not the shared one must leave the pointer to the shared one alone.
    if (zlf == this)
        zlf = nullptr;
}

// Returns the existing object on repeated calls, so each plug-in instance can call it without
// resetting the look or the font cache.
ZephrinLookAndFeel* ZephrinLookAndFeel::Init()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (zlf != nullptr)
        return zlf;

    // Owned through zlf until the last plug-in instance deletes it with deleteInstance.
    zlf = new ZephrinLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (zlf);
    // Comes after the switch of default: faces cached under the previous look are dropped, and the
    // next lookups go through getTypefaceForFont here.
    juce::Typeface::clearTypefaceCache();
    return zlf;
}

// Deleting null does nothing, so a call before Init or a second call has no effect. A later Init
// builds a new object.
void ZephrinLookAndFeel::deleteInstance()
{
    delete zlf;  // the destructor clears zlf
}

// Fills three stores: the colour ids that JUCE's own widgets look up, the text-named colours that
// the drawing methods here look up, and the radio button pictures for drawTickBox.
void ZephrinLookAndFeel::SetUpDefaultColorScheme()
{
    setColour (juce::Toolbar::backgroundColourId, panelColor);
    setColour (juce::ListBox::backgroundColourId, panelColor);
    setColour (juce::ListBox::outlineColourId, greyColor);
    setColour (juce::ListBox::textColourId, juce::Colour (0xfffde718));
    setColour (juce::TreeView::backgroundColourId, juce::Colour (0xff252525));

    // This name matters only in the base class's font lookup. namedFace tries the embedded face
    // first for the sans-serif placeholder, so it gets there only if that face could not be made.
    setDefaultSansSerifTypefaceName ("Arial");

    setColour (juce::TextButton::buttonColourId, lightGreyColor);
    setColour (juce::TextButton::buttonOnColourId, accentColor);
    setColour (juce::TextButton::textColourOffId, inkColor);
    setColour (juce::TextButton::textColourOnId, inkColor);
    setColour (juce::DrawableButton::textColourOnId, accentColor);

    // The drawing methods find these by exact text. A misspelt key raises no error; getNamedColour
    // answers with transparent black and that part goes unpainted.
    namedColors.set ("button-normal", greyColor);
    namedColors.set ("button-disabled", juce::Colours::grey);
    namedColors.set ("button-hover", accentColor);
    namedColors.set ("button-focused", accentColor);
    namedColors.set ("button-pushed", accentColor);
    namedColors.set ("button-outline-normal", juce::Colours::darkgrey);
    namedColors.set ("button-outline-hover-pushed", juce::Colours::black);
    namedColors.set ("button-outline-focused-normal", juce::Colours::grey);
    namedColors.set ("button-outline-focused-hover-pushed", juce::Colours::black);
    namedColors.set ("button-text-normal", inkColor);
    namedColors.set ("button-text-hover", inkColor);
    namedColors.set ("button-text-pushed", inkColor);
    namedColors.set ("button-text-disabled", juce::Colours::grey);
    namedColors.set ("radio-not-chosen", darkGreyColor);
    namedColors.set ("radio-not-chosen-inside", panelColor);
    namedColors.set ("radio-chosen-outside", juce::Colours::white);
    namedColors.set ("radio-chosen-inside", juce::Colours::black);

    setColour (juce::ResizableWindow::backgroundColourId, panelColor);
    setColour (SafeDialogColourIds::backgroundColourId, panelColor);
    // Read back by drawDocumentWindowTitleBar for the active window; the inactive shade is fixed
    // in that method.
    setColour (SafeDialogColourIds::titleBarColourId, accentColor);
    setColour (SafeDialogColourIds::titleTextColourId, inkColor);
    setColour (juce::DocumentWindow::textColourId, inkColor);
    setColour (juce::AlertWindow::backgroundColourId, greyColor);
    setColour (juce::AlertWindow::textColourId, juce::Colours::white);
    setColour (juce::Label::textColourId, juce::Colours::white);
    // Labels show white text on dark panels, but while being edited the text sits on an editor's
    // light grey, where white would be hard to read.
    setColour (juce::Label::textWhenEditingColourId, inkColor);
    setColour (juce::TableHeaderComponent::textColourId, lightGreyColor);
    setColour (juce::TableHeaderComponent::backgroundColourId, greyColor);
    setColour (juce::TableHeaderComponent::outlineColourId, lightGreyColor);
    setColour (juce::TableHeaderComponent::highlightColourId, juce::Colour (0xff898958));
    setColour (juce::ComboBox::backgroundColourId, lightGreyColor);
    setColour (juce::ComboBox::textColourId, inkColor);
    setColour (juce::ComboBox::outlineColourId, midGreyColor);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff323232));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentColor);
    setColour (juce::PopupMenu::highlightedTextColourId, inkColor);
    setColour (juce::TextEditor::backgroundColourId, lightGreyColor);
    setColour (juce::TextEditor::textColourId, inkColor);
    setColour (juce::TextEditor::highlightColourId, accentColor);
    setColour (juce::TextEditor::highlightedTextColourId, inkColor);
    setColour (juce::TextEditor::outlineColourId, darkGreyColor);
    setColour (juce::TextEditor::focusedOutlineColourId, greyColor);
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, lightGreyColor);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, inkColor);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, lightGreyColor);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, inkColor);
    setColour (juce::ScrollBar::backgroundColourId, panelColor);
    setColour (juce::ScrollBar::thumbColourId, greyColor);
    setColour (juce::TabbedComponent::backgroundColourId, panelColor);
    setColour (juce::BubbleComponent::backgroundColourId, panelColor);
    setColour (juce::BubbleComponent::outlineColourId, greyColor);
    setColour (juce::TooltipWindow::textColourId, midGreyColor);

    using namespace LookAndFeelData;
    // The chosen picture gets only a normal and a disabled state, while drawTickBox can also ask
    // it for hover and pushed; StateImage decides what appears then.
    loadState (radioOnImage, radioonnormal_svg, radioonnormal_svgSize, StateImage::normal);
    loadState (radioOnImage, radioondisabled_svg, radioondisabled_svgSize, StateImage::disabled);
    loadState (radioOffImage, radiooffnormal_svg, radiooffnormal_svgSize, StateImage::normal);
    loadState (radioOffImage, radiooffhover_svg, radiooffhover_svgSize, StateImage::hover);
    loadState (radioOffImage, radiooffpushed_svg, radiooffpushed_svgSize, StateImage::pushed);
    loadState (radioOffImage, radiooffdisabled_svg, radiooffdisabled_svgSize, StateImage::disabled);
}

juce::Colour ZephrinLookAndFeel::getNamedColour (const juce::String& name) const
{
    return namedColors.contains (name) ? namedColors[name] : juce::Colours::transparentBlack;
}

//==============================================================================
juce::Typeface::Ptr ZephrinLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Two steps: namedFace picks the face for the family and style, then withFallback wraps it.
    // Both keep what they make, so repeated requests give the same object.
    return withFallback (namedFace (font));
}

juce::Typeface::Ptr ZephrinLookAndFeel::withFallback (juce::Typeface::Ptr face)
{
    // A null face is handed back as it is, so no wrapper is built around nothing and null never
    // becomes a key.
    if (face == nullptr)
        return face;

    // A reference into the map: the assignment below stores the new wrapper in the map itself. The
    // key is the face's address, so one face has one wrapper.
    auto& wrapper = fallbackFaces[face.get()];

    if (wrapper == nullptr)
    {
        // The set of fallback faces is created with the first wrapper and then handed to each
        // later one, rather than built per face.
        if (sharedFallbacks == nullptr)
            sharedFallbacks = new FallbackTypeface::Faces();

        wrapper = new FallbackTypeface (face, sharedFallbacks);
    }

    return wrapper;
}

// The order of the cases matters. Special names come first, then the embedded sans faces for Arial
// and for families this machine lacks, and last JUCE's own lookup. A case whose face cannot be
// made falls through to the next.
juce::Typeface::Ptr ZephrinLookAndFeel::namedFace (const juce::Font& font)
{
    const auto family = font.getTypefaceName();

    // JUCE's serif and monospaced placeholders resolve to faces of their own kind.
    if (family == juce::Font::getDefaultSerifFontName() || family == juce::Font::getDefaultMonospacedFontName())
        return LookAndFeel_V4::getTypefaceForFont (font);

    // The heavy face needs no bold flag: labels clear it for this name.
    if (family.equalsIgnoreCase ("Arial Black") && ! isInstalledFamily (family))
        if (auto face = embeddedFace (true, font.isItalic()))
            return face;

    if (family == "Oswald" && ! isInstalledFamily (family))
        if (auto face = condensedFace (font.isBold()))
            return face;

    // Arial uses the embedded face even where the system has an Arial, so its text measures the
    // same on each machine. The installed check stands last, so a plain Arial request does not
    // trigger the reading of the system's font list.
    if (family == "Arial" || family == juce::Font::getDefaultSansSerifFontName() || ! isInstalledFamily (family))
        if (auto face = embeddedFace (font.isBold(), font.isItalic()))
            return face;

    return LookAndFeel_V4::getTypefaceForFont (font);
}

juce::Typeface::Ptr ZephrinLookAndFeel::embeddedFace (bool bold, bool italic)
{
    // Bold counts 1 and italic 2, which must match the order of both arrays below: bold italic
    // gives 3, the last entry.
    const int index = (bold ? 1 : 0) + (italic ? 2 : 0);

    if (faces[index] == nullptr)
    {
        using namespace LookAndFeelData;
        const char* const data[] { LiberationSansRegular_ttf, LiberationSansBold_ttf,
                                   LiberationSansItalic_ttf, LiberationSansBoldItalic_ttf };
        const int sizes[] { LiberationSansRegular_ttfSize, LiberationSansBold_ttfSize,
                            LiberationSansItalic_ttfSize, LiberationSansBoldItalic_ttfSize };
        // Made on first use and kept. A null result is not remembered as a failure, so the next
        // request tries again.
        faces[index] = juce::Typeface::createSystemTypefaceFor (data[index], (size_t) sizes[index]);
    }

    return faces[index];
}

juce::Typeface::Ptr ZephrinLookAndFeel::condensedFace (bool bold)
{
    // A reference to the slot, so the face created below stays stored for the next call.
    auto& face = condensedFaces[bold ? 1 : 0];

    if (face == nullptr)
    {
        using namespace LookAndFeelData;
        face = bold ? juce::Typeface::createSystemTypefaceFor (DejaVuSansCondensedBold_ttf, (size_t) DejaVuSansCondensedBold_ttfSize)
                    : juce::Typeface::createSystemTypefaceFor (DejaVuSansCondensed_ttf, (size_t) DejaVuSansCondensed_ttfSize);
    }

    return face;
}

bool ZephrinLookAndFeel::isInstalledFamily (const juce::String& family)
{
    // A separate flag, not an empty list, marks the work as done, so a system that reports no
    // fonts is asked only once. Fonts installed later go unnoticed for as long as this object
    // lives.
    if (! familiesRead)
    {
        installedFamilies = juce::Font::findAllTypefaceNames();
        familiesRead = true;
    }

    return installedFamilies.contains (family);
}

//==============================================================================
int ZephrinLookAndFeel::getDefaultScrollbarWidth()
{
    return 11;
}

// Square buttons take their colours from the named table, round ones also from their own
// properties. The colour JUCE passes in is ignored, so setting a button's colour ids does not
// change its face here.
void ZephrinLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool highlighted, bool down)
{
    const auto w = button.getWidth(), h = button.getHeight();

    if (! isRoundStyle (button))
    {
        const char* face = nullptr;

        // A switched-on button rests in the pushed colour and turns to the normal one while held,
        // so a press is visible in either state. Hover does not alter its face, only its outline.
        if (button.getToggleState())
            face = down ? "button-normal" : "button-pushed";
        else
            face = down ? "button-pushed" : highlighted ? "button-hover" : "button-normal";

        const char* outline = nullptr;

        // True also when a child component has the focus.
        if (button.hasKeyboardFocus (true))
            outline = highlighted || down ? "button-outline-focused-hover-pushed" : "button-focused";
        else
            outline = highlighted || down ? "button-outline-hover-pushed" : "button-outline-normal";

        g.setColour (getNamedColour (face));
        g.fillRect (0, 0, w, h);
        g.setColour (getNamedColour (outline));
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 1.0f);
        return;
    }

    // A missing "curveSize" reads as 0 and is raised to 1; a value of 8 stays 8.
    const auto corner = juce::jmax ((float) button.getProperties()["curveSize"], 1.0f);
    // The button's own back colour shows only at rest. Without one the face is transparent and the
    // parent shows through.
    const auto faceColour = highlighted || down ? getNamedColour ("button-pushed")
                                                : colourProperty (button, "backButtonColor").value_or (juce::Colours::transparentBlack);
    // The outline is stroked centred on this shape, so a one-pixel inset keeps its outer half from
    // being clipped. A 30 by 20 button gives 28 by 18; a width below 2 gives 0 instead of a
    // negative size.
    const juce::Rectangle<float> shape (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0));

    g.setColour (faceColour);
    g.fillRoundedRectangle (shape, corner);
    g.setColour (down ? juce::Colours::black : highlighted ? juce::Colours::darkgrey : juce::Colours::lightgrey);
    g.drawRoundedRectangle (shape, corner, 1.0f);
}

void ZephrinLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    auto colour = getNamedColour (down ? "button-text-pushed" : highlighted ? "button-text-hover" : "button-text-normal");

    if (isRoundStyle (button))
    {
        // White at rest, because a round button may have no face of its own and then stands on the
        // dark panel. The face lights up on hover or press, where the dark text colour is kept.
        if (! highlighted && ! down)
            colour = juce::Colours::white;

        if (! button.isEnabled())
            colour = getNamedColour ("button-text-disabled");
    }

    // Applied last, so a button's own text colour wins over hover, pressed and disabled alike.
    if (auto own = colourProperty (button, "textColor"))
        colour = *own;

    g.setColour (colour);
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred, true);
}

void ZephrinLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                      bool ticked, bool enabled, bool highlighted, bool down)
{
    auto* toggle = dynamic_cast<juce::ToggleButton*> (&component);

    // Group id 0 means the toggle is in no radio group; such check boxes, and components that are
    // not toggles, get the standard V4 box.
    if (toggle == nullptr || toggle->getRadioGroupId() == 0)
    {
        LookAndFeel_V4::drawTickBox (g, component, x, y, w, h, ticked, enabled, highlighted, down);
        return;
    }

    // The first match wins: a disabled button ignores hover and press, and a press outranks hover.
    const auto state = ! toggle->isEnabled() ? StateImage::disabled
                     : down                  ? StateImage::pushed
                     : highlighted           ? StateImage::hover
                                             : StateImage::normal;
    juce::Rectangle<int> area (juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h));
    (ticked ? radioOnImage : radioOffImage).Paint (g, state, false, 0.0f, &area);
}

void ZephrinLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height,
                                          double progress, const juce::String& text)
{
    g.setColour (lightGreyColor);
    g.fillRect (0, 0, width, height);
    g.setColour (accentColor);
    // Starts one pixel in, leaving a grey line at the top and left. With width 200 and progress
    // 0.25 it covers x 1 to 50; at 1.0 it ends at the right edge.
    g.fillRect (1, 1, (int) (width * progress) - 1, height - 1);
    g.setColour (inkColor);
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1, 0.0f);
}

juce::Font ZephrinLookAndFeel::getPopupMenuFont()
{
    return menuFont;
}

void ZephrinLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool buttonDown,
                                       int, int, int, int, juce::ComboBox&)
{
    g.setColour (lightGreyColor);
    g.fillAll();

    const auto natural = menuArrowImage.mainBounds;
    const auto w = natural.getWidth(), h = natural.getHeight();
    // The arrow is drawn six pixels narrower than its picture, flush with the right edge and
    // centred in height. A 20 by 10 picture in a 100 by 24 box gives x 86, y 7, width 14, height
    // 10.
    juce::Rectangle<int> area (width - w + 6, height / 2 - h / 2, w - 6, h);
    menuArrowImage.Paint (g, buttonDown ? StateImage::pushed : StateImage::normal, false, 0.0f, &area);
}

void ZephrinLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool,
                                                          bool isMouseOver, bool isMouseDragging)
{
    // At rest nothing is painted, so the bar shows whatever lies behind it until the mouse reaches
    // it.
    if (isMouseOver || isMouseDragging)
    {
        g.setColour (accentColor);
        g.fillRect (0, 0, w, h);
    }
}

//==============================================================================
int ZephrinLookAndFeel::getApiLevelForLabel (juce::Label& label) const
{
    // The label's owner is asked first; a negative answer means it has no level to give.
    if (labelOwnerApiLevel != nullptr)
    {
        const auto own = labelOwnerApiLevel (label);

        if (own >= 0)
            return own;
    }

    // A repaint must not start a virtual machine, least of all after the last instance closed.
    auto* engine = JavaEngine::mEngine;
    // Without an engine the level is 0, which puts drawLabel on its path for levels below 33.
    return engine != nullptr ? engine->GetCachedAPIVersion() : 0;
}

// Paints background, text and outline in that order. The API level affects only labels whose
// "multiLine" property is exactly "on", where it selects how the text block is placed vertically.
void ZephrinLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto w = label.getWidth(), h = label.getHeight();
    const auto border = label.getBorderSize();

    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // During editing the editor component shows the text, so only the outline colour is prepared
    // here.
    if (label.isBeingEdited())
    {
        if (label.isEnabled())
            g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    else
    {
        // Disabled labels get half the alpha for text and outline; the background keeps its full
        // strength.
        const auto factor = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        g.setColour (fadedBy (label.findColour (juce::Label::textColourId), factor));
        g.setFont (font);

        const juce::Rectangle<int> textArea (border.getLeft(), border.getTop(),
                                             w - border.getLeftAndRight(), h - border.getTopAndBottom());
        const auto justification = label.getJustificationType();

        if (label.getProperties()["multiLine"].toString() != "on")
        {
            // The line limit is the number of whole lines that fit, but at least one: an area 40
            // high with a font 15 high allows 2, an area 10 high allows 1.
            g.drawFittedText (label.getText(), textArea, justification,
                              juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                              label.getMinimumHorizontalScale());
        }
        else
        {
            juce::GlyphArrangement glyphs;
            // The y value is the first line's baseline, one font height below the top border:
            // border 1 and font 15 give 16. Only the horizontal flags are passed, since the
            // vertical placing is done below.
            glyphs.addJustifiedText (font, label.getText(), (float) border.getLeft(),
                                     (float) border.getTop() + font.getHeight(), (float) textArea.getWidth(),
                                     juce::Justification (justification.getOnlyHorizontalFlags()), 0.0f);
            float offset = 0.0f;

            if (getApiLevelForLabel (label) >= 33)
            {
                // JUCE places the whole block in the area, vertically as well, so offset stays 0.
                // Centred text taller than the area runs over at the top and the bottom.
                glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), (float) textArea.getX(), (float) textArea.getY(),
                                      (float) textArea.getWidth(), (float) textArea.getHeight(), justification);
            }
            else
            {
                juce::Rectangle<float> textBounds;

                for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
                {
                    const auto box = glyphs.getGlyph (i).getBounds();

                    // Boxes without width or height would distort the union. The first real box
                    // replaces the empty start value, because a union with that would stretch the
                    // bounds to the origin.
                    if (box.getWidth() != 0.0f && box.getHeight() != 0.0f)
                        textBounds = textBounds.isEmpty() ? box : textBounds.getUnion (box);
                }

                const auto available = (float) textArea.getHeight();
                const auto textHeight = textBounds.getHeight();

                // Area 40 and text 24 move the block down by 8 when centred, by 16 at the bottom.
                // Top-aligned text, or text that does not fit, is not moved, so its first lines
                // stay in view.
                if (available > textHeight)
                {
                    if (justification.testFlags (juce::Justification::verticallyCentred))
                        offset = (available - textHeight) * 0.5f;
                    else if (justification.testFlags (juce::Justification::bottom))
                        offset = available - textHeight;
                }
            }

            glyphs.draw (g, juce::AffineTransform::translation (0.0f, offset));
        }

        g.setColour (fadedBy (label.findColour (juce::Label::outlineColourId), factor));
    }

    // The top border's size is the line thickness on all four sides.
    g.drawRect (0, 0, w, h, border.getTop());
}

//==============================================================================
void ZephrinLookAndFeel::playAlertSound()
{
    MenuPresenter::get().playAlertSound();
}

juce::CaretComponent* ZephrinLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    // The editor that asks for the caret takes ownership.
    return new QuietCaret (keyFocusOwner);
}

int ZephrinLookAndFeel::getTabButtonSpaceAroundImage()
{
    return 0;
}

void ZephrinLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();

    // The front tab keeps the pushed colour even without the mouse; hover shows only on the
    // others.
    g.setColour (getNamedColour (isMouseDown || button.isFrontTab() ? "button-pushed"
                                 : isMouseOver                       ? "button-hover"
                                                                     : "button-normal"));

    auto& bar = button.getTabbedButtonBar();
    const auto count = bar.getNumTabs();
    int index = -1;

    for (int i = count - 1; i >= 0; --i)
        if (bar.getTabButton (i) == &button)
            index = i;

    // A lone tab counts as first and not as last, so only its left side is rounded.
    const bool first = index == 0, last = ! first && index == count - 1;
    // The shape reaches 5 pixels past the button on the sides that should look square, and the
    // button's clipping cuts those corners off. With width 80 the first tab spans 0 to 85 and
    // shows only its top left corner rounded; the last spans -5 to 80 and shows only the top
    // right.
    const juce::Rectangle<float> rounded (first ? 0.0f : -5.0f, 0.0f, w + 5.0f, h + 5.0f);
    const juce::Rectangle<float> plain (0.0f, 0.0f, w, h);

    if (first || last)
        g.fillRoundedRectangle (rounded, 5.0f);
    else
        g.fillRect (plain);

    const bool active = isMouseOver || isMouseDown;

    if (button.hasKeyboardFocus (false))
        g.setColour (getNamedColour (active ? "button-outline-focused-hover-pushed" : "button-outline-focused-normal"));
    else
        g.setColour (getNamedColour (active ? "button-outline-hover-pushed" : "button-outline-normal"));

    if (first || last)
        g.drawRoundedRectangle (rounded, 5.0f, 1.0f);
    else
        g.drawRect (plain, 1.0f);

    g.setColour (getNamedColour (isMouseDown ? "button-text-pushed" : isMouseOver ? "button-text-hover" : "button-text-normal"));
    // Leaves 4 pixels free on each side, so a tab 80 wide has 72 for one line of text; tabs
    // narrower than 8 get 0 rather than a negative width.
    g.drawFittedText (button.getButtonText(), 4, 0, juce::jmax (button.getWidth() - 8, 0), juce::jmax (button.getHeight(), 0),
                      juce::Justification::centred, 1, 0.0f);
}

void ZephrinLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int width, int height,
                                                     int titleSpaceX, int titleSpaceW, const juce::Image*,
                                                     bool drawTitleTextOnLeft)
{
    // The colour comes from this look, not from the window, so a colour set on a single window
    // does not change its title bar.
    g.setColour (window.isActiveWindow() ? findColour (SafeDialogColourIds::titleBarColourId) : juce::Colour (0xffbda800));
    g.fillRect (0, 0, width, height);

    g.setColour (findColour (SafeDialogColourIds::titleTextColourId));
    // Keeps the text clear of the one-pixel outline: height 26 leaves 24, and a height below 2
    // leaves 0.
    g.drawText (window.getName(), titleSpaceX, 1, titleSpaceW, juce::jmax (height, 2) - 2,
                drawTitleTextOnLeft ? juce::Justification::centredLeft : juce::Justification::centred, true);

    g.setColour (juce::Colours::grey);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

juce::Button* ZephrinLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Null for the minimise and maximise types means the window gets no such button.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    using namespace LookAndFeelData;
    // The image cache shares the decoded pictures, so opening further windows need not decode them
    // again while they stay cached.
    const auto normal = juce::ImageCache::getFromMemory (closenormal_png, closenormal_pngSize);
    const auto over = juce::ImageCache::getFromMemory (closeover_png, closeover_pngSize);
    const auto down = juce::ImageCache::getFromMemory (closedown_png, closedown_pngSize);

    auto button = std::make_unique<juce::ImageButton> ("Go Away");
    // The three leading flags size the button to the picture, rescale the picture with the button
    // and keep its proportions. Full opacity with a transparent overlay shows the pictures
    // unchanged. The closing 0 is the alpha threshold for clicks, so transparent corners respond
    // too.
    button->setImages (true, true, true,
                       normal, 1.0f, juce::Colours::transparentWhite,
                       over, 1.0f, juce::Colours::transparentWhite,
                       down, 1.0f, juce::Colours::transparentWhite, 0.0f);

    // The document window takes ownership.
    return button.release();
}
