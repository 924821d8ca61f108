// The "FrameSession" bundle: a video input's frames decoded in display order
// on a thread of the session's own, and captured frames carried through
// compressors to outputs on a compression and a write thread.
#include "plugins/FrameSession/FrameSession.h"

#include "plugins/MovieInputPlugIn/MovieInputPlugIn.h"
#include "core/cs/ZUVCSDictionary.h"
#include "core/cs/ZUVCSMutex.h"
#include "core/cs/ZUVCSPThread.h"
#include "core/cs/ZUVCSVideoFormat.h"
#include "platform/media/movie/ZUVMovieCodecs.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <atomic>
#include <cstring>
#include <list>
#include <memory>

using namespace zuv::plugin;

namespace {

// Calls arrive through ZUVPlugIn_dispatch and kRoutes at one FrameSession object per instance,
// which runs two pipelines. For decoding, the decode thread pulls frames from the input and
// publishes pictures into ring_; the consumer takes them with getDecodedFrame and returns them
// with freeDecodedFrame, which lets the thread publish again. For distribution, sourceFrame pairs
// video with audio in records_, compressStep hands a pair to the compressors, compressedFrame
// collects their answers and writeStep sends them along links_. The decoding calls need start
// first; distribution works without it.
constexpr uint32_t kLocalsSize = 10976;
constexpr int32_t kLogError = 3;

// One compressed frame an encoded slot of the decoding pipeline waits for.
struct EncodedSlot {
    // Frames come from the input in decode order, which can differ from display order: the frame
    // shown at 2002 may have to be decoded before the one shown at 1001. Publishing therefore goes
    // by displayTime and displayDuration.
    int64_t displayTime = 0, displayDuration = 0, decodeTime = 0, decodeDuration = 0;
    MovieInputFrameData data{};
    ZUVPixelBufferRef pixelBuffer = nullptr;
    ZUVCSTimecodeValue timecode = 0;
    // delivered means the picture is in the ring, dropped that no picture will come.
    // publishFromSlots frees a slot only when sourceReleased and finished are set as well, because
    // until then the decoder may still read the data or call back with the slot's address.
    bool inUse = false, delivered = false, sourceReleased = false, dropped = false;
    bool finished = false; // the decoder's last call came: it no longer refers to the slot
};

// A captured frame on its way through the compressors to the outputs.
struct FrameRecord {
    // The record keeps the sources' pointers and copies no bytes. A source has to leave its frame
    // in place until writeStep sends back the context that came with it.
    ZUVPlugInEntry *videoSource = nullptr, *audioSource = nullptr;
    void *videoData = nullptr;
    int32_t videoSize = 0;
    ZUVPixelBufferRef pixelBuffer = nullptr;
    void *audioData = nullptr;
    int32_t audioSize = 0;
    ZUVCSTimecodeValue timecode = 0;
    // One compressor's answer. A null compressor marks the entry as free, and writeStep skips such
    // entries. With padding after size an entry takes 8 + 8 + 4 + 4 + 8 = 32 bytes.
    struct Compressed {
        ZUVPlugInEntry *compressor = nullptr;
        void *data = nullptr;
        int32_t size = 0;
        void *releaseContext = nullptr;
    } slots[kFrameSessionMaxCompressors];
    // Counts the compressors that have answered; compressedFrame compares it with compressorCount_
    // to see when the record is complete.
    int32_t delivered = 0;
    uint32_t flags = 0; // bit 0 video, bit 1 audio, bit 2 sent to the compressors, bit 3 all compressed
    void *videoContext = nullptr, *audioContext = nullptr;
    void *imageDescription = nullptr;
};
// Natural alignment (the record is shared between threads), pinned for LP64.
static_assert(sizeof(FrameRecord::Compressed) == 32 && offsetof(FrameRecord, slots) == 64 &&
              offsetof(FrameRecord, delivered) == 1088 && sizeof(FrameRecord) == 1120);
// kComplete is the sum of the four bits, 1 + 2 + 4 + 8 = 15. writeStep takes a record only when
// all four are set, so a record with picture and sound that still waits for a compressor has 7 and
// stays in the list.
enum : uint32_t { kHasVideo = 1, kHasAudio = 2, kSent = 4, kCompressed = 8, kComplete = 15 };

// One object per plug-in instance, used by the callers of its selectors and by its three threads.
// As the client of the decompression session it also receives the decoder's calls, which name a
// frame by the address of its EncodedSlot; slots_ is a plain member array so that those addresses
// stay the same.
class FrameSession final : private zuv::media::MovieDecompressionClient {
  public:
    explicit FrameSession(ZUVPlugInEntry *self) : self_(self) {}
    ZUVErr init();
    ZUVErr free();

    // Decoding.
    ZUVErr start(const FrameSessionStartParams &p);
    ZUVErr getDecodedFrame(int64_t index, FrameSessionDecodedFrame **out);
    ZUVErr freeDecodedFrame(FrameSessionDecodedFrame *frame);
    ZUVErr freeEncodedFrame(EncodedSlot *slot);

    // Distribution.
    ZUVErr addOutput(ZUVPlugInEntry *output);
    ZUVErr removeOutput(ZUVPlugInEntry *output);
    ZUVErr addCompressor(ZUVPlugInEntry *compressor);
    ZUVErr addLink(ZUVPlugInEntry *compressor, ZUVPlugInEntry *output);
    ZUVErr removeLink(ZUVPlugInEntry *compressor, ZUVPlugInEntry *output);
    ZUVErr setVideoFormat(int32_t format);
    ZUVErr sourceFrame(const FrameSessionSourceFrameParams &p, bool video);
    ZUVErr compressedFrame(const FrameSessionCompressedFrameParams &p);
    void setEventObserver(ZUVPlugInEntry *observer) { eventObserver_ = observer; }
    void setTimecodeSource(ZUVPlugInEntry *source) { timecodeSource_ = source; }

  private:
    // Decode thread.
    static void decodeStartup(void *context) { static_cast<FrameSession *>(context)->decodeStart(); }
    static void decodeSignalled(void *context) { static_cast<FrameSession *>(context)->decodeStep(); }
    void decodeStart();
    void decodeStep();
    void decodeRaw();
    void decodeEncoded();
    bool publishFromSlots();
    void publish(ZUVPixelBufferRef buffer, ZUVCSTimecodeValue timecode);
    void fail(ZUVErr err);
    void freeSlot(EncodedSlot &slot);
    void freeAllSlots();
    ZUVErr takeBackUnread();
    void releaseRecord(FrameSessionDecodedFrame &record);
    // The decompression session's calls.
    void releaseSourceData(void *frame) override { static_cast<EncodedSlot *>(frame)->sourceReleased = true; }
    void emittedFrame(void *frame, ZUVPixelBufferRef picture, int64_t) override;
    void lastCall(void *frame, int32_t) override;

    // Compression and write threads.
    static void compressSignalled(void *context) { static_cast<FrameSession *>(context)->compressStep(); }
    static void writeSignalled(void *context) { static_cast<FrameSession *>(context)->writeStep(); }
    void compressStep();
    void writeStep();
    void reportFull(ZUVPlugInEntry *output);

    ZUVPlugInEntry *self_;

