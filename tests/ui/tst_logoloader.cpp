/*
 * Runs LogoLoader against a local HTTP server that sends good, broken, oversized, endless and
 * silent answers, and checks what a request ends with: a picture that fits tileSize, or a null
 * image. The server and the network manager are shared by the tests, while each test makes its own
 * loaders, so nothing a loader holds in memory carries over. Request counts on the server do carry
 * over, which is why the tests keep to paths of their own. A request lasts as long as its receiver
 * object: destroying the receiver drops it.
 */
#include "hostileimages.h"
#include "localhttpserver.h"
#include "logoloader.h"
#include "processmemory.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The box a logo must fit into with its shape kept. A 600 × 400 picture is limited by the width:
// 68 / 600 × 400 = 45.3, so it comes out as 68 × 45.
constexpr QSize tileSize(68, 46);

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file suffix to tell the format from, so it has to be named.
    image.save(&buffer, format);
    return bytes;
}

// One flat colour compresses to very little, so even 4000 × 4000 pixels make a small PNG file. The
// row about too many pixels depends on that.
QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// Starts the peak of this process's resident memory (VmHWM) afresh from what it holds now.
void resetPeakMemory()
{
    QFile clearRefs(u"/proc/self/clear_refs"_s);
    // The write is buffered and reaches the kernel when the file closes on return. If the file
    // cannot be opened, the old peak stays, which can only make the measured growth larger.
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// Asks `loader` for one logo and waits for its answer.
std::optional<QImage> loadAndWait(LogoLoader &loader, const QUrl &url, int timeout_ms = 10'000)
{
    // Goes away on return. After a timeout that drops the request, so the callback cannot write to
    // a `result` that no longer exists.
    QObject receiver;
    std::optional<QImage> result;
    loader.load(url, tileSize, &receiver, [&result](const QImage &image) { result = image; });
    (void)QTest::qWaitFor([&result] { return result.has_value(); }, timeout_ms);
    // No value means no answer came in time; a null image is an answer, saying there is no
    // picture.
    return result;
}

} // namespace

// Channel logos from a server on 127.0.0.1 that does its worst: each one ends as a tile or as
// nothing, within the limits of memory, bytes, time and transfers at once.
class TestLogoLoader : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other tests and moves the standard folders to test locations, so the disk
    // cache used below stays apart from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void hostileLogosKeepMemoryBounded();
    void eachLogoEndsAsTileOrNothing_data();
    void eachLogoEndsAsTileOrNothing();
    void fewDownloadsAtOnceAndDroppedOnesStop();
    void knownLogosAreNotFetchedAgain();

private:
    LocalHttpServer server_;
    QNetworkAccessManager network_;
};

