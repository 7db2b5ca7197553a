/*
 * Copies the download counters, the waiting counts and the first busy slot into one struct while
 * the object's lock is held.
 */
#include "store/ZephrinWeb.h"

ZephrinWeb::TWorkState ZephrinWeb::GetWorkState()
{
    TWorkState work;
    const juce::ScopedLock client (*this);
    work.productsQueued = numDownloadsQueued;
    work.productsFinished = numDownloadsFinished;
    work.productsFailed = numDownloadsFailed;
    // A request whose state is not 0 counts on top of the queued ones: 3 waiting IDs then give 4.
    work.imagesWaiting = imageRequest.waitingIDs.size() + (imageRequest.state != 0 ? 1 : 0);
    work.productsWaiting = downloadPool.waiting.size();
    work.handOffsWaiting = finishedDownloads.size();

    for (auto* slot : downloadPool.slots)
    {
        if (slot->state != 0)
        {
            work.slotBusy = true;
            work.currentID = slot->download.id;

            if (slot->download.percentDone <= 99)
                work.currentName = slot->download.item.name;

            break;
        }
    }

    return work;
}
