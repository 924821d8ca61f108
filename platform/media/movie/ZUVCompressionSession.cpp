/*
 * Encodes 4:2:0 pixel buffers to H.264 with libx264 and hands each result to a callback as a
 * sample buffer. Callers put frames on a queue; one worker thread copies each into an AVFrame,
 * feeds the codec and turns the packets that come out into length-prefixed samples. Properties
 * shape the codec and are accepted only while none is open; preparing, or the first frame, opens
 * it and starts the worker. The mutex guards the queue, the flags and the properties, while the
 * pending map belongs to the worker, or to a caller that has joined it. Completing drains the
 * codec and lets the session go on; invalidating reports what is left as dropped and is final.
 */
#include "platform/media/movie/ZUVCompressionSession.h"

#include "platform/media/ZUVFormatDescription.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
}

#include <pthread.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

const char *const kZUVCompressionPropertyKey_FieldCount = "FieldCount";
const char *const kZUVCompressionPropertyKey_RealTime = "RealTime";
const char *const kZUVCompressionPropertyKey_ExpectedFrameRate = "ExpectedFrameRate";
const char *const kZUVCompressionPropertyKey_UsingHardwareAcceleratedVideoEncoder =
    "UsingHardwareAcceleratedVideoEncoder";
const char *const kZUVVideoEncoderSetting_EnableHardwareAcceleratedVideoEncoder =
    "EnableHardwareAcceleratedVideoEncoder";
const char *const kZUVVideoEncoderSetting_RequireHardwareAcceleratedVideoEncoder =
    "RequireHardwareAcceleratedVideoEncoder";
const char *const kZUVFormatDescriptionExtension_SampleDescriptionExtensionAtoms = "SampleDescriptionExtensionAtoms";

