/*
 * Queues and carries out the transfers of products, pictures and sounds, and the request that has
 * the store prepare builds. Callers queue work under the object's own lock; the worker's
 * Thread_Handle methods move each record from state 0 (idle) to 1 (to be connected) to 2
 * (connecting or reading), one step or chunk at a time. That lock is let go during network waits,
 * so a serial number tells afterwards whether the transfer still belongs to its record. Complete
 * transfers gather in finishedDownloads, from which Thread_Handle_FinishedDownloads hands them to
 * the catalog and tells the listeners.
 */
#include "store/ZephrinWeb.h"

#include "core/ZephrinConstants.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_map>
#include <vector>

namespace
{
// Compared whole and in exact case, so a reply type that carries a parameter after a semicolon
// does not match. Only application/zip is later treated as a zipped file.
const juce::StringArray acceptedProductTypes { "application/octet-stream", "application/zip",
                                               "application/x-dosexec", "application/x-xar" };

juce::int64 nowMs()
{
    return juce::Time::currentTimeMillis();
}

/** A reply header by its name in any letter case. */
juce::String header (const juce::StringPairArray& headers, const juce::String& name)
{
    // Keys and values are parallel arrays, so the index of the matching key picks its value. With
    // several names that differ only in case, the first one wins.
    const auto& keys = headers.getAllKeys();

    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].equalsIgnoreCase (name))
            return headers.getAllValues()[i];

    return {};
}

/** The text after filename=" up to the next quote (the rest without one); empty without it. */
juce::String announcedFileName (const juce::String& disposition)
{
    // The quote is part of the marker: filename="kit.zip" gives kit.zip, while filename=kit.zip
    // without quotes gives an empty name.
    const juce::String marker ("filename=\"");

    if (! disposition.contains (marker))
        return {};

    return disposition.fromFirstOccurrenceOf (marker, false, false).upToFirstOccurrenceOf ("\"", false, false);
}

/** The order of a queue's entries after moving each id's first entry to the place `to`, one id
    after the other, found in one pass: the moved entries end there in the order of their last
    move, the latest first; the entries before `to` stay, the rest keep their order. An id whose
    first entry lies before `to` does not move. */
std::vector<int> orderAfterMoves (int size, const juce::StringArray& ids, int to, const std::function<const juce::String& (int)>& idOf)
{
    // Maps each id to the place of its last mention in ids, as a later move overrides an earlier
    // one. For entries A B C D, ids D B and to = 0, the moved list sorts to B, D and the result is
    // 1, 3, 0, 2, that is B D A C, the same as moving D and then B to the front.
    std::unordered_map<juce::String, int> lastMove;

    for (int i = 0; i < ids.size(); ++i)
        lastMove[ids[i]] = i;

    std::vector<std::pair<int, int>> moved;
    std::vector<int> order, rest;

    for (int i = 0; i < size; ++i)
    {
        if (const auto found = lastMove.find (idOf (i)); found != lastMove.end())
        {
            const auto move = found->second;
            // The id is used up by its first entry, so a second entry with the same id counts as
            // unmoved and keeps its order among the rest.
            lastMove.erase (found);

            if (i >= to)
            {
                moved.push_back ({ move, i });
                continue;
            }
        }

        (i < to ? order : rest).push_back (i);
    }

    // The latest move comes first because each single move would have pushed the earlier ones one
    // place back.
    std::sort (moved.begin(), moved.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    for (const auto& entry : moved)
        order.push_back (entry.second);

    order.insert (order.end(), rest.begin(), rest.end());
    return order;
}

// Expects order to name each index of entries exactly once. The elements are moved out, so an
// index left out would lose its entry and a repeated one would add an emptied element.
template <typename Element>
void reorder (juce::Array<Element>& entries, const std::vector<int>& order)
{
    juce::Array<Element> reordered;
    reordered.ensureStorageAllocated (entries.size());

    for (auto i : order)
        reordered.add (std::move (entries.getReference (i)));

    entries.swapWith (reordered);
}
}

//==============================================================================
bool ZephrinWeb::TDownloadPool::Downloading (juce::String productID)
{
    // A product counts as downloading while it waits as well as while a slot holds it. The pool
    // does not take the owner's main lock here, so the caller has to hold it.
    for (auto& item : waiting)
        if (item.productID == productID)
            return true;

    // The state must be checked along with the id, since a cancelled slot goes idle but keeps its
    // last id.
    for (auto* slot : slots)
        if (slot->state != 0 && slot->download.id == productID)
            return true;

    return false;
}

// Gives the ids for which Downloading would answer true, as a snapshot. A caller that queues more
// items has to add their ids to the set itself, as DownloadProducts does.
std::unordered_set<juce::String> ZephrinWeb::TDownloadPool::PooledIds() const
{
    std::unordered_set<juce::String> ids;
    ids.reserve ((size_t) (waiting.size() + slots.size()));

    for (const auto& item : waiting)
        ids.insert (item.productID);

    for (const auto* slot : slots)
        if (slot->state != 0)
            ids.insert (slot->download.id);

    return ids;
}

// Works as if each id were moved to the front in turn, so the last id given ends up first: waiting
// A B C D with ids C A becomes A C B D. Ids that are not waiting, such as those already in a slot,
// have no effect.
void ZephrinWeb::TDownloadPool::BumpDownloadsToFront (const juce::StringArray& productIDs)
{
    if (productIDs.isEmpty())
        return;

    // The lambda names its return type because a plain one would return a copy, and the reference
    // that orderAfterMoves gets through std::function would then point to a destroyed string.
    reorder (waiting, orderAfterMoves (waiting.size(), productIDs, 0, [this] (int i) -> const juce::String& { return waiting.getReference (i).productID; }));
}

void ZephrinWeb::TDownloadPool::BumpDownloadToFront (juce::String productID)
{
    for (int i = 0; i < waiting.size(); ++i)
    {
        if (waiting.getReference (i).productID == productID)
        {
            waiting.move (i, 0);
            return;
        }
    }
}

// Takes out the first waiting entry with this id and leaves a transfer already in a slot alone.
// TakeFrontItem uses it to drop the front once a slot has it.
void ZephrinWeb::TDownloadPool::RemoveProductFromDownload (juce::String productID)
{
    for (int i = 0; i < waiting.size(); ++i)
    {
        if (waiting.getReference (i).productID == productID)
        {
            waiting.remove (i);
            return;
        }
    }
}

