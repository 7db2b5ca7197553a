#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;

/** What a hosted plug-in needs of the instance above it: the rack's plug-in formats, its current
    plug-in editor, the messages of in-window dialogs and of the preset browser, the components
    its windows are placed by, and the host's transport. The instance's natives object provides it. */
class PluginRack
{
public:
    virtual ~PluginRack() = default;

    /** The rack's format manager, made on first use; null without a rack. Message thread. */
    virtual juce::AudioPluginFormatManager* pluginFormats() = 0;

    /** The editor window that showed last in this rack, or null. Message thread. */
    virtual juce::DocumentWindow* currentPluginEditor() = 0;
    virtual void setCurrentPluginEditor (juce::DocumentWindow* window) = 0;

    /** Where in-window dialogs announce themselves; null without a rack. */
    virtual juce::ActionBroadcaster* rackMessages() = 0;

    /** Where the drop-down preset browser announces itself; null without a preset manager. */
    virtual juce::ActionBroadcaster* presetMessages() = 0;

    /** The rack view, in which the rack's message boxes show; null without a rack. */
    virtual juce::Component* rackComponent() = 0;

    /** The instance's main interface component, or null. */
    virtual juce::Component* mainInterfaceComponent() = 0;

    /** The host's transport as the processor copied it at the start of its last block; empty
        outside a processor. Any thread; allocates nothing. */
    virtual juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition() const = 0;

    /** The instance's natives object when it provides this, else null. */
    static PluginRack* of (const ZephrinObjects* objects);
};
