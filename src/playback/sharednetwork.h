#pragma once

#include <QNetworkAccessManager>

// The process-wide network access manager, made on first use on the main thread and owned by the
// application object, which deletes it first thing as it goes. Main thread only.
QNetworkAccessManager &sharedNetworkAccessManager();