// Replaces the slots by n idle ones and so gives up what the old ones were receiving, while the
// waiting items stay queued. The worker may be in a network wait for an old slot; it looks the
// slot up again afterwards and must not keep a pointer to it across the wait.
void ZephrinWeb::TDownloadPool::SetMaxDownloads (int n)
{
    // The worker holds the stream it is reading outside the slot, so clearing the slots alone
    // would not end that read.
    if (owner != nullptr)
        for (auto* slot : slots)
            owner->CancelTransferStream (slot->serial);

    slots.clear();
    maxDownloads = n;

    for (int i = 0; i < n; ++i)
        slots.add (new TDownloadFileRequestObj());
}

// Empties the queue and idles the busy slots. A slot keeps its serial, but its state 0 tells a
// returning worker that the transfer is over; if the slot has been taken again by then, the new
// serial tells it.
void ZephrinWeb::TDownloadPool::CancelDownloads()
{
    for (auto* slot : slots)
    {
        if (slot->state == 0)
            continue;

        // A read by the worker right now ends at once; the worker drops what it read.
        if (owner != nullptr)
            owner->CancelTransferStream (slot->serial);

        // This covers a stream that rests in the slot between two chunks. During a read the slot's
        // pointer is null and only CancelTransferStream reaches the stream.
        if (slot->inputStream != nullptr)
            slot->inputStream->cancel();

        slot->inputStream.reset();
        slot->state = 0;
        slot->statusCode = 0;
        slot->parsedReply = juce::String();
        slot->errorText.clear();
        slot->download.data.reset();
        slot->download.percentDone = 0;
    }

    waiting.clear();
}

//==============================================================================
void ZephrinWeb::TakeFrontItem (TDownloadFileRequestObj& slot, bool fromProducer)
{
    // The queue must not be empty, as getFirst would otherwise give a default item; the callers
    // make sure of it. The item is copied because its entry is removed further down.
    const auto front = downloadPool.waiting.getFirst();

    // A call from the producing side sets up the whole record and fresh headers. When the worker
    // refills a slot that just ended, the asking component and the headers of the earlier transfer
    // stay in use.
    if (fromProducer)
        StartGetRecord (slot);

    slot.state = 1;
    slot.download.type = "product";
    // A build below 1 means no particular one: 0 asks for "latest", 7 asks for "7".
    slot.download.build = front.compatibleBuild < 1 ? juce::String ("latest") : juce::String (front.compatibleBuild);
    slot.download.id = front.productID;
    slot.download.fileName.clear();
    slot.download.data.reset();
    slot.download.bytesReceived = 0;
    slot.download.percentDone = 0;
    slot.download.item = front;
    // Pictures and sounds draw from the same counter, so a serial names one transfer among all
    // three kinds. Counting up before use leaves 0 free to mean no transfer.
    slot.serial = ++downloadPool.lastSerial;
    // The limit on preparing runs from here. A retry after a 202 answer does not pass through this
    // method and so does not restart the clock.
    slot.takenAt = nowMs();
    downloadPool.RemoveProductFromDownload (front.productID);

    if (fromProducer)
        slot.extraHeaders = BearerHeaders();
}

void ZephrinWeb::DownloadProduct (TCatItem item)
{
    if (IsSharedInstallMode())
        return;

    // One item goes the same way as many, so the checks of the id and of duplicates are made in
    // one place.
    juce::Array<TCatItem> one;
    one.add (item);
    DownloadProducts (std::move (one));
}

void ZephrinWeb::DownloadProducts (juce::Array<TCatItem> items)
{
    const juce::ScopedLock sl (*this);

    // The pool's ids are looked up in a set, the items it holds already moved to the front in one
    // pass and the log written once: a scan, a move and a line for each of ten thousand owned
    // products held the message thread for seconds.
    auto pooled = downloadPool.PooledIds();
    // Ids to be moved up gather here and are applied together, either before a slot takes the
    // front or at the end.
    juce::StringArray bumped, lines;
    // The first few added are named: a line for each of thousands told nothing more.
    constexpr int kAddedLogged = 20;
    int added = 0;
    downloadPool.waiting.ensureStorageAllocated (downloadPool.waiting.size() + items.size());

    for (auto& item : items)
    {
        // The id becomes part of an address and, later, of a folder name: store ids only.
        if (! Catalog::IsStoreProductId (item.productID))
        {
            lines.add ("ZephrinWeb -> Refused a download of the product id \"" + item.productID + "\"");
            continue;
        }

        // Products already held are moved up instead of being queued twice. An id held by a slot
        // gets here too, but the move passes over it because it is not in the waiting list.
        if (pooled.count (item.productID) > 0)
        {
            bumped.add (item.productID);
            continue;
        }

        if (++added <= kAddedLogged)
            lines.add ("ZephrinWeb -> Adding " + item.name + " for download.");

        // Must come before the next line moves the item away and its id with it. It also makes a
        // second mention in the same call a move to the front instead of another entry.
        pooled.insert (item.productID);
        downloadPool.waiting.add (std::move (item));
        ++numDownloadsQueued;

        // The first idle slot takes the front of the queue, which need not be the item just added.
        // With no idle slot the item waits until FinishDownloadSlot refills one.
        for (auto* slot : downloadPool.slots)
        {
            if (slot->state == 0)
            {
                // The slot takes the front that the bumps so far made.
                downloadPool.BumpDownloadsToFront (bumped);
                bumped.clearQuick();
                TakeFrontItem (*slot, true);
                break;
            }
        }
    }

    downloadPool.BumpDownloadsToFront (bumped);

    // With 25 items added, the first 20 are named and this line reports 5 more.
    if (added > kAddedLogged)
        lines.add ("ZephrinWeb -> Adding " + juce::String (added - kAddedLogged) + " more for download.");

    if (! lines.isEmpty())
        juce::Logger::writeToLog (lines.joinIntoString ("\n"));

    WakeWorker();
}

