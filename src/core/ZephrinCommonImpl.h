#pragma once

#include "ZephrinCommon.h"
#include "media/PluginRack.h"
#include "widgets/WidgetHost.h"

#include <memory>

struct ZephrinObjects;
class ThreadSafeZephrinComponentManager;

/** The native side of the Java natives of one plug-in instance: the entry library calls these
    methods on the instance's object. Natives without a target in natives.tsv give the empty result. */
class ZephrinCommonImpl : public ZephrinCommon,
                          public WidgetHost,
                          public PluginRack
{
public:
    explicit ZephrinCommonImpl (ZephrinObjects* objects);
    ~ZephrinCommonImpl() override;

    // The natives that natives.tsv binds to a class function, generated from it.
    #include "ZephrinCommonForwarders.h"

    ThreadSafeZephrinComponentManager* getUpdateQueue() const override  { return updateQueue.get(); }
    ModulePanel* findModule (jlong moduleID) const override;
    bool fileDialogOpen() const override;
    void hideCablesOver (juce::Rectangle<int> screenArea, bool hide) override;
    juce::Viewport* rackViewport() const override;

    juce::AudioPluginFormatManager* pluginFormats() override;
    juce::DocumentWindow* currentPluginEditor() override;
    void setCurrentPluginEditor (juce::DocumentWindow* window) override;
    juce::ActionBroadcaster* rackMessages() override;
    juce::ActionBroadcaster* presetMessages() override;
    juce::Component* rackComponent() override;
    juce::Component* mainInterfaceComponent() override;
    juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition() const override;

    ZephrinObjects* const objects;

    /** The widget update queue of the instance's rack, drained on the message thread. */
    std::unique_ptr<ThreadSafeZephrinComponentManager> updateQueue;
};
