#include "core/ZephrinCommonImpl.h"

#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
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

ZephrinCommonImpl::~ZephrinCommonImpl() = default;

bool ZephrinCommonImpl::fileDialogOpen() const
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    return rack != nullptr && rack->bModalDialogShowing;
}

ModulePanel* ZephrinCommonImpl::findModule (jlong moduleID) const
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    return rack != nullptr ? rack->findModuleByID (static_cast<unsigned int> (moduleID)) : nullptr;
}

void ZephrinCommonImpl::hideCablesOver (juce::Rectangle<int> screenArea, bool hide)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* layer = rack != nullptr ? rack->cableMgr.get() : nullptr;

    if (layer == nullptr)
        return;

    for (auto& cable : layer->GetCablesInRect (layer->getLocalArea (nullptr, screenArea)))
    {
        if (cable != nullptr)
        {
            cable->hidden = hide;
            cable->Invalidate();
        }
    }
}

juce::Viewport* ZephrinCommonImpl::rackViewport() const
{
    auto* ui = objects != nullptr ? objects->mainInterface : nullptr;
    return ui != nullptr ? ui->GetCabinetMgrViewport() : nullptr;
}