// The item at place i belongs to the id at place i, so items must be at least as long as imageIds.
// The items come by value because those that are queued are moved out of the array.
void ZephrinWeb::DownloadImages (const juce::StringArray& imageIds, juce::Array<TCatItem> items)
{
    const juce::ScopedLock sl (*this);
    auto& record = imageRequest;

    // Waiting ids are found in a set and moved up in one pass: a scan and a move for each of ten
    // thousand placeholders held the message thread for seconds.
    std::unordered_set<juce::String> waiting (record.waitingIDs.begin(), record.waitingIDs.end()), arrived;
    juce::StringArray movedUp;

    // finishedDownloads also holds products and sounds, whose ids must not be taken for those of
    // pictures.
    for (const auto& finished : finishedDownloads)
        if (finished.type == "image")
            arrived.insert (finished.id);

    record.waitingIDs.ensureStorageAllocated (record.waitingIDs.size() + imageIds.size());
    record.waitingItems.ensureStorageAllocated (record.waitingItems.size() + items.size());

    // Applies the gathered moves behind the first entry: waiting A B C D with C and D asked for
    // again becomes A D C B. It has to run before an entry is taken from the front and once more
    // at the end.
    const auto moveUp = [&]
    {
        if (movedUp.isEmpty())
            return;

        // The order is worked out before either array changes, because it reads the ids in place.
        // Applying the same order to both arrays keeps each item at the place of its id.
        const auto order = orderAfterMoves (record.waitingIDs.size(), movedUp, 1, [&] (int i) -> const juce::String& { return record.waitingIDs[i]; });
        reorder (record.waitingIDs.strings, order);
        reorder (record.waitingItems, order);
        movedUp.clearQuick();
    };

    for (int i = 0; i < imageIds.size(); ++i)
    {
        const auto& imageId = imageIds[i];

        // The id names a cache file: plain names only.
        if (! Catalog::IsPlainImageId (imageId))
            continue;

        // A picture that failed comes no better by asking again: each rebuild of the library would.
        if (zephWebVars.accessToken.isEmpty() || failedPictureIds.count (imageId) > 0)
            continue;

        // Under way, or arrived and waiting to be stored: a picture is asked for once a session.
        if ((record.state != 0 && record.download.id == imageId) || arrived.count (imageId) > 0)
            continue;

        // One already waiting moves right behind the first.
        if (waiting.count (imageId) > 0)
        {
            movedUp.add (imageId);
            continue;
        }

        record.waitingIDs.add (imageId);
        record.waitingItems.add (std::move (items.getReference (i)));
        waiting.insert (imageId);

        // A busy record takes the next picture by itself in EndMediaTransfer, so the id only has
        // to wait.
        if (record.state != 0)
            continue;

        moveUp();
        // The picture under way leaves both waiting arrays, unlike a sound, which stays at the
        // front of its list until it ends. The id is passed by reference to the array's first
        // entry, so that entry may be removed only after the start.
        record.download.item = record.waitingItems.getFirst();
        record.waitingItems.remove (0);
        StartMediaRecord (record, record.download, "image", record.waitingIDs[0]);
        waiting.erase (record.waitingIDs[0]);
        record.waitingIDs.remove (0);
    }

    moveUp();
}

// Counts only products that a slot holds; one that still waits gives false here, though the pool's
// Downloading gives true for it.
bool ZephrinWeb::IsCurrentlyDownloading (juce::String productId)
{
    const juce::ScopedLock sl (*this);

    for (auto* slot : downloadPool.slots)
        if (slot->state != 0 && slot->download.id == productId)
            return true;

    return false;
}

// Gives 100 for a product that no slot holds, which includes one still waiting in the queue. A
// negative count also reads as 100, and larger values are capped there.
int ZephrinWeb::PercentDownloaded (juce::String productId)
{
    const juce::ScopedLock sl (*this);

    for (auto* slot : downloadPool.slots)
        if (slot->download.id == productId)
            return slot->download.percentDone >= 0 ? juce::jmin (100, slot->download.percentDone) : 100;

    return 100;
}

juce::String ZephrinWeb::CurrentProductDownloading()
{
    const juce::ScopedLock sl (*this);

    // With several busy slots the first in slot order is reported, not the one that started first.
    for (auto* slot : downloadPool.slots)
        if (slot->state != 0)
            return slot->download.id;

    return {};
}

juce::String ZephrinWeb::CurrentDownloadingProduct()
{
    const juce::ScopedLock sl (*this);

    // The first busy slot alone decides: the name is given up to 99 percent, and at 100 the answer
    // is empty even if a later slot is busy.
    for (auto* slot : downloadPool.slots)
        if (slot->state != 0)
            return slot->download.percentDone <= 99 ? slot->download.item.name : juce::String();

    return {};
}

// Ends a read in which the worker is blocked, but only if it serves this very transfer. It takes
// streamLock alone, and holding it through cancel keeps the stream alive, as the worker clears
// currentStream under the same lock before it lets the stream go.
void ZephrinWeb::CancelTransferStream (juce::int64 serial)
{
    const juce::ScopedLock sl (streamLock);

    if (serial != 0 && workerSlotSerial == serial && currentStream != nullptr)
        currentStream->cancel();
}

void ZephrinWeb::CancelDownloads (bool restartThread)
{
    juce::Logger::writeToLog ("ZephrinWeb::CancelDownloads(" + juce::String (restartThread ? "true" : "false") + ")");
    bool stopped = false;

    // The worker calls this with false when a store answer ends everything, since a thread cannot
    // wait for its own end. A restart asked for on the worker's own thread is skipped for the same
    // reason.
    if (restartThread && isThreadRunning() && juce::Thread::getCurrentThread() != this)
    {
        // Comes before the main lock is taken, because a worker that returns from a network wait
        // needs that lock to go on.
        StopWorker();
        stopped = true;
    }

    {
        const juce::ScopedLock sl (*this);
        // Drops what waits or is being received, for products and pictures. Finished transfers not
        // yet stored, the sounds and the prepare request are not touched here.
        downloadPool.CancelDownloads();
        ResetImageRequest();
        numDownloadsQueued = 0;
        numDownloadsFinished = 0;
        numDownloadsFailed = 0;
    }

    // The worker is started again only if it was stopped above, so a thread that was not running
    // stays that way.
    if (stopped)
        startThread();

    juce::Logger::writeToLog ("ZephrinWeb::CancelDownloads exit");
}

//==============================================================================
std::unique_ptr<juce::WebInputStream> ZephrinWeb::ConnectTransfer (juce::int64 serial, const juce::URL& url, const juce::String& headers,
                                                                   juce::StringPairArray& replyHeaders, int& status)
{
    // Frees the main lock while the store is awaited. The lock is re-entrant and is let go by one
    // level only, so the caller must hold it exactly once or other threads stay blocked for the
    // whole wait.
    const juce::ScopedUnlock su (*this);

    {
        const juce::ScopedLock sl (streamLock);
        workerSlotSerial = serial;
    }

    auto stream = MyCreateInputStream (url, false, headers, &replyHeaders, &status);

    // Declared after the unlock above, so streamLock is released before the main lock is taken
    // back. CancelTransferStream may be called with the main lock held and then take streamLock;
    // waiting for them in the opposite order here could deadlock.
    const juce::ScopedLock sl (streamLock);
    workerSlotSerial = 0;
    return stream;
}

