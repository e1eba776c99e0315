#include "sharednetwork.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QPointer<QNetworkAccessManager> manager;

// Runs first thing in the application object's teardown. Left to go with the application's other
// children, the manager would be deleted after the application is half gone, while its HTTP thread
// may still deliver an event through it.
void deleteSharedManager()
{
    delete manager.data();
}

} // namespace

QNetworkAccessManager &sharedNetworkAccessManager()
{
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        qAddPostRoutine(deleteSharedManager);
    }
    return *manager;
}
