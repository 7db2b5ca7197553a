#pragma once

#include "ui/foundation/FallbackTypeface.h"
#include "ui/foundation/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's look: one object per process, made JUCE's default by the first interface and
    deleted with the last plug-in instance. It draws every JUCE control of every instance from a
    fixed colour scheme, a named colour table and a few embedded images, and resolves every
    typeface. Message thread only; no lock. */
class ZephrinLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Use Init: the process shares one. */
    ZephrinLookAndFeel();
    ~ZephrinLookAndFeel() override;

    /** The instance, built and made JUCE's default on first use. */
    static ZephrinLookAndFeel* Init();

    /** Deletes the instance, if any; the last plug-in instance does, before the SVG cache goes. */
    static void deleteInstance();

    /** Installs the typeface, colour ids, named colours and radio images; Init runs it once. */
    void SetUpDefaultColorScheme();

    /** The named colour, or transparent black for a name not in the table (case matters). */
    juce::Colour getNamedColour (const juce::String& name) const;

    /** The module API level that places word-wrapped labels: the owning module's when known,
        else the Java engine's. Never starts the engine; 0 without one. */
    int getApiLevelForLabel (juce::Label& label) const;

    //==============================================================================
    int getDefaultScrollbarWidth() override;
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                      bool ticked, bool enabled, bool highlighted, bool down) override;
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                          double progress, const juce::String& text) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool buttonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int width, int height,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool isVerticalBar,
                                          bool isMouseOver, bool isMouseDragging) override;
    int getTabButtonSpaceAroundImage() override;
    void drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;

    /** Through the presenter, silent in production: JUCE's own writes a bell character to the
        host's standard output for every disabled command's key and click beside a modal window. */
    void playAlertSound() override;

    /** A caret that blinks only while its editor has the focus. */
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    /** The one typeface look-up: "Arial", the default sans-serif name and any family this machine
        lacks get the embedded face of the font's style. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    //==============================================================================
    /** The module API level of a label's owner (-1 when it has none); installed by the layer
        that knows modules, so this one need not. */
    using LabelOwnerApiLevel = int (*) (juce::Label&);
    static LabelOwnerApiLevel labelOwnerApiLevel;

    static ZephrinLookAndFeel* zlf;

    StateImage menuArrowImage;
    StateImage radioOnImage;
    StateImage radioOffImage;
    juce::HashMap<juce::String, juce::Colour> namedColors { 101 };
    juce::Font menuFont;
    juce::Colour lightGreyColor, midGreyColor, darkGreyColor, greyColor, panelColor, accentColor, inkColor;

private:
    /** The face a font's name stands for, before missing characters are given another. */
    juce::Typeface::Ptr namedFace (const juce::Font& font);
    juce::Typeface::Ptr withFallback (juce::Typeface::Ptr face);
    juce::Typeface::Ptr embeddedFace (bool bold, bool italic);
    /** The embedded condensed face that stands for "Oswald". */
    juce::Typeface::Ptr condensedFace (bool bold);
    bool isInstalledFamily (const juce::String& family);

    juce::Typeface::Ptr faces[4];
    juce::Typeface::Ptr condensedFaces[2];
    juce::StringArray installedFamilies;
    bool familiesRead = false;
    FallbackTypeface::Faces::Ptr sharedFallbacks;
    std::map<juce::Typeface*, juce::Typeface::Ptr> fallbackFaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinLookAndFeel)
};