int ZephrinWeb::ReadTransferChunk (juce::int64 serial, juce::WebInputStream& stream, int wanted, bool& broken)
{
    // One buffer, made at the first read, serves all transfers. That works because the worker
    // reads one chunk at a time and AppendChunk copies it before the next read.
    if (chunkBuffer == nullptr)
        chunkBuffer.malloc (kChunkBytes);

    // As in ConnectTransfer, the caller must hold the main lock exactly once. Everything it knew
    // about its slot or record may have changed when this returns.
    const juce::ScopedUnlock su (*this);

    {
        // From here until the pointer is cleared, a cancel with this serial can reach the stream.
        const juce::ScopedLock sl (streamLock);
        workerSlotSerial = serial;
        currentStream = &stream;
    }

    const auto got = stream.read (chunkBuffer, juce::jmin (wanted, kChunkBytes));
    broken = stream.isError();

    const juce::ScopedLock sl (streamLock);
    workerSlotSerial = 0;
    currentStream = nullptr;
    return got;
}

// Copies the chunk just read behind the bytes already received. The caller must have asked for no
// more than total minus bytesReceived, or the capped block could not hold it. The block may be
// larger than its content, so bytesReceived and not the block's size tells how much has arrived.
void ZephrinWeb::AppendChunk (TZephrinDownload& download, int got, juce::int64 total)
{
    if (got <= 0)
        return;

    // Growth starts at 65536 bytes and then at least doubles, which keeps copying rare. For a
    // total of 1000000, a first chunk of 40000 makes 65536 bytes, a second one needs 80000 and
    // makes 131072, and the last step stops at 1000000 instead of 1048576.
    auto& data = download.data;
    const auto before = download.bytesReceived;
    const auto needed = (size_t) (before + got);

    // Grows with what arrives, never past the announced length.
    if (data.getSize() < needed)
        data.setSize ((size_t) juce::jmin (total, juce::jmax ((juce::int64) needed, (juce::int64) data.getSize() * 2, (juce::int64) 65536)));

    data.copyFrom (chunkBuffer, (size_t) before, (size_t) got);
    download.bytesReceived = before + got;
}

// Gives each slot one step per round. Another round follows only if a slot took a new item, so
// that item is connected in this same call; otherwise the remaining chunks are left to later
// passes.
void ZephrinWeb::Thread_Handle_File_Downloads()
{
    for (;;)
    {
        bool tookNew = false;

        for (int i = 0;; ++i)
        {
            if (threadShouldExit())
                return;

            // Held for one slot's step only, so that callers get in between two slots. The slot
            // count is read under it, because SetMaxDownloads can change it between steps.
            const juce::ScopedLock sl (*this);

            // Nothing transfers while the store is told which builds to get ready.
            if (prepareRequest.state != 0 || i >= downloadPool.slots.size())
                break;

            // The call stands first in the expression because || would otherwise skip the
            // remaining slots once one of them had taken a new item.
            tookNew = ServeDownloadSlot (i) || tookNew;
        }

        if (! tookNew)
            return;
    }
}

// Takes the slot one step further: connect, wait for a build, read a chunk or fail. Returns true
// only if the slot ended its item and took another from the queue. The caller holds the main lock,
// which is let go during the network wait.
bool ZephrinWeb::ServeDownloadSlot (int index)
{
    auto* slot = downloadPool.slots[index];

    if (slot->state == 1)
    {
        // Set by a 202 answer: until this time has passed, the slot stays in state 1 and is passed
        // over.
        if (nowMs() <= slot->notBefore)
            return false;

        slot->state = 2;
        slot->inputStream.reset();
        // The serial, address and headers are copied because the slot may be refilled or deleted
        // while the lock is free.
        const auto serial = slot->serial;
        slot->url = juce::URL (GetBaseURL() + "/api/products/" + slot->download.id + "/builds/" + slot->download.build
                               + "/download" + "?" + "api_version=" + juce::String (ApiVersion()));
        const auto url = slot->url;
        const auto headers = slot->extraHeaders;
        juce::Logger::writeToLog ("Started Download for file " + slot->download.id);

        // The reply goes into locals, so the wait without the lock never writes to a slot that
        // another thread may use. It reaches the slot only after the check below.
        juce::StringPairArray replyHeaders { false };
        int status = 0;
        auto stream = ConnectTransfer (serial, url, headers, replyHeaders, status);

        // Cancelled or replaced meanwhile: what came back belongs to nobody.
        slot = downloadPool.slots[index];

        // The slot is null if the pool shrank, has another serial if it was taken again, and has
        // another state if it was cancelled. The stream in the local is then dropped.
        if (slot == nullptr || slot->serial != serial || slot->state != 2)
            return false;

        slot->statusCode = status;
        slot->responseHeaders = replyHeaders;
        slot->inputStream = std::move (stream);

        if (slot->inputStream == nullptr)
        {
            juce::Logger::writeToLog ("Download product failed. ID " + slot->download.id + " . Webstream == nullptr - timeout");
            slot->state = 0;
            // With no connection at all, the waiting products are dropped too instead of being
            // tried one after the other.
            downloadPool.CancelDownloads();
            // The strip said a download was under way: it hears that nothing is.
            AddDoneMessage();
        }

        return false;
    }

    if (slot->state != 2 || slot->inputStream == nullptr || slot->statusCode == 0)
        return false;

    const auto status = slot->statusCode;

    // The store accepted the request but the build is not ready. The slot keeps its item and asks
    // again later.
    if (status == 202)
    {
        // Measured from when the slot took the item, across all retries. With a limit of 60000 ms
        // and a retry wait of 5000 ms, it asks about every 5 s and gives up at the first 202 that
        // comes after more than 60 s.
        if (nowMs() - slot->takenAt > maxPreparingMs.load())
        {
            slot->errorText = "Download product failed. ID " + slot->download.id + " . Still preparing after "
                            + juce::String (maxPreparingMs.load() / 1000) + " s. ";
            juce::Logger::writeToLog (slot->errorText);
            return FinishDownloadSlot (index, "the store did not get the build ready");
        }

        juce::Logger::writeToLog ("Product " + slot->download.item.name + " still preparing - delaying download for a bit.");
        slot->notBefore = nowMs() + preparingRetryMs.load();
        slot->inputStream->cancel();
        // Back to state 1, so the same request is sent again once notBefore has passed.
        slot->state = 1;
        return false;
    }

    if (status == 200)
    {
        passMessages.add (ZW_DOWNLOADING_PRODUCT);
        const auto type = header (slot->responseHeaders, "Content-Type");

        if (acceptedProductTypes.contains (type))
            return ReadDownloadChunk (index);

        juce::Logger::writeToLog ("Download product ID Status Code = " + juce::String (status));
        juce::Logger::writeToLog ("Download product failed. ID " + slot->download.id + " . Type wrong. Type = " + type);
        slot->errorText = "Error code: " + juce::String (status) + ". ";
        return FinishDownloadSlot (index, "the store sent no product file");
    }

    // Any other status ends this item. A 401 also arrives here, and FinishDownloadSlot then ends
    // the whole queue.
    slot->errorText = "Download product failed. ID " + slot->download.id + " . Error code: " + juce::String (status) + ". ";
    juce::Logger::writeToLog (slot->errorText);
    return FinishDownloadSlot (index, "the store answered " + juce::String (status));
}

