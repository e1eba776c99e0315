/*
 * Turns captured BGRA pictures and interleaved float sound into H.264 and AAC and muxes both into
 * one fragmented MP4. create() builds the whole FFmpeg state and starts the encoder queue last.
 * After that, offer() converts pictures into pooled I420 buffers on the caller's thread and
 * dispatches jobs, and Encoder does the FFmpeg work on the queue's thread. The two sides meet in
 * the atomic status and counters and in the reference counts of the pooled buffers. Times are
 * taken from the first picture, so sound is ignored until one has come. finish() goes through the
 * same queue and so runs behind everything offered before it.
 */
#include "playercapturewriter.h"

#include "capturequeue.h"
#include "playerrecordingtypes.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale.h>

namespace {

// At 90,000 ticks a second one picture at 30 pictures a second lasts exactly 3000 ticks.
constexpr AVRational videoTimeBase{1, 90000};
// One tick is one sound frame, so timestamps, FIFO sizes and frame counts can be added and
// compared without conversion.
constexpr AVRational audioTimeBase{1, PlayerCaptureWriter::audioSampleRate};
// Sound later than this behind where it should start is preceded by silence.
constexpr std::int64_t audioGapFrames = PlayerCaptureWriter::audioSampleRate / 10;

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Rounds to the nearest tick instead of truncating: 33,333,333 ns become 3000 video ticks, not
// 2999, and 10 ms become 480 audio ticks.
std::int64_t nanosecondsIn(std::chrono::nanoseconds time, AVRational timeBase)
{
    return av_rescale_q_rnd(time.count(), AVRational{1, 1'000'000'000}, timeBase, AV_ROUND_NEAR_INF);
}

} // namespace

// Everything FFmpeg: touched only on the encoder thread once create() has returned.
struct PlayerCaptureWriter::Encoder {
    QString path;
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    AVFrame *videoFrame = nullptr;
    AVFrame *audioFrame = nullptr;
    AVPacket *packet = nullptr;
    // Bridges the two block sizes: sound arrives in blocks of whatever length the capture
    // delivers, while the AAC encoder takes frames of a fixed size.
    AVAudioFifo *fifo = nullptr;
    // Starts at -1 so that the smallest timestamp allowed for the first picture is 0.
    std::int64_t lastVideoPts = -1;
    std::int64_t audioFramesQueued = 0; // sound frames put into the file's timeline so far
    // Scratch space with one plane per channel, filled by encodeSound() and read by queueSound().
    // It is kept between blocks to reuse the memory.
    std::vector<float> planes[audioChannelCount];
    // Atomic because counts() reads it from outside the encoder thread.
    std::atomic<std::int64_t> framesWritten{0};
    QString failure;
    std::function<void(const QString &)> failureHandler;
    bool failureReported = false;

    // Also runs when create() gives up halfway: the FFmpeg free functions used here accept null.
    // The output must be closed before the format context that points to it is freed, and the
    // streams go with that context.
    ~Encoder()
    {
        av_audio_fifo_free(fifo);
        av_packet_free(&packet);
        av_frame_free(&videoFrame);
        av_frame_free(&audioFrame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Keeps the first failure, since later ones are usually its consequences. The result is false
    // in every case, so callers can return it directly. A code of 0 means that `what` is the whole
    // message and there is no FFmpeg error text to add.
    bool fail(const QString &what, int code)
    {
        if (failure.isEmpty())
            failure = QStringLiteral("The recording could not be written to “%1”: %2")
                          .arg(path, code == 0 ? what : what + ffmpegError(code));
        return false;
    }

    // Sends one frame (or the end, with null) and writes every packet the encoder gives back.
    bool encode(AVCodecContext *codec, AVStream *stream, AVFrame *frame)
    {
        // Because the loop below empties the encoder after each send, the next send does not find
        // it full.
        int result = avcodec_send_frame(codec, frame);
        if (result < 0)
            return fail(QStringLiteral("encoding failed: "), result);
        for (;;) {
            result = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input before it gives another packet; EOF means
            // it is fully flushed after the null frame. Both are the normal way out.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return fail(QStringLiteral("encoding failed: "), result);
            if (codec == video && packet->duration <= 0)
                packet->duration = videoTimeBase.den / expectedFrameRate; // else the last picture is lost
            // The muxer may replace a stream's time base while writing the header, so the stream's
            // current value is read here rather than assuming it equals the codec's.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's reference and leaves the packet blank, so the same packet
            // can be reused in the next round without an unref.
            result = av_interleaved_write_frame(format, packet);
            if (result < 0)
                return fail({}, result);
        }
    }

    // Encodes one picture of the file's size in `picture` (I420 planes, rows without padding). FFmpeg
    // holds the planes, without copying them, for as long as the encoder needs them.
    bool encodePicture(const std::shared_ptr<const std::vector<std::uint8_t>> &picture,
                       std::chrono::nanoseconds sinceStart)
    {
        const int width = video->width;
        const int height = video->height;
        const auto lumaBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        // A shared_ptr on the heap travels with the FFmpeg buffer as its opaque pointer. As long
        // as it exists the use count stays above one, and freePlanes() will not hand the buffer
        // out for another picture.
        auto *held = new std::shared_ptr<const std::vector<std::uint8_t>>(picture);
        AVBufferRef *buffer = av_buffer_create(
            const_cast<std::uint8_t *>(picture->data()), picture->size(),
            [](void *opaque, std::uint8_t *) {
                // Runs when FFmpeg drops its last reference to the planes, which may be after
                // encodePicture() has returned.
                delete static_cast<std::shared_ptr<const std::vector<std::uint8_t>> *>(opaque);
            },
            held, AV_BUFFER_FLAG_READONLY);
        // Without a buffer the release callback will never run, so the holder has to be deleted by
        // hand.
        if (!buffer) {
            delete held;
            return fail(QStringLiteral("out of memory"), 0);
        }
        // Unref resets the frame's fields to their defaults, which is why format, size, planes and
        // strides are set again for each picture.
        av_frame_unref(videoFrame);
        videoFrame->buf[0] = buffer;
        videoFrame->format = video->pix_fmt;
        videoFrame->width = width;
        videoFrame->height = height;
        videoFrame->data[0] = buffer->data;
        // The planes lie back to back. For 1920×1080 the luma takes 2,073,600 bytes, U starts
        // there, and V starts a quarter of that later, at 2,592,000.
        videoFrame->data[1] = buffer->data + lumaBytes;
        videoFrame->data[2] = buffer->data + lumaBytes + lumaBytes / 4;
        videoFrame->linesize[0] = width;
        videoFrame->linesize[1] = width / 2;
        videoFrame->linesize[2] = width / 2;
        // The encoder and the muxer need strictly rising timestamps. If the last picture was at
        // 3000 and this one also rounds to 3000, or to less, it gets 3001.
        videoFrame->pts = std::max(nanosecondsIn(sinceStart, videoTimeBase), lastVideoPts + 1);
        lastVideoPts = videoFrame->pts;
        const bool encoded = encode(video, videoStream, videoFrame);
        // Drops this frame's own reference; an encoder that still needs the planes holds another.
        av_frame_unref(videoFrame);
        if (!encoded)
            return false;
        ++framesWritten;
        return true;
    }

    // Places a block on the file's timeline and trims or pads its start. A block of 480 frames
    // stamped 5 ms (240 frames) after the first picture began at -240, so its first 240 frames are
    // skipped and the other 240 are queued.
    bool encodeSound(const CaptureSample &sample, std::chrono::nanoseconds sinceStart)
    {
        // Sound is stamped when it arrives; the block began one block's length earlier.
        const std::int64_t blockStart =
            nanosecondsIn(sinceStart, audioTimeBase) - static_cast<std::int64_t>(sample.frameCount);
        std::int64_t skip = 0;
        if (blockStart < 0)
            skip = std::min<std::int64_t>(-blockStart, sample.frameCount); // before the first picture
        const std::int64_t expected = audioFramesQueued;
        // Only a gap of more than 4800 frames (100 ms) is filled. With nothing queued, a block
        // starting at 9600 gets 9600 frames of silence first, while one starting at 3000 is
        // appended directly, so small timing jitter does not tear the sound.
        if (blockStart > expected + audioGapFrames) {
            const auto silence = static_cast<int>(blockStart - expected);
            for (auto &plane : planes)
                plane.assign(static_cast<std::size_t>(silence), 0.0f);
            if (!queueSound(silence))
                return false;
        }
        const auto count = static_cast<int>(sample.frameCount - skip);
        // The whole block lies before the first picture.
        if (count <= 0)
            return true;
        const auto *interleaved = reinterpret_cast<const float *>(sample.data->data());
        for (int channel = 0; channel < audioChannelCount; ++channel) {
            auto &plane = planes[channel];
            plane.resize(static_cast<std::size_t>(count));
            // With more than two channels the first two are taken and the rest ignored.
            const int from = std::min(channel, sample.channelCount - 1); // mono plays on both sides
            for (int i = 0; i < count; ++i)
                plane[static_cast<std::size_t>(i)] =
                    interleaved[static_cast<std::size_t>(skip + i) *
                                    static_cast<std::size_t>(sample.channelCount) +
                                static_cast<std::size_t>(from)];
        }
        return queueSound(count);
    }

    // Appends `count` frames from both planes to the FIFO, so the caller must have sized each
    // plane to at least that many.
    bool queueSound(int count)
    {
        void *data[audioChannelCount] = {planes[0].data(), planes[1].data()};
        // The FIFO grows by itself when it is full, so a short write means that memory ran out.
        if (av_audio_fifo_write(fifo, data, count) < count)
            return fail(QStringLiteral("out of memory"), 0);
        // Has to be raised before draining, because drainSound() derives its timestamps from it.
        audioFramesQueued += count;
        return drainSound(false);
    }

    // Encodes whole AAC frames from the queue; at the end also the last, shorter one.
    bool drainSound(bool isEnd)
    {
        while (av_audio_fifo_size(fifo) >= audio->frame_size || (isEnd && av_audio_fifo_size(fifo) > 0)) {
            const int count = std::min(av_audio_fifo_size(fifo), audio->frame_size);
            av_frame_unref(audioFrame);
            audioFrame->nb_samples = count;
            audioFrame->format = audio->sample_fmt;
            audioFrame->sample_rate = audio->sample_rate;
            av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout);
            // The buffer's size is worked out from the sample count, format and channel layout, so
            // these must be set first.
            if (const int result = av_frame_get_buffer(audioFrame, 0); result < 0)
                return fail({}, result);
            av_audio_fifo_read(fifo, reinterpret_cast<void **>(audioFrame->data), count);
            // The position of this frame's first sample: everything queued, less what is still
            // waiting, less the frame itself. With 1500 queued and 1024 just read, 476 remain,
            // giving 1500 - 476 - 1024 = 0.
            audioFrame->pts = audioFramesQueued - av_audio_fifo_size(fifo) - count;
            if (!encode(audio, audioStream, audioFrame))
                return false;
        }
        return true;
    }

    // The order matters: the video encoder is flushed, the rest of the FIFO goes to the audio
    // encoder, then that is flushed too, and the trailer follows the last packet. Any failure
    // skips the remaining steps.
    bool finishFile()
    {
        if (!encode(video, videoStream, nullptr) || !drainSound(true) || !encode(audio, audioStream, nullptr))
            return false;
        if (const int result = av_write_trailer(format); result < 0)
            return fail({}, result);
        // Closing writes out what is still buffered, so a full disk may show up only here. The
        // pointer is null afterwards, which keeps the destructor from closing it again.
        if (const int result = avio_closep(&format->pb); result < 0)
            return fail({}, result);
        return true;
    }
};

std::int64_t PlayerCaptureWriter::videoBitRate(QSize size)
{
    // The product is computed in 64 bits so that large sizes do not overflow. 1920×1080 gives
    // 12,441,600 bit/s; 640×480 would give 1,843,200 and is raised to 4,000,000.
    return std::max<std::int64_t>(std::int64_t{size.width()} * size.height() * 6, 4'000'000);
}

PlayerCaptureWriter::PlayerCaptureWriter(const QUrl &outputURL, QSize size)
    : outputURL_(outputURL)
    , size_(size)
    , encoder_(std::make_unique<Encoder>())
{
}

// Each early return destroys the half-built writer, and the Encoder destructor frees whatever had
// been allocated by then.
std::variant<std::unique_ptr<PlayerCaptureWriter>, QString> PlayerCaptureWriter::create(const QUrl &outputURL,
                                                                                        QSize size)
{
    std::unique_ptr<PlayerCaptureWriter> writer(new PlayerCaptureWriter(outputURL, size));
    Encoder &e = *writer->encoder_;
    e.path = outputURL.toLocalFile();
    const QString configurationFailed = description(RecorderError::writerConfigurationFailed);
    // Checked before anything on disk is touched, so a bad URL or size does not cost an existing
    // file. The sides must also be even, because the chroma planes are laid out with half the
    // width and height.
    if (!outputURL.isLocalFile() || size.width() < 2 || size.height() < 2)
        return configurationFailed;

    if (QFile existing(e.path); QFileInfo::exists(e.path) && !existing.remove())
        return QStringLiteral("The existing file “%1” could not be replaced: %2")
            .arg(e.path, existing.errorString());

    // FFmpeg takes the path as bytes in the file system's encoding; the QString stays in use for
    // Qt calls and messages.
    const QByteArray path = QFile::encodeName(e.path);
    if (avformat_alloc_output_context2(&e.format, nullptr, "mp4", path.constData()) < 0 || !e.format)
        return configurationFailed;

    const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
    const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!h264 || !aac)
        return configurationFailed;

    e.video = avcodec_alloc_context3(h264);
    e.audio = avcodec_alloc_context3(aac);
    e.videoStream = avformat_new_stream(e.format, nullptr);
    e.audioStream = avformat_new_stream(e.format, nullptr);
    e.videoFrame = av_frame_alloc();
    e.audioFrame = av_frame_alloc();
    e.packet = av_packet_alloc();
    // The initial room is one second of sound.
    e.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, audioChannelCount, audioSampleRate);
    if (!e.video || !e.audio || !e.videoStream || !e.audioStream || !e.videoFrame || !e.audioFrame ||
        !e.packet || !e.fifo)
        return configurationFailed;

    AVCodecContext *v = e.video;
    v->width = size.width();
    v->height = size.height();
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = videoTimeBase;
    v->framerate = AVRational{expectedFrameRate, 1};
    v->bit_rate = videoBitRate(size);
    v->gop_size = keyFrameIntervalFrames;
    // Without B-frames, pictures leave the encoder in the order they went in.
    v->max_b_frames = 0;
    v->profile = FF_PROFILE_H264_HIGH;
    // MP4 stores the codec's parameter sets in the file header instead of in the stream. The flag
    // works only if it is set before the codec is opened.
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The fastest preset keeps a large live picture in real time on a busy machine; 8×8 transforms
    // make it High profile (it would be Constrained Baseline without them).
    av_opt_set(v->priv_data, "preset", "ultrafast", 0);
    av_opt_set(v->priv_data, "profile", "high", 0);
    av_opt_set(v->priv_data, "x264-params", "8x8dct=1", 0);
    if (avcodec_open2(v, h264, nullptr) < 0)
        return configurationFailed;

    AVCodecContext *a = e.audio;
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    a->sample_rate = audioSampleRate;
    av_channel_layout_default(&a->ch_layout, audioChannelCount);
    a->bit_rate = audioBitRate;
    a->time_base = audioTimeBase;
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(a, aac, nullptr) < 0)
        return configurationFailed;

