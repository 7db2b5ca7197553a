#pragma once

#include <juce_core/juce_core.h>

/** The toolkit's LV2 hosting hands a plug-in's editor the plug-in's URI without its fragment
    ("…/dpl" for "…/dpl#stereo"); editors that check the URI then refuse to start, and the
    toolkit asks the screen about a window that was never made. The editor libraries' descriptor
    functions, which the toolkit looks up by name, are replaced by ones whose editors get the
    whole URI of the plug-in being shown. Editor libraries are kept loaded once loaded. */
class Lv2UiPluginUri
{
public:
    /** While one lives, an editor made for a plug-in whose URI is this one without the fragment
        gets this one; afterwards, the last one shown of that plug-in does. Message thread. */
    class ScopedPlugin
    {
    public:
        explicit ScopedPlugin (const juce::String& uri);
        ~ScopedPlugin();

    private:
        juce::String previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedPlugin)
    };

    /** The descriptor function to give out for an editor library's own. */
    static void* descriptorFunctionFor (void* original);

    /** The URI an editor is to get, given the one the toolkit hands it. */
    static juce::String wholeUri (const char* handed);
};