namespace {

using zuv::Value;

// One submitted picture on its way from queue to pending to emit. Copies of the struct share the
// single retain taken in ZUVCompressionSessionEncodeFrame, so exactly one place releases it: emit,
// or ZUVCompressionSessionInvalidate for a frame that never came out. The reference is the
// caller's own pointer and goes back through the callback untouched.
struct Frame {
    ZUVPixelBufferRef picture = nullptr; // retained
    ZUVMediaTime pts;
    ZUVMediaTime duration;
    void *reference = nullptr;
};

// The profile and level texts the session takes, as x264 profile and level_idc.
struct ProfileLevel {
    const char *text;
    const char *profile;
    // Ten times the level number: 31 stands for level 3.1.
    int level;
};
const ProfileLevel kProfileLevels[] = {
    {"H264_Baseline_3_0", "baseline", 30}, {"H264_Baseline_3_1", "baseline", 31},
    {"H264_Baseline_3_2", "baseline", 32}, {"H264_Baseline_4_1", "baseline", 41},
    {"H264_Main_3_0", "main", 30},         {"H264_Main_3_1", "main", 31},
    {"H264_Main_3_2", "main", 32},         {"H264_Main_4_0", "main", 40},
    {"H264_Main_4_1", "main", 41},         {"H264_Main_4_2", "main", 42},
    {"H264_Main_5_0", "main", 50},
};

// Start-code NAL units as (pointer, length) runs.
std::vector<std::pair<const uint8_t *, size_t>> split_annex_b(const uint8_t *data, size_t size) {
    // The runs point into data and live no longer than it does. For 00 00 01 67 42 00 00 00 01 68
    // the start codes are found at 0 and 6, giving the runs (3, 2) and (9, 1), that is 67 42 and
    // 68. Without a start code the list is empty.
    std::vector<std::pair<const uint8_t *, size_t>> units;
    // SIZE_MAX means that no start code has been seen yet, so bytes before the first one belong to
    // no unit.
    size_t i = 0, start = SIZE_MAX;
    while (i + 3 <= size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != SIZE_MAX) {
                // A four-byte start code is matched by its last three bytes, which leaves its
                // leading zero at the end of the previous unit. A NAL unit cannot end in a zero
                // byte, so trimming zeros removes padding and no payload.
                size_t end = i;
                while (end > start && data[end - 1] == 0) --end;
                units.emplace_back(data + start, end - start);
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    // The last unit has no start code after it and runs to the end of the data.
    if (start != SIZE_MAX && start < size) units.emplace_back(data + start, size - start);
    return units;
}

void append_be32(std::vector<uint8_t> &out, uint32_t value) {
    // High byte first: 300 is appended as 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// The avcC record of the parameter sets in start-code form.
std::vector<uint8_t> avcc_from_annex_b(const uint8_t *data, size_t size) {
    std::vector<std::pair<const uint8_t *, size_t>> sps, pps;
    for (auto &unit : split_annex_b(data, size)) {
        if (unit.second == 0) continue;
        // The low five bits of the first byte are the unit type: 0x67 gives 7, a sequence
        // parameter set, and 0x68 gives 8, a picture parameter set. Other units, such as SEI, are
        // left out of the record.
        const int type = unit.first[0] & 0x1F;
        if (type == 7) sps.push_back(unit);
        if (type == 8) pps.push_back(unit);
    }
    // Bytes 1 to 3 of the first sequence parameter set (profile, compatibility flags, level) are
    // copied into the header, so a shorter one yields an empty record.
    if (sps.empty() || sps[0].second < 4) return {};
    // 0xFF is six reserved one bits and the length size minus one, 3: it announces the four-byte
    // prefixes that emit writes, and the two must change together. 0xE0 sets three reserved bits
    // above a five-bit count, so one set gives 0xE1.
    std::vector<uint8_t> record{1, sps[0].first[1], sps[0].first[2], sps[0].first[3], 0xFF,
                                uint8_t(0xE0 | sps.size())};
    for (auto &unit : sps) {
        record.push_back(uint8_t(unit.second >> 8));
        record.push_back(uint8_t(unit.second));
        record.insert(record.end(), unit.first, unit.first + unit.second);
    }
    record.push_back(uint8_t(pps.size()));
    for (auto &unit : pps) {
        record.push_back(uint8_t(unit.second >> 8));
        record.push_back(uint8_t(unit.second));
        record.insert(record.end(), unit.first, unit.first + unit.second);
    }
    return record;
}

// Release callback for the malloc memory that emit puts into a block buffer.
void free_block(void *, void *memory, size_t) {
    std::free(memory);
}

} // namespace

// The spacing in lowest terms: 24 by 22 comes back as 12:11. A missing dictionary, a missing key,
// zero or a negative number gives square pixels, 1:1.
std::pair<int32_t, int32_t> zuv::media::pixelAspectRatio(const Value *aspect) {
    const Value *horizontal = aspect ? aspect->find(kZUVImageBufferPixelAspectRatioHorizontalSpacingKey) : nullptr;
    const Value *vertical = aspect ? aspect->find(kZUVImageBufferPixelAspectRatioVerticalSpacingKey) : nullptr;
    AVRational ratio{1, 1};
    if (horizontal && vertical && horizontal->toInteger() > 0 && vertical->toInteger() > 0)
        av_reduce(&ratio.num, &ratio.den, horizontal->toInteger(), vertical->toInteger(), INT32_MAX);
    return {ratio.num, ratio.den};
}

// A session moves between two states: without a codec, when properties can be set, and with one,
// when frames flow. ZUVCompressionSessionCompleteFrames takes it back to the first.
struct ZUVCompressionSession {
    int32_t width = 0, height = 0;
    ZUVCompressionOutputCallback callback = nullptr;
    void *outputRefCon = nullptr;
    Value properties = Value(Value::Dictionary{});

    // Guards queue, stopping, invalid and properties. It is not recursive, and it is released
    // before encoding and before callbacks.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Frame> queue;
    // Asks the worker to end once the queue is empty; invalid makes it end at once and leave the
    // queue as it is.
    bool stopping = false;
    bool invalid = false;
    std::thread worker;

    AVCodecContext *codec = nullptr; // only the worker touches it once frames flow
    ZUVFormatDescriptionRef format = nullptr;
    std::map<int64_t, Frame> pending; // by pts ticks, until their packets come out

    // The worker must have been joined by now, since destroying a joinable std::thread terminates
    // the process; ZUVCompressionSessionRelease sees to that by invalidating first.
    ~ZUVCompressionSession() {
        avcodec_free_context(&codec);
        ZUVFormatDescriptionRelease(format);
    }

    int32_t open_codec();
    void run();
    void encode(AVFrame *frame);
    void emit(AVPacket *packet);
};

// Runs under the session's mutex, from ZUVCompressionSessionPrepareToEncodeFrames. It does nothing
// while a codec is open, so the properties are read once per codec; after
// ZUVCompressionSessionCompleteFrames they are read again.
int32_t ZUVCompressionSession::open_codec() {
    if (codec) return ZUVCompressionSuccess;
    const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) return ZUVCompressionEncoderFailed;
    AVCodecContext *context = avcodec_alloc_context3(h264);
    if (!context) return ZUVCompressionEncoderFailed;
    context->width = width;
    context->height = height;
    // Two planes, luma and interleaved chroma, the same layout as the 420v buffers that
    // ZUVCompressionSessionEncodeFrame insists on.
    context->pix_fmt = AV_PIX_FMT_NV12;
    // Ticks of 1/90000 second, so a frame at 25 per second lasts 3600. run converts to this scale
    // and emit labels its times with it; all three places must agree.
    context->time_base = AVRational{1, 90000};
    const Value *rate = properties.find(kZUVCompressionPropertyKey_ExpectedFrameRate);
    context->framerate = av_d2q(rate ? rate->toReal(25) : 25, 90000);
    // Makes the encoder put its parameter sets into extradata when it opens instead of repeating
    // them in the stream. The avcC record below is built from there.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    context->bit_rate = properties.find(kZUVCompressionPropertyKey_AverageBitRate)
                            ? properties.find(kZUVCompressionPropertyKey_AverageBitRate)->toInteger()
                            : 2000000;
    context->gop_size = int(properties.find(kZUVCompressionPropertyKey_MaxKeyFrameInterval)
                                ? properties.find(kZUVCompressionPropertyKey_MaxKeyFrameInterval)->toInteger()
                                : 250);
    // Without scene-cut detection x264 makes its key frames every gop_size frames and nowhere else.
    if (const Value *fixed = properties.find(kZUVCompressionPropertyKey_FixedKeyFrameInterval); fixed && fixed->toBool())
        av_opt_set_int(context->priv_data, "sc_threshold", 0, 0);
    const auto [horizontal, vertical] =
        zuv::media::pixelAspectRatio(properties.find(kZUVCompressionPropertyKey_PixelAspectRatio));
    context->sample_aspect_ratio = AVRational{horizontal, vertical};
    av_opt_set_int(context->priv_data, "a53cc", 0, 0); // captions come as SEI units of the caller
    if (const Value *level = properties.find(kZUVCompressionPropertyKey_ProfileLevel))
        for (auto &entry : kProfileLevels)
            if (level->toString() == entry.text) {
                // "H264_Main_3_1" selects profile main and level 31.
                // ZUVCompressionSessionSetProperty lets only texts of this table through, so a
                // stored value finds its entry.
                av_opt_set(context->priv_data, "profile", entry.profile, 0);
                context->level = entry.level;
            }
    const Value *realTime = properties.find(kZUVCompressionPropertyKey_RealTime);
    if (realTime && realTime->toBool()) {
        // zerolatency switches off lookahead and B-frames, so a packet follows its frame directly.
        // Otherwise x264 holds frames back and may reorder them, which is why pending finds them
        // by timestamp and not by arrival.
        av_opt_set(context->priv_data, "preset", "veryfast", 0);
        av_opt_set(context->priv_data, "tune", "zerolatency", 0);
        context->max_b_frames = 0;
    }
    // With a single thread x264 does no frame threading, which would hold back further frames.
    context->thread_count = 1;
    if (avcodec_open2(context, h264, nullptr) < 0) {
        avcodec_free_context(&context);
        return ZUVCompressionEncoderFailed;
    }
    // Stored only after a successful open, so a non-null codec is a usable one, and from here on
    // properties are refused.
    codec = context;
    // A codec reopened after ZUVCompressionSessionCompleteFrames may have other parameter sets, so
    // the description of the previous one is replaced.
    ZUVFormatDescriptionRelease(format);
    format = nullptr;
    Value atoms{Value::Dictionary{}};
    atoms["avcC"] = Value(avcc_from_annex_b(codec->extradata, size_t(codec->extradata_size)));
    Value extensions{Value::Dictionary{}};
    extensions[kZUVFormatDescriptionExtension_SampleDescriptionExtensionAtoms] = std::move(atoms);
    ZUVValueRef extensionsRef = zuv::createValueRef(std::move(extensions));
    ZUVVideoFormatDescriptionCreate(ZUVVideoCodecType_H264, width, height, extensionsRef, &format);
    ZUVValueRelease(extensionsRef);
    return ZUVCompressionSuccess;
}

// Called on the worker, or on the thread completing the session once the worker has been joined.
// The packet's pts leads back to the submitted frame, whose duration and reference the packet does
// not carry; with no match the reference stays null.
void ZUVCompressionSession::emit(AVPacket *packet) {
    Frame frame;
    auto found = pending.find(packet->pts);
    if (found != pending.end()) {
        frame = found->second;
        pending.erase(found);
    }
    std::vector<uint8_t> data;
    // Replaces each start code by the unit's length in four bytes: a unit of 300 bytes is preceded
    // by 00 00 01 2C. This is the form the avcC record announces.
    for (auto &unit : split_annex_b(packet->data, size_t(packet->size))) {
        append_be32(data, uint32_t(unit.second));
        data.insert(data.end(), unit.first, unit.first + unit.second);
    }
    // malloc may return null for a size of zero, so at least one byte is requested.
    void *bytes = std::malloc(data.empty() ? 1 : data.size());
    std::memcpy(bytes, data.data(), data.size());
    ZUVBlockBufferRef block = nullptr;
    ZUVBlockBufferCreateWithMemoryBlock(bytes, data.size(), free_block, nullptr, &block);
    // With B-frames the decode time differs from the presentation time, so both are passed on.
    const ZUVSampleTimingInfo timing{frame.duration, ZUVMediaTimeMake(packet->pts, 90000),
                                     ZUVMediaTimeMake(packet->dts, 90000)};
    ZUVSampleBufferRef sample = nullptr;
    ZUVSampleBufferCreate(block, 1, format, 1, &timing, &sample);
    ZUVBlockBufferRelease(block);
    // Only frames that depend on others are marked; a key frame is recognised by the missing
    // attachment.
    if (!(packet->flags & AV_PKT_FLAG_KEY)) {
        Value *attachments = zuv::valueOf(ZUVSampleBufferGetSampleAttachmentsArray(sample, 1));
        (*attachments->array())[0][kZUVSampleAttachmentKey_NotSync] = Value(true);
    }
    // No lock is held here, so the callback may submit further frames. On the worker's thread it
    // must not complete or invalidate the session, as both join that thread.
    callback(outputRefCon, frame.reference, ZUVCompressionSuccess, 0, sample);
    ZUVSampleBufferRelease(sample);
    ZUVPixelBufferRelease(frame.picture);
}

void ZUVCompressionSession::encode(AVFrame *frame) {
    // A null frame tells the codec to give up all it still holds. If a frame is refused it stays
    // in pending, and ZUVCompressionSessionInvalidate later reports it as dropped.
    if (avcodec_send_frame(codec, frame) < 0) return;
    AVPacket *packet = av_packet_alloc();
    // One frame in may give no packet or several, so the codec is read until it has nothing ready.
    while (avcodec_receive_packet(codec, packet) == 0) {
        emit(packet);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

void ZUVCompressionSession::run() {
    for (;;) {
        Frame frame;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping || !queue.empty(); });
            // An empty queue after the wait means stopping was set. With stopping alone the
            // remaining frames are still encoded first; invalid returns immediately and leaves
            // them to ZUVCompressionSessionInvalidate.
            if (queue.empty() || invalid) return;
            frame = queue.front();
            queue.pop_front();
        }
        AVFrame *picture = av_frame_alloc();
        picture->format = AV_PIX_FMT_NV12;
        picture->width = width;
        picture->height = height;
        av_frame_get_buffer(picture, 0);
        {
            zuv::media::PixelBufferLock lock(frame.picture, ZUVPixelBufferLock_ReadOnly);
            for (size_t plane = 0; plane < 2; ++plane) {
                const auto *source = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(frame.picture, plane));
                const size_t rowBytes = ZUVPixelBufferGetBytesPerRowOfPlane(frame.picture, plane);
                // The chroma plane has half the rows, rounded up: 5 luma rows go with 3 chroma
                // rows.
                const int rows = plane == 0 ? height : (height + 1) / 2;
                // The two strides can differ because of padding, so the copy goes row by row and
                // takes the shorter of them, staying inside both buffers.
                const size_t copy = std::min(rowBytes, size_t(picture->linesize[plane]));
                for (int row = 0; source && row < rows; ++row)
                    std::memcpy(picture->data[plane] + row * picture->linesize[plane], source + row * rowBytes, copy);
            }
        }
        // A time of 1001/30000 becomes 3003 ticks. Frames in flight need different tick values, as
        // this number is the key under which emit finds them.
        picture->pts = ZUVMediaTimeConvertScale(frame.pts, 90000, ZUVMediaTimeRound_HalfAwayFromZero).value;
        // Entered before encoding, because the packet for this very frame can come out within the
        // call and emit looks it up here.
        pending[picture->pts] = frame;
        encode(picture);
        av_frame_free(&picture);
    }
}

