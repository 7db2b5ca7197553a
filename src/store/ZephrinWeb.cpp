#include "store/ZephrinWeb.h"

ZephrinWeb* ZephrinWeb::mInstance = nullptr;
int ZephrinWeb::refCount = 0;

ZephrinWeb::ZephrinWeb()
    : catalog (std::make_unique<Catalog>())
{
}

ZephrinWeb::~ZephrinWeb()
{
    if (mInstance == this)
        mInstance = nullptr;
}

ZephrinWeb* ZephrinWeb::getInstance()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (mInstance == nullptr)
        mInstance = new ZephrinWeb();

    return mInstance;
}

void ZephrinWeb::deleteInstance()
{
    JUCE_ASSERT_MESSAGE_THREAD
    delete mInstance;
    mInstance = nullptr;
}

bool ZephrinWeb::IsCurrentlyDownloading (juce::String productId)
{
    const juce::ScopedLock sl (requestLock);
    return downloadPool.contains (productId) || activeDownloads.contains (productId);
}

int ZephrinWeb::PercentDownloaded (juce::String productId)
{
    const juce::ScopedLock sl (requestLock);
    return activeDownloads.contains (productId) ? juce::jlimit (0, 100, activeDownloads[productId]) : 100;
}

void ZephrinWeb::DownloadImage (juce::String imageId, TCatItem&)
{
    if (! Catalog::IsPlainImageId (imageId))
        return;

    const juce::ScopedLock sl (requestLock);
    requestedImages.addIfNotAlreadyThere (imageId);
}

void ZephrinWeb::MoveDownloadToFront (juce::String productId)
{
    const juce::ScopedLock sl (requestLock);
    const auto index = downloadPool.indexOf (productId);

    if (index > 0)
        downloadPool.move (index, 0);
}

void ZephrinWeb::RequestCart (TCartRequestType kind, juce::StringArray ids)
{
    const juce::ScopedLock sl (requestLock);

    if (accessToken.isEmpty())
        return;

    cartRequests.add ({ kind, ids });
}

void ZephrinWeb::AddFreeItemToLibrary (TCatItem& item)
{
    if (item.priceInUSCents != 0)
        return;

    const juce::ScopedLock sl (requestLock);

    if (accessToken.isEmpty())
        return;

    juce::Logger::writeToLog ("Adding Free Item " + item.name);
    orderRequests.add (juce::StringArray (item.productID));
}
