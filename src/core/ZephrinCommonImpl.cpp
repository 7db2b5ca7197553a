/*
 * Answers what Java natives and widgets ask about one plug-in instance by following pointers from
 * ZephrinObjects to the rack, interface, preset manager or processor. The pointers are not owned
 * and not cached: each query reads them anew, and a missing link gives null, false or an empty
 * position instead of an error, so callers have to test the result.
 */
#include "core/ZephrinCommonImpl.h"

#include "core/ZephrinObjects.h"
#include "core/PluginProcessor.h"
#include "interface/ZephrinInterface.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgrViewport.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "routing/Cable.h"
#include "routing/CableMgr.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"

ZephrinCommonImpl::ZephrinCommonImpl (ZephrinObjects* objectsToUse)
    : objects (objectsToUse),
      updateQueue (std::make_unique<ThreadSafeZephrinComponentManager>())
{
}

// Defined here because the header only forward-declares the queue's class, and unique_ptr needs
// the whole type to delete it.
ZephrinCommonImpl::~ZephrinCommonImpl() = default;

bool ZephrinCommonImpl::fileDialogOpen() const
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    return rack != nullptr && rack->bModalDialogShowing;
}

ModulePanel* ZephrinCommonImpl::findModule (jlong moduleID) const
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    // The cast keeps the low 32 bits of Java's 64-bit ID, so -1 is looked up as 4294967295.
    return rack != nullptr ? rack->findModuleByID (static_cast<unsigned int> (moduleID)) : nullptr;
}

void ZephrinCommonImpl::hideCablesOver (juce::Rectangle<int> screenArea, bool hide)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* layer = rack != nullptr ? rack->cableMgr.get() : nullptr;

    if (layer == nullptr)
        return;

    // A null source component means screen coordinates, which are converted to the cable layer's
    // own before the search.
    for (auto& cable : layer->GetCablesInRect (layer->getLocalArea (nullptr, screenArea)))
    {
        if (cable != nullptr)
        {
            cable->hidden = hide;
            // Setting the flag alone draws nothing; this asks for the repaint.
            cable->Invalidate();
        }
    }
}

juce::Viewport* ZephrinCommonImpl::rackViewport() const
{
    auto* ui = objects != nullptr ? objects->mainInterface : nullptr;
    return ui != nullptr ? ui->GetCabinetMgrViewport() : nullptr;
}

//==============================================================================
juce::AudioPluginFormatManager* ZephrinCommonImpl::pluginFormats()
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    return rack != nullptr ? &rack->GetPluginFormatManager() : nullptr;
}

juce::DocumentWindow* ZephrinCommonImpl::currentPluginEditor()
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    return rack != nullptr ? rack->currentPluginEditor.getComponent() : nullptr;
}

void ZephrinCommonImpl::setCurrentPluginEditor (juce::DocumentWindow* window)
{
    if (auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr)
        rack->currentPluginEditor = window;
}

juce::ActionBroadcaster* ZephrinCommonImpl::rackMessages()
{
    // The rack is both broadcaster and component: rackComponent gives the same object under its
    // other base type.
    return objects != nullptr ? objects->cabinetMgr : nullptr;
}

juce::ActionBroadcaster* ZephrinCommonImpl::presetMessages()
{
    return objects != nullptr ? objects->presetManager : nullptr;
}

juce::Component* ZephrinCommonImpl::rackComponent()
{
    return objects != nullptr ? objects->cabinetMgr : nullptr;
}

juce::Component* ZephrinCommonImpl::mainInterfaceComponent()
{
    return objects != nullptr ? objects->mainInterface : nullptr;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ZephrinCommonImpl::hostPosition() const
{
    auto* processor = objects != nullptr ? objects->processor : nullptr;
    return processor != nullptr ? processor->hostPlayHead.read() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
}
