// The built player given a channel list whose logos do their worst, served from 127.0.0.1: logos
// without end, logos announcing a gigabyte, logos declaring absurd dimensions, malformed ones, ones
// that never answer, with a few real ones among them. The rows keep their placeholders (the real
// logos show), and the player's memory stays within reach of what it used before the list came.

#include "hostileimages.h"
#include "localhttpserver.h"
#include "playerrun.h"
#include "processmemory.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QStringList hostileLogos = {u"/endless.png"_s, u"/gigabyte.png"_s, u"/declared.png"_s,
                                  u"/malformed.png"_s, u"/silent.png"_s};

// `channels` channels; every third logo is a real one (so that any four rows show one), the others
// take turns among the hostile ones. Each logo has an address of its own: no two rows share a transfer.
QByteArray hostileList(const LocalHttpServer &server, int channels)
{
    QByteArray list = "#EXTM3U\n";
    for (int i = 0; i < channels; ++i) {
        const QString logo = i % 3 == 0 ? u"/logo.png"_s : hostileLogos[i % hostileLogos.size()];
        list += "#EXTINF:-1 tvg-logo=\"" + server.url(logo + u"?n=%1"_s.arg(i)).toEncoded() +
                "\" group-title=\"Hostile\",Channel " + QByteArray::number(i) + "\n" +
                server.url(u"/stream%1.ts"_s.arg(i)).toEncoded() + "\n";
    }
    return list;
}

} // namespace

class TestHostileLogosRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { player_.stop(); }
    void hostileLogosKeepPlaceholdersAndMemory();

private:
    void click(int x, int y) const
    {
        xdotool({u"mousemove"_s, u"--window"_s, windowId_, QString::number(x), QString::number(y), u"click"_s,
                 u"1"_s});
    }

    LocalHttpServer server_;
    RunningPlayer player_;
    QString windowId_;
};

void TestHostileLogosRun::initTestCase()
{
    QVERIFY(server_.isListening());
    QVERIFY(!QStandardPaths::findExecutable(u"xdotool"_s).isEmpty());
    QImage logo(60, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && logo.save(&buffer, "PNG"));
    server_.setResponse(u"/logo.png"_s, {200, png, "image/png"});
    LocalHttpServer::Response endless{200, QByteArray(256 * 1024, '\x89'), "image/png"};
    endless.endless = true;
    server_.setResponse(u"/endless.png"_s, endless);
    // Announces a gigabyte and then sends without end.
    LocalHttpServer::Response gigabyte = endless;
    gigabyte.headers = {"Content-Length: 1073741824"};
    server_.setResponse(u"/gigabyte.png"_s, gigabyte);
    server_.setResponse(u"/declared.png"_s, {200, pngDeclaring(100'000, 100'000, 64 * 1024), "image/png"});
    server_.setResponse(u"/malformed.png"_s, {200, QByteArray(1024 * 1024, '\xff'), "image/jpeg"});
    LocalHttpServer::Response silent{200, png, "image/png"};
    silent.held = true;
    server_.setResponse(u"/silent.png"_s, silent);
    server_.setResponse(u"/hostile.m3u"_s, {200, hostileList(server_, 600), "audio/x-mpegurl"});
    server_.setResponse(u"/plain.m3u"_s,
                        {200, "#EXTM3U\n#EXTINF:-1,Plain\n" + server_.url(u"/plain.ts"_s).toEncoded() + "\n",
                         "audio/x-mpegurl"});
    QDir().mkpath(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR));

    QVERIFY(player_.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {}));
    windowId_ = player_.windowId();
    QVERIFY(waitUntil([&] { return player_.windowTitle() == u"No Media Selected"_s; }, 10000));
}

