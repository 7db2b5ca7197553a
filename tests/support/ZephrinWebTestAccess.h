#pragma once

#include "store/ZephrinWeb.h"

/** The web client's private records, for tests that must put a record in a state that only a
    transfer in flight would give it. */
class ZephrinWebTestAccess
{
public:
    static ZephrinWeb::TPublishRequest& publishRecord (ZephrinWeb& web)  { return web.publishRequest; }
    static ZephrinWeb::TUserInfo& userInfo (ZephrinWeb& web)             { return web.userInfo; }
    static bool workerIdle (ZephrinWeb& web)                            { return web.workerIdle; }
    static bool stopWorker (ZephrinWeb& web)                            { return web.StopWorker(); }
};