void TestLogoLoader::hostileLogosKeepMemoryBounded()
{
    LocalHttpServer::Response endless{200, QByteArray(64 * 1024, 'x'), "image/png"};
    endless.endless = true;
    server_.setResponse(u"/endless.png"_s, endless);
    // Only the header claims this size. Decoded at 4 bytes a pixel it would take 14.4 GB, so the
    // loader has to refuse it before allocating the picture.
    server_.setResponse(u"/declared.png"_s, {200, pngDeclaring(60'000, 60'000), "image/png"});
    server_.setResponse(u"/malformed.png"_s, {200, QByteArray(100'000, '\x89'), "image/png"});
    server_.setResponse(u"/large.bin"_s, {200, QByteArray(3 * 1024 * 1024, '\0'), "image/png"});

    LogoLoader loader(network_, {});
    // Read before the peak is reset, so that the difference at the end covers the growth during
    // the loads alone.
    const qint64 startBytes = processMemory(0, "VmRSS:");
    resetPeakMemory();
    // Keeps the receivers alive until the end; a destroyed one would drop its logo and `answered`
    // would not reach 200.
    std::vector<std::unique_ptr<QObject>> rows;
    int answered = 0;
    int tiles = 0;
    const QStringList paths = {u"/endless.png"_s, u"/declared.png"_s, u"/malformed.png"_s, u"/large.bin"_s};
    for (int i = 0; i < 200; ++i) {
        rows.push_back(std::make_unique<QObject>());
        // The number in the query makes 200 different addresses, 50 for each path, so no two
        // requests can share a transfer or a remembered answer.
        const QUrl url = server_.url(paths[i % paths.size()] + u"?n=%1"_s.arg(i));
        loader.load(url, tileSize, rows.back().get(), [&](const QImage &image) {
            ++answered;
            tiles += !image.isNull();
        });
    }
    // Generous, because the logos take turns for a few transfers and the endless ones end only at
    // a limit.
    QTRY_COMPARE_WITH_TIMEOUT(answered, 200, 120'000);
    QCOMPARE(tiles, 0);
    const qint64 peakBytes = processMemory(0, "VmHWM:");
    QVERIFY2(peakBytes - startBytes < 200 * 1024 * 1024,
             qPrintable(u"from %1 MB to %2 MB"_s.arg(startBytes >> 20).arg(peakBytes >> 20)));
    QCOMPARE(loader.downloadCount(), 0);
}

void TestLogoLoader::eachLogoEndsAsTileOrNothing_data()
{
    QTest::addColumn<LocalHttpServer::Response>("response");
    QTest::addColumn<QSize>("tile"); // empty: no picture

    const QByteArray png = encoded(filled(600, 400), "PNG");
    QTest::newRow("png, scaled to the tile")
        << LocalHttpServer::Response{200, png, "image/png"} << QSize(68, 45);
    QTest::newRow("jpeg, scaled to the tile")
        << LocalHttpServer::Response{200, encoded(filled(400, 400), "JPEG"), "image/jpeg"} << QSize(46, 46);
    QTest::newRow("small, never enlarged")
        << LocalHttpServer::Response{200, encoded(filled(20, 10), "PNG"), "image/png"} << QSize(20, 10);
    // The body is a valid picture, so only the status can turn it down.
    QTest::newRow("not found") << LocalHttpServer::Response{404, png, "image/png"} << QSize();
    QTest::newRow("malformed") << LocalHttpServer::Response{200, "<html>no</html>", "image/png"} << QSize();
    QTest::newRow("truncated") << LocalHttpServer::Response{200, png.left(png.size() / 2), "image/png"}
                               << QSize();
    QTest::newRow("absurd declared size")
        << LocalHttpServer::Response{200, pngDeclaring(100'000, 100'000), "image/png"} << QSize();
    QTest::newRow("too many pixels, small file")
        << LocalHttpServer::Response{200, encoded(filled(4000, 4000), "PNG"), "image/png"} << QSize();
    QTest::newRow("markup")
        << LocalHttpServer::Response{200,
                                     "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                                     "<rect width='10' height='10'/></svg>",
                                     "image/svg+xml"}
        << QSize();
    // The picture is complete at the front and would decode; the 3 MiB of zeros behind it are what
    // takes it over the cap.
    QTest::newRow("over the byte cap")
        << LocalHttpServer::Response{200, png + QByteArray(3 << 20, '\0'), "image/png"} << QSize();
    LocalHttpServer::Response endless{200, png, "image/png"};
    endless.endless = true;
    QTest::newRow("endless") << endless << QSize();
    LocalHttpServer::Response trickling{200, png, "image/png"};
    // Data keeps arriving, so a limit on silence alone would not end this one; the time limit has
    // to cover the whole transfer.
    trickling.trickle = 20ms;
    QTest::newRow("trickling past the time limit") << trickling << QSize();
    LocalHttpServer::Response silent{200, png, "image/png"};
    silent.held = true;
    QTest::newRow("never answering") << silent << QSize();
}

void TestLogoLoader::eachLogoEndsAsTileOrNothing()
{
    QFETCH(LocalHttpServer::Response, response);
    QFETCH(QSize, tile);
    // Gives each row its own address: "not found" becomes /not-found.img.
    const QString path = u"/%1.img"_s.arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    server_.setResponse(path, response);
    LogoLoaderLimits limits;
    // Well below the 10 s loadAndWait allows, so the slow and silent rows are answered by the
    // loader's limit and not cut off by the helper.
    limits.timeout = 1500ms;
    LogoLoader loader(network_, limits);

    const std::optional<QImage> image = loadAndWait(loader, server_.url(path));
    QVERIFY(image.has_value());
    // A default QSize is -1 × -1, which counts as empty and stands for no picture.
    if (tile.isEmpty())
        QVERIFY(image->isNull());
    else
        QCOMPARE(image->size(), tile);
    QCOMPARE(loader.downloadCount(), 0);
    server_.release(path);
}

void TestLogoLoader::fewDownloadsAtOnceAndDroppedOnesStop()
{
    LocalHttpServer::Response silent{200, "x", "image/png"};
    silent.held = true;
    server_.setResponse(u"/held.png"_s, silent);
    LogoLoader loader(network_, {});

    std::vector<std::unique_ptr<QObject>> rows;
    for (int i = 0; i < 12; ++i) {
        rows.push_back(std::make_unique<QObject>());
        // QFAIL returns from the lambda only, but the failure is still recorded for the test.
        loader.load(server_.url(u"/held.png?n=%1"_s.arg(i)), tileSize, rows.back().get(),
                    [](const QImage &) { QFAIL("a dropped logo was answered"); });
    }
    // The server counts by path without the query, so the different addresses add up under one
    // name.
    QTRY_COMPARE(server_.heldCount(u"/held.png"_s), LogoLoaderLimits().concurrentDownloads);
    QCOMPARE(loader.downloadCount(), LogoLoaderLimits().concurrentDownloads);

    // The rows scroll away: the transfers stop and the logos waiting their turn are never asked for.
    rows.clear();
    // Checked without running the event loop: the transfers must be gone as soon as their
    // receivers are.
    QCOMPARE(loader.downloadCount(), 0);
    // Time for a wrongly started transfer to reach the server and show up in the count.
    QTest::qWait(200);
    QCOMPARE(server_.requestCount(u"/held.png"_s), LogoLoaderLimits().concurrentDownloads);
    server_.release(u"/held.png"_s);
}

void TestLogoLoader::knownLogosAreNotFetchedAgain()
{
    server_.setResponse(u"/logo.png"_s, {200, encoded(filled(90, 60), "PNG"), "image/png"});
    server_.setResponse(u"/gone.png"_s, {404, "no", "text/plain"});
    const QUrl logo = server_.url(u"/logo.png"_s);
    const QUrl gone = server_.url(u"/gone.png"_s);
    {
        // The block ends this loader's life, and its memory with it, before the next one is made;
        // what the next one knows can come only from the disk.
        LogoLoader loader(network_, {}, LogoDiskCache::inCacheFolder);
        // Two rows of one logo share its transfer.
        QObject first;
        QObject second;
        int answers = 0;
        for (QObject *row : {&first, &second})
            loader.load(logo, tileSize, row, [&answers](const QImage &image) { answers += !image.isNull(); });
        QTRY_COMPARE(answers, 2);
        QCOMPARE(loadAndWait(loader, gone)->isNull(), true);
        QCOMPARE(loadAndWait(loader, logo)->size(), QSize(68, 45));
        // A failure is remembered too: the second request for the missing logo gets its null image
        // without another transfer.
        QCOMPARE(loadAndWait(loader, gone)->isNull(), true);
        // Three requests for this logo, two at once and one later, made a single transfer.
        QCOMPARE(server_.requestCount(u"/logo.png"_s), 1);
        QCOMPARE(server_.requestCount(u"/gone.png"_s), 1);
    }
    // The next run finds the tile in the cache folder.
    LogoLoader nextRun(network_, {}, LogoDiskCache::inCacheFolder);
    QCOMPARE(loadAndWait(nextRun, logo)->size(), QSize(68, 45));
    QCOMPARE(server_.requestCount(u"/logo.png"_s), 1);
}

// Images are decoded and scaled without a window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestLogoLoader)
#include "tst_logoloader.moc"
