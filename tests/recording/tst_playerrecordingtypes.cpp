/*
 * Pins down the exact English texts the recorder shows for its errors and uses for its qualities.
 * A changed wording has to be changed here too.
 */
#include "playerrecordingtypes.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPlayerRecordingTypes : public QObject {
    Q_OBJECT

private slots:
    void errorDescriptions_data();
    void errorDescriptions();
    void qualityWords();
};

void TestPlayerRecordingTypes::errorDescriptions_data()
{
    // QFETCH looks the value up by its type, so the column has to be declared with the enum itself
    // and not with an integer.
    QTest::addColumn<RecorderError>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("window") << RecorderError::playerWindowNotFound
                            << u"The TavrinMediaPlayer window could not be captured."_s;
    QTest::newRow("display") << RecorderError::playerDisplayNotFound
                             << u"The display containing TavrinMediaPlayer could not be captured."_s;
    QTest::newRow("area") << RecorderError::invalidCaptureArea << u"The video capture area is invalid."_s;
    QTest::newRow("writer") << RecorderError::writerConfigurationFailed
                            << u"The MP4 recording writer could not be configured."_s;
    // The controller test expects this same text, written out, when a recording is stopped before
    // its first picture.
    QTest::newRow("frames") << RecorderError::noFramesCaptured << u"No video frames were captured."_s;
}

void TestPlayerRecordingTypes::errorDescriptions()
{
    QFETCH(RecorderError, error);
    QFETCH(QString, text);
    QCOMPARE(description(error), text);
}

void TestPlayerRecordingTypes::qualityWords()
{
    // These words become part of the proposed file name, so a change here also renames new
    // recordings.
    QCOMPARE(qualityWord(PlayerRecordingQuality::normal), u"Normal"_s);
    QCOMPARE(qualityWord(PlayerRecordingQuality::hd), u"HD"_s);
}

QTEST_GUILESS_MAIN(TestPlayerRecordingTypes)
#include "tst_playerrecordingtypes.moc"