// Reads one chunk of a product and returns as ServeDownloadSlot does. The length is checked on
// each call, before the block is sized by it.
bool ZephrinWeb::ReadDownloadChunk (int index)
{
    auto* slot = downloadPool.slots[index];
    const auto total = slot->inputStream->getTotalLength();
    const auto id = slot->download.id;

    // The reply says how long it is, within the cap, or nothing is read: a missing, empty or
    // absurd length would otherwise size the block or end the read on a guess.
    juce::String refusal, why;

    if (total < 0)
    {
        refusal = "no length announced";
        why = "the store did not say how long the file is";
    }
    else if (total == 0)
    {
        refusal = "empty reply";
        why = "the store sent an empty file";
    }
    else if (total > kMaxProductBytes)
    {
        refusal = "announced " + juce::String (total) + " bytes, more than " + juce::String (kMaxProductBytes);
        why = "the file is larger than any product";
    }

    if (refusal.isNotEmpty())
    {
        slot->errorText = "Download product failed. ID " + id + " . " + refusal + ". ";
        juce::Logger::writeToLog (slot->errorText);
        return FinishDownloadSlot (index, why);
    }

    const auto serial = slot->serial;
    const auto before = slot->download.bytesReceived;
    // Never asks for more than is still announced, which AppendChunk relies on. The cast to int is
    // sound because the result is at most kChunkBytes.
    const auto wanted = (int) juce::jmin ((juce::int64) kChunkBytes, total - before);
    // The stream leaves the slot for the time of the read. A cancel that clears the slot meanwhile
    // can then not destroy the stream in use; it ends the read through currentStream.
    auto stream = std::move (slot->inputStream);

    bool broken = false;
    const auto got = ReadTransferChunk (serial, *stream, wanted, broken);

    slot = downloadPool.slots[index];

    // Leaving here drops both the chunk and the stream, as the local owns it, and touches nothing
    // of whatever now uses the slot.
    if (slot == nullptr || slot->serial != serial || slot->state != 2)
        return false;

    AppendChunk (slot->download, got, total);
    const auto received = slot->download.bytesReceived;

    // An error reported together with the last byte does no harm, as the file is complete. A read
    // that brings nothing at 900 of 1000 bytes fails the product.
    if (got <= 0 || (broken && received < total))
    {
        slot->errorText = "Download product failed. ID " + id + " . The reply ended at " + juce::String (received)
                        + " of " + juce::String (total) + " bytes. ";
        juce::Logger::writeToLog (slot->errorText);
        return FinishDownloadSlot (index, "the transfer was cut short");
    }

    if (received < total)
    {
        // Computed in 64 bits, since 100 times the count would overflow an int from about 21 MB.
        // The division rounds down, so 999 of 1000 bytes give 99, and 100 is kept for a complete
        // file.
        slot->download.percentDone = (int) (received * 100 / total);
        slot->inputStream = std::move (stream);
        return false;
    }

    juce::Logger::writeToLog ("Finished Download for => " + slot->download.item.name + " product id = " + slot->download.item.productID);
    // A copy goes to the finished list because the slot still needs its own item until
    // FinishDownloadSlot refills or clears it.
    auto finished = slot->download;
    finished.data.setSize ((size_t) total);
    finished.percentDone = 100;

    // This type makes Thread_Handle_FinishedDownloads pass the file to the catalog as zipped.
    if (header (slot->responseHeaders, "Content-Type") == "application/zip")
        finished.type = "zippedFile";

    finished.fileName = announcedFileName (header (slot->responseHeaders, "Content-Disposition"));
    // Judged by the scheme of the address that was asked for.
    finished.bSecureTransfer = slot->url.getScheme().equalsIgnoreCase ("https");
    ++numDownloadsFinished;
    finishedDownloads.add (std::move (finished));
    return FinishDownloadSlot (index);
}

// Ends the slot's item; an empty failure text means success. Returns true if the slot took the
// next waiting item, which makes Thread_Handle_File_Downloads go round once more to connect it.
bool ZephrinWeb::FinishDownloadSlot (int index, const juce::String& failure)
{
    auto* slot = downloadPool.slots[index];

    // The store refused the access token, which the waiting products share, so all of them are
    // cancelled instead of each failing in turn. This item is not noted as a failure of its own.
    if (slot->statusCode == 401)
    {
        OnBadAccessToken (slot->askingComponent.getComponent());
        AddDoneMessage();
        CancelDownloads (false);
        return false;
    }

    if (failure.isNotEmpty())
    {
        // Must be noted before the slot is refilled, because TakeFrontItem overwrites the item.
        failedDownloads.add ({ slot->download.item, failure });
        ++numDownloadsFailed;
    }

    slot->state = 0;
    slot->inputStream.reset();

    if (! downloadPool.waiting.isEmpty())
    {
        TakeFrontItem (*slot, false);
        return true;
    }

    // Clearing the id along with the data makes PercentDownloaded answer 100 for this product from
    // now on.
    slot->download.data.reset();
    slot->download.bytesReceived = 0;
    slot->download.percentDone = 0;
    slot->download.id.clear();
    AddDoneMessage();
    return false;
}

void ZephrinWeb::AddDoneMessage()
{
    // A transfer read after another ended reported work later in the list: the pass must not
    // end on it when the work is over.
    passMessages.removeString (ZW_DONE_DOING_SOMETHING);
    passMessages.add (ZW_DONE_DOING_SOMETHING);
}