int32_t ZUVCompressionSessionCreate(int32_t width, int32_t height, uint32_t codecType, ZUVValueRef,
                                    ZUVCompressionOutputCallback callback, void *outputRefCon,
                                    ZUVCompressionSessionRef *outSession) {
    if (width < 1 || height < 1 || !callback || !outSession || codecType != ZUVVideoCodecType_H264)
        return ZUVCompressionInvalidArgument;
    // Reports a missing encoder now, although the codec is opened only later, so that the caller
    // can set properties in between.
    if (!avcodec_find_encoder_by_name("libx264")) return ZUVCompressionEncoderFailed;
    auto *session = new ZUVCompressionSession;
    session->width = width;
    session->height = height;
    session->callback = callback;
    session->outputRefCon = outputRefCon;
    *outSession = session;
    return ZUVCompressionSuccess;
}

// The properties a session takes (the hardware flag is read only).
static const char *const *supported_properties(size_t &count) {
    static const char *const keys[] = {
        kZUVCompressionPropertyKey_AverageBitRate,   kZUVCompressionPropertyKey_MaxKeyFrameInterval,
        kZUVCompressionPropertyKey_ProfileLevel,     kZUVCompressionPropertyKey_FieldCount,
        kZUVCompressionPropertyKey_RealTime,         kZUVCompressionPropertyKey_ExpectedFrameRate,
        kZUVCompressionPropertyKey_FixedKeyFrameInterval, kZUVCompressionPropertyKey_PixelAspectRatio,
        kZUVCompressionPropertyKey_UsingHardwareAcceleratedVideoEncoder};
    count = sizeof keys / sizeof keys[0];
    return keys;
}

