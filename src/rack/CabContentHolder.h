#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The component the rack viewport scrolls: it holds the rack and follows the rack's size as
    the zoom scales it, so the scroll range covers the zoomed rack. */
class CabContentHolder : public juce::Component,
                         public juce::ComponentListener
{
public:
    CabContentHolder() = default;
    ~CabContentHolder() override;

    /** Starts following the component (null stops); the holder never owns it. */
    void Follow (juce::Component* component);

    /** The size the followed component takes with its transform, in the holder's coordinates. */
    juce::Rectangle<int> FollowedArea() const;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

private:
    juce::WeakReference<juce::Component> followed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabContentHolder)
};