//==============================================================================
bool ZephrinWeb::Thread_Handle_FinishedDownloads()
{
    // The lists are swapped out under the lock and worked through without it, so that storing
    // large files does not block callers. Transfers that finish meanwhile land in the emptied
    // lists.
    juce::Array<TZephrinDownload> finished;
    juce::Array<std::pair<TCatItem, juce::String>> failed;

    {
        const juce::ScopedLock sl (*this);
        finished.swapWith (finishedDownloads);
        failed.swapWith (failedDownloads);
    }

    // Messages are collected and sent only after the whole batch has been handled, so a listener
    // finds the files of the batch already stored.
    juce::StringArray arrived;
    bool installedZip = false;

    for (auto& [item, why] : failed)
    {
        catalog->RecordDownloadFailure (item, why, false);
        arrived.add (ZM_PRODUCT_DOWNLOAD_FAILED + item.productID);
    }

    for (auto& download : finished)
    {
        if (download.type == "image")
        {
            // Reads the block in place without a copy, so the download must outlive the stream.
            juce::MemoryInputStream stream (download.data, false);

            // A picture that cannot be kept will not come right by waiting: its users hear so.
            const auto saved = catalog->SaveImage (download.id, stream);

            {
                // Only the sets need the lock, not the saving itself. The arrived set lets
                // NoteUndecodablePicture act later, and the failed set stops further requests for
                // the picture.
                const juce::ScopedLock sl (*this);
                (saved ? arrivedPictureIds : failedPictureIds).insert (download.id);
            }

            if (saved)
                arrived.add (ZM_IMAGE_DOWNLOADED + download.id);
            else
                arrived.add (kImageUnusable + download.id);
        }
        else if (download.type == "sound")
        {
            // A sound that could not be saved sends no message, unlike a picture, whose users are
            // told.
            if (catalog->SaveSound (download.id, download.data))
                arrived.add (ZM_SOUND_DOWNLOADED + download.id);
        }
        else
        {
            const auto zipped = download.type == "zippedFile";

            // Only what was stored is announced: a failed install leaves the product missing,
            // and its tile hears why.
            if (catalog->SaveProduct (download.id, &download.data, zipped, download.fileName, download.bSecureTransfer))
                arrived.add (ZM_PRODUCT_DOWNLOADED + download.id);
            else if (catalog->GetDownloadFailure (download.item).isNotEmpty())
                arrived.add (ZM_PRODUCT_DOWNLOAD_FAILED + download.id);

            installedZip = installedZip || zipped;
        }
    }

    for (auto& message : arrived)
        sendActionMessage (message);

    {
        const juce::ScopedLock sl (*this);

        // Work may have been queued or received while this batch was being stored. The counters
        // then run on, and the message that all is downloaded waits for a later call.
        if (downloadsUnderWay())
            return installedZip;

        numDownloadsQueued = 0;
        numDownloadsFinished = 0;
        numDownloadsFailed = 0;
    }

    if (installedZip)
        sendActionMessage (ZW_ALL_PRODUCTS_DOWNLOADED);

    return installedZip;
}

//==============================================================================
void ZephrinWeb::BuildPrepareBatch()
{
    // Takes at least one id even if the batch size is 0 or less, as the queue would otherwise
    // never shrink. With 120 ids and a batch size of 50, the requests carry 50, 50 and 20. The
    // caller makes sure that ids are pending.
    const auto n = juce::jmin (prepareRequest.pendingIDs.size(), juce::jmax (1, prepareBatchSize));
    juce::StringArray batch;

    for (int i = 0; i < n; ++i)
        batch.add (prepareRequest.pendingIDs[i]);

    // The ids of this batch leave the list, so whatever remains in it means that another request
    // must follow.
    prepareRequest.pendingIDs.removeRange (0, n);
    prepareRequest.url = juce::URL (GetBaseURL() + "/api/products/" + batch.joinIntoString (",") + "/prepare" + "?"
                                    + "api_version=" + juce::String (ApiVersion()) + "&" + ZM_SERVER_API_STRING);
}

void ZephrinWeb::PrepareModulesForDownload (juce::StringArray productIDs)
{
    const juce::ScopedLock sl (*this);

    // Ids become part of the address: store ids only.
    juce::StringArray ids;

    for (auto& id : productIDs)
        if (Catalog::IsStoreProductId (id))
            ids.add (id);

    if (zephWebVars.accessToken.isEmpty() || ids.isEmpty())
        return;

    // A request under way finishes; these ids follow it, so the caller never has to wait.
    if (prepareRequest.state != 0)
    {
        prepareRequest.pendingIDs.addArray (ids);
        return;
    }

    // Sets state 1, which holds back the product transfers until the store has been asked. The
    // address and headers are filled in under the same lock, so the worker never sees a half-built
    // request.
    StartGetRecord (prepareRequest);
    prepareRequest.pendingIDs = ids;
    BuildPrepareBatch();
    prepareRequest.extraHeaders = BearerHeaders();
    WakeWorker();
}

bool ZephrinWeb::IsPreparing()
{
    const juce::ScopedLock sl (*this);
    return prepareRequest.state != 0;
}

bool ZephrinWeb::HasDownloadsPending()
{
    const juce::ScopedLock sl (*this);
    return prepareRequest.state != 0 || downloadsUnderWay();
}

// Takes no lock, so callers must hold it. finishedDownloads also carries pictures and sounds, so
// one that is not yet stored counts as work under way too.
bool ZephrinWeb::downloadsUnderWay() const
{
    if (! downloadPool.waiting.isEmpty() || ! finishedDownloads.isEmpty())
        return true;

    for (auto* slot : downloadPool.slots)
        if (slot->state != 0)
            return true;

    return false;
}

// Does one step per call: state 1 opens the request, state 2 takes its answer and sends the next
// batch or ends. The caller must hold the main lock exactly once, because it is let go while the
// body is read.
void ZephrinWeb::Thread_Handle_PrepareModules()
{
    auto& record = prepareRequest;

    if (record.state == 1)
    {
        juce::Logger::writeToLog ("Prepare Modules For Download => " + record.url.toString (true));

        if (OpenRecord (record))
            passMessages.add (ZM_PREPARING_MODULES);
        else
            juce::Logger::writeToLog ("Bad request for Thread_Handle_PrepareModules() -> Possibly bad access token or no internet");

        return;
    }

    if (record.state != 2 || record.inputStream == nullptr || record.statusCode == 0)
        return;

    const auto status = record.statusCode;
    juce::Logger::writeToLog ("Prepare Modules Status Code = " + juce::String (status));

    if (status == 200)
    {
        juce::String text, error;
        // Taken out of the record so that nothing else can reset the stream during the read
        // without the lock.
        auto stream = std::move (record.inputStream);

        {
            const juce::ScopedUnlock su (*this);
            ReadWholeBody (*stream, text, error);
            stream.reset();
        }

        juce::Logger::writeToLog (text);

        // Checked after the lock is back, so ids that PrepareModulesForDownload added during the
        // read are sent as well. The record stays busy throughout, which is what makes that method
        // add to the list.
        if (! record.pendingIDs.isEmpty())
        {
            BuildPrepareBatch();

            if (OpenRecord (record))
                passMessages.add (ZM_PREPARING_MODULES);
            else
                juce::Logger::writeToLog ("Bad request for Thread_Handle_PrepareModules() -> Possibly bad access token or no internet");

            return;
        }

        passMessages.addIfNotAlreadyThere (ZW_DONE_DOING_SOMETHING);
        ReleaseRecord (record);
        return;
    }

    juce::Logger::writeToLog ("Bad result for prepare.  We are cancelling all pending downloads.");
    // Products whose builds could not be prepared are not tried. The argument is false because the
    // worker itself is running here.
    CancelDownloads (false);
    passMessages.addIfNotAlreadyThere (ZW_DONE_DOING_SOMETHING);

    if (status == 401)
        OnBadAccessToken (record.askingComponent.getComponent());

    record.pendingIDs.clear();
    ReleaseRecord (record);
}