static bool is_supported_property(const std::string &key) {
    size_t count = 0;
    const char *const *keys = supported_properties(count);
    for (size_t i = 0; i < count; ++i)
        if (key == keys[i]) return true;
    return false;
}

int32_t ZUVCompressionSessionSetProperty(ZUVCompressionSessionRef session, const char *key, ZUVValueRef value) {
    if (!session || !key || !value) return ZUVCompressionInvalidArgument;
    // The hardware flag is in the supported list so that it can be queried, and is refused here
    // because it cannot be set.
    if (!is_supported_property(key) || key == std::string(kZUVCompressionPropertyKey_UsingHardwareAcceleratedVideoEncoder))
        return ZUVCompressionPropertyNotSupported;
    const Value &given = *zuv::valueOf(value);
    // Only progressive pictures, one field per frame, are encoded.
    if (key == std::string(kZUVCompressionPropertyKey_FieldCount) && given.toInteger() != 1)
        return ZUVCompressionPropertyNotSupported;
    // An unknown text is refused here, since open_codec would pass over it without an error.
    if (key == std::string(kZUVCompressionPropertyKey_ProfileLevel)) {
        bool known = false;
        for (auto &entry : kProfileLevels)
            known = known || given.toString() == entry.text;
        if (!known) return ZUVCompressionPropertyNotSupported;
    }
    std::lock_guard lock(session->mutex);
    if (session->codec) return ZUVCompressionInvalidSession; // set before the first frame
    session->properties[key] = given;
    return ZUVCompressionSuccess;
}

