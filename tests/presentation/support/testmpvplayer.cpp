/*
 * Drives a libmpv core through its client API and makes test videos by running ffmpeg. The
 * constructor sets options, starts the core and observes four properties; mpv's wakeup callback
 * then queues drainEvents(), which turns property changes into the cached size, time and
 * end-of-file state. load() and stop() send a command and change the item id at once, so the id
 * can be ahead of the cached picture size. The two generators block until ffmpeg exits or their
 * time limit passes.
 */
#include "testmpvplayer.h"

#include "mpvplayerengine.h"

#include <QProcess>

#include <mpv/client.h>

using namespace Qt::StringLiterals;

namespace {

// Passed to mpv as reply_userdata and handed back with each change event, where drainEvents()
// switches on them.
enum ObservedProperty : std::uint64_t { displayWidth = 1, displayHeight, timePosition, endOfFile };

} // namespace

TestMpvPlayer::TestMpvPlayer(const QStringList &extraOptions, QObject *parent)
    : PlayerVideoSource(parent)
    , handle_(mpv_create())
{
    // Options go in before mpv_initialize(), in three layers: the engine's, those below, then the
    // caller's, so a later value for the same name replaces an earlier one.
    MpvPlayerEngine::setRequiredOptions(handle_);
    const char *options[][2] = {
        {"vo", "libmpv"},
        {"hwdec", "no"},
        {"ao", "null"},
    };
    for (const auto &option : options)
        mpv_set_option_string(handle_, option[0], option[1]);
    for (const QString &option : extraOptions) {
        const QByteArray pair = option.toUtf8();
        // Split at the first equals sign only, so the value may hold more: "vf=scale=w=640" gives
        // "vf" and "scale=w=640".
        const qsizetype equals = pair.indexOf('=');
        mpv_set_option_string(handle_, pair.left(equals).constData(), pair.mid(equals + 1).constData());
    }
    mpv_initialize(handle_);
    mpv_observe_property(handle_, displayWidth, "dwidth", MPV_FORMAT_INT64);
    mpv_observe_property(handle_, displayHeight, "dheight", MPV_FORMAT_INT64);
    mpv_observe_property(handle_, timePosition, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(handle_, endOfFile, "eof-reached", MPV_FORMAT_FLAG);
    mpv_set_wakeup_callback(
        handle_,
        [](void *player) {
            // mpv calls this from its own threads and forbids client API calls inside it, so the
            // work is queued to the thread this object lives in.
            QMetaObject::invokeMethod(static_cast<TestMpvPlayer *>(player), &TestMpvPlayer::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
}

TestMpvPlayer::~TestMpvPlayer()
{
    // Removed first, so that mpv cannot call back into this object while the core shuts down.
    mpv_set_wakeup_callback(handle_, nullptr, nullptr);
    mpv_terminate_destroy(handle_);
}

void TestMpvPlayer::load(const QString &path, bool paused)
{
    // Set before loadfile, so that a paused load does not start playing first.
    mpv_set_property_string(handle_, "pause", paused ? "yes" : "no");
    const QByteArray file = path.toUtf8();
    const char *command[] = {"loadfile", file.constData(), nullptr};
    mpv_command(handle_, command);
    isEndOfFile_ = false;
    // Ids count up and are not reused, so loading the same path again still reads as a new item; 0
    // is left for no item.
    currentItemId_ = nextItemId_++;
    emit currentItemIdChanged();
}

void TestMpvPlayer::stop()
{
    const char *command[] = {"stop", nullptr};
    mpv_command(handle_, command);
    currentItemId_ = 0;
    emit currentItemIdChanged();
    // Clears the size without waiting for mpv's events; a size that is already empty sends no
    // signal.
    if (!presentationSize_.isEmpty()) {
        presentationSize_ = QSizeF();
        emit presentationSizeChanged();
    }
}

void TestMpvPlayer::drainEvents()
{
    // One wakeup may stand for several events, so the queue is emptied; the zero timeout keeps the
    // wait from blocking.
    while (handle_) {
        mpv_event *event = mpv_wait_event(handle_, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id != MPV_EVENT_PROPERTY_CHANGE)
            continue;
        const auto *property = static_cast<mpv_event_property *>(event->data);
        QSizeF size = presentationSize_;
        switch (event->reply_userdata) {
        case displayWidth:
            // A property without a value arrives with another format and no data to read, so the
            // format is checked before the pointer is followed.
            size.setWidth(property->format == MPV_FORMAT_INT64
                              ? double(*static_cast<std::int64_t *>(property->data))
                              : 0);
            break;
        case displayHeight:
            size.setHeight(property->format == MPV_FORMAT_INT64
                               ? double(*static_cast<std::int64_t *>(property->data))
                               : 0);
            break;
        case timePosition:
            timePositionSeconds_ =
                property->format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(property->data) : 0;
            break;
        case endOfFile:
            isEndOfFile_ = property->format == MPV_FORMAT_FLAG && *static_cast<int *>(property->data) != 0;
            break;
        default:
            break;
        }
        // Width and height come as separate events: going from 640x360 to 1920x1080 can signal
        // 1920x360 in between.
        if (size != presentationSize_) {
            presentationSize_ = size;
            emit presentationSizeChanged();
        }
    }
}

bool generateTestVideo(const QString &path, const QString &filter, double durationSeconds,
                       int framesPerSecond)
{
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s,
                 {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, filter, u"-r"_s,
                  QString::number(framesPerSecond), u"-t"_s, QString::number(durationSeconds), u"-c:v"_s,
                  u"libx264"_s, u"-preset"_s, u"veryfast"_s, u"-pix_fmt"_s, u"yuv420p"_s, path});
    // The wait also fails when ffmpeg cannot be started or runs past two minutes; the exit code
    // means something only after a normal exit.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

bool generateMovingFaceVideo(const QString &path, QSize canvasSize, int photoSide, double sideSeconds,
                             double durationSeconds, QString *errorText)
{
    const QString canvas = u"color=c=0x00C800:s=%1x%2:r=30:d=%3"_s.arg(canvasSize.width())
                               .arg(canvasSize.height())
                               .arg(durationSeconds);
    // With a 1280x720 canvas, a 360 pixel photo and 2 seconds a side, x is 0 while t modulo 4 is
    // below 2 and 920 otherwise, and y is 180. The single quotes keep the commas of the expression
    // from separating filters. The looped photo has no end, so shortest=1 stops the video with the
    // canvas.
    const QString placement = u"[1]scale=%1:%1[photo];[0][photo]overlay=x='if(lt(mod(t,%2),%3),0,%4)':y=%5:"
                              u"shortest=1"_s.arg(photoSide)
                                  .arg(2 * sideSeconds)
                                  .arg(sideSeconds)
                                  .arg(canvasSize.width() - photoSide)
                                  .arg((canvasSize.height() - photoSide) / 2);
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, {u"-v"_s,
                               u"error"_s,
                               u"-y"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               canvas,
                               u"-loop"_s,
                               u"1"_s,
                               u"-i"_s,
                               QString::fromUtf8(facePhotographPath),
                               u"-filter_complex"_s,
                               placement,
                               u"-c:v"_s,
                               u"libx264"_s,
                               u"-preset"_s,
                               u"veryfast"_s,
                               u"-pix_fmt"_s,
                               u"yuv420p"_s,
                               path});
    const bool isDone = ffmpeg.waitForFinished(300000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
                        ffmpeg.exitCode() == 0;
    // On success the caller's text is left as it was.
    if (!isDone && errorText)
        *errorText = QString::fromUtf8(ffmpeg.readAllStandardError());
    return isDone;
}
