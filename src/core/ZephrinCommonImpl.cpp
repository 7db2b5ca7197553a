#include "core/ZephrinCommonImpl.h"

#include "widgets/ThreadSafeZephrinComponentManager.h"

ZephrinCommonImpl::ZephrinCommonImpl (ZephrinObjects* objectsToUse)
    : objects (objectsToUse),
      updateQueue (std::make_unique<ThreadSafeZephrinComponentManager>())
{
}

ZephrinCommonImpl::~ZephrinCommonImpl() = default;