int32_t ZUVCompressionSessionCopyProperty(ZUVCompressionSessionRef session, const char *key, ZUVValueRef *outValue) {
    if (!session || !key || !outValue) return ZUVCompressionInvalidArgument;
    // Answered without looking at the stored properties, where it can never be: libx264 encodes in
    // software.
    if (key == std::string(kZUVCompressionPropertyKey_UsingHardwareAcceleratedVideoEncoder)) {
        *outValue = zuv::createValueRef(Value(false));
        return ZUVCompressionSuccess;
    }
    std::lock_guard lock(session->mutex);
    // Only values that were set are found. The defaults in open_codec, such as 2000000 bits per
    // second, are not stored, so asking for an unset property gives the not-supported status.
    const Value *value = session->properties.find(key);
    if (!value) return ZUVCompressionPropertyNotSupported;
    *outValue = zuv::createValueRef(*value);
    return ZUVCompressionSuccess;
}

int32_t ZUVCompressionSessionCopySupportedPropertyDictionary(ZUVCompressionSessionRef session,
                                                             ZUVValueRef *outDictionary) {
    if (!session || !outDictionary) return ZUVCompressionInvalidArgument;
    // Each supported key maps to an empty dictionary; the keys alone carry the information.
    Value supported{Value::Dictionary{}};
    size_t count = 0;
    const char *const *keys = supported_properties(count);
    for (size_t i = 0; i < count; ++i)
        supported[keys[i]] = Value(Value::Dictionary{});
    *outDictionary = zuv::createValueRef(std::move(supported));
    return ZUVCompressionSuccess;
}