//==============================================================================
void ZephrinWeb::StartGetRecord (TURLRequest& record)
{
    // Remembers which component asked, so that a refused access token can be reported to it. The
    // address and headers are not set here, so the caller or the worker has to supply them before
    // connecting.
    record.askingComponent = rememberedParent.getComponent();
    record.inputStream.reset();
    record.state = 1;
    record.statusCode = 0;
    record.responseHeaders.clear();
    record.bUsePost = false;
}

// The download must be the one that belongs to the record. The address is not set here, as
// ServeMediaCycle builds it from the id when it connects.
void ZephrinWeb::StartMediaRecord (TURLRequest& record, TZephrinDownload& download, const juce::String& type, const juce::String& id)
{
    StartGetRecord (record);
    download.type = type;
    download.id = id;
    download.data.reset();
    download.bytesReceived = 0;
    record.extraHeaders = BearerHeaders();
    WakeWorker();
}

void ZephrinWeb::DownloadImage (juce::String imageId, TCatItem& item)
{
    // The id names a cache file: plain names only.
    if (! Catalog::IsPlainImageId (imageId))
        return;

    const juce::ScopedLock sl (*this);

    // A picture that failed comes no better by asking again: each rebuild of the library would.
    if (zephWebVars.accessToken.isEmpty() || failedPictureIds.count (imageId) > 0)
        return;

    auto& record = imageRequest;

    // Under way, or arrived and waiting to be stored: the tiles that paint meanwhile ask too.
    if (record.state != 0 && record.download.id == imageId)
        return;

    // A picture stays in this list until the worker stores it, and the record may already be busy
    // with another one, so the check above would not find it.
    for (const auto& finished : finishedDownloads)
        if (finished.type == "image" && finished.id == imageId)
            return;

    const auto index = record.waitingIDs.indexOf (imageId);

    if (index >= 0)
    {
        // Place 0 is already next in line. From place 1 on, the id and its item are both put at
        // place 1, which keeps the arrays matched: A B C with C asked for becomes A C B.
        if (index > 0)
        {
            const auto waitingItem = record.waitingItems[index];
            record.waitingIDs.remove (index);
            record.waitingItems.remove (index);
            record.waitingIDs.insert (1, imageId);
            record.waitingItems.insert (1, waitingItem);
        }

        return;
    }

    record.waitingIDs.add (imageId);
    record.waitingItems.add (item);

    if (record.state != 0)
        return;

    record.download.item = record.waitingItems.getFirst();
    record.waitingItems.remove (0);
    StartMediaRecord (record, record.download, "image", record.waitingIDs[0]);
    // Removed only now, because the start was given a reference to this entry.
    record.waitingIDs.remove (0);
}

// Only a picture that arrived and was stored in this session is marked as failed, which stops
// further requests for it. For others nothing changes, so they can still be asked for.
void ZephrinWeb::NoteUndecodablePicture (const juce::String& imageId)
{
    const juce::ScopedLock sl (*this);

    if (arrivedPictureIds.count (imageId) > 0)
        failedPictureIds.insert (imageId);
}

void ZephrinWeb::DownloadSound (juce::String soundId)
{
    if (! Catalog::IsPlainImageId (soundId))
        return;

    const juce::ScopedLock sl (*this);
    auto& record = soundRequest;
    const auto index = record.waitingIDs.indexOf (soundId);

    // The sound being transferred stays at place 0 until it ends, so place 0 needs no change and
    // others move to place 1, behind it: A B C with C asked for becomes A C B.
    if (index >= 0)
    {
        if (index > 0)
            record.waitingIDs.move (index, 1);

        return;
    }

    record.waitingIDs.add (soundId);

    if (record.state != 0)
        return;

    StartMediaRecord (record, record.download, "sound", record.waitingIDs[0]);
}

// Drops the picture under way and those waiting. Setting the serial to 0 makes a worker that
// returns from the network throw its result away, as its own serial is never 0. The ids of failed
// pictures are kept.
void ZephrinWeb::ResetImageRequest()
{
    CancelTransferStream (imageRequest.serial);
    imageRequest.serial = 0;
    imageRequest.waitingIDs.clear();
    imageRequest.waitingItems.clear();
    imageRequest.state = 0;
    imageRequest.inputStream.reset();
    imageRequest.download.data.reset();
    imageRequest.download.bytesReceived = 0;
}

// The reverse of downloadsUnderWay; a change to one must be made in the other. It keeps the start
// of a picture or sound from being announced while product work is going on.
bool ZephrinWeb::ProductDownloadsQuiet()
{
    if (! downloadPool.waiting.isEmpty() || ! finishedDownloads.isEmpty())
        return false;

    for (auto* slot : downloadPool.slots)
        if (slot->state != 0)
            return false;

    return true;
}

// Serves one kind of media until a step returns false, which happens after a connection or a
// chunk, or when nothing is left to do. The lock is taken anew for each step so that callers get
// in between.
void ZephrinWeb::Thread_Handle_Media (bool image)
{
    for (;;)
    {
        if (threadShouldExit())
            return;

        const juce::ScopedLock sl (*this);

        if (! ServeMediaCycle (image))
            return;
    }
}