    // ---- decoding ----
    ZUVPlugInEntry *input_ = nullptr;
    // m_imageDescription in here is memory of the input instance and is freed against that
    // instance in free(). m_deliveryFormat chooses the path: 1 for raw frames, 0 for compressed
    // ones that need decompression_.
    MovieInputDescriptionParams description_{};
    int32_t inPoint_ = 0;
    // nextFrameIndex_ counts the input's frames in the order they are fetched, while
    // expectedDisplayTime_ is the time of the picture to publish next. On the encoded path the two
    // advance independently.
    int64_t nextFrameIndex_ = 0, expectedDisplayTime_ = 0;
    // seekPending_ makes the next decode step position itself from inPoint_ and
    // expectedRequestIndex_. inputEnded_ records that the decoder has been flushed, so the input
    // is not asked again until the next seek.
    bool seekPending_ = false, inputEnded_ = false;
    std::unique_ptr<zuv::media::MovieDecompressionSession> decompression_;
    EncodedSlot slots_[kFrameSessionEncodedSlots];
    // The number of slots with inUse set: decodeEncoded raises it when it fills a slot, freeSlot
    // lowers it.
    int32_t framesInFlight_ = 0;
    FrameSessionDecodedFrame *ring_ = nullptr;
    // Both positions wrap at ringSize_. The decode thread moves writePosition_ forward,
    // getDecodedFrame moves readPosition_, and takeBackUnread moves writePosition_ back to meet
    // it.
    int32_t ringSize_ = 0, readPosition_ = 0, writePosition_ = 0;
    std::atomic<int32_t> unread_{0};
    // The index the consumer should ask for next, counted from inPoint_. Any other index is
    // treated as a seek.
    std::atomic<int64_t> expectedRequestIndex_{0};
    // The first error of the decode side, zero while there is none. Once set it stops further
    // decode steps and is the answer to each later getDecodedFrame.
    std::atomic<ZUVErr> sessionError_{0};
    ZUVCSDictionary attributes_{};
    uint32_t pixelFormat_ = 0;
    // Pixel buffer references held by slots and by ring records. Each retain adds one and each
    // release takes one away, so a remainder at the end of free() means a consumer still holds a
    // record.
    std::atomic<int32_t> liveDecoded_{0}, liveRing_{0};
    ZUVCSSemaphoreThread decodeThread_{};
    // Counts published records that nobody has read, in step with unread_, plus one extra signal
    // from fail() to wake a waiting consumer.
    ZUVCSSemaphore framesAvailable_{};
    ZUVCSMutex decodeMutex_{};
    // Set once the semaphore, mutex and thread of the decode side exist. Code that can run without
    // a start tests it before touching them.
    bool started_ = false;

