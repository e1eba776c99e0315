/*
 * Serves a small player script from a local HTTP server and rebuilds what the pages did from the
 * requests that script sends back. The constructor registers the script and the reporting path;
 * each report travels in the query string of a request. records() then reads the server's list of
 * request targets, sorts and decodes them, and recordNames() reduces the result to names. The
 * server's list is the only storage, so both functions work it out afresh on each call.
 */
#include "videoservicestandin.h"

#include <QColor>
#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>
#include <tuple>

namespace {

// Each report carries the page's time origin and a counter that starts at 0 on every page, because
// separate fetches may arrive out of order. JSON leaves out functions, so the type of onReady is
// recorded beside the options. onReady is called from a zero timeout, after the constructor has
// returned the player to the page. The sound has 8000 samples of 2 bytes, so its data size is
// 16000 and the RIFF size 36 + 16000 = 16036.
const char standInScript[] = R"JS(
(function () {
    var sequence = 0;
    // One second of 8 kHz mono sound (silence, but an audio track that is not muted, which is what
    // the browser's autoplay rule looks at).
    function audibleMedia() {
        var samples = 8000, bytes = new DataView(new ArrayBuffer(44 + samples * 2));
        var text = function (at, value) {
            for (var i = 0; i < value.length; ++i) bytes.setUint8(at + i, value.charCodeAt(i));
        };
        text(0, 'RIFF'); bytes.setUint32(4, 36 + samples * 2, true); text(8, 'WAVEfmt ');
        bytes.setUint32(16, 16, true); bytes.setUint16(20, 1, true); bytes.setUint16(22, 1, true);
        bytes.setUint32(24, 8000, true); bytes.setUint32(28, 16000, true); bytes.setUint16(32, 2, true);
        bytes.setUint16(34, 16, true); text(36, 'data'); bytes.setUint32(40, samples * 2, true);
        var audio = new Audio(URL.createObjectURL(new Blob([bytes], {type: 'audio/wav'})));
        audio.loop = true;
        return audio;
    }
    function record(entry) {
        fetch('/record?page=' + performance.timeOrigin + '&n=' + (sequence++) +
              '&entry=' + encodeURIComponent(JSON.stringify(entry)), {cache: 'no-store'});
    }
    window.YT = {
        PlayerState: {UNSTARTED: -1, ENDED: 0, PLAYING: 1, PAUSED: 2, BUFFERING: 3, CUED: 5},
        Player: function (elementId, options) {
            var self = this, state = -1, time = 4;
            record(['Player', elementId, options, typeof (options.events && options.events.onReady)]);
            var area = document.createElement('div');
            area.id = elementId;
            area.style.cssText = 'width:100%;height:100%;background:rgb(0,200,80)';
            area.addEventListener('mousedown', function () { record(['mousedown']); });
            document.getElementById(elementId).replaceWith(area);
            self.getPlayerState = function () { return state; };
            self.getCurrentTime = function () { return time; };
            var triedMedia = false;
            self.playVideo = function () {
                record(['playVideo']);
                state = 1;
                if (!triedMedia) {
                    triedMedia = true;
                    audibleMedia().play().then(function () { record(['media', 'playing']); },
                                               function (error) { record(['media', error.name]); });
                }
            };
            self.pauseVideo = function () { record(['pauseVideo']); state = 2; };
            self.seekTo = function (seconds, allowSeekAhead) {
                record(['seekTo', seconds, allowSeekAhead]);
                time = seconds;
            };
            self.setVolume = function (volume) { record(['setVolume', volume]); };
            self.mute = function () { record(['mute']); };
            self.unMute = function () { record(['unMute']); };
            setTimeout(function () { options.events.onReady({target: self}); }, 0);
        }
    };
    // As the service's script does once it has loaded: the page's own script has run by then.
    document.addEventListener('DOMContentLoaded', function () { window.onYouTubeIframeAPIReady(); });
})();
)JS";

} // namespace

VideoServiceStandIn::VideoServiceStandIn()
{
    LocalHttpServer::Response script;
    script.body = standInScript;
    script.contentType = "text/javascript";
    server.setResponse(QStringLiteral("/iframe_api"), script);
    // The body is empty because the request itself carries the record.
    server.setResponse(QStringLiteral("/record"), {200, "", "text/plain"});
}

QString VideoServiceStandIn::origin() const
{
    return server.url(QString()).toString();
}

QString VideoServiceStandIn::scriptURL() const
{
    return origin() + QStringLiteral("/iframe_api");
}

bool VideoServiceStandIn::showsPlayer(const QImage &image, const QRect &area)
{
    // QRect's right and bottom edges are inclusive: for an area of 100 by 50 at (0, 0) the last
    // point is (99, 49), still inside.
    for (const QPoint point :
         {area.topLeft(), area.topRight(), area.center(), area.bottomLeft(), area.bottomRight()}) {
        const QColor colour = image.pixelColor(point);
        // The area is painted rgb(0, 200, 80); the limits leave room for small colour shifts. A
        // pixel of (10, 190, 90) passes, while white fails on red.
        if (colour.green() < 150 || colour.red() > 60 || colour.blue() > 130)
            return false;
    }
    return true;
}

QList<QJsonArray> VideoServiceStandIn::records() const
{
    struct Record {
        double page;
        int n;
        QJsonArray entry;
    };
    QList<Record> found;
    // The skipped count covers requests of every kind, script loads included, so it has to be
    // applied before the records are picked out.
    for (const QString &target : server.requestTargets().mid(forgotten_)) {
        if (!target.startsWith(QLatin1String("/record?")))
            continue;
        const QUrlQuery query(target.mid(target.indexOf(u'?') + 1));
        // Full decoding turns %5B%22mute%22%5D back into ["mute"], which the JSON parser needs.
        const QString entry = query.queryItemValue(QStringLiteral("entry"), QUrl::FullyDecoded);
        found.append({query.queryItemValue(QStringLiteral("page")).toDouble(),
                      query.queryItemValue(QStringLiteral("n")).toInt(),
                      QJsonDocument::fromJson(entry.toUtf8()).array()});
    }
    // The page comes first, since counters restart with each page: (1000, 0), (1000, 1), (2000,
    // 0). Equal keys keep their order of arrival.
    std::stable_sort(found.begin(), found.end(), [](const Record &a, const Record &b) {
        return std::tie(a.page, a.n) < std::tie(b.page, b.n);
    });
    QList<QJsonArray> entries;
    for (const Record &record : found)
        entries.append(record.entry);
    return entries;
}

QStringList VideoServiceStandIn::recordNames() const
{
    QStringList names;
    // An entry that did not parse as an array is empty here and gives an empty name.
    for (const QJsonArray &record : records())
        names.append(record.first().toString());
    return names;
}
