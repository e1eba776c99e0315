#include "applicationservices.h"

ApplicationServices::ApplicationServices()
    : recorder_(RecorderServices::system(capture_))
{
    surfaces_.install();
    webPlayer_.install();
}

// The members go in the reverse order; each registry uninstalls itself as it goes.
ApplicationServices::~ApplicationServices() = default;