// Takes the picture or sound record one step further, much as ServeDownloadSlot does for a
// product. Returns true only if a transfer ended and the next waiting id was taken up.
bool ZephrinWeb::ServeMediaCycle (bool image)
{
    TURLRequest& record = image ? static_cast<TURLRequest&> (imageRequest) : static_cast<TURLRequest&> (soundRequest);
    auto& download = image ? imageRequest.download : soundRequest.download;
    // A reference, so that the checks after a network wait see a serial that was changed
    // meanwhile. The id below is a copy, because the record may get another one during the wait.
    auto& serial = image ? imageRequest.serial : soundRequest.serial;
    const juce::String what (image ? "image" : "sound");
    const auto id = download.id;

    // Marks a picture as failed and reports it to the catalog with the announced and the received
    // size; for sounds it does nothing. It must run before EndMediaTransfer, which replaces the
    // item.
    const auto recordMissing = [&] (int imageSize, int amount)
    {
        if (! image)
            return;

        failedPictureIds.insert (id);
        catalog->AddMissingImage (download.item, id, id == download.item.placeholder_id, imageSize, amount);
    };

    if (record.state == 1)
    {
        record.state = 2;

        if (ProductDownloadsQuiet())
            passMessages.add (image ? ZW_DOWNLOADING_IMAGE : ZW_DOWNLOADING_SOUND);

        record.inputStream.reset();
        record.url = juce::URL (GetBaseURL() + "/api/" + what + "s/" + id);
        juce::Logger::writeToLog ("Start Download for " + what + " " + id);
        // Each connection gets a new serial, and the local copy is what the record is compared
        // with after the wait.
        const auto mine = serial = ++downloadPool.lastSerial;
        juce::StringPairArray replyHeaders { false };
        int status = 0;
        const auto url = record.url;
        const auto headers = record.extraHeaders;
        auto stream = ConnectTransfer (mine, url, headers, replyHeaders, status);

        if (record.state != 2 || serial != mine)
            return false;

        record.statusCode = status;
        record.responseHeaders = replyHeaders;
        record.inputStream = std::move (stream);

        if (record.inputStream == nullptr)
        {
            record.state = 0;

            // Without a connection the waiting ids of this kind are dropped as well, not only the
            // current one.
            if (image)
                ResetImageRequest();
            else
                soundRequest.waitingIDs.clear();

            // The start was announced: the strip hears that the transfers are over.
            AddDoneMessage();
        }

        // Reading begins in the next pass.
        return false;
    }

    if (record.state != 2 || record.inputStream == nullptr || record.statusCode == 0)
        return false;

    const auto status = record.statusCode;

    if (status != 200)
    {
        juce::Logger::writeToLog ("Download " + what + " failed. ID " + id + " . Error code: " + juce::String (status) + ". ");
        recordMissing (0, 0);
        return EndMediaTransfer (image);
    }

    static const juce::StringArray imageTypes { "image/png", "image/jpg", "image/jpeg", "image/gif" };
    static const juce::StringArray soundTypes { "audio/mpeg", "audio/mp3", "audio/ogg" };
    const auto type = header (record.responseHeaders, "Content-Type");

    if (! (image ? imageTypes : soundTypes).contains (type))
    {
        juce::Logger::writeToLog ((image ? "Get Image Status Code = " : "Get Sound Status Code = ") + juce::String (status));
        juce::Logger::writeToLog ((image ? "Download image failed. ID " : "Download Sound failed. ID ") + id + " . Type wrong. Type = " + type);
        recordMissing (0, 0);
        return EndMediaTransfer (image);
    }

    const auto total = record.inputStream->getTotalLength();
    const auto cap = image ? kMaxImageBytes : kMaxSoundBytes;

    if (total <= 0 || total > cap)
    {
        juce::Logger::writeToLog ("Download " + what + " failed. ID " + id + " . Announced length " + juce::String (total)
                                  + " is not within 1 to " + juce::String (cap) + " bytes. ");
        // Brings the length into the range of an int: an unknown length stays -1, and 3000000000
        // becomes 2147483647.
        recordMissing ((int) juce::jlimit ((juce::int64) -1, (juce::int64) std::numeric_limits<int>::max(), total), 0);
        return EndMediaTransfer (image);
    }

    const auto before = download.bytesReceived;
    const auto mine = serial;
    // Held locally during the read, so that ResetImageRequest can clear the record without
    // destroying the stream in use.
    auto stream = std::move (record.inputStream);
    bool broken = false;
    const auto got = ReadTransferChunk (mine, *stream, (int) juce::jmin ((juce::int64) kChunkBytes, total - before), broken);

    if (record.state != 2 || serial != mine)
        return false;

    AppendChunk (download, got, total);

    // Checked before the error test, so a transfer with every byte received counts even if the
    // stream reported an error at its end.
    if (download.bytesReceived == total)
    {
        juce::Logger::writeToLog ("Finished Download for " + what + " " + id);
        auto finished = download;
        finished.data.setSize ((size_t) total);
        finishedDownloads.add (std::move (finished));
        return EndMediaTransfer (image);
    }

    if (got <= 0 || broken)
    {
        // Complete only with every announced byte: a short reply is a failure, never a file.
        juce::Logger::writeToLog (image ? "Download image failed/incorrect image size due to no data from server. ID " + id
                                        : "Download sound failed. ID " + id + " . The reply ended at "
                                              + juce::String (download.bytesReceived) + " of " + juce::String (total) + " bytes. ");
        recordMissing ((int) total, (int) download.bytesReceived);
        return EndMediaTransfer (image);
    }

    // Given back for the next chunk, which a later pass reads.
    record.inputStream = std::move (stream);
    return false;
}

// Clears what was received and takes up the next waiting id of the same kind, returning true if
// there was one. The headers of the earlier request are used again, and the state 1 set here makes
// the next step connect.
bool ZephrinWeb::EndMediaTransfer (bool image)
{
    TURLRequest& record = image ? static_cast<TURLRequest&> (imageRequest) : static_cast<TURLRequest&> (soundRequest);
    auto& download = image ? imageRequest.download : soundRequest.download;

    if (record.statusCode == 401)
        OnBadAccessToken (record.askingComponent.getComponent());

    record.inputStream.reset();
    download.data.reset();
    download.bytesReceived = 0;

    // Pictures leave the waiting arrays when they are taken up, so place 0 is already the next
    // one.
    if (image && ! imageRequest.waitingIDs.isEmpty())
    {
        download.type = "image";
        download.id = imageRequest.waitingIDs[0];
        download.item = imageRequest.waitingItems.getFirst();
        imageRequest.waitingIDs.remove (0);
        imageRequest.waitingItems.remove (0);
        record.state = 1;
        return true;
    }

    if (! image)
    {
        // The sound that just ended is still at place 0 and has to go first, or it would be
        // fetched again.
        soundRequest.waitingIDs.remove (0);

        if (! soundRequest.waitingIDs.isEmpty())
        {
            download.type = "sound";
            download.id = soundRequest.waitingIDs[0];
            record.state = 1;
            return true;
        }
    }

    // Reached only when nothing of this kind waits any more.
    AddDoneMessage();
    record.state = 0;
    return false;
}