    // Must come after both codecs are opened, since opening them produces the header data that is
    // copied here.
    if (avcodec_parameters_from_context(e.videoStream->codecpar, v) < 0 ||
        avcodec_parameters_from_context(e.audioStream->codecpar, a) < 0)
        return configurationFailed;
    e.videoStream->time_base = videoTimeBase;
    e.audioStream->time_base = audioTimeBase;

    if (const int result = avio_open(&e.format->pb, path.constData(), AVIO_FLAG_WRITE); result < 0)
        return QStringLiteral("The recording could not be written to “%1”: %2")
            .arg(e.path, ffmpegError(result));
    AVDictionary *options = nullptr;
    // The moov box is written up front without samples, and a new fragment begins at each video
    // key frame. This is what makes an unfinished file readable.
    av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
    const int headerResult = avformat_write_header(e.format, &options);
    // Frees the options the muxer did not consume.
    av_dict_free(&options);
    if (headerResult < 0) {
        QFile::remove(e.path);
        return QStringLiteral("The recording could not be written to “%1”: %2")
            .arg(e.path, ffmpegError(headerResult));
    }
    // A missing sound source must not hold pictures back for long waiting to be interleaved.
    e.format->max_interleave_delta = 1'000'000;

    // Started last, so no job can meet an encoder that is only partly set up.
    writer->encoderQueue_ = std::make_unique<CaptureQueue>("tavrin.encoder");
    return writer;
}

