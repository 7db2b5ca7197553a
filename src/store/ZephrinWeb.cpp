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
