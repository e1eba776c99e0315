#pragma once

#include "playlistentry.h"
#include "playlistparser.h"
#include "sourcerouter.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <variant>

// Why a playlist could not be loaded, as the user reads it after "Could not open playlist: ".
struct PlaylistFailure {
    QString reason;
    friend bool operator==(const PlaylistFailure &, const PlaylistFailure &) = default;
};

// A loaded list: its entries and what its #EXTM3U line says.
using PlaylistLoadOutcome = std::variant<ParsedPlaylist, PlaylistFailure>;

struct PlaylistLoaderLimits {
    // Longest silence of the server before the download fails.
    std::chrono::milliseconds idleTimeout{20'000};
    // Longest time the whole download may take, however steadily the bytes trickle in: room for the
    // largest real lists over a slow line (12 MB at 500 kbit/s take about 3 minutes).
    std::chrono::milliseconds deadline{300'000};
    // Largest body accepted. The largest real lists hold about 100,000 channels in ~12 MB; the cap
    // leaves five times that room and stops an endless body long before it hurts.
    qint64 maximumBytes = 64 * 1024 * 1024;
};

// Downloads or imports M3U playlists and turns them into entries.
//
// A download reads the body as it arrives (reporting bytesReceived()), decodes and parses it on a
// worker thread, and keeps only the entries a list of its origin may name
// (SourceRouter::isPlayableEntryAddress). One request is current at a time: starting a download,
// importing a file or cancel() makes the running one stale; a stale download is aborted and its
// task ends with nothing, even when its parse was already running.
//
// Thread: main thread only (parsing runs on the global thread pool).
class PlaylistLoader final : public QObject {
    Q_OBJECT

public:
    explicit PlaylistLoader(QNetworkAccessManager &network, PlaylistLoaderLimits limits = {},
                            QObject *parent = nullptr);
    ~PlaylistLoader() override;

    // A redirect from https to http is followed by a request of its own (the network refuses
    // that step by itself); at most this many of them in one download.
    static constexpr int maximumSecureToPlainRedirects = 5;

    // Downloads `url`, following redirects to any http or https address (a playlist is public
    // data) and refusing any other. Completes with the parsed list or the failure, or with nothing
    // when the request became stale before it ended.
    QCoro::Task<std::optional<PlaylistLoadOutcome>> download(QUrl url);

    // Reads, decodes and parses a regular local file at once, relative to its own address. Makes a
    // running download stale.
    PlaylistLoadOutcome importFile(const QUrl &fileURL);

    // Makes the running download stale and stops it.
    void cancel();

    bool isDownloading() const { return reply_ != nullptr; }
    // Body bytes of the current download received so far; 0 when none runs.
    qint64 bytesReceived() const { return bytesReceived_; }

    const PlaylistLoaderLimits &limits() const { return limits_; }

signals:
    void bytesReceivedChanged();
    // The current download's body is complete and its parse begins.
    void parsingStarted();

private:
    QCoro::Task<std::optional<PlaylistLoadOutcome>> download(QUrl url, int secureToPlainRedirectsLeft);
    void setBytesReceived(qint64 bytes);

    QNetworkAccessManager &network_;
    PlaylistLoaderLimits limits_;
    QUuid requestID_;
    QPointer<QNetworkReply> reply_;
    qint64 bytesReceived_ = 0;
};
