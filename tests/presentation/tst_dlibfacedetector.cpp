#include "dlibfacedetector.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

// Real photographs that Debian ships (opencv-doc, python3-skimage), with where their face really is,
// through both builds of the scanning code.
class TestDlibFaceDetector : public QObject {
    Q_OBJECT

private slots:
    void findsTheFaceOfAPhotograph_data();
    void findsTheFaceOfAPhotograph();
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

    const QString messi = u"/usr/share/doc/opencv-doc/examples/data/messi5.jpg"_s;
    const QString astronaut = u"/usr/lib/python3/dist-packages/skimage/data/astronaut.png"_s;
    const QString coffee = u"/usr/lib/python3/dist-packages/skimage/data/coffee.png"_s;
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