PlayerCaptureWriter::~PlayerCaptureWriter()
{
    // The queue runs what was submitted and joins before the encoder state goes.
    encoderQueue_.reset();
}

void PlayerCaptureWriter::setFailureHandler(std::function<void(const QString &)> handler)
{
    // A plain assignment without a lock: the encoder thread reads the handler in writingFailed(),
    // so it has to be in place before any job is dispatched.
    encoder_->failureHandler = std::move(handler);
}

PlayerCaptureWriter::Counts PlayerCaptureWriter::counts() const
{
    // The three values are loaded one after another, so while recording they may not belong to the
    // same instant. Pictures still waiting count as offered but neither written nor dropped.
    return {framesOffered_.load(), encoder_->framesWritten.load(), framesDropped_.load()};
}

void PlayerCaptureWriter::offer(const CaptureSample &sample)
{
    if (!sample.isValid())
        return;
    switch (sample.type) {
    case CaptureOutputType::screen:
        offerScreen(sample);
        return;
    case CaptureOutputType::audio:
        offerAudio(sample);
        return;
    }
}

void PlayerCaptureWriter::offerScreen(const CaptureSample &sample)
{
    ++framesOffered_;
    if (status_ != Status::writing) {
        ++framesDropped_;
        return;
    }
    // Touched on the offering thread alone. Jobs receive the finished difference by value, so the
    // encoder thread does not read the session start.
    if (!sessionStarted_) {
        sessionStart_ = sample.presentationTime;
        sessionStarted_ = true;
    }
    std::shared_ptr<std::vector<std::uint8_t>> planes;
    // Two limits apply: at most five pictures waiting, and a buffer that nobody else still holds.
    // If either fails, the picture is dropped before the cost of converting it.
    if (pendingFrames_.load() < pendingFrameLimit)
        planes = freePlanes();
    if (!planes) {
        ++framesDropped_;
        return;
    }
    convert(sample, *planes);
    // Raised before the dispatch, because the job may run at once and lower it again.
    ++pendingFrames_;
    const auto sinceStart = sample.presentationTime - sessionStart_;
    encoderQueue_->dispatch([this,
                             planes = std::shared_ptr<const std::vector<std::uint8_t>>(std::move(planes)),
                             sinceStart]() mutable {
        Encoder &e = *encoder_;
        // After a failure the jobs already queued still run, but they skip the encoding and merely
        // release their buffer and their place.
        if (status_ == Status::writing && !e.encodePicture(planes, sinceStart))
            writingFailed();
        planes.reset(); // back to the pool before the count says there is room
        --pendingFrames_;
    });
}