// May be called repeatedly: an open codec and a running worker are left alone. After
// ZUVCompressionSessionCompleteFrames the joined thread is no longer joinable, so a new worker
// starts with the new codec. The codec is opened first, as the worker uses it without checking.
int32_t ZUVCompressionSessionPrepareToEncodeFrames(ZUVCompressionSessionRef session) {
    if (!session) return ZUVCompressionInvalidArgument;
    std::lock_guard lock(session->mutex);
    if (session->invalid) return ZUVCompressionInvalidSession;
    const int32_t status = session->open_codec();
    if (status == ZUVCompressionSuccess && !session->worker.joinable())
        session->worker = std::thread([session] {
            pthread_setname_np(pthread_self(), "h264 encoder");
            session->run();
        });
    return status;
}

int32_t ZUVCompressionSessionEncodeFrame(ZUVCompressionSessionRef session, ZUVPixelBufferRef imageBuffer,
                                         ZUVMediaTime presentationTimeStamp, ZUVMediaTime duration,
                                         void *sourceFrameRefCon, uint32_t *infoFlagsOut) {
    if (!session || !imageBuffer || ZUVPixelBufferGetPixelFormatType(imageBuffer) != ZUVPixelFormat_420v ||
        ZUVPixelBufferGetWidth(imageBuffer) != session->width || ZUVPixelBufferGetHeight(imageBuffer) != session->height)
        return ZUVCompressionInvalidArgument;
    // Called before the mutex is taken, because it locks the same one.
    const int32_t prepared = ZUVCompressionSessionPrepareToEncodeFrames(session);
    if (prepared != ZUVCompressionSuccess) return prepared;
    std::lock_guard lock(session->mutex);
    // The retain keeps the picture alive after this call returns; encoding happens later on the
    // worker, and the callback delivers the result.
    session->queue.push_back({ZUVPixelBufferRetain(imageBuffer), presentationTimeStamp, duration, sourceFrameRefCon});
    session->changed.notify_all();
    if (infoFlagsOut) *infoFlagsOut = ZUVEncodeInfo_Asynchronous;
    return ZUVCompressionSuccess;
}