    // ---- distribution ----
    ZUVPlugInEntry *outputs_[kFrameSessionMaxOutputs] = {};
    int32_t outputCount_ = 0;
    ZUVPlugInEntry *compressors_[kFrameSessionMaxCompressors] = {};
    // Atomic because the compress step reads it without linksMutex_. addCompressor stores the
    // entry first and the count second, so a reader that sees the new count also finds the entry.
    std::atomic<int32_t> compressorCount_{0};
    // Says that what this compressor produces goes to this output. An entry is free when both
    // pointers are null, and removals leave gaps, so the whole table is searched instead of the
    // first linkCount_ entries.
    struct Link {
        ZUVPlugInEntry *compressor = nullptr, *output = nullptr;
    } links_[kFrameSessionMaxLinks];
    int32_t linkCount_ = 0;
    ZUVCSMutex linksMutex_{};
    // Set from selector calls without a lock and read on other threads, hence atomic. Readers load
    // the pointer into a local once, so the test and the call use the same instance.
    std::atomic<ZUVPlugInEntry *> eventObserver_{nullptr}, timecodeSource_{nullptr};
    std::atomic<int32_t> videoFormat_{0};
    ZUVCSVideoFormatDescription format_{};
    uint32_t formatPixelFormat_ = 0;
    // Zero means not known yet: setVideoFormat resets it and the next compressStep with video data
    // works it out from the frame size.
    size_t bytesPerRow_ = 0;
    // The latest picture, with a reference of the session's own. It is sent again for a record
    // whose video half carries no data.
    ZUVPixelBufferRef lastPixelBuffer_ = nullptr;
    std::list<FrameRecord *> records_;
    ZUVCSMutex recordsMutex_{};
    ZUVCSSemaphoreThread compressThread_{}, writeThread_{};
};

// ---- set-up and freeing ------------------------------------------------------------

ZUVErr FrameSession::init() {
    ZUVErr err = zuvCSDictionary_init(&attributes_);
    // Recursive because compressStep calls the compressors with this mutex held, and a compressor
    // that answers at once on the same thread enters compressedFrame, which locks it again.
    if (!err) err = zuvCSMutex_init(&recordsMutex_, ZUVCS_MUTEX_RECURSIVE);
    // Not recursive, although outputs and the event observer are called with it held. From inside
    // such a call they must not add or remove outputs, compressors or links on this session, since
    // that would wait for a lock their own thread holds.
    if (!err) err = zuvCSMutex_init(&linksMutex_, 0);
    if (!err) err = zuvCSSemaphoreThread_init(&compressThread_, this, nullptr, nullptr, compressSignalled);
    if (!err) err = zuvCSSemaphoreThread_init(&writeThread_, this, nullptr, nullptr, writeSignalled);
    return err;
}

// Tears down in dependency order: first the threads, so that no step runs any more, then the
// decoder, the slots and the ring, and only then the input instance, because giving frame data
// back still needs it. The distribution records and their mutexes go last.
ZUVErr FrameSession::free() {
    if (started_) {
        zuvCSSemaphoreThread_free(&decodeThread_);
        zuvCSMutex_free(&decodeMutex_);
    }
    zuvCSSemaphoreThread_free(&compressThread_);
    zuvCSSemaphoreThread_free(&writeThread_);
    if (decompression_) decompression_->flush();
    decompression_.reset();
    if (started_) zuvCSSemaphore_free(&framesAvailable_);
    zuvCSDictionary_free(&attributes_);
    // The description is memory of the input instance, so it has to be freed while that instance
    // still exists.
    if (description_.m_imageDescription && input_) ZUVPlugInEngine_memFree(input_, description_.m_imageDescription);
    description_.m_imageDescription = nullptr;
    freeAllSlots();
    // Has to be set before takeBackUnread below. With an error in place that method neither waits
    // on framesAvailable_ nor signals decodeThread_, both of which are already freed here.
    sessionError_ = ZUVPLUGIN_NOT_RUNNING_ERROR;
    if (ring_) {
        // What was published and not read goes back; a record the consumer
        // still holds keeps its pixel buffer, counted live.
        takeBackUnread();
        ZUVPlugInEngine_memFree(self_, ring_);
        ring_ = nullptr;
    }
    // The session took over the input in start and frees the whole instance here; the caller must
    // not free it too.
    if (input_) ZUVPlugInEngine_freePlugInInstance(self_->m_engine, input_);
    input_ = nullptr;
    started_ = false;
    for (FrameRecord *record : records_) {
        if (record->pixelBuffer) ZUVPixelBufferRelease(record->pixelBuffer);
        delete record;
    }
    records_.clear();
    if (lastPixelBuffer_) ZUVPixelBufferRelease(lastPixelBuffer_);
    lastPixelBuffer_ = nullptr;
    zuvCSMutex_free(&linksMutex_);
    zuvCSMutex_free(&recordsMutex_);
    // The error reports references still held outside, and everything else has been freed all the
    // same. If the consumer kept one record with a picture, liveRing_ is 1 and the answer is
    // ZUVPLUGIN_PARAM_ERR.
    return liveDecoded_ || liveRing_ ? ZUVPLUGIN_PARAM_ERR : ZUVPLUGIN_NOERR;
}

// ---- decoding -------------------------------------------------------------------------

ZUVErr FrameSession::start(const FrameSessionStartParams &p) {
    // Starts decoding once per session. A refusal here or a failed allocation leaves the input
    // with the caller; from the assignment to input_ on, the session owns it, even if a later step
    // fails, and free() releases both input and ring.
    if (!p.m_inputPlugin || p.m_decodedFrameCache < 1) return ZUVPLUGIN_PARAM_ERR;
    if (started_) return ZUVPLUGIN_PARAM_ERR;
    void *memory = nullptr;
    ZUVErr err = ZUVPlugInEnginePrv_memZalloc(self_, uint32_t(p.m_decodedFrameCache * sizeof(FrameSessionDecodedFrame)),
                                              &memory, __FILE__, __LINE__);
    if (err) return err;
    input_ = p.m_inputPlugin;
    ring_ = static_cast<FrameSessionDecodedFrame *>(memory);
    ringSize_ = p.m_decodedFrameCache;
    readPosition_ = writePosition_ = 0;
    inPoint_ = p.m_inPoint;
    err = zuvCSSemaphore_init(&framesAvailable_, nullptr);
    if (!err) err = zuvCSMutex_init(&decodeMutex_, 0);
    if (!err) err = zuvCSSemaphoreThread_init(&decodeThread_, this, decodeStartup, nullptr, decodeSignalled);
    if (err) return err;
    started_ = true;
    // One signal for each free record of the ring. A decode step publishes at most one record, so
    // with a cache of 4 the thread fills four records and then rests until freeDecodedFrame
    // signals again.
    for (int32_t i = 0; i < ringSize_; ++i)
        zuvCSSemaphoreThread_signal(&decodeThread_);
    // The first 'vigd' finds the first frame waiting.
    zuvCSSemaphore_wait(&framesAvailable_);
    // Gives back the count the wait has just taken, so the frame is still there for
    // getDecodedFrame. The wait also ends when fail() signals; start then still returns no error,
    // and the first getDecodedFrame reports it.
    zuvCSSemaphore_signal(&framesAvailable_);
    return ZUVPLUGIN_NOERR;
}

// Keeps the first error: the exchange succeeds only while sessionError_ is zero, so a later
// failure does not hide the cause.
void FrameSession::fail(ZUVErr err) {
    ZUVErr none = 0;
    sessionError_.compare_exchange_strong(none, err);
    zuvCSSemaphore_signal(&framesAvailable_); // a waiting consumer sees the error
}

// Runs on the decode thread before the first step: starts the input, fetches its description and,
// for delivery format 0, creates the decoder. It holds decodeMutex_ throughout. A failure goes to
// fail(), which also wakes the caller waiting in start.
void FrameSession::decodeStart() {
    zuvCSThread_setCurrentThreadName("FrameSession decode");
    zuvCSMutex_lock(&decodeMutex_);
    Block<FrameSessionInstanceParams> none;
    ZUVErr err = callOn(self_, input_, kMovieInputStartSession, none);
    Block<MovieInputDescriptionParams> description;
    if (!err) err = callOn(self_, input_, kMovieInputGetDescription, description);
    if (!err) {
        description_ = description.p;
        if (!description_.m_imageDescription) err = kFrameSessionNoImageDescription;
    }
    ZUVImageDescription image{};
    if (!err) {
        std::memcpy(&image, description_.m_imageDescription, sizeof image);
        // Later code divides by the height, so an empty picture size ends the session here.
        if (image.height <= 0 || image.width <= 0) err = ZUVPLUGIN_PARAM_ERR;
    }
    if (!err) {
        // A depth of 32 or one of these two codec types selects 32-bit ARGB for the decoder's
        // output; the rest decode to yuvu.
        const bool argb = image.depth == 32 || image.cType == ZUV_FOURCC('p', 'n', 'g', ' ') ||
                          image.cType == ZUV_FOURCC('a', 'p', '4', 'h');
        pixelFormat_ = argb ? ZUVPixelFormat_32ARGB : ZUVPixelFormat_yuvu;
        zuvCSDictionary_setInteger(&attributes_, "PixelFormatType", int32_t(pixelFormat_), 0);
        zuvCSDictionary_setInteger(&attributes_, "Width", image.width, 0);
        zuvCSDictionary_setInteger(&attributes_, "Height", image.height, 0);
        zuvCSDictionary_setInteger(&attributes_, "BytesPerRowAlignment", 1, 0);
        zuvCSDictionary_setBool(&attributes_, "OpenGLCompatibility", 1, 0);
        if (description_.m_deliveryFormat == 0) {
            int32_t status = 0;
            decompression_ = zuv::media::MovieDecompressionSession::create(
                *static_cast<const ZUVImageDescription *>(description_.m_imageDescription), image.width, image.height,
                pixelFormat_, *this, &status);
            if (!decompression_) err = status ? ZUVErr(status) : ZUVPLUGIN_GENERIC_ERR;
        }
    }
    // The first decode step is treated as a seek, so it begins at the in point rather than at
    // frame 0.
    seekPending_ = true;
    if (err) fail(err);
    zuvCSMutex_unlock(&decodeMutex_);
}

// One turn of the decode thread, which publishes one record or fails. After an error the remaining
// signals still come in, but each turn ends without doing anything.
void FrameSession::decodeStep() {
    zuvCSMutex_lock(&decodeMutex_);
    if (!sessionError_) {
        if (description_.m_deliveryFormat == 1)
            decodeRaw();
        else
            decodeEncoded();
    }
    zuvCSMutex_unlock(&decodeMutex_);
}

// Fills the record at the write position and wakes the consumer. The ring retains the buffer for
// itself, so the caller keeps its own reference. A null buffer is published too: it tells the
// consumer that there is no frame. The record is complete before the semaphore is signalled,
// because the consumer may read it immediately afterwards.
void FrameSession::publish(ZUVPixelBufferRef buffer, ZUVCSTimecodeValue timecode) {
    FrameSessionDecodedFrame &record = ring_[writePosition_];
    record.m_pixelBuffer = buffer ? ZUVPixelBufferRetain(buffer) : nullptr;
    record.m_timecode = timecode;
    if (buffer) ++liveRing_;
    writePosition_ = (writePosition_ + 1) % ringSize_;
    ++unread_;
    zuvCSSemaphore_signal(&framesAvailable_);
}

// Raw frames need no decoder: the input's bytes are wrapped in a pixel buffer and published in the
// order they are fetched.
void FrameSession::decodeRaw() {
    if (seekPending_) {
        // The request index counts from the in point: with an in point of 100, request 25 reads
        // input frame 125.
        nextFrameIndex_ = inPoint_ + expectedRequestIndex_;
        seekPending_ = false;
    }
    FrameSessionDecodedFrame &record = ring_[writePosition_];
    Block<MovieInputFrameParams> frame;
    frame.p.m_frameIndex = nextFrameIndex_;
    // The input writes address and length straight into the ring record through this pointer, so
    // m_frameData and m_frameSize have to keep the layout of MovieInputFrameData. releaseRecord
    // uses the same view to give the bytes back.
    frame.p.m_frameData = reinterpret_cast<MovieInputFrameData *>(&record.m_frameData);
    if (callOn(self_, input_, kMovieInputGetVideoFrame, frame)) {
        // Cleared so that releaseRecord has no bytes to give back for this record. The empty
        // record still uses up this turn, and the next turn asks for the same index again.
        record.m_frameData = nullptr;
        record.m_frameSize = 0;
        publish(nullptr, 0);
        return;
    }
    const auto &image = *static_cast<const ZUVImageDescription *>(description_.m_imageDescription);
    ZUVPixelBufferRef buffer = nullptr;
    // The row length follows from the frame size: 4147200 bytes at a height of 1080 give 3840
    // bytes per row.
    const size_t bytesPerRow = record.m_frameSize / uint32_t(image.height);
    if (ZUVPixelBufferCreateWithBytes(image.width, image.height, image.cType, record.m_frameData, bytesPerRow, nullptr,
                                      nullptr, &buffer) != ZUVPixelBufferSuccess) {
        fail(ZUVPLUGIN_PARAM_ERR);
        return;
    }
    const ZUVCSTimecodeValue timecode = frame.p.m_flags & 1 ? frame.p.m_timecode : 0;
    publish(buffer, timecode);
    // publish took its own reference, so the one from the creation is dropped here.
    ZUVPixelBufferRelease(buffer);
    // Continues from the index in the block after the call, which the input may have changed.
    nextFrameIndex_ = frame.p.m_frameIndex + 1;
}

// Publishes the slot that shows at the expected display time; frees slots the
// decoder is done with that are no longer wanted.
bool FrameSession::publishFromSlots() {
    // Another pass is needed after a dropped frame, because the next one may sit in an earlier
    // slot. Say slot 0 shows at 1001 and slot 1, dropped, at 0 for 1001 units: the first pass
    // moves the expected time from 0 to 1001, the second publishes slot 0 and moves it to 2002.
    for (bool again = true; again && framesInFlight_;) {
        again = false;
        for (EncodedSlot &slot : slots_) {
            if (!slot.inUse) continue;
            if (slot.displayTime == expectedDisplayTime_ && !slot.delivered) {
                if (slot.pixelBuffer) {
                    publish(slot.pixelBuffer, slot.timecode);
                    slot.delivered = true;
                    expectedDisplayTime_ += slot.displayDuration;
                    return true;
                }
                // The frame due now has no picture yet. Leaving the scan lets decodeEncoded feed
                // the decoder more data, instead of publishing a later frame out of order.
                if (!slot.dropped) break; // still being decoded
                // A frame the decoder could not give: the next one is wanted.
                expectedDisplayTime_ += slot.displayDuration;
                again = true;
            }
            // A slot is unwanted when its time has passed, its picture is in the ring or no
            // picture will come. A slot published in this call is freed by a later one, since
            // publishing returns first.
            if ((slot.displayTime < expectedDisplayTime_ || slot.delivered || slot.dropped) && slot.sourceReleased &&
                slot.finished)
                freeSlot(slot);
        }
    }
    return false;
}

// Feeds the decoder until the picture due next comes out. Because of reordering one turn may fetch
// several frames before it can publish one, and pictures that come out early wait in their slots.
// The loop ends with a published record or with an error.
void FrameSession::decodeEncoded() {
    for (;;) {
        if (publishFromSlots()) return;
        EncodedSlot *slot = nullptr;
        for (EncodedSlot &s : slots_)
            if (!s.inUse) {
                slot = &s;
                break;
            }
        // Each slot is taken and none can be published or freed, so the decoder could not be fed
        // any further.
        if (!slot) return fail(ZUVPLUGIN_BUFFERS_EXHAUSTED_ERR);
        if (seekPending_) {
            Block<MovieInputSyncFrameParams> sync;
            // Decoding can begin only at a sync frame, which may lie before the wanted one. The
            // input answers with that frame's index and the wanted display time; frames that end
            // before this time are decoded for reference and freed without being published.
            sync.p.m_frameIndex = inPoint_ + expectedRequestIndex_;
            if (const ZUVErr err = callOn(self_, input_, kMovieInputGetVideoSyncFrame, sync)) return fail(err);
            nextFrameIndex_ = sync.p.m_frameIndex;
            expectedDisplayTime_ = sync.p.m_outputTime;
            seekPending_ = false;
            inputEnded_ = false;
        }
        Block<MovieInputFrameParams> frame;
        frame.p.m_frameIndex = nextFrameIndex_;
        frame.p.m_outputTime = expectedDisplayTime_;
        frame.p.m_frameData = &slot->data;
        if (inputEnded_ || callOn(self_, input_, kMovieInputGetVideoFrame, frame)) {
            if (!framesInFlight_) {
                // The input has no more frames and no slot is waiting: an empty record tells the
                // consumer so. The slot is free, so its timecode is zero.
                publish(nullptr, slot->timecode);
                return;
            }
            if (!inputEnded_) {
                // The decoder gives the frames it holds for reordering.
                inputEnded_ = true;
                decompression_->flush();
            }
            // What it did not give now will never come: the earliest frame
            // left shows next.
            int64_t earliest = INT64_MAX;
            // Slots without a picture after the flush are given up, and the expected time jumps
            // over any gap to the earliest picture left. With pictures at 3003 and 4004 and 2002
            // expected, it becomes 3003, and the next round publishes that one.
            for (EncodedSlot &s : slots_) {
                if (s.inUse && !s.pixelBuffer && !s.delivered) s.dropped = true;
                if (s.inUse && s.pixelBuffer && !s.delivered && s.displayTime < earliest) earliest = s.displayTime;
            }
            if (earliest != INT64_MAX && earliest > expectedDisplayTime_) expectedDisplayTime_ = earliest;
            // No picture is left to show, so the remaining slots are freed at once. The next round
            // then finds nothing in flight and publishes the empty record.
            if (earliest == INT64_MAX)
                for (EncodedSlot &s : slots_)
                    if (s.inUse) freeSlot(s);
            continue;
        }
        slot->displayTime = frame.p.m_displayTime;
        slot->displayDuration = frame.p.m_displayDuration;
        slot->decodeTime = frame.p.m_decodeTime;
        slot->decodeDuration = frame.p.m_decodeDuration;
        // Without flag bit 0 the low 32 bits of the timecode are cleared and just the upper half
        // is kept.
        slot->timecode = frame.p.m_flags & 1 ? frame.p.m_timecode : frame.p.m_timecode & ~ZUVCSTimecodeValue(0xFFFFFFFF);
        nextFrameIndex_ = frame.p.m_frameIndex;
        // A frame that is on screen at the expected time counts as the wanted one, even if it
        // began earlier. With 1500 expected, a frame from 1001 to 2002 moves the expected time to
        // 1001; without this no slot would match exactly.
        if (slot->displayTime < expectedDisplayTime_ &&
            slot->displayTime + slot->displayDuration > expectedDisplayTime_)
            expectedDisplayTime_ = slot->displayTime;
        // The slot has to be marked and its flags reset before decodeFrame, because the decoder's
        // calls set them and could come before it returns.
        slot->inUse = true;
        slot->delivered = slot->sourceReleased = slot->dropped = slot->finished = false;
        ++framesInFlight_;
        ++nextFrameIndex_;
        void *bytes = nullptr;
        std::memcpy(&bytes, &slot->data.data, sizeof bytes);
        decompression_->decodeFrame(static_cast<const uint8_t *>(bytes), slot->data.length, slot->displayTime, slot,
                                    false);
    }
}

// Keeps the first picture given for a slot, with a reference of its own, and ignores any further
// one, so each slot counts once in liveDecoded_.
void FrameSession::emittedFrame(void *frame, ZUVPixelBufferRef picture, int64_t) {
    auto *slot = static_cast<EncodedSlot *>(frame);
    if (slot->pixelBuffer) return;
    slot->pixelBuffer = ZUVPixelBufferRetain(picture);
    ++liveDecoded_;
}

// The decoder's last word on a frame also counts as the release of its source data. If no picture
// has come by now none will, and dropped lets publishFromSlots step over the frame.
void FrameSession::lastCall(void *frame, int32_t) {
    auto *slot = static_cast<EncodedSlot *>(frame);
    slot->sourceReleased = slot->finished = true;
    if (!slot->pixelBuffer) slot->dropped = true;
}

// Gives the compressed data back to the input, drops the picture and resets the slot. The data
// goes back first, because the block points into the slot. Calling it on a free slot changes
// nothing, which freeAllSlots relies on.
void FrameSession::freeSlot(EncodedSlot &slot) {
    if (slot.inUse) {
        Block<MovieInputFreeDataParams> data;
        data.p.m_data = &slot.data;
        if (input_) callOn(self_, input_, kMovieInputFreeData, data);
        --framesInFlight_;
    }
    if (slot.pixelBuffer) {
        ZUVPixelBufferRelease(slot.pixelBuffer);
        --liveDecoded_;
    }
    slot = EncodedSlot{};
}

void FrameSession::freeAllSlots() {
    // The decoder has to let go of its frames first: it refers to them by slot address, and the
    // slots are emptied right after.
    if (decompression_) decompression_->discard();
    for (EncodedSlot &slot : slots_)
        freeSlot(slot);
    framesInFlight_ = 0;
}

// Empties a ring record. The pixel buffer goes before the raw bytes, since it was created over
// them. On the encoded path there are no bytes to return here; they belong to the slot and go back
// in freeSlot.
void FrameSession::releaseRecord(FrameSessionDecodedFrame &record) {
    if (record.m_pixelBuffer) {
        ZUVPixelBufferRelease(static_cast<ZUVPixelBufferRef>(record.m_pixelBuffer));
        --liveRing_;
    }
    if (description_.m_deliveryFormat == 1 && record.m_frameData && input_) {
        Block<MovieInputFreeDataParams> data;
        data.p.m_data = reinterpret_cast<MovieInputFrameData *>(&record.m_frameData);
        callOn(self_, input_, kMovieInputFreeData, data);
    }
    record = FrameSessionDecodedFrame{};
}

// Published records nobody read go back; each is a free record again.
ZUVErr FrameSession::takeBackUnread() {
    // Walks backwards from the write position. In a ring of 4 with the write position at 1 and two
    // unread records it empties record 0, then record 3, and ends at 3, where the read position
    // must be.
    int32_t taken = 0;
    while (unread_ > 0) {
        writePosition_ = (writePosition_ + ringSize_ - 1) % ringSize_;
        releaseRecord(ring_[writePosition_]);
        --unread_;
        ++taken;
        // Takes back the count publish gave for this record; otherwise a later getDecodedFrame
        // would not wait and would read an empty record.
        if (started_ && !sessionError_) zuvCSSemaphore_testWait(&framesAvailable_);
    }
    // Each record taken back is free again, so the decode thread gets one turn for each.
    for (int32_t i = 0; started_ && !sessionError_ && i < taken; ++i)
        zuvCSSemaphoreThread_signal(&decodeThread_);
    return writePosition_ == readPosition_ ? ZUVPLUGIN_NOERR : ZUVPLUGIN_PARAM_ERR;
}

// Hands out the next record in order, waiting for it if need be. An index other than the expected
// one first throws away what was decoded ahead. The record stays with the consumer until
// freeDecodedFrame, also when the answer is ZUVPLUGIN_NO_FRAME_ERR: an empty record takes up a
// place in the ring as well.
ZUVErr FrameSession::getDecodedFrame(int64_t index, FrameSessionDecodedFrame **out) {
    if (!out) return ZUVPLUGIN_PARAM_ERR;
    if (const ZUVErr err = sessionError_) return err;
    if (!started_) return ZUVPLUGIN_PARAM_ERR;
    if (index != expectedRequestIndex_) {
        // Waits for a running decode step to end and keeps the next one out. The signals from
        // takeBackUnread can therefore not start a step before the new index and seekPending_ are
        // set.
        zuvCSMutex_lock(&decodeMutex_);
        freeAllSlots();
        const ZUVErr err = takeBackUnread();
        inputEnded_ = false;
        expectedRequestIndex_ = index;
        seekPending_ = true;
        zuvCSMutex_unlock(&decodeMutex_);
        if (err) return err;
    }
    zuvCSSemaphore_wait(&framesAvailable_);
    // Tested again because fail() may have ended the wait, in which case there is no record to
    // read.
    if (const ZUVErr err = sessionError_) return err;
    FrameSessionDecodedFrame *record = &ring_[readPosition_];
    readPosition_ = (readPosition_ + 1) % ringSize_;
    --unread_;
    expectedRequestIndex_ = index + 1;
    *out = record;
    return record->m_pixelBuffer ? ZUVPLUGIN_NOERR : ZUVPLUGIN_NO_FRAME_ERR;
}

// Returns a record and gives the decode thread a turn. The thread writes at writePosition_
// whichever record came back, so records must be freed once each and in the order they were handed
// out: in a full ring of 3 with records 0 and 1 held, freeing 1 first would let it overwrite
// record 0.
ZUVErr FrameSession::freeDecodedFrame(FrameSessionDecodedFrame *frame) {
    if (!frame || !ring_ || frame < ring_ || frame >= ring_ + ringSize_) return ZUVPLUGIN_PARAM_ERR;
    releaseRecord(*frame);
    if (!sessionError_) zuvCSSemaphoreThread_signal(&decodeThread_);
    return ZUVPLUGIN_NOERR;
}

ZUVErr FrameSession::freeEncodedFrame(EncodedSlot *slot) {
    if (!slot || slot < slots_ || slot >= slots_ + kFrameSessionEncodedSlots) return ZUVPLUGIN_PARAM_ERR;
    // Before start the mutex does not exist, and there is no decode thread to keep out either.
    if (started_) zuvCSMutex_lock(&decodeMutex_);
    freeSlot(*slot);
    if (started_) zuvCSMutex_unlock(&decodeMutex_);
    return ZUVPLUGIN_NOERR;
}

// ---- distribution ---------------------------------------------------------------------

ZUVErr FrameSession::addOutput(ZUVPlugInEntry *output) {
    // Adding an output does not bring it any frames yet: writeStep goes by links_, so the output
    // needs a link to a compressor too. An output added twice takes two places.
    if (!output) return ZUVPLUGIN_PARAM_ERR;
    zuvCSMutex_lock(&linksMutex_);
    ZUVErr err = ZUVPLUGIN_BUFFERS_EXHAUSTED_ERR;
    for (ZUVPlugInEntry *&slot : outputs_)
        if (!slot) {
            slot = output;
            ++outputCount_;
            err = ZUVPLUGIN_NOERR;
            break;
        }
    zuvCSMutex_unlock(&linksMutex_);
    return err;
}

// Drops the output's links and then tells it that no more frames will come. Both happen under
// linksMutex_, which writeStep holds while it delivers, so no frame can follow the final call. An
// error from the output is logged and does not stop the removal.
ZUVErr FrameSession::removeOutput(ZUVPlugInEntry *output) {
    if (!output) return ZUVPLUGIN_UNKNOWN_ERR;
    zuvCSMutex_lock(&linksMutex_);
    ZUVErr err = ZUVPLUGIN_UNKNOWN_ERR;
    for (ZUVPlugInEntry *&slot : outputs_) {
        if (slot != output) continue;
        for (Link &link : links_)
            if (link.output == output) {
                link = Link{};
                --linkCount_;
            }
        Block<FrameSessionInstanceParams> finished;
        if (const ZUVErr answer = callOn(self_, output, kFrameSessionOutputFinished, finished))
            ZUVPlugInEngine_logPlugInMessageF(self_, kLogError, "output reported problem %i", int(answer));
        slot = nullptr;
        --outputCount_;
        err = ZUVPLUGIN_NOERR;
        break;
    }
    zuvCSMutex_unlock(&linksMutex_);
    return err;
}

// Compressors are appended and stay for the life of the session. Each record waits for as many
// answers as there are compressors, so an added compressor has to answer each frame it is sent.
ZUVErr FrameSession::addCompressor(ZUVPlugInEntry *compressor) {
    if (!compressor) return ZUVPLUGIN_PARAM_ERR;
    zuvCSMutex_lock(&linksMutex_);
    const int32_t count = compressorCount_;
    ZUVErr err = ZUVPLUGIN_BUFFERS_EXHAUSTED_ERR;
    if (count < kFrameSessionMaxCompressors) {
        compressors_[count] = compressor;
        compressorCount_ = count + 1;
        err = ZUVPLUGIN_NOERR;
    }
    zuvCSMutex_unlock(&linksMutex_);
    return err;
}

// Neither instance is checked against the tables of outputs and compressors. A pair linked twice
// takes two entries and gets each frame twice; removeLink takes away one entry per call.
ZUVErr FrameSession::addLink(ZUVPlugInEntry *compressor, ZUVPlugInEntry *output) {
    if (!compressor || !output) return ZUVPLUGIN_PARAM_ERR;
    zuvCSMutex_lock(&linksMutex_);
    ZUVErr err = ZUVPLUGIN_BUFFER_FULL_ERR_ERR;
    for (Link &link : links_)
        if (!link.compressor && !link.output) {
            link = Link{compressor, output};
            ++linkCount_;
            err = ZUVPLUGIN_NOERR;
            break;
        }
    zuvCSMutex_unlock(&linksMutex_);
    return err;
}

ZUVErr FrameSession::removeLink(ZUVPlugInEntry *compressor, ZUVPlugInEntry *output) {
    if (!compressor || !output) return ZUVPLUGIN_PARAM_ERR;
    zuvCSMutex_lock(&linksMutex_);
    ZUVErr err = ZUVPLUGIN_GENERIC_ERR;
    for (Link &link : links_)
        if (link.compressor == compressor && link.output == output) {
            link = Link{};
            --linkCount_;
            err = ZUVPLUGIN_NOERR;
            break;
        }
    zuvCSMutex_unlock(&linksMutex_);
    return err;
}

// Looks the format up and refuses an empty picture size before anything changes, so a failed call
// leaves the earlier format in force. The fields change together under recordsMutex_, because
// compressStep reads them under the same lock.
ZUVErr FrameSession::setVideoFormat(int32_t format) {
    ZUVCSVideoFormatDescription description{};
    const ZUVErr err = zuvCSVideoFormat_getDescription(ZUVCSVideoFormat(format), &description);
    if (err) return err;
    if (description.height <= 0 || description.width <= 0) return ZUVPLUGIN_PARAM_ERR;
    zuvCSMutex_lock(&recordsMutex_);
    videoFormat_ = format;
    format_ = description;
    static const uint32_t kPixelFormats[] = {ZUVPixelFormat_2vuy, ZUVPixelFormat_v210, ZUV_FOURCC('r', 'g', 'b', 'a')};
    // The description's pixel format is an index into the table, 0 to 2; any other value falls
    // back to 2vuy.
    formatPixelFormat_ = description.pixelFormat >= 0 && description.pixelFormat < 3
                             ? kPixelFormats[description.pixelFormat]
                             : ZUVPixelFormat_2vuy;
    bytesPerRow_ = 0;
    zuvCSMutex_unlock(&recordsMutex_);
    return ZUVPLUGIN_NOERR;
}

// Joins the video and audio halves by order of arrival: each goes into the oldest record that
// lacks its kind. After two video frames and one audio frame, the first record is full and the
// second still waits for sound. Timecodes are not compared, and the half that arrives last sets
// the record's timecode.
ZUVErr FrameSession::sourceFrame(const FrameSessionSourceFrameParams &p, bool video) {
    const uint32_t bit = video ? kHasVideo : kHasAudio;
    ZUVCSTimecodeValue timecode = p.m_timecode;
    ZUVPlugInEntry *timecodeSource = timecodeSource_;
    // Flag bit 2 means that the frame's own timecode counts. Otherwise the timecode source is
    // asked, and if it fails the frame's own is kept. The call is made before recordsMutex_ is
    // taken, so it does not hold up the other threads.
    if (!(p.m_flags & 4) && timecodeSource) {
        Block<FrameSessionTimecodeParams> current;
        if (!callOn(self_, timecodeSource, kFrameSessionCurrentTimecode, current)) timecode = current.p.m_timecode;
    }
    zuvCSMutex_lock(&recordsMutex_);
    FrameRecord *record = nullptr;
    for (FrameRecord *r : records_)
        if (!(r->flags & bit)) {
            record = r;
            break;
        }
    if (!record) {
        record = new (std::nothrow) FrameRecord;
        if (!record) {
            zuvCSMutex_unlock(&recordsMutex_);
            return ZUVPLUGIN_MEMALLOC_ERR;
        }
        records_.push_back(record);
    }
    if (video) {
        record->videoSource = p.m_source;
        record->videoData = p.m_frame;
        record->videoSize = p.m_frame_size;
        record->videoContext = p.m_context;
    } else {
        record->audioSource = p.m_source;
        record->audioData = p.m_frame;
        record->audioSize = p.m_frame_size;
        record->audioContext = p.m_context;
    }
    record->timecode = timecode;
    record->delivered = 0;
    record->flags |= bit;
    zuvCSMutex_unlock(&recordsMutex_);
    // Signalled for each half, so one of a record's two signals may find nothing to do, which
    // compressStep accepts.
    zuvCSSemaphoreThread_signal(&compressThread_);
    return ZUVPLUGIN_NOERR;
}

// Sends the oldest full pair that has not been sent to the compressors. The mutex stays locked
// during the calls: an answer from another thread has to wait, so the record cannot be written and
// deleted while this loop still uses it.
void FrameSession::compressStep() {
    zuvCSMutex_lock(&recordsMutex_);
    FrameRecord *record = nullptr;
    for (FrameRecord *r : records_)
        if ((r->flags & (kHasVideo | kHasAudio | kSent)) == (kHasVideo | kHasAudio)) {
            record = r;
            break;
        }
    if (!record) return (void)zuvCSMutex_unlock(&recordsMutex_);
    if (record->videoData && format_.height > 0) {
        if (!bytesPerRow_) bytesPerRow_ = size_t(record->videoSize) / size_t(format_.height);
        ZUVPixelBufferRef buffer = nullptr;
        if (ZUVPixelBufferCreateWithBytes(format_.width, format_.height, formatPixelFormat_, record->videoData,
                                          bytesPerRow_, nullptr, nullptr, &buffer) == ZUVPixelBufferSuccess) {
            if (lastPixelBuffer_) ZUVPixelBufferRelease(lastPixelBuffer_);
            // The session keeps the reference from the creation and the record gets one of its own
            // below, so the picture lives until both have let go.
            lastPixelBuffer_ = buffer;
        } else {
            ZUVPlugInEngine_logPlugInMessage(self_, kLogError, "CVPixelBufferCreateWithBytes failed");
        }
    }
    record->pixelBuffer = lastPixelBuffer_ ? ZUVPixelBufferRetain(lastPixelBuffer_) : nullptr;
    // Marked before the calls, since a compressor may answer from inside one and writeStep
    // requires this bit.
    record->flags |= kSent;
    const int32_t count = compressorCount_;
    for (int32_t i = 0; i < count; ++i) {
        Block<FrameSessionCompressParams> compress;
        compress.p.m_pixelBuffer = record->pixelBuffer;
        compress.p.m_frameRecord = record;
        callOn(self_, compressors_[i], kFrameSessionCompressFrame, compress);
    }
    zuvCSMutex_unlock(&recordsMutex_);
}

// Takes one compressor's answer. The record address from the caller is only compared with the list
// until it is found there, so the address of a finished record is refused rather than read. With
// two compressors the first answer makes delivered 1, and the second makes it 2 and completes the
// record.
ZUVErr FrameSession::compressedFrame(const FrameSessionCompressedFrameParams &p) {
    if (!p.m_data || !p.m_frameRecord) return ZUVPLUGIN_PARAM_ERR;
    zuvCSMutex_lock(&recordsMutex_);
    FrameRecord *record = nullptr;
    for (FrameRecord *r : records_)
        if (r == p.m_frameRecord) record = r;
    FrameRecord::Compressed *slot = nullptr;
    if (record)
        for (auto &s : record->slots)
            if (!s.compressor) {
                slot = &s;
                break;
            }
    if (!slot) {
        // An unknown record, or one whose compressor slots are all taken.
        zuvCSMutex_unlock(&recordsMutex_);
        return ZUVPLUGIN_PARAM_ERR;
    }
    *slot = FrameRecord::Compressed{p.m_compressor, p.m_data, p.m_size, p.m_releaseContext};
    // Shared by the whole record: the description from the last answer goes to the outputs with
    // each compressor's data.
    record->imageDescription = p.m_handle;
    if (++record->delivered >= compressorCount_) {
        record->flags |= kCompressed;
        // The compressors have all answered, so the picture is no longer needed and does not wait
        // for the outputs.
        if (record->pixelBuffer) ZUVPixelBufferRelease(record->pixelBuffer);
        record->pixelBuffer = nullptr;
        zuvCSSemaphoreThread_signal(&writeThread_);
    }
    zuvCSMutex_unlock(&recordsMutex_);
    return ZUVPLUGIN_NOERR;
}

// Runs inside writeStep with linksMutex_ held. The frame is not sent to the full output again; the
// observer is told which output it was, and a second message is logged if there is no observer or
// it answers with an error.
void FrameSession::reportFull(ZUVPlugInEntry *output) {
    ZUVPlugInEngine_logPlugInMessage(self_, kLogError, "Buffer full");
    ZUVPlugInEntry *observer = eventObserver_;
    Block<FrameSessionInstanceParams> full;
    full.p.m_instance = output;
    if (!observer || callOn(self_, observer, kFrameSessionOutputFull, full))
        ZUVPlugInEngine_logPlugInMessage(self_, kLogError, "something went really bad");
}

// Finishes the oldest complete record: tells the observer, delivers to the linked outputs, then
// returns the buffers to their owners. Once the record is off the list this thread alone refers to
// it, so the rest runs without recordsMutex_ and sources can go on adding frames.
void FrameSession::writeStep() {
    zuvCSMutex_lock(&recordsMutex_);
    FrameRecord *record = nullptr;
    for (FrameRecord *r : records_)
        if ((r->flags & kComplete) == kComplete) {
            record = r;
            break;
        }
    if (!record) return (void)zuvCSMutex_unlock(&recordsMutex_);
    records_.remove(record);
    zuvCSMutex_unlock(&recordsMutex_);

    if (ZUVPlugInEntry *observer = eventObserver_) {
        Block<FrameSessionFrameAvailableParams> available;
        available.p.m_session = self_;
        available.p.m_frame_timecode = record->timecode;
        callOn(self_, observer, kFrameSessionFrameAvailable, available);
    }
    for (const auto &slot : record->slots) {
        if (!slot.compressor) continue;
        zuvCSMutex_lock(&linksMutex_);
        for (const Link &link : links_) {
            if (link.compressor != slot.compressor || !link.output) continue;
            Block<FrameSessionOutputFrameParams> frame;
            frame.p.m_video_frame_data = slot.data;
            frame.p.m_video_frame_size = slot.size;
            frame.p.m_audio_frame_data = record->audioData;
            frame.p.m_audio_frame_size = record->audioSize;
            frame.p.m_frame_timecode = record->timecode;
            frame.p.m_handle = record->imageDescription;
            if (callOn(self_, link.output, kFrameSessionOutputFrameAvailable, frame) == ZUVPLUGIN_BUFFER_FULL_ERR_ERR)
                reportFull(link.output);
        }
        zuvCSMutex_unlock(&linksMutex_);
        // The compressed data goes back as soon as the linked outputs have been called, so an
        // output that needs it longer must copy it during its call.
        Block<FrameSessionContextParams> release;
        release.p.m_context = slot.releaseContext;
        callOn(self_, slot.compressor, kFrameSessionReleaseCompressedFrame, release);
    }
    // The sources get their frames back last, because the audio data is sent along with each
    // compressor's output above.
    Block<FrameSessionContextParams> video, audio;
    video.p.m_context = record->videoContext;
    audio.p.m_context = record->audioContext;
    if (record->videoSource) callOn(self_, record->videoSource, kFrameSessionReleaseVideoFrame, video);
    if (record->audioSource) callOn(self_, record->audioSource, kFrameSessionReleaseAudioFrame, audio);
    delete record;
}

// ---- the plug-in's locals and dispatch ---------------------------------------------------

struct FrameSessionLocals {
    // The locals hold just this pointer; the object itself is allocated separately. initInstance
    // sets it and freeInstance clears it.
    FrameSession *session;
};
static_assert(sizeof(FrameSessionLocals) <= kLocalsSize);

FrameSession *sessionOf(ZUVPlugInEntry *entry) {
    auto *locals = localsOf<FrameSessionLocals>(entry);
    return locals ? locals->session : nullptr;
}

ZUVErr initInstance(ZUVPlugInEntry *entry) {
    auto *locals = localsOf<FrameSessionLocals>(entry);
    if (!locals) return ZUVPLUGIN_PARAM_ERR;
    locals->session = new (std::nothrow) FrameSession(entry);
    if (!locals->session) return ZUVPLUGIN_MEMALLOC_ERR;
    return locals->session->init();
}

// The object is deleted even if free() reports references still held; the status is merely passed
// on. With the pointer cleared, a further call finds no session and answers without an error, and
// other selectors get ZUVPLUGIN_PARAM_ERR.
ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    FrameSession *session = sessionOf(entry);
    if (!session) return ZUVPLUGIN_NOERR;
    const ZUVErr err = session->free();
    delete session;
    localsOf<FrameSessionLocals>(entry)->session = nullptr;
    return err;
}

