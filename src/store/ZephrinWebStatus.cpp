#include "store/ZephrinWeb.h"

ZephrinWeb::TWorkState ZephrinWeb::GetWorkState()
{
    TWorkState work;
    auto underWay = false;

    {
        const juce::ScopedLock client (*this);
        work.productsQueued = numDownloadsQueued;
        work.productsFinished = numDownloadsFinished;
    }

    {
        const juce::ScopedLock sl (requestLock);
        work.imagesWaiting = requestedImages.size();
        work.productsWaiting = downloadPool.size();
        work.slotBusy = activeDownloads.size() > 0;

        for (juce::HashMap<juce::String, int>::Iterator it (activeDownloads); it.next();)
        {
            work.currentID = it.getKey();
            underWay = it.getValue() < 100;
            break;
        }
    }

    // The catalog's lock is never taken inside the request lock.
    TCatItem item;

    if (underWay && catalog != nullptr && catalog->GetItemByID (work.currentID, item) >= 0)
        work.currentName = item.name;

    return work;
}
