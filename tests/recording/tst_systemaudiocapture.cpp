// The system's sound from the sound server the run provides, and the message a user reads when no
// server runs.

#include "systemaudiocapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSystemAudioCapture : public QObject {
    Q_OBJECT

private slots:
    void connectsToTheServer();
    void withoutAServerSaysWhichMustRun();
};

void TestSystemAudioCapture::connectsToTheServer()
{
    SystemAudioCapture capture;
    QCOMPARE(capture.waitUntilConnected(), std::nullopt);
}

void TestSystemAudioCapture::withoutAServerSaysWhichMustRun()
{
    // A server address where nothing listens (and no server is started for us).
    QTemporaryDir folder;
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(folder.filePath(u"nothing-here"_s)));
    std::optional<QString> error;
    {
        SystemAudioCapture capture;
        error = capture.waitUntilConnected();
    }
    qputenv("PULSE_SERVER", saved);
    QCOMPARE(error.value_or(QString()),
             u"The system's sound could not be recorded: Connection refused. Recording needs a sound "
             u"server: start PulseAudio, or PipeWire with its pulse server (pipewire-pulse)."_s);
}

QTEST_GUILESS_MAIN(TestSystemAudioCapture)
#include "tst_systemaudiocapture.moc"