template <typename P> P param(ZUVPlugInParams *params) {
    return readParam<P>(params, 0);
}

// Parameters are read as a copy of the record, so a result reaches the caller only through
// writeParam. Of the selectors here just kFrameSessionGetDecodedFrame has one.
ZUVErr dispatchOwn(FrameSession &s, uint32_t selector, ZUVPlugInParams *params) {
    switch (selector) {
    case kFrameSessionStart: return s.start(param<FrameSessionStartParams>(params));
    case kFrameSessionGetDecodedFrame: {
        auto p = param<FrameSessionGetDecodedParams>(params);
        const ZUVErr err = s.getDecodedFrame(p.m_frameIndex, &p.m_decodedFrame);
        // Written back whatever the status: an answer of ZUVPLUGIN_NO_FRAME_ERR still carries a
        // record that the caller has to free.
        writeParam(params, 0, p);
        return err;
    }
    case kFrameSessionFreeDecodedFrame:
        return s.freeDecodedFrame(static_cast<FrameSessionDecodedFrame *>(param<FrameSessionFrameParams>(params).m_frame));
    case kFrameSessionFreeEncodedFrame:
        return s.freeEncodedFrame(static_cast<EncodedSlot *>(param<FrameSessionFrameParams>(params).m_frame));
    case kFrameSessionAddOutput: return s.addOutput(param<FrameSessionInstanceParams>(params).m_instance);
    case kFrameSessionRemoveOutput: return s.removeOutput(param<FrameSessionInstanceParams>(params).m_instance);
    case kFrameSessionAddCompressor: return s.addCompressor(param<FrameSessionInstanceParams>(params).m_instance);
    case kFrameSessionSetEventObserver: s.setEventObserver(param<FrameSessionInstanceParams>(params).m_instance); return 0;
    case kFrameSessionSetTimecodeSource:
        s.setTimecodeSource(param<FrameSessionInstanceParams>(params).m_instance);
        return ZUVPLUGIN_NOERR;
    case kFrameSessionSetVideoFormat: return s.setVideoFormat(param<FrameSessionVideoFormatParams>(params).m_video_format);
    case kFrameSessionAddLink: {
        const auto p = param<FrameSessionLinkParams>(params);
        return s.addLink(p.m_compressor, p.m_output);
    }
    case kFrameSessionRemoveLink: {
        const auto p = param<FrameSessionLinkParams>(params);
        return s.removeLink(p.m_compressor, p.m_output);
    }
    case kFrameSessionVideoFrameAvailable: return s.sourceFrame(param<FrameSessionSourceFrameParams>(params), true);
    case kFrameSessionAudioFrameAvailable: return s.sourceFrame(param<FrameSessionSourceFrameParams>(params), false);
    // Compressors answer with the same selector that writeStep uses towards outputs. Coming in,
    // the block is read as FrameSessionCompressedFrameParams; going out, it is filled as
    // FrameSessionOutputFrameParams.
    case kFrameSessionOutputFrameAvailable: return s.compressedFrame(param<FrameSessionCompressedFrameParams>(params));
    }
    return ZUVPLUGIN_PARAM_ERR;
}

