#include "applicationservices.h"

#include "sharednetwork.h"

ApplicationServices::ApplicationServices()
    : recorder_(RecorderServices::system(capture_))
    , logos_(sharedNetworkAccessManager(), {}, LogoDiskCache::inCacheFolder)
{
    surfaces_.install();
    webPlayer_.install();
    logos_.install();
}

// The members go in the reverse order; each registry uninstalls itself as it goes.
ApplicationServices::~ApplicationServices() = default;
