#include "channelzapper.h"
#include "livehlswriter.h"
#include "localhttpserver.h"
#include "manualscheduler.h"
#include "mpvplayerengine.h"
#include "playermodel.h"
#include "streamreconnector.h"
#include "youtubeplayerregistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <mpv/client.h>
#include <mpv/render.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using Status = PlayerEngine::PlaybackState;

// libmpv for real, headless, on media made by ffmpeg at test time: the model's view of playback,
// exact seeking, stopping, the picture copy, volume, and the buffering indicator of a live stream
// that stalls.
class TestMpvPlayerEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void playsAVideoFile();
    void hardwareDecodingFallsBackToSoftware();
    void exactSeekLandsAndTheFrameCanBeCopied();
    void stopResetsAndPlayReplays();
    void playsAnAudioOnlyFile();
    void playsWithoutASoundDevice_data();
    void playsWithoutASoundDevice();
    void volumeAndMuteReachThePlayer();
    void unplayableMediaIsReported_data();
    void unplayableMediaIsReported();
    void stalledLiveStreamShowsTheIndicatorAfterTheDelay();
    void liveStreamHasNoDurationAndASmallCache();
    void fastStartFileWithoutRangeRequestsKeepsItsLength();
    void networkPlaylistCannotOpenALocalFile();
    void requestHeadersGoWithTheirItemOnly();
    void brokenLiveStreamComesBack();
    void renderApiWaitsForTheRenderContext();

private:
    bool makeMedia(const QStringList &arguments);
    QString mediaPath(const QString &name) const { return media_.filePath(name); }
    QString mpvString(const char *property) const;

    QTemporaryDir media_;
    LocalHttpServer server_;
    ManualScheduler scheduler_;
    YouTubePlayerRegistry webPlayer_;
    MpvPlayerEngine *engine_ = nullptr;
    std::unique_ptr<PlayerModel> model_;
    QStringList loggedErrors_;
    bool errorsExpected_ = false;
};

bool TestMpvPlayerEngine::makeMedia(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(media_.path());
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-nostdin", "-loglevel", "error"} + arguments);
    if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << ffmpeg.readAllStandardError();
        return false;
    }
    return true;
}

void TestMpvPlayerEngine::initTestCase()
{
    QVERIFY(media_.isValid());
    QVERIFY(server_.isListening());
    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25"};
    // 4 s of 16:9 picture at 25 frames per second, with sound.
    QVERIFY(makeMedia(QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=4", "-f",
                                  "lavfi", "-i", "sine=frequency=440:duration=4"} +
                      h264 + QStringList{"-c:a", "aac", "-shortest", "video.mp4"}));
    QVERIFY(makeMedia({"-f", "lavfi", "-i", "sine=frequency=660:duration=2", "-c:a", "aac", "audio.m4a"}));
    // Six 1 s segments of a stream served over HTTP.
    QVERIFY(QDir(media_.path()).mkdir("hls"));
    QVERIFY(makeMedia(QStringList{"-f", "lavfi", "-i", "testsrc2=size=192x108:rate=25:duration=6", "-f",
                                  "lavfi", "-i", "sine=duration=6"} +
                      h264 +
                      QStringList{"-keyint_min", "25", "-sc_threshold", "0", "-c:a", "aac", "-f", "hls",
                                  "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename",
                                  "hls/seg%d.ts", "hls/live.m3u8"}));
    server_.serveDirectory(mediaPath("hls"), "application/octet-stream");
}

void TestMpvPlayerEngine::init()
{
    QString error;
    std::unique_ptr<MpvPlayerEngine> engine =
        MpvPlayerEngine::create({MpvPlayerEngine::VideoOutput::none, MpvPlayerEngine::AudioOutput::none,
                                 MpvPlayerEngine::HardwareDecoding::none, QStringLiteral("error")},
                                &error);
    QVERIFY2(engine, qPrintable(error));
    engine_ = engine.get();
    loggedErrors_.clear();
    errorsExpected_ = false;
    connect(engine_, &MpvPlayerEngine::logMessage, this,
            [this](const QString &, const QString &prefix, const QString &text) {
                loggedErrors_ << prefix + QStringLiteral(": ") + text;
            });
    model_ = std::make_unique<PlayerModel>(std::move(engine),
                                           PlayerModelServices{&scheduler_, nullptr, nullptr, &webPlayer_});
}

