#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The pictures of the case skins: side strips, backgrounds and rails, kept in JUCE's image cache
    and drawn once per skin, when their pixels are first read or drawn. */
class CaseSkinImages
{
public:
    /** The ten case skin names, in the order the rack offers them. */
    static juce::StringArray GetNames();

    /** Height of a skin's side strips: most are 360, a few skins tile shorter strips. */
    static int GetSideHeight (const juce::String& skin);

    /** A side strip, 15 pixels wide. */
    static juce::Image GetSideImage (const juce::String& skin, bool right, bool selected);

    /** A cabinet background, 755 by 360. */
    static juce::Image GetBackgroundImage (const juce::String& skin, bool selected);

    /** A rail strip above or below the cabinets, 755 by 23. */
    static juce::Image GetRailImage (const juce::String& skin, bool top);

    static constexpr int sideWidth = 15;
    static constexpr int backgroundWidth = 755;
    static constexpr int backgroundHeight = 360;
    static constexpr int railWidth = 755;
    static constexpr int railHeight = 23;

private:
    static juce::Colour baseColour (const juce::String& skin);
};
