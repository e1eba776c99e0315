#include "dlibfacedetector.h"
#include "smartreframetracker.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString messi = u"/usr/share/doc/opencv-doc/examples/data/messi5.jpg"_s;
const QString astronaut = u"/usr/lib/python3/dist-packages/skimage/data/astronaut.png"_s;
const QString coffee = u"/usr/lib/python3/dist-packages/skimage/data/coffee.png"_s;

// Where each photograph's face is, as a fraction of its width (measured by hand).
double faceCentreOf(const QString &path)
{
    return path == messi ? 0.447 : 0.44;
}

// A photograph in a video picture: scaled to `height` of the picture's height, its left edge at `left`
// of the picture's width; only its part `crop` (fractions of it) when that is set.
struct Placement {
    QString path;
    double height = 1;
    double left = 0;
    QRectF crop = {};
};

// Some pictures of a video that all show the same.
struct Scene {
    QList<Placement> placements;
    int pictures = 1;
    // Where the centre of the largest face found must be, as a fraction of the width; < 0: no face.
    double largestFaceX = -1;
    // Pictures of the scene that may pass before the largest face is found there (a new face is
    // found step by step); from then on it must be found in every picture.
    int allowance = 0;
    // Pixels the whole scene moves to the right on every other picture, as with a camera that moves:
    // every part of the picture changes from one picture to the next.
    int sway = 0;
};

QImage videoPicture(const QList<Placement> &placements, double *largestFaceX, int shift = 0)
{
    QImage picture(1920, 1080, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    double largestHeight = 0;
    for (const Placement &placement : placements) {
        QImage photo(placement.path);
        const QRectF crop = placement.crop.isValid() ? placement.crop : QRectF(0, 0, 1, 1);
        photo = photo
                    .copy(QRectF(crop.x() * photo.width(), crop.y() * photo.height(),
                                 crop.width() * photo.width(), crop.height() * photo.height())
                              .toRect())
                    .scaledToHeight(int(placement.height * 1080), Qt::SmoothTransformation);
        const int left = int(placement.left * 1920);
        painter.drawImage(left + shift, 0, photo);
        if (placement.height > largestHeight && placement.path != coffee) {
            largestHeight = placement.height;
            *largestFaceX =
                (left + (faceCentreOf(placement.path) - crop.x()) / crop.width() * photo.width()) / 1920.0;
        }
    }
    return picture;
}

} // namespace

Q_DECLARE_METATYPE(Scene)

// Real photographs that Debian ships (opencv-doc, python3-skimage), with where their face really is,
// through both builds of the scanning code.
class TestDlibFaceDetector : public QObject {
    Q_OBJECT

private slots:
    void findsTheFaceOfAPhotograph_data();
    void findsTheFaceOfAPhotograph();
    void followsTheFacesOfAVideo_data();
    void followsTheFacesOfAVideo();
    void unreadablePictureHasNoFaces();
    void fastestCodeRunsWhereTheProcessorAllows();
};

void TestDlibFaceDetector::findsTheFaceOfAPhotograph_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("faceCentreX"); // measured by hand, as a fraction of the width; < 0: no face
    // The photograph is scaled to the height of a video picture of this size and put at its left edge.
    QTest::addColumn<QSize>("videoSize");
    QTest::addColumn<bool>("builtInCode");

    // Its own size; then as the frames of a 1080p and of a 360p video. The astronaut's face is large
    // (a fifth of the height and more); Messi's is about an eighth of the picture's height in the
    // video frames, which only the detector's finer scan finds.
    for (const bool builtIn : {false, true}) {
        for (const QSize &size : {QSize(), QSize(1920, 1080), QSize(640, 360)}) {
            const QByteArray suffix =
                (size.isEmpty() ? "" : " at " + QByteArray::number(size.height()) + "p") +
                (builtIn ? ", built-in code" : ", fastest code");
            QTest::newRow("messi5" + suffix) << messi << 0.447 << size << builtIn;
            QTest::newRow("astronaut" + suffix) << astronaut << 0.44 << size << builtIn;
            QTest::newRow("coffee, no face" + suffix) << coffee << -1.0 << size << builtIn;
        }
    }
}