std::shared_ptr<std::vector<std::uint8_t>> PlayerCaptureWriter::freePlanes()
{
    // A buffer that only the pool holds is free (the encoder lets go of its copy on its thread).
    for (const auto &planes : planePool_) {
        // No other thread can raise a count of one, as new references are made from the pool's
        // copy on this thread.
        if (planes.use_count() == 1) {
            // The encoder's reads of the buffer come before the writes of the next picture.
            std::atomic_thread_fence(std::memory_order_acquire);
            return planes;
        }
    }
    // The pool grows on demand to six buffers, one more than the pending limit. Beyond that the
    // caller gets null and drops the picture.
    if (planePool_.size() > static_cast<std::size_t>(pendingFrameLimit))
        return nullptr;
    // I420 needs one and a half bytes per pixel: 3,110,400 for 1920×1080.
    const auto lumaBytes = static_cast<std::size_t>(size_.width()) * static_cast<std::size_t>(size_.height());
    planePool_.push_back(std::make_shared<std::vector<std::uint8_t>>(lumaBytes + lumaBytes / 2));
    return planePool_.back();
}

void PlayerCaptureWriter::convert(const CaptureSample &sample, std::vector<std::uint8_t> &planes)
{
    const int width = size_.width();
    const int height = size_.height();
    const auto lumaBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::uint8_t *y = planes.data();
    std::uint8_t *u = y + lumaBytes;
    std::uint8_t *v = u + lumaBytes / 4;
    // BGRA in memory is libyuv's "ARGB" (little-endian words); its alpha is ignored. A negative
    // height turns a picture stored bottom up upright.
    const int upright = sample.isBottomUp ? -1 : 1;
    // The usual case converts straight into the encoder's buffer, without the intermediate copy.
    if (sample.width == width && sample.height == height) {
        libyuv::ARGBToI420(sample.data->data(), sample.bytesPerLine, y, width, u, width / 2, v, width / 2,
                           width, upright * height);
        return;
    }
    // Converted at the captured size, then scaled: the planes are a third of the pixels' bytes.
    const int capturedWidth = sample.width;
    const int capturedHeight = sample.height;
    // A captured window can have odd sides, so chroma rounds up: 1365 pixels wide needs 683 chroma
    // samples. The file's own sides are even and need no rounding.
    const int chromaWidth = (capturedWidth + 1) / 2;
    const int chromaHeight = (capturedHeight + 1) / 2;
    const auto capturedLuma =
        static_cast<std::size_t>(capturedWidth) * static_cast<std::size_t>(capturedHeight);
    const auto capturedChroma =
        static_cast<std::size_t>(chromaWidth) * static_cast<std::size_t>(chromaHeight);
    // Keeps its memory between pictures, so it is reallocated only when a larger capture arrives.
    capturedPlanes_.resize(capturedLuma + 2 * capturedChroma);
    std::uint8_t *cy = capturedPlanes_.data();
    std::uint8_t *cu = cy + capturedLuma;
    std::uint8_t *cv = cu + capturedChroma;
    libyuv::ARGBToI420(sample.data->data(), sample.bytesPerLine, cy, capturedWidth, cu, chromaWidth, cv,
                       chromaWidth, capturedWidth, upright * capturedHeight);
    // Width and height are scaled independently to fill the file's size, so a capture of another
    // shape is stretched, not letterboxed.
    libyuv::I420Scale(cy, capturedWidth, cu, chromaWidth, cv, chromaWidth, capturedWidth, capturedHeight, y,
                      width, u, width / 2, v, width / 2, width, height, libyuv::kFilterBilinear);
}