void TestHostileLogosRun::hostileLogosKeepPlaceholdersAndMemory()
{
    const qint64 pid = player_.process().processId();
    // Open the sidebar (its button follows the two skip buttons, play, stop and the divider).
    click(142 + 11, windowSize(windowId_).height() - 17);
    QVERIFY(waitUntil([&] { return windowSize(windowId_).width() >= 780; }, 5000));
    QVERIFY(waitUntilWindowSettles(windowId_));
    const qint64 startBytes = processMemory(pid, "VmRSS:");
    QVERIFY(startBytes > 0);

    click(120, 99);
    xdotool({u"type"_s, u"--delay"_s, u"10"_s, server_.url(u"/hostile.m3u"_s).toString()});
    QVERIFY(waitUntil([&] { return server_.requestCount(u"/logo.png"_s) > 0; }, 10000));
    // Scroll through the list so that row after row asks for its logo, then let the limits act.
    for (int step = 0; step < 20; ++step) {
        xdotool({u"mousemove"_s, u"--window"_s, windowId_, u"120"_s, u"300"_s, u"click"_s, u"--repeat"_s,
                 u"5"_s, u"5"_s});
        QTest::qWait(400);
    }
    for (int step = 0; step < 20; ++step) {
        xdotool({u"mousemove"_s, u"--window"_s, windowId_, u"120"_s, u"300"_s, u"click"_s, u"--repeat"_s,
                 u"5"_s, u"4"_s});
        QTest::qWait(100);
    }
    // Back to the top, wherever the flicks left the list: its first row has a real logo.
    for (int step = 0; step < 30; ++step) {
        xdotool({u"mousemove"_s, u"--window"_s, windowId_, u"120"_s, u"300"_s, u"click"_s, u"--repeat"_s,
                 u"5"_s, u"4"_s});
        QTest::qWait(100);
    }
    QTest::qWait(3000);
    int hostileRequests = 0;
    for (const QString &path : hostileLogos)
        hostileRequests += server_.requestCount(path);
    QVERIFY2(hostileRequests > 20, qPrintable(QString::number(hostileRequests)));

    // The real logos show; the rows around them keep the television placeholder.
    const auto logoPixels = [&](const QImage &window) {
        // The sidebar's whole height: the control bar stands beside it, not under it.
        const QImage panel = window.copy(0, 0, 246, window.height());
        int pixels = 0;
        for (int y = 0; y < panel.height(); ++y) {
            for (int x = 0; x < panel.width(); ++x)
                pixels += panel.pixelColor(x, y) == QColor(Qt::darkCyan);
        }
        return pixels;
    };
    QImage window;
    const bool logosShow = waitUntil(
        [&] {
            window = grabWindow(windowId_);
            return logoPixels(window) > 300;
        },
        10000);
    QVERIFY(window.save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR "/hostile-logos.png")));
    QVERIFY(logosShow);

    const qint64 peakBytes = processMemory(pid, "VmHWM:");
    // Another list replaces this one: the rows and their requests go.
    click(120, 99);
    xdotool({u"key"_s, u"ctrl+a"_s});
    xdotool({u"type"_s, u"--delay"_s, u"10"_s, server_.url(u"/plain.m3u"_s).toString()});
    QVERIFY(waitUntil([&] { return server_.requestCount(u"/plain.m3u"_s) == 1; }, 10000));
    QTest::qWait(2000);
    const qint64 afterBytes = processMemory(pid, "VmRSS:");
    std::printf("player memory: %lld MB before the list, peak %lld MB, %lld MB after it was replaced; "
                "%d hostile logo requests\n",
                startBytes >> 20, peakBytes >> 20, afterBytes >> 20, hostileRequests);
    QVERIFY2(peakBytes - startBytes < 200 * 1024 * 1024,
             qPrintable(u"from %1 MB to %2 MB"_s.arg(startBytes >> 20).arg(peakBytes >> 20)));
    server_.release(u"/silent.png"_s);
}

QTEST_MAIN(TestHostileLogosRun)
#include "tst_hostilelogosrun.moc"