void TestDlibFaceDetector::findsTheFaceOfAPhotograph()
{
    QFETCH(QString, path);
    QFETCH(double, faceCentreX);
    QFETCH(QSize, videoSize);
    QFETCH(bool, builtInCode);

    QVERIFY2(QFileInfo::exists(path), qPrintable(path + u" is missing: run scripts/install-deps"_s));
    QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!picture.isNull());
    if (!videoSize.isEmpty()) {
        const QImage photo = picture.scaledToHeight(videoSize.height(), Qt::SmoothTransformation);
        picture = QImage(videoSize, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QPainter(&picture).drawImage(0, 0, photo);
        faceCentreX *= double(photo.width()) / videoSize.width();
    }

    DlibFaceDetector detector(builtInCode ? DlibFaceDetector::ScanCode::builtIn
                                          : DlibFaceDetector::ScanCode::fastest);
    const QList<QRectF> faces = detector.detectFaces(picture);
    if (faceCentreX < 0) {
        QCOMPARE(faces.size(), 0);
        return;
    }
    // The largest box is the face (a second, smaller find is tolerated).
    QVERIFY(!faces.isEmpty());
    QRectF largest = faces.first();
    for (const QRectF &face : faces) {
        if (face.width() * face.height() > largest.width() * largest.height())
            largest = face;
    }
    QVERIFY2(qAbs(largest.center().x() - faceCentreX) <= 0.03,
             qPrintable(u"face centre at %1"_s.arg(largest.center().x())));
    QVERIFY(QRectF(0, 0, 1, 1).contains(largest.center()));
}

void TestDlibFaceDetector::followsTheFacesOfAVideo_data()
{
    QTest::addColumn<QList<Scene>>("scenes");
    // As the smart reframe searches: the first picture within the budget of the others, not whole.
    QTest::addColumn<bool>("firstWithinBudget");
    // Messi's face is about an eighth of the height of a photograph of the picture's height: at 0.8
    // of it, a tenth.
    QList<Scene> moving;
    for (int step = 0; step < 8; ++step)
        moving.append({{{messi, 0.8, 0.04 * step}}, 1, 0});
    QTest::newRow("a face a tenth of the height, moving") << moving << false;
    QTest::newRow("a face jumping from side to side")
        << QList<Scene>{{{{messi, 1, 0}}, 3, 0}, {{{messi, 1, 0.55}}, 2, 0}, {{{messi, 1, 0.02}}, 2, 0}}
        << false;
    QTest::newRow("a larger face joining a followed one")
        << QList<Scene>{{{{messi, 0.8, 0}}, 3, 0}, {{{messi, 0.8, 0}, {astronaut, 1, 0.5}}, 8, 0, 6}}
        << false;
    QTest::newRow("a small face coming into an empty picture")
        << QList<Scene>{{{{coffee, 1, 0.4}}, 3, -1}, {{{coffee, 1, 0.4}, {messi, 0.8, 0.03}}, 14, 0, 12}}
        << false;
    // The search keeps what it found where the picture did not change; these scenes change all over
    // on every picture.
    QTest::newRow("no face in a moving scene") << QList<Scene>{{{{coffee, 1, 0.2}}, 12, -1, 0, 8}} << false;
    QTest::newRow("a small face coming into a moving scene")
        << QList<Scene>{{{{coffee, 1, 0.3}}, 3, -1, 0, 8},
                        {{{coffee, 1, 0.3}, {messi, 0.8, 0.55}}, 14, 0, 10, 8}}
        << false;
    // Once the scene has been searched, a small face that comes is found within two pictures.
    QTest::newRow("a small face coming into a searched moving scene")
        << QList<Scene>{{{{coffee, 1, 0.3}}, 16, -1, 0, 8},
                        {{{coffee, 1, 0.3}, {messi, 0.8, 0.55}}, 4, 0, 1, 8}}
        << false;
    // Two faces: the larger one is followed, on either side, and stays followed while both move.
    QTest::newRow("two faces, the larger on the left")
        << QList<Scene>{{{{astronaut, 1, 0}, {messi, 0.8, 0.5}}, 8, 0, 0, 8}} << false;
    QTest::newRow("two faces, the larger on the right")
        << QList<Scene>{{{{messi, 0.8, 0}, {astronaut, 1, 0.55}}, 8, 0, 0, 8}} << false;
    // Only the face moves, on a still background: what the search found where the face was before
    // must not stay behind as a second face.
    QList<Scene> onlyTheFace;
    for (int step = 0; step < 10; ++step)
        onlyTheFace.append({{{astronaut, 0.2, 0.2 + 0.03 * step, QRectF(0.3, 0.05, 0.3, 0.4)}}, 1, 0});
    QTest::newRow("a face moving on a still background") << onlyTheFace << false;
    // The first picture searched as the later ones are, the largest faces first.
    QTest::newRow("a small face, the first picture within the budget")
        << QList<Scene>{{{{messi, 0.8, 0.5}}, 14, 0, 12, 8}} << true;
    QTest::newRow("two faces, the first picture within the budget")
        << QList<Scene>{{{{messi, 0.8, 0}, {astronaut, 1, 0.55}}, 10, 0, 4, 8}} << true;
}

