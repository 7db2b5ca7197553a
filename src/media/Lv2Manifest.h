#pragma once

#include <juce_core/juce_core.h>

/** Finds the plug-ins an LV2 bundle offers from its manifest, so that a bundle folder, or a file
    in it, can be loaded by a host that takes plug-in URIs only. The manifest is outside input:
    its size is capped and it is read by a small Turtle reader that follows no links. */
class Lv2Manifest
{
public:
    /** Manifests larger than this are refused. */
    static constexpr juce::int64 maxBytes = 1024 * 1024;

    /** The bundle a path names: the path when it is a folder ending in ".lv2" holding a
        "manifest.ttl", else such a folder that holds the path as a direct child; else none. */
    static juce::File bundleOf (const juce::File& path);

    /** The URIs of the bundle's manifest that are typed lv2:Plugin, in the order written; empty
        when the manifest is missing, too large or names none. */
    static juce::StringArray pluginUris (const juce::File& bundle);

    /** The same for Turtle text, relative IRIs resolved against base. */
    static juce::StringArray pluginUrisIn (const juce::String& turtle, const juce::String& base);

    /** Whether the text starts with a URI scheme ("urn:", "http:", ...). */
    static bool hasUriScheme (const juce::String& text);
};