void PlayerCaptureWriter::offerAudio(const CaptureSample &sample)
{
    // Sound is not resampled here, so a block at any rate other than 48 kHz is ignored. Dropped
    // blocks are not counted; the hole they leave is padded by encodeSound() once it exceeds the
    // gap limit.
    if (!sessionStarted_ || status_ != Status::writing || sample.sampleRate != audioSampleRate ||
        pendingSoundBlocks_.load() >= pendingSoundBlockLimit)
        return;
    ++pendingSoundBlocks_;
    const auto sinceStart = sample.presentationTime - sessionStart_;
    // The sample is captured by value because the caller's reference may be gone when the job
    // runs.
    encoderQueue_->dispatch([this, sample, sinceStart] {
        if (status_ == Status::writing && !encoder_->encodeSound(sample, sinceStart))
            writingFailed();
        --pendingSoundBlocks_;
    });
}

void PlayerCaptureWriter::writingFailed()
{
    Encoder &e = *encoder_;
    // Set before the handler is called, so that pictures offered meanwhile are already turned away
    // and later jobs do not encode.
    status_ = Status::failed;
    if (e.failureReported)
        return;
    e.failureReported = true;
    if (e.failureHandler)
        e.failureHandler(e.failure);
}

void PlayerCaptureWriter::finish(std::function<void(Result)> completion)
{
    // Without a first picture the timeline never started and no sound was taken either, so there
    // is nothing worth keeping.
    if (!sessionStarted_) {
        status_ = Status::cancelled;
        // Dispatched even though there is nothing to encode, so that the completion runs on the
        // encoder thread as in the other case. The job uses the writer, which must still exist;
        // its destructor waits for the job.
        encoderQueue_->dispatch([this, completion = std::move(completion)] {
            Encoder &e = *encoder_;
            if (e.format && e.format->pb)
                avio_closep(&e.format->pb);
            QFile::remove(e.path);
            completion(description(RecorderError::noFramesCaptured));
        });
        return;
    }
    // Queued behind the samples already offered, so they are encoded before the file is ended.
    encoderQueue_->dispatch([this, completion = std::move(completion)] {
        Encoder &e = *encoder_;
        // If writing had failed earlier, finishFile() is skipped and the first failure is reported
        // below.
        if (status_ == Status::writing && e.finishFile()) {
            status_ = Status::completed;
            completion(outputURL_);
            return;
        }
        // What was written stays: every complete fragment of it plays.
        status_ = Status::failed;
        // The output is already null if finishFile() got as far as closing it.
        if (e.format && e.format->pb)
            avio_closep(&e.format->pb);
        completion(e.failure.isEmpty() ? description(RecorderError::writerConfigurationFailed) : e.failure);
    });
}