// Finishes every frame submitted, whatever time is passed, and returns after their callbacks. The
// last of these, from draining the codec, run on the calling thread.
int32_t ZUVCompressionSessionCompleteFrames(ZUVCompressionSessionRef session, ZUVMediaTime) {
    if (!session) return ZUVCompressionInvalidArgument;
    std::unique_lock lock(session->mutex);
    if (!session->codec || session->invalid) return ZUVCompressionSuccess;
    // The worker encodes what is queued and ends; then the codec is drained here.
    session->stopping = true;
    session->changed.notify_all();
    // The worker needs the mutex to take frames off the queue, so joining while holding it would
    // never return.
    lock.unlock();
    if (session->worker.joinable()) session->worker.join();
    session->encode(nullptr); // the codec gives back every frame it holds
    avcodec_free_context(&session->codec); // a later frame opens a fresh codec, starting with a key frame
    lock.lock();
    // Cleared so that the next worker waits for frames instead of ending on an empty queue. No
    // worker exists at this point.
    session->stopping = false;
    return ZUVCompressionSuccess;
}

// Discards where ZUVCompressionSessionCompleteFrames finishes. The invalid flag is never cleared,
// so later frames are refused. A second call finds both containers empty and reports nothing
// twice.
void ZUVCompressionSessionInvalidate(ZUVCompressionSessionRef session) {
    if (!session) return;
    {
        std::lock_guard lock(session->mutex);
        session->invalid = true;
        session->stopping = true;
        session->changed.notify_all();
    }
    if (session->worker.joinable()) session->worker.join();
    // After the join no worker touches the queue or pending. Each frame left in either gets one
    // callback with a null sample and the dropped flag, so the caller can let go of whatever its
    // reference points to.
    for (Frame &frame : session->queue) {
        session->callback(session->outputRefCon, frame.reference, ZUVCompressionSuccess, ZUVEncodeInfo_FrameDropped,
                          nullptr);
        ZUVPixelBufferRelease(frame.picture);
    }
    session->queue.clear();
    for (auto &[pts, frame] : session->pending) {
        session->callback(session->outputRefCon, frame.reference, ZUVCompressionSuccess, ZUVEncodeInfo_FrameDropped,
                          nullptr);
        ZUVPixelBufferRelease(frame.picture);
    }
    session->pending.clear();
}

// Sessions are not reference counted: this one call ends the session, after the callbacks for its
// remaining frames, and the pointer is dead afterwards.
void ZUVCompressionSessionRelease(ZUVCompressionSessionRef session) {
    if (!session) return;
    ZUVCompressionSessionInvalidate(session);
    delete session;
}