void TestMpvPlayerEngine::cleanup()
{
    model_.reset();
    engine_ = nullptr;
    if (!errorsExpected_) {
        QVERIFY2(loggedErrors_.isEmpty(), qPrintable(loggedErrors_.join(u'\n')));
    }
}

QString TestMpvPlayerEngine::mpvString(const char *property) const
{
    char *value = mpv_get_property_string(engine_->handle(), property);
    const QString text = QString::fromUtf8(value);
    mpv_free(value);
    return text;
}

void TestMpvPlayerEngine::playsAVideoFile()
{
    model_->play(QUrl::fromLocalFile(mediaPath("video.mp4")), std::nullopt, false);
    QCOMPARE(model_->title(), QStringLiteral("video.mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > 0.5, 10'000);
    const double earlier = model_->currentTime();
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > earlier + 0.2, 5'000);
    QVERIFY(model_->isPlaying());
    QVERIFY(qAbs(model_->duration() - 4.0) < 0.1);
    QCOMPARE(model_->videoAspectRatio(), 320.0 / 180.0);
    QCOMPARE(engine_->playbackState(), Status::playing);
    QVERIFY(!model_->isBuffering());
}

void TestMpvPlayerEngine::hardwareDecodingFallsBackToSoftware()
{
    QString error;
    std::unique_ptr<MpvPlayerEngine> engine =
        MpvPlayerEngine::create({MpvPlayerEngine::VideoOutput::none, MpvPlayerEngine::AudioOutput::none,
                                 MpvPlayerEngine::HardwareDecoding::automaticSafe, QString()},
                                &error);
    QVERIFY2(engine, qPrintable(error));
    QSignalSpy decoderChanges(engine.get(), &MpvPlayerEngine::videoDecoderChanged);
    engine->load(QUrl::fromLocalFile(mediaPath("video.mp4")));
    engine->play();
    // Without a graphics processor every hardware decoder mpv tries fails, each logging why (FFmpeg's
    // lines reach whichever core listens, here the fixture's), and the picture is decoded in software
    // and plays.
    errorsExpected_ = true;
    QTRY_COMPARE_WITH_TIMEOUT(engine->hardwareDecoder(), QStringLiteral("no"), 10'000);
    QCOMPARE(engine->videoCodec(), QStringLiteral("h264"));
    QCOMPARE(decoderChanges.size(), 1);
    char *asked = mpv_get_property_string(engine->handle(), "hwdec");
    QCOMPARE(QString::fromUtf8(asked), QStringLiteral("auto-safe"));
    mpv_free(asked);
    QTRY_VERIFY_WITH_TIMEOUT(engine->currentTime().count() > 0.5, 10'000);
}

void TestMpvPlayerEngine::exactSeekLandsAndTheFrameCanBeCopied()
{
    model_->play(QUrl::fromLocalFile(mediaPath("video.mp4")), std::nullopt, false);
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > 0.1, 10'000);
    model_->togglePlayback();
    QVERIFY(!model_->isPlaying());
    QCOMPARE(engine_->rate(), 0.0);

    // 2.2 s is frame 55 exactly; an exact seek shows that frame, not the keyframe before it.
    engine_->seekToSeconds(2.2);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(engine_->currentTime().count() - 2.2) < 0.001, 5'000);
    QTRY_COMPARE(model_->currentTime(), engine_->currentTime().count());

    const std::optional<VideoFrame> frame = engine_->copyCurrentFrame();
    QVERIFY(frame);
    QCOMPARE(frame->image.size(), QSize(320, 180));
    QCOMPARE(frame->image.format(), QImage::Format_RGB32);
    QVERIFY(qAbs(frame->itemTimeSeconds - 2.2) < 0.001);
    // testsrc2 is colourful: the copy is a real picture, not a blank buffer.
    QVERIFY(frame->image.pixel(40, 40) != frame->image.pixel(280, 140));
    // The copy that does not wait brings the same picture on a later turn; a second request while the
    // first runs is answered by it.
    QSignalSpy copied(engine_, &PlayerEngine::currentFrameCopied);
    engine_->requestCurrentFrame();
    engine_->requestCurrentFrame();
    QCOMPARE(copied.size(), 0);
    QTRY_COMPARE(copied.size(), 1);
    const auto copy = copied.first().first().value<VideoFrame>();
    QCOMPARE(copy.image, frame->image);
    QCOMPARE(copy.itemTimeSeconds, frame->itemTimeSeconds);
    QTest::qWait(100);
    QCOMPARE(copied.size(), 1);

    // A skip is clamped to the item and lands exactly too.
    model_->skip(-5);
    QTRY_VERIFY_WITH_TIMEOUT(engine_->currentTime().count() < 0.001, 5'000);
}

void TestMpvPlayerEngine::stopResetsAndPlayReplays()
{
    const QUrl clip = QUrl::fromLocalFile(mediaPath("video.mp4"));
    model_->play(clip, QStringLiteral("Clip"), false);
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > 0.3 && model_->videoAspectRatio() > 0, 10'000);
    model_->stop();
    QVERIFY(!engine_->hasCurrentItem());
    QCOMPARE(engine_->rate(), 0.0);
    QTest::qWait(600); // ticks and late reports of the old item change nothing
    QCOMPARE(model_->currentTime(), 0.0);
    QCOMPARE(model_->duration(), 0.0);
    QCOMPARE(model_->videoAspectRatio(), 0.0);
    QVERIFY(!model_->isPlaying());
    QCOMPARE(mpvString("idle-active"), QStringLiteral("yes"));

    model_->togglePlayback();
    QCOMPARE(model_->title(), QStringLiteral("Clip"));
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > 0.3, 10'000);
    QVERIFY(model_->isPlaying());
}

void TestMpvPlayerEngine::playsAnAudioOnlyFile()
{
    model_->play(QUrl::fromLocalFile(mediaPath("audio.m4a")), std::nullopt, false);
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > 0.3, 10'000);
    QVERIFY2(qAbs(model_->duration() - 2.0) < 0.1, qPrintable(QString::number(model_->duration())));
    QCOMPARE(model_->videoAspectRatio(), 0.0);
    QVERIFY(engine_->itemPresentationSize().isEmpty());
    QVERIFY(!engine_->copyCurrentFrame());
    QSignalSpy copied(engine_, &PlayerEngine::currentFrameCopied);
    engine_->requestCurrentFrame();
    QTRY_COMPARE(copied.size(), 1);
    QVERIFY(copied.first().first().value<VideoFrame>().image.isNull());
    // At the end the item stays loaded, at its last position, and is no longer playing.
    QTRY_VERIFY_WITH_TIMEOUT(!model_->isPlaying(), 6'000);
    // The last position reaches the model with a tick of its own, on a loaded machine later.
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(model_->currentTime() - 2.0) < 0.1,
                              qPrintable(QStringLiteral("position %1").arg(model_->currentTime())), 5'000);
    QVERIFY(engine_->hasCurrentItem());
    // Play at the end starts the item again.
    model_->togglePlayback();
    QVERIFY(model_->isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > 0.2 && model_->currentTime() < 1.5, 5'000);
}

void TestMpvPlayerEngine::playsWithoutASoundDevice_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("video with sound") << "video.mp4";
    QTest::newRow("audio only") << "audio.m4a";
}

void TestMpvPlayerEngine::playsWithoutASoundDevice()
{
    QFETCH(QString, file);
    errorsExpected_ = true; // the sound device's own failure is logged
    QString error;
    std::unique_ptr<MpvPlayerEngine> engine =
        MpvPlayerEngine::create({MpvPlayerEngine::VideoOutput::none, MpvPlayerEngine::AudioOutput::system,
                                 MpvPlayerEngine::HardwareDecoding::none, QString()},
                                &error);
    QVERIFY2(engine, qPrintable(error));
    // A machine without any sound device, whatever this one has.
    QCOMPARE(mpv_set_property_string(engine->handle(), "audio-device", "alsa/tavrin-no-such-device"), 0);
    PlayerModel model(std::move(engine), PlayerModelServices{&scheduler_, nullptr, nullptr, &webPlayer_});
    model.play(QUrl::fromLocalFile(mediaPath(file)), std::nullopt, false);
    QTRY_VERIFY2_WITH_TIMEOUT(model.currentTime() > 0.3,
                              qPrintable(QStringLiteral("toast: %1").arg(model.toastMessage())), 10'000);
    QVERIFY(model.isPlaying());
    QCOMPARE(model.toastMessage(), QString());
}

void TestMpvPlayerEngine::volumeAndMuteReachThePlayer()
{
    model_->setVolume(0.35);
    QCOMPARE(engine_->volume(), 0.35f);
    QTRY_COMPARE(mpvString("volume"), QStringLiteral("35.000000"));
    QCOMPARE(mpvString("mute"), QStringLiteral("no"));
    model_->setVolume(0);
    QTRY_COMPARE(mpvString("mute"), QStringLiteral("yes"));
    QTRY_COMPARE(mpvString("volume"), QStringLiteral("0.000000"));
    model_->toggleMute();
    QTRY_COMPARE(mpvString("mute"), QStringLiteral("no"));
    QVERIFY(!model_->isMuted());
    // The mirrored values stay as set while mpv's own reports come in.
    QTest::qWait(100);
    QCOMPARE(engine_->volume(), 0.0f);
    QVERIFY(!engine_->isMuted());
}

void TestMpvPlayerEngine::unplayableMediaIsReported_data()
{
    QTest::addColumn<QString>("source"); // a file name in the media folder, or a server path
    QTest::addColumn<QString>("toast");
    QTest::newRow("text renamed .mp4") << "notes.mp4"
                                       << "Could not play notes.mp4: unrecognized file format.";
    QTest::newRow("truncated mp4") << "truncated.mp4"
                                   << "Could not play truncated.mp4: unrecognized file format.";
    QTest::newRow("missing file") << "missing.mp4"
                                  << "Could not play missing.mp4: no such file or directory.";
    // mpv would wait on a pipe for ever, read a folder as a list of its files, and show nothing for
    // an empty file.
    QTest::newRow("pipe") << "pipe.ts"
                          << "Could not play pipe.ts: it is a pipe, not a media file.";
    QTest::newRow("folder") << "folder"
                            << "Could not play folder: it is a folder, not a media file.";
    QTest::newRow("empty file") << "empty.mp4"
                                << "Could not play empty.mp4: the file is empty.";
    QTest::newRow("refused port") << "refused"
                                  << "Could not play Stream: loading failed.";
    // Only inside a network namespace that holds loopback alone is any other address unreachable
    // without a packet leaving the machine.
    QTest::newRow("unreachable host") << "unreachable"
                                      << "Could not play Stream: loading failed.";
    // The connection is taken and nothing ever comes back.
    QTest::newRow("silent server") << "/silent.ts"
                                   << "Could not play Stream: loading failed.";
    QTest::newRow("404") << "/gone.mp4"
                         << "Could not play Stream: loading failed.";
    QTest::newRow("connection reset") << "/reset.ts"
                                      << "Could not play Stream: unrecognized file format.";
    // The index at the end, from a server that always sends the whole file: mpv cannot go back to
    // the data, reaches the end with nothing decoded and keeps the item open there.
    QTest::newRow("index at the end, no ranges") << "/whole.mp4"
                                                 << "Could not play Stream: no audio or video data played.";
}

void TestMpvPlayerEngine::unplayableMediaIsReported()
{
    QFETCH(QString, source);
    QFETCH(QString, toast);
    errorsExpected_ = true;
    {
        QFile text(mediaPath("notes.mp4"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("These are notes, not a film.\n").repeated(200));
        QFile whole(mediaPath("video.mp4"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile truncated(mediaPath("truncated.mp4"));
        QVERIFY(truncated.open(QIODevice::WriteOnly));
        truncated.write(whole.read(whole.size() / 3));
    }
    {
        // ffmpeg writes the index after the data unless told otherwise.
        QFile whole(mediaPath("video.mp4"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        server_.setResponse("/whole.mp4", LocalHttpServer::Response{200, whole.readAll(), "video/mp4"});
    }
    LocalHttpServer::Response reset{200, QByteArray(4096, 'G')};
    reset.closeMidBody = true;
    server_.setResponse("/reset.ts", reset);
    LocalHttpServer::Response silent;
    silent.held = true;
    server_.setResponse("/silent.ts", silent);
    QFile(mediaPath("empty.mp4")).open(QIODevice::WriteOnly);
    QDir(media_.path()).mkdir("folder");
    if (!QFileInfo::exists(mediaPath("pipe.ts"))) {
        QCOMPARE(::mkfifo(QFile::encodeName(mediaPath("pipe.ts")).constData(), 0600), 0);
    }

    QUrl address;
    bool stream = true;
    if (source == u"refused") {
        // A port that was just free: nothing listens there.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        address = QUrl(QStringLiteral("http://127.0.0.1:%1/live.ts").arg(closed.serverPort()));
    } else if (source == u"unreachable") {
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        const bool loopbackOnly =
            std::all_of(interfaces.cbegin(), interfaces.cend(), [](const QNetworkInterface &i) {
                return i.type() == QNetworkInterface::Loopback ||
                       !i.flags().testFlag(QNetworkInterface::IsUp);
            });
        if (!loopbackOnly) {
            QSKIP("Needs a network namespace with loopback alone (unshare -n)");
        }
        address = QUrl(QStringLiteral("http://10.255.255.1/live.ts"));
    } else if (source.startsWith(u'/')) {
        address = server_.url(source);
    } else {
        stream = false;
        address = QUrl::fromLocalFile(mediaPath(source));
    }
    model_->play(address, stream ? std::optional<QString>("Stream") : std::nullopt, stream);
    QVERIFY(model_->isPlaying());
    QTRY_COMPARE_WITH_TIMEOUT(model_->toastMessage(), toast, 10'000);
    QVERIFY(!model_->isPlaying());
    QVERIFY(!model_->isBuffering());
    QVERIFY(!engine_->hasCurrentItem());
    // The source is still remembered: play tries it again, and fails the same way.
    model_->togglePlayback();
    QCOMPARE(engine_->currentItemAddress(), address);
    QVERIFY(model_->isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(!model_->isPlaying(), 10'000);
    QCOMPARE(model_->toastMessage(), toast);
}

void TestMpvPlayerEngine::stalledLiveStreamShowsTheIndicatorAfterTheDelay()
{
    server_.release("/seg3.ts");
    LocalHttpServer::Response held{200, {}};
    {
        QFile segment(mediaPath("hls/seg3.ts"));
        QVERIFY(segment.open(QIODevice::ReadOnly));
        held.body = segment.readAll();
    }
    held.held = true;
    server_.setResponse("/seg3.ts", held);

    QSignalSpy buffering(model_.get(), &PlayerModel::isBufferingChanged);
    model_->play(server_.url("/live.m3u8"), QStringLiteral("Live"), true);
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > 1.0, 10'000);
    // Segment 3 never comes: playback runs dry after three seconds and waits.
    QTRY_COMPARE_WITH_TIMEOUT(engine_->playbackState(), Status::stalled, 10'000);
    QVERIFY(engine_->isPlaybackBufferEmpty());
    QTest::qWait(50);
    QVERIFY(!model_->isBuffering());
    scheduler_.advanceBy(440ms);
    QVERIFY(!model_->isBuffering());
    scheduler_.advanceBy(10ms);
    QVERIFY(model_->isBuffering());
    QCOMPARE(buffering.count(), 1);
    QVERIFY(model_->isPlaying());

    server_.release("/seg3.ts");
    QTRY_VERIFY_WITH_TIMEOUT(!model_->isBuffering(), 10'000);
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > 3.5, 10'000);
    QCOMPARE(buffering.count(), 2);
}

void TestMpvPlayerEngine::liveStreamHasNoDurationAndASmallCache()
{
    // ffmpeg writes a sliding window of three 1 s segments, in real time, while the test plays it.
    QTemporaryDir live;
    server_.serveChangingDirectory(live.path());
    LiveHlsWriter writer(live.path(), {});
    QVERIFY(writer.start(3, 15s));

    model_->play(server_.url(QStringLiteral("/") + LiveHlsWriter::listName), QStringLiteral("Live"), true);
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > 1.0, 15'000);
    // mpv's own "duration" is the part of the window seen so far, and grows.
    QVERIFY2(mpvString("duration").toDouble() > 0, qPrintable(mpvString("duration")));
    QVERIFY(std::isinf(engine_->itemDuration().count()));
    for (int tick = 0; tick < 4; ++tick) {
        QTest::qWait(300);
        QCOMPARE(model_->duration(), 0.0);
    }
    QCOMPARE(mpvString("demuxer-max-bytes"), QStringLiteral("16777216"));
    QCOMPARE(mpvString("demuxer-max-back-bytes"), QStringLiteral("8388608"));
    // Without a length every skip targets 0; the stream plays on.
    const double before = model_->currentTime();
    model_->skip(-5);
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > before + 0.5, 10'000);
    QVERIFY(model_->isPlaying());

    // A finished list (with its end tag) keeps its length and the usual cache.
    model_->play(server_.url("/live.m3u8"), QStringLiteral("Finished"), true);
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(model_->duration() - 6.0) < 0.2,
                              qPrintable(QString::number(model_->duration())), 10'000);
    QCOMPARE(mpvString("demuxer-max-bytes"), QStringLiteral("157286400"));
}

void TestMpvPlayerEngine::requestHeadersGoWithTheirItemOnly()
{
    errorsExpected_ = true;
    // A portal whose list and segments answer only the player its channel list names, in the three
    // ways lists name it.
    LocalHttpServer portal;
    portal.serveDirectory(mediaPath("hls"), "application/octet-stream");
    portal.requireHeaders(QStringLiteral("/live"),
                          {"User-Agent: TavrinBox/2.0 (Linux, like TV)",
                           "Referer: http://portal.example/list", "Origin: http://portal.example",
                           "Cookie: session=a1, b"});
    const QByteArray channel = portal.url("/live.m3u8").toEncoded();
    const QByteArray list =
        "#EXTM3U\n#EXTINF:-1,Guarded\n"
        "#EXTVLCOPT:http-user-agent=TavrinBox/2.0 (Linux, like TV)\n"
        "#KODIPROP:inputstream.adaptive.stream_headers=Origin=http%3A%2F%2Fportal.example\n" +
        channel + "|Referer=http%3A%2F%2Fportal.example%2Flist&Cookie=session%3Da1%2C%20b\n" +
        "#EXTINF:-1,Bare\n" + channel + "\n#EXTINF:-1,Plain\n" + server_.url("/live.m3u8").toEncoded() + "\n";
    server_.setResponse("/portal.m3u", {200, list, "audio/x-mpegurl"});
    model_->openRemote(server_.url("/portal.m3u").toString(), QStringLiteral("Portal"));
    QTRY_COMPARE_WITH_TIMEOUT(model_->playlist().size(), 3, 10'000);
    QCOMPARE(model_->playlist()[0].url, QString::fromUtf8(channel));

    ChannelZapper &zapper = *model_->zapper();
    zapper.nextChannel();
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > 1.5, 10'000);
    QVERIFY(portal.requestCount("/seg1.ts") >= 1);
    // The same address without the list's headers is refused.
    zapper.nextChannel();
    QTRY_COMPARE_WITH_TIMEOUT(model_->toastMessage(), QStringLiteral("Could not play Bare: loading failed."),
                              10'000);

    // The next address goes without them.
    const qsizetype before = server_.requestHeads().size();
    zapper.nextChannel();
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > 0.5 && server_.requestHeads().size() > before, 10'000);
    for (qsizetype i = before; i < server_.requestHeads().size(); ++i) {
        const QByteArray &head = server_.requestHeads()[i];
        QVERIFY2(!head.contains("TavrinBox") && !head.contains("portal.example") &&
                     !head.contains("session="),
                 head.constData());
    }
}

void TestMpvPlayerEngine::brokenLiveStreamComesBack()
{
    errorsExpected_ = true;
    QTemporaryDir live;
    LocalHttpServer origin;
    origin.serveChangingDirectory(live.path());
    LiveHlsWriter writer(live.path(), {});
    QVERIFY(writer.start(3, 15s));
    // Real time drives the player; the model's clock follows it.
    const auto runUntil = [this](const std::function<bool()> &condition, std::chrono::milliseconds limit) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition() && elapsed.elapsed() < limit.count()) {
            QTest::qWait(50);
            scheduler_.advanceBy(50ms);
        }
        return condition();
    };
    const StreamReconnector &reconnector = *model_->reconnector();
    QSignalSpy reconnecting(&reconnector, &StreamReconnector::isReconnectingChanged);

    model_->play(origin.url(QStringLiteral("/") + LiveHlsWriter::listName), QStringLiteral("Live"), true);
    QVERIFY(runUntil([this] { return model_->currentTime() > 1.0; }, 15s));
    // The origin restarts: connections drop and are refused for a while.
    origin.shutDown();
    QVERIFY(runUntil([&] { return reconnector.isReconnecting(); }, 15s));
    runUntil([] { return false; }, 3s);
    QVERIFY(reconnector.isReconnecting());
    QVERIFY(model_->toastMessage().isNull());
    QVERIFY(origin.restart());
    QVERIFY(runUntil([&] { return !reconnector.isReconnecting(); }, 10s));
    const double resumedAt = model_->currentTime();
    QVERIFY(runUntil([&] { return model_->currentTime() > resumedAt + 1.0; }, 10s));
    QVERIFY(model_->isPlaying());
    QVERIFY(model_->toastMessage().isNull());
    QCOMPARE(reconnecting.size(), 2);
}

void TestMpvPlayerEngine::fastStartFileWithoutRangeRequestsKeepsItsLength()
{
    // The index in front, from a server that answers every request with the whole file: mpv
    // cannot seek in it, but the file says how long it is.
    QVERIFY(makeMedia({"-i", "video.mp4", "-c", "copy", "-movflags", "+faststart", "faststart.mp4"}));
    QFile file(mediaPath("faststart.mp4"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    server_.setResponse("/faststart.mp4", LocalHttpServer::Response{200, file.readAll(), "video/mp4"});

    model_->play(server_.url("/faststart.mp4"), QStringLiteral("Film"), false);
    QTRY_VERIFY_WITH_TIMEOUT(model_->currentTime() > 0.5, 10'000);
    QCOMPARE(mpvString("seekable"), QStringLiteral("no"));
    QVERIFY2(qAbs(model_->duration() - 4.0) < 0.1, qPrintable(QString::number(model_->duration())));
    QCOMPARE(mpvString("demuxer-max-bytes"), QStringLiteral("157286400"));
}

void TestMpvPlayerEngine::networkPlaylistCannotOpenALocalFile()
{
    errorsExpected_ = true;
    // A "stream" whose body is a playlist naming a file on this machine.
    const QByteArray list = "#EXTM3U\n#EXTINF:-1,Local\n" +
                            QUrl::fromLocalFile(mediaPath("video.mp4")).toEncoded() + "\n" +
                            mediaPath("audio.m4a").toUtf8() + "\n";
    server_.setResponse("/disguised", {200, list, "audio/x-mpegurl"});
    model_->play(server_.url("/disguised"), std::nullopt, false);
    QTRY_COMPARE_WITH_TIMEOUT(server_.requestCount("/disguised"), 1, 5'000);
    QTest::qWait(1'500);
    QCOMPARE(model_->currentTime(), 0.0);
    QCOMPARE(model_->duration(), 0.0);
    QVERIFY(!mpvString("path").contains(mediaPath("")));
    QVERIFY2(loggedErrors_.join(u'\n').contains(QStringLiteral("unsafe URL")),
             qPrintable(loggedErrors_.join(u'\n')));
}

void TestMpvPlayerEngine::renderApiWaitsForTheRenderContext()
{
    // The video item's path: vo=libmpv, a render context made on the engine's handle (here mpv's
    // software renderer, which needs no GPU), freed before the engine.
    QString error;
    std::unique_ptr<MpvPlayerEngine> engine =
        MpvPlayerEngine::create({MpvPlayerEngine::VideoOutput::renderApi, MpvPlayerEngine::AudioOutput::none,
                                 MpvPlayerEngine::HardwareDecoding::none, QString()},
                                &error);
    QVERIFY2(engine, qPrintable(error));
    QSignalSpy itemChanges(engine.get(), &MpvPlayerEngine::currentItemIdChanged);
    QSignalSpy sizeChanges(engine.get(), &MpvPlayerEngine::itemPresentationSizeChanged);
    QCOMPARE(engine->currentItemId(), 0u);
    engine->load(QUrl::fromLocalFile(mediaPath("video.mp4")));
    const std::uint64_t firstItem = engine->currentItemId();
    QVERIFY(firstItem != 0);
    engine->play();
    QTest::qWait(300);
    QCOMPARE(engine->currentTime().count(), 0.0);
    char *path = mpv_get_property_string(engine->handle(), "path");
    QVERIFY(!path); // nothing loaded without a render context
    mpv_free(path);

    mpv_render_param create[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context *context = nullptr;
    QCOMPARE(mpv_render_context_create(&context, engine->handle(), create), 0);
    engine->setRenderContextReady(true);
    QTRY_VERIFY_WITH_TIMEOUT(engine->currentTime().count() > 0.3, 10'000);
    QCOMPARE(engine->itemPresentationSize(), QSize(320, 180));
    QCOMPARE(sizeChanges.count(), 1);

    QImage target(320, 180, QImage::Format_RGB32);
    target.fill(Qt::black);
    int size[2] = {320, 180};
    size_t stride = static_cast<size_t>(target.bytesPerLine());
    int block = 0;
    mpv_render_param render[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, target.bits()},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    QCOMPARE(mpv_render_context_render(context, render), 0);
    QVERIFY(target.pixel(40, 40) != target.pixel(280, 140));

    // Each item made current is a new item for the views, the same address included.
    engine->load(QUrl::fromLocalFile(mediaPath("video.mp4")));
    QVERIFY(engine->currentItemId() != firstItem && engine->currentItemId() != 0);
    engine->unload();
    engine->unload();
    QCOMPARE(engine->currentItemId(), 0u);
    QCOMPARE(itemChanges.count(), 3);

    engine->setRenderContextReady(false);
    mpv_render_context_free(context);
}

QTEST_GUILESS_MAIN(TestMpvPlayerEngine)
#include "tst_mpvplayerengine.moc"
