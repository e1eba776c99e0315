/*
 * Hands out one manager; the weak pointer becomes null if the application deletes it, and the next
 * call makes another.
 */
#include "sharednetwork.h"

#include <QCoreApplication>
#include <QPointer>

QNetworkAccessManager &sharedNetworkAccessManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *manager;
}
