#pragma once

// The running player of the recording tests, playing a generated video: red on the left half, blue
// on the right but for its bottom quarter, which is green (so that a picture upside down shows), with
// a 440 Hz tone.

#include "inprocessplayer.h"
#include "recordedfile.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Opens `player` playing the video (made in `dir`) past its first second, its window with the
// keyboard focus. The test's home gets a Videos folder, where the save dialog then opens.
inline void openSplitTonePlayer(std::unique_ptr<InProcessPlayer> &player, const QTemporaryDir &dir)
{
    QVERIFY(QDir::home().mkpath(QStringLiteral("Videos")));
    const QString video = dir.filePath(QStringLiteral("split-tone.mp4"));
    QVERIFY(makeVideoWithTone(
        video,
        QStringLiteral("color=c=0xdc1e1e:s=640x360:r=30,drawbox=x=320:y=0:w=320:h=270:color=0x1e1edc:t=fill,"
                       "drawbox=x=320:y=270:w=320:h=90:color=0x1edc1e:t=fill"),
        60));
    player = std::make_unique<InProcessPlayer>();
    QVERIFY2(player->open(QUrl::fromLocalFile(video)), qPrintable(player->error));
    QVERIFY(QTest::qWaitForWindowExposed(player->window));
    QTRY_VERIFY_WITH_TIMEOUT(player->model->isPlaying() && player->model->currentTime() > 1, 30000);
    QTRY_VERIFY(QGuiApplication::focusWindow() == player->window);
}

// Which points of a recorded frame of the video are not as the player shows it, red on the left
// and blue over green on the right, to the edges; empty when all are.
inline QString splitPictureMismatches(const QImage &frame)
{
    if (frame.isNull())
        return QStringLiteral("no frame");
    const int w = frame.width();
    const int h = frame.height();
    const auto isRed = [](QColor c) {
        return c.red() > 170 && c.blue() < 90;
    };
    const auto isBlue = [](QColor c) {
        return c.blue() > 170 && c.red() < 90;
    };
    QStringList wrong;
    for (const QPoint point :
         {QPoint(4, h / 2), QPoint(w / 4, h / 2), QPoint(w / 4, 4), QPoint(w / 4, h - 5)}) {
        if (!isRed(frame.pixelColor(point)))
            wrong << QStringLiteral("(%1, %2) is not red").arg(point.x()).arg(point.y());
    }
    for (const QPoint point : {QPoint(w - 5, h / 2), QPoint(w * 3 / 4, h / 2), QPoint(w * 3 / 4, 4)}) {
        if (!isBlue(frame.pixelColor(point)))
            wrong << QStringLiteral("(%1, %2) is not blue").arg(point.x()).arg(point.y());
    }
    const auto isGreen = [](QColor c) {
        return c.green() > 170 && c.red() < 90 && c.blue() < 90;
    };
    for (const QPoint point : {QPoint(w * 3 / 4, h - 5), QPoint(w - 5, h - 5)}) {
        if (!isGreen(frame.pixelColor(point)))
            wrong << QStringLiteral("(%1, %2) is not green").arg(point.x()).arg(point.y());
    }
    return wrong.join(QStringLiteral("; "));
}
