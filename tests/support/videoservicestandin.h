#pragma once

#include "localhttpserver.h"

#include <QImage>
#include <QJsonArray>
#include <QList>
#include <QRect>
#include <QString>

// A stand-in for the video service's IFrame player API, served from 127.0.0.1 with the test's page
// origin. Its YT.Player replaces the player element with a green area that fills the page, records the
// options it was created with, reports ready on the next turn, and records every call made on it and
// every press on its area. Records reach the test as requests to the same server, so they can be read
// from any process.
//
// Each record is a JSON array: ["Player", elementId, options, typeof onReady], ["playVideo"],
// ["pauseVideo"], ["seekTo", seconds, allowSeekAhead], ["setVolume", volume], ["mute"], ["unMute"],
// ["mousedown"], and once, after the first playVideo, ["media", "playing"] when the page could start
// sound of its own (without a user gesture) or ["media", error name] when the browser refused it.
// The stand-in starts at 4 s, unstarted; playVideo makes it playing and pauseVideo
// paused; seekTo moves its time.
class VideoServiceStandIn {
public:
    VideoServiceStandIn();

    bool isListening() const { return server.isListening(); }
    // "http://127.0.0.1:PORT": the page origin to configure.
    QString origin() const;
    // origin() + "/iframe_api".
    QString scriptURL() const;

    // Whether the stand-in's green player area covers `area` of `image`: its corners and centre.
    static bool showsPlayer(const QImage &image, const QRect &area);

    // Records made so far are left out from now on.
    void forgetRecords() { forgotten_ = server.requestTargets().size(); }

    // Every record so far, in the order the pages made them (pages in the order they were loaded).
    QList<QJsonArray> records() const;
    // The first element of each record.
    QStringList recordNames() const;
    int count(const QString &name) const { return recordNames().count(name); }
    // Records after the first `skip` ones.
    QList<QJsonArray> recordsAfter(qsizetype skip) const { return records().mid(skip); }

    LocalHttpServer server;

private:
    qsizetype forgotten_ = 0;
};