#define PARAM ZUVPLUGIN_PARAM
#define FOURCC ZUV_FOURCC

ZUVPlugInParamDesc startParams[] = {
    PARAM(FOURCC('i', 'n', 'p', 'u'), "m_inputPlugin", kZUVPlugInVarPlugIn, 8, 0, nullptr),
    PARAM(FOURCC('d', 'f', 'c', 'a'), "m_decodedFrameCache", kZUVPlugInVarInt32, 4, 0, nullptr),
    PARAM(FOURCC('i', 'n', 'p', 'o'), "m_inPoint", kZUVPlugInVarInt32, 4, 0, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc encodedFrameParams[] = {
    PARAM(FOURCC('e', 'n', 'f', 'r'), "m_encodedFrame", kZUVPlugInVarPointer, 8, 0, nullptr), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc decodedFrameParams[] = {
    PARAM(FOURCC('d', 'e', 'f', 'r'), "m_decodedFrame", kZUVPlugInVarPointer, 8, 0, nullptr), ZUVPLUGIN_PARAMS_END};
// m_decodedFrame has a 1 where the other parameters have a 0; it is the field dispatchOwn writes
// back.
ZUVPlugInParamDesc getDecodedParams[] = {
    PARAM(FOURCC('i', 'n', 'd', 'x'), "m_frameIndex", kZUVPlugInVarInt64, 8, 0, nullptr),
    PARAM(FOURCC('d', 'e', 'f', 'r'), "m_decodedFrame", kZUVPlugInVarPointer, 8, 1, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc addOutputParams[] = {
    PARAM(FOURCC('o', 'b', 's', 'e'), "m_output", kZUVPlugInVarPlugIn, 8, 0, "the output to add"), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc removeOutputParams[] = {
    PARAM(FOURCC('o', 'b', 's', 'e'), "m_output", kZUVPlugInVarPlugIn, 8, 0, "the output to remove"),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc eventObserverParams[] = {
    PARAM(FOURCC('e', 'v', 'e', 'n'), "m_event_observer", kZUVPlugInVarPlugIn, 8, 0, nullptr), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc timecodeSourceParams[] = {
    PARAM(FOURCC('o', 'b', 's', 'e'), "m_timecode_source", kZUVPlugInVarPlugIn, 8, 0, nullptr), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc compressorParams[] = {
    PARAM(FOURCC('c', 'o', 'm', 'p'), "m_compressor", kZUVPlugInVarPlugIn, 8, 0, "set the compressor for the session"),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc videoFormatParams[] = {
    PARAM(FOURCC('v', 'f', 'o', 'r'), "m_video_format", kZUVPlugInVarInt32, 4, 0, "set the video format for the session"),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc linkParams[] = {
    PARAM(FOURCC('c', 'o', 'm', 'p'), "m_compressor", kZUVPlugInVarPlugIn, 8, 0, "the compressor link"),
    PARAM(FOURCC('o', 'u', 't', 'p'), "m_output", kZUVPlugInVarPlugIn, 8, 0, "the output link"),
    ZUVPLUGIN_PARAMS_END,
};
// Video and audio share one list because dispatchOwn reads both as FrameSessionSourceFrameParams.
// Only the codes and names of frame and size differ; the fields add up to 8 + 8 + 4 + 8 + 8 + 8 +
// 4 = 48 bytes in both.
#define SOURCE_FRAME_PARAMS(frameCode, frameName, sizeCode, sizeName)                                                  \
    {PARAM(FOURCC('i', 'm', 'c', 'o'), "m_video_input_frame_session", kZUVPlugInVarPlugIn, 8, 0, nullptr),            \
     PARAM(frameCode, frameName, kZUVPlugInVarPointer, 8, 0, nullptr),                                                 \
     PARAM(sizeCode, sizeName, kZUVPlugInVarInt32, 4, 0, nullptr),                                                     \
     PARAM(FOURCC('t', 's', 'm', 'p'), "m_timestamp", kZUVPlugInVarInt64, 8, 0, nullptr),                              \
     PARAM(FOURCC('t', 'i', 'm', 'e'), "m_timecode", kZUVPlugInVarTimecode, 8, 0, nullptr),                            \
     PARAM(FOURCC('c', 't', 'x', 't'), "m_context", kZUVPlugInVarPointer, 8, 0, nullptr),                              \
     PARAM(FOURCC('f', 'l', 'a', 'g'), "m_flags", kZUVPlugInVarInt32, 4, 0, nullptr),                                  \
     ZUVPLUGIN_PARAMS_END}
ZUVPlugInParamDesc videoFrameParams[] = SOURCE_FRAME_PARAMS(FOURCC('v', 'f', 'r', ' '), "m_video_frame",
                                                            FOURCC('v', 'f', 'r', 's'), "m_video_frame_size");
ZUVPlugInParamDesc audioFrameParams[] = SOURCE_FRAME_PARAMS(FOURCC('a', 'f', 'r', ' '), "m_audio_frame",
                                                            FOURCC('a', 'f', 'r', 's'), "m_audio_frame_size");
ZUVPlugInParamDesc outputFrameParams[] = {
    PARAM(FOURCC('v', 'd', 'a', 't'), "m_video_frame_data", kZUVPlugInVarPointer, 8, 0, nullptr),
    PARAM(FOURCC('v', 's', 'i', 'z'), "m_video_frame_size", kZUVPlugInVarInt32, 4, 0, nullptr),
    PARAM(FOURCC('a', 'd', 'a', 't'), "m_audio_frame_data", kZUVPlugInVarPointer, 8, 0, nullptr),
    PARAM(FOURCC('a', 's', 'i', 'z'), "m_audio_frame_size", kZUVPlugInVarInt32, 4, 0, nullptr),
    PARAM(FOURCC('t', 'i', 'm', 'e'), "m_frame_timecode", kZUVPlugInVarTimecode, 8, 0, nullptr),
    PARAM(FOURCC('h', 'd', 'l', 'e'), "m_handle", kZUVPlugInVarPointer, 8, 0, "handle of the image description"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc noParams[] = {ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc outputFullParams[] = {
    PARAM(FOURCC('o', 'u', 't', 'p'), "m_output", kZUVPlugInVarPlugIn, 8, 0,
          "the output plugin reference of the full writer"),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc frameAvailableParams[] = {
    PARAM(FOURCC('s', 'e', 's', 's'), "m_session", kZUVPlugInVarPlugIn, 8, 0, nullptr),
    PARAM(FOURCC('t', 'i', 'm', 'e'), "m_frame_timecode", kZUVPlugInVarTimecode, 8, 0, nullptr),
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr answerSession(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    FrameSession *session = sessionOf(entry);
    return session ? dispatchOwn(*session, selector, params) : ZUVPLUGIN_PARAM_ERR;
}

// A selector for the session needs an entry here and a case in dispatchOwn; with the entry alone
// it would be answered with ZUVPLUGIN_PARAM_ERR.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
    {kFrameSessionStart, answerSession},
    {kFrameSessionFreeEncodedFrame, answerSession},
    {kFrameSessionFreeDecodedFrame, answerSession},
    {kFrameSessionGetDecodedFrame, answerSession},
    {kFrameSessionAddOutput, answerSession},
    {kFrameSessionRemoveOutput, answerSession},
    {kFrameSessionSetEventObserver, answerSession},
    {kFrameSessionSetTimecodeSource, answerSession},
    {kFrameSessionAddCompressor, answerSession},
    {kFrameSessionSetVideoFormat, answerSession},
    {kFrameSessionAddLink, answerSession},
    {kFrameSessionRemoveLink, answerSession},
    {kFrameSessionVideoFrameAvailable, answerSession},
    {kFrameSessionAudioFrameAvailable, answerSession},
    {kFrameSessionOutputFrameAvailable, answerSession},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('V', 'I', 'N', 'P'),
    ZUV_FOURCC('V', 'I', 'F', 'S'),
    0,
    0,
    kLocalsSize,
    {0x3E, 0x71, 0xD1, 0xE9, 0x7D, 0xAC, 0x47, 0x86, 0x90, 0x42, 0xFD, 0x8C, 0xBE, 0x1C, 0x67, 0xC5},
    "FrameSession",
    "TODO",
    nullptr,
};

// The rows for outputFinished, outputFull and frameAvailable describe calls the session makes on
// outputs and on the event observer, so kRoutes has no entry for them.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kFrameSessionStart, "start", startParams, FrameSessionStartParams, "TODO"),
    ZUVPLUGIN_ROW(kFrameSessionFreeEncodedFrame, "freeEncodedFrame", encodedFrameParams,
                  FrameSessionFrameParams, "TODO"),
    ZUVPLUGIN_ROW(kFrameSessionFreeDecodedFrame, "freeDecodedFrame", decodedFrameParams,
                  FrameSessionFrameParams, "TODO"),
    ZUVPLUGIN_ROW(kFrameSessionGetDecodedFrame, "getDecodedFrame", getDecodedParams,
                  FrameSessionGetDecodedParams, "TODO"),
    ZUVPLUGIN_ROW(kFrameSessionAddOutput, "addOutput", addOutputParams, FrameSessionInstanceParams,
                  "adds an output to the session"),
    ZUVPLUGIN_ROW(kFrameSessionRemoveOutput, "removeOutput", removeOutputParams, FrameSessionInstanceParams,
                  "removes an output to the session"),
    ZUVPLUGIN_ROW(kFrameSessionSetEventObserver, "setEventObserver", eventObserverParams,
                  FrameSessionInstanceParams, "Sets the event observer for this session"),
    ZUVPLUGIN_ROW(kFrameSessionSetTimecodeSource, "setTimecodeSource", timecodeSourceParams,
                  FrameSessionInstanceParams, "Sets the timecode source of this session"),
    ZUVPLUGIN_ROW(kFrameSessionAddCompressor, "addCompressor", compressorParams, FrameSessionInstanceParams,
                  "TODO"),
    ZUVPLUGIN_ROW(kFrameSessionSetVideoFormat, "setVideoFormat", videoFormatParams,
                  FrameSessionVideoFormatParams, "TODO"),
    ZUVPLUGIN_ROW(kFrameSessionAddLink, "addLink", linkParams, FrameSessionLinkParams,
                  "call this to link together the encoder with the output"),
    ZUVPLUGIN_ROW(kFrameSessionVideoFrameAvailable, "observerVideoFrameAvailable", videoFrameParams,
                  FrameSessionSourceFrameParams, "called on observer when video frame becomes available"),
    ZUVPLUGIN_ROW(kFrameSessionAudioFrameAvailable, "observerAudioFrameAvailable", audioFrameParams,
                  FrameSessionSourceFrameParams, "called on observer when audio frame becomes available"),
    ZUVPLUGIN_ROW(kFrameSessionOutputFrameAvailable, "outputFrameAvailable", outputFrameParams,
                  FrameSessionOutputFrameParams,
                  "called on output when a frame from the session becomes available"),
    ZUVPLUGIN_SELECTOR_ROW(kFrameSessionOutputFinished, "outputFinished", noParams, ZUVPLUGIN_NO_PARAMS_SIZE,
                           "called on output that there will not be more frames"),
    ZUVPLUGIN_ROW(kFrameSessionOutputFull, "outputFull", outputFullParams, FrameSessionInstanceParams,
                  "called when the output can't take any more frames"),
    ZUVPLUGIN_ROW(kFrameSessionFrameAvailable, "frameAvailable", frameAvailableParams,
                  FrameSessionFrameAvailableParams,
                  "called on the event observer when a frame becomes available"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
