#include "core/ZephrinCommonImpl.h"

#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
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