// A detector given the pictures of a video one after the other, as the smart reframe gives them: it
// finds the largest face in every picture, however it moves or jumps, and a new face within a few
// pictures.
void TestDlibFaceDetector::followsTheFacesOfAVideo()
{
    QFETCH(QList<Scene>, scenes);
    QFETCH(bool, firstWithinBudget);
    for (const QString &path : {messi, astronaut, coffee})
        QVERIFY2(QFileInfo::exists(path), qPrintable(path + u" is missing: run scripts/install-deps"_s));
    DlibFaceDetector detector(DlibFaceDetector::ScanCode::fastest,
                              firstWithinBudget ? DlibFaceDetector::FirstPicture::withinBudget
                                                : DlibFaceDetector::FirstPicture::wholeAtOnce);
    int pictureNumber = 0;
    for (const Scene &scene : scenes) {
        double largestFaceX = -1;
        const QImage pictures[2] = {videoPicture(scene.placements, &largestFaceX),
                                    videoPicture(scene.placements, &largestFaceX, scene.sway)};
        if (scene.largestFaceX < 0)
            largestFaceX = -1;
        bool found = false;
        for (int index = 0; index < scene.pictures; ++index, ++pictureNumber) {
            const QList<QRectF> faces = facesByArea(detector.detectFaces(pictures[pictureNumber % 2]));
            const bool isRight =
                largestFaceX < 0
                    ? faces.isEmpty()
                    : !faces.isEmpty() && qAbs(faces.first().center().x() - largestFaceX) <= 0.03;
            found = found || isRight;
            if (found || index >= scene.allowance) {
                QVERIFY2(isRight,
                         qPrintable(u"picture %1: %2 faces, the largest at %3, not %4"_s.arg(pictureNumber)
                                        .arg(faces.size())
                                        .arg(faces.isEmpty() ? -1 : faces.first().center().x())
                                        .arg(largestFaceX)));
            }
        }
    }
}

void TestDlibFaceDetector::unreadablePictureHasNoFaces()
{
    DlibFaceDetector detector;
    QCOMPARE(detector.detectFaces(QImage()).size(), 0);
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    QCOMPARE(detector.detectFaces(tiny).size(), 0);
}

// The plugin must be found where the build and the package put it: on a processor that can run it, a
// detector that may use it does, and one told to keep to the built-in code does not.
void TestDlibFaceDetector::fastestCodeRunsWhereTheProcessorAllows()
{
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    DlibFaceDetector builtIn(DlibFaceDetector::ScanCode::builtIn);
    builtIn.detectFaces(picture);
    QCOMPARE(builtIn.scanCodeName(), "built-in");

    if (DlibFaceDetector::pluginPath().isEmpty())
        QSKIP("the x86-64-v3 scanning code is not built for this processor family");
    QVERIFY2(QFileInfo::exists(DlibFaceDetector::pluginPath()), qPrintable(DlibFaceDetector::pluginPath()));
    if (!DlibFaceDetector::processorRunsThePlugin())
        QSKIP("this processor lacks AVX2 or FMA");
    DlibFaceDetector fastest;
    fastest.detectFaces(picture);
    QCOMPARE(fastest.scanCodeName(), "x86-64-v3");
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestDlibFaceDetector test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dlibfacedetector.moc"
