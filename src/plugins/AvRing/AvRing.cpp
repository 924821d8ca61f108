// The "AvRing" bundle: a ring of video frames and audio between a producer
// that delivers them separately or together and a consumer that takes whole
// frames, each video frame paired with one frame's worth of audio. Drift
// between the two streams is corrected on every video frame; an observer
// hears when the ring becomes full and when it is no longer full.
//
// Additions, takes, releases, emptying, resizing, jumps and freeing run under
// the instance's mutex; the observer is called with it held.
#include "plugins/AvRing/AvRing.h"

#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/ZUVPlugInErrorReporting.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace zuv::plugin;

namespace {

enum { kFnNotify = 1041 };

// The result can be null; initInstance, freeInstance and answerOwn test it before use.
AvRingLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<AvRingLocals>(entry);
}

void print(ZUVPlugInEntry *entry, const char *text) { ZUVPlugInEngine_logPlugInMessage(entry, kZUVLogInfo, text); }

// Holds the instance's mutex for a scope.
class RingLock {
  public:
    // A constructor has no result, so a failed lock is logged and kept in err_, where the caller
    // finds it through error().
    RingLock(ZUVPlugInEntry *entry, AvRingLocals &l) : entry_(entry), l_(l) {
        err_ = zuvCSMutex_lock(&l_.m_mutex);
        if (err_ != ZUVPLUGIN_NOERR) print(entry_, "zuvCSMutex_lock failed");
    }
    // Unlocks only what was really locked; after a failed lock the mutex may belong to another
    // thread.
    ~RingLock() {
        if (err_ == ZUVPLUGIN_NOERR && zuvCSMutex_unlock(&l_.m_mutex) != ZUVPLUGIN_NOERR)
            print(entry_, "zuvCSMutex_unlock failed");
    }
    RingLock(const RingLock &) = delete;
    RingLock &operator=(const RingLock &) = delete;
    ZUVErr error() const { return err_; }

  private:
    ZUVPlugInEntry *entry_;
    AvRingLocals &l_;
    ZUVErr err_;
};

// An entry counts in m_audioFilled once this holds, so partly filled audio is left out. With a
// frame size of 1000 bytes, 600 stored bytes give false and 1000 give true. The current frame size
// is used, so stored entries are judged anew after setAudioFrameSize. A frame size of 0 makes
// nothing complete.
bool audioComplete(const AvRingLocals &l, const AvRingEntry &e) {
    return e.m_audioData && l.m_audioFrameSize > 0 && e.m_audioLength >= l.m_audioFrameSize;
}

// Stops at zero instead of wrapping to 4294967295. emptyBuffer zeroes the counts while entries
// still hold frames and audio, and those are given up later through the same functions.
void decrement(uint32_t &count) {
    if (count > 0) --count;
}

// Drops the ring's reference and clears the pointer, so a second call for the same entry does
// nothing. The time stamp stays, and m_avDifference is brought up to date separately by
// recomputeDifference.
void releaseVideo(AvRingLocals &l, AvRingEntry &e) {
    if (!e.m_videoFrame) return;
    ZUVPixelBufferRelease(e.m_videoFrame);
    e.m_videoFrame = nullptr;
    decrement(l.m_videoFilled);
}

void freeAudio(AvRingLocals &l, AvRingEntry &e) {
    if (!e.m_audioData) return;
    // Asked before the pointer and length are cleared, since audioComplete looks at both. Partial
    // audio was never counted, so it must not lower the count either.
    if (audioComplete(l, e)) decrement(l.m_audioFilled);
    std::free(e.m_audioData);
    e.m_audioData = nullptr;
    e.m_audioLength = 0;
}

// Positive when video is ahead, negative when audio is: 2 video entries and 5 complete audio
// entries give -3.
void recomputeDifference(AvRingLocals &l) { l.m_avDifference = int32_t(l.m_videoFilled) - int32_t(l.m_audioFilled); }

// Needs the mutex held. Every entry gives up its frame and audio before the table goes, so audio
// pointers that getFrame handed out from this ring are invalid afterwards. The handed-out and
// full-frame marks are not touched here; initBuffer clears them once a new ring is in place.
void freeRing(AvRingLocals &l) {
    if (!l.m_ring) return;
    for (uint32_t i = 0; l.m_ring->m_entries && i < l.m_ring->m_count; ++i) {
        releaseVideo(l, l.m_ring->m_entries[i]);
        freeAudio(l, l.m_ring->m_entries[i]);
    }
    std::free(l.m_ring->m_entries);
    std::free(l.m_ring);
    l.m_ring = nullptr;
    l.m_videoFilled = l.m_audioFilled = 0;
    l.m_avDifference = 0;
}

// Both steps wrap round the ring, whose count is at least 1 because initBuffer refuses smaller
// sizes.
uint32_t next(const AvRingBuffer &ring, uint32_t index) { return (index + 1) % ring.m_count; }
// The count is added first because the index is unsigned: in a ring of 8, the entry before 0 is (0
// + 8 - 1) % 8 = 7.
uint32_t previous(const AvRingBuffer &ring, uint32_t index) { return (index + ring.m_count - 1) % ring.m_count; }

// A write index reached the read index: the oldest entry goes and the read index moves along.
void overwriteOldest(AvRingLocals &l) {
    AvRingBuffer &ring = *l.m_ring;
    AvRingEntry &oldest = ring.m_entries[ring.m_readIndex];
    releaseVideo(l, oldest);
    freeAudio(l, oldest);
    // Equal read and write indices mean "empty" to getFrame, so the read index has to step on. In
    // a ring of 4 read at 0, storing entry 3 brings the write index back to 0; entry 0 is given
    // up, reading starts at 1, and entries 1, 2 and 3 remain. A ring of n entries therefore offers
    // at most n - 1 at a time.
    ring.m_readIndex = next(ring, ring.m_readIndex);
}

// Whether the observer is a live instance. Asked before the ring's mutex is
// taken: the question takes the engine lock, under which instances are freed,
// and freeing takes the ring's mutex.
bool observerIsLive(ZUVPlugInEntry *entry, const AvRingLocals &l) {
    return l.m_observer && ZUVPlugInEngine_isPlugInInstance(entry->m_engine, l.m_observer) == ZUVPLUGIN_NOERR;
}

void reportDeadObserver(ZUVPlugInEntry *entry) {
    ZUVPlugInEnginePrv_reportError(entry->m_engine, entry, ZUVPLUGIN_NOT_AN_INSTANCE_ERR, kFnNotify, __FILE__, __LINE__);
}

// Runs with the ring's mutex held, so the observer must not wait for another thread that needs
// this ring, or both would stand still. A failing observer is reported to the engine but does not
// make the addition fail.
void notify(ZUVPlugInEntry *entry, ZUVPlugInEntry *observer, uint32_t selector) {
    Block<AvRingNotifyParams> block;
    block.p.m_AvRingPlugin = entry;
    const ZUVErr err = ZUVPlugInEngine_callPlugInSelectorFromPlugIn(entry->m_engine, entry, observer, selector,
                                                                    reinterpret_cast<ZUVPlugInParams *>(&block));
    if (err != ZUVPLUGIN_NOERR)
        ZUVPlugInEnginePrv_reportError(entry->m_engine, entry, err, kFnNotify, __FILE__, __LINE__);
}

// After every addition: the full flag follows the thresholds, with hysteresis.
// An observer that is no live instance is not called; deadObserver tells the caller to report it.
void checkFullStatus(ZUVPlugInEntry *entry, AvRingLocals &l, bool observerLive, bool &deadObserver) {
    if (!l.m_ring) return;
    // The cut values are stored, not just used: a threshold of 10 becomes 8 in a ring of 8 and
    // stays 8 if the ring is later made larger. The second cut keeps the lower threshold from
    // exceeding the upper one, which would let both conditions hold at once.
    if (l.m_filledThreshold > l.m_ring->m_count) l.m_filledThreshold = l.m_ring->m_count;
    if (l.m_notFilledThreshold > l.m_filledThreshold) l.m_notFilledThreshold = l.m_filledThreshold;
    bool full = false, notFull = false;
    if (l.m_expectVideo && l.m_expectAudio) {
        // With both streams expected, full needs both at the threshold, while one stream running
        // low ends it. With thresholds 6 and 3, the ring becomes full at 6 of each and stays so at
        // 4; it stops being full when either count is below 3.
        full = l.m_videoFilled >= l.m_filledThreshold && l.m_audioFilled >= l.m_filledThreshold;
        notFull = l.m_videoFilled < l.m_notFilledThreshold || l.m_audioFilled < l.m_notFilledThreshold;
    } else if (l.m_expectVideo) {
        full = l.m_videoFilled >= l.m_filledThreshold;
        notFull = l.m_videoFilled < l.m_notFilledThreshold;
    } else if (l.m_expectAudio) {
        full = l.m_audioFilled >= l.m_filledThreshold;
        notFull = l.m_audioFilled < l.m_notFilledThreshold;
    } else {
        // With neither stream expected there is nothing to measure, so the flag keeps its last
        // value.
        return;
    }
    uint32_t selector = 0;
    // Only a change of the flag selects a message, so an observer is not called again for every
    // addition to a full ring. Takes and releases do not come through here: a ring that has
    // drained is reported at the next addition.
    if (!l.m_full && full) {
        l.m_full = 1;
        selector = kAvRingObserveBecameFull;
    } else if (l.m_full && notFull) {
        l.m_full = 0;
        selector = kAvRingObserveNotFull;
    }
    // The flag has changed by now even without an observer, so one that is set later hears the
    // next change, not the present state. Having no observer is not an error and leaves
    // deadObserver alone.
    if (!selector || !l.m_observer) return;
    if (observerLive)
        notify(entry, l.m_observer, selector);
    else
        deadObserver = true;
}

// The ring's map, for the debug output.
void printMap(ZUVPlugInEntry *entry, const AvRingLocals &l) {
    // Needs an existing ring and the mutex held. Each row has one character per entry, so the
    // columns line up in the log.
    const AvRingBuffer &ring = *l.m_ring;
    std::string dashes(ring.m_count, '-'), video(ring.m_count, ' '), read(ring.m_count, ' '),
        audio(ring.m_count, ' '), audioWrite(ring.m_count, ' ');
    for (uint32_t i = 0; i < ring.m_count; ++i) {
        const AvRingEntry &e = ring.m_entries[i];
        // Drawn from the time stamp, which releaseVideo leaves in place: a V says that a frame
        // with a non-zero stamp was stored here, not that it is still held.
        if (e.m_videoTimeStamp != 0) video[i] = 'V';
        // A slash marks audio that has begun but does not yet fill a frame.
        if (e.m_audioData) audio[i] = audioComplete(l, e) ? 'A' : '/';
    }
    read[ring.m_readIndex] = 'R';
    audioWrite[ring.m_audioWriteIndex] = '|';
    for (const std::string *row : {&dashes, &video, &read, &audio, &audioWrite})
        ZUVPlugInEngine_logPlugInMessage(entry, kZUVLogDebug, row->c_str());
    ZUVPlugInEngine_logPlugInMessageF(entry, kZUVLogDebug, "videofilled: %lu - audiofilled: %lu - avDiff: %ld",
                                      (unsigned long)l.m_videoFilled, (unsigned long)l.m_audioFilled,
                                      long(l.m_avDifference));
    ZUVPlugInEngine_logPlugInMessageF(entry, kZUVLogDebug, "VTS: %f - ATS: %f",
                                      ring.m_entries[l.m_lastVideoIndex].m_videoTimeStamp,
                                      ring.m_entries[l.m_lastCompleteAudioIndex].m_audioTimeStamp);
}

// Drift correction before a video frame is stored (the mutex is held).
void correctDrift(ZUVPlugInEntry *entry, AvRingLocals &l) {
    AvRingBuffer &ring = *l.m_ring;
    // The threshold works in both directions: with 2, either stream may be 2 entries ahead, and a
    // lead of 3 is corrected.
    const int32_t threshold = l.m_asyncThreshold;
    if (l.m_avDifference > threshold) {
        print(entry, "AvRing:videodata: too much videoframes -> correct unsyncness by shifting videoindex");
        // Video is too far ahead, so its newest frames are dropped back to the newest complete
        // audio. With threshold 2, video in entries 0 to 4 and audio in 0 and 1, the difference is
        // 3: entries 4, 3 and 2 are released and writing resumes at 1. The incoming frame then
        // replaces the one in entry 1, beside the newest audio.
        for (uint32_t i = l.m_lastVideoIndex; i != l.m_lastCompleteAudioIndex; i = previous(ring, i))
            releaseVideo(l, ring.m_entries[i]);
        ring.m_videoWriteIndex = l.m_lastCompleteAudioIndex;
        recomputeDifference(l);
    } else if (l.m_avDifference < -threshold) {
        print(entry, "AvRing:videodata correct unsyncness by shifting videoindex >audio");
        AvRingEntry &last = ring.m_entries[l.m_lastVideoIndex];
        if (last.m_videoFrame) {
            ZUVPixelBufferRef frame = last.m_videoFrame;
            const double stamp = last.m_videoTimeStamp;
            // Audio is too far ahead, so the last frame is repeated to catch up. With threshold 2,
            // video in entry 0 and audio in 0 to 3, the difference is -3: entries 1 and 2 get the
            // frame of entry 0 and its stamp. The loop stops at 3, where the incoming frame is
            // stored, and both counts are then 4.
            while (ring.m_videoWriteIndex != l.m_lastCompleteAudioIndex &&
                   ring.m_videoWriteIndex != ring.m_audioWriteIndex) {
                AvRingEntry &e = ring.m_entries[ring.m_videoWriteIndex];
                // An entry that already holds this very frame needs no second reference and is
                // already counted; the others take a reference of their own, because each is
                // released separately.
                if (e.m_videoFrame != frame) {
                    ZUVPixelBufferRetain(frame);
                    releaseVideo(l, e);
                    e.m_videoFrame = frame;
                    ++l.m_videoFilled;
                }
                e.m_videoTimeStamp = stamp;
                l.m_lastVideoIndex = ring.m_videoWriteIndex;
                ring.m_videoWriteIndex = next(ring, ring.m_videoWriteIndex);
            }
            recomputeDifference(l);
        } else {
            // Reached when the newest video entry holds no frame, either because none has come or
            // because it was given up, so there is nothing to repeat.
            ring.m_videoWriteIndex = ring.m_readIndex = l.m_lastCompleteAudioIndex;
            for (uint32_t i = next(ring, ring.m_audioWriteIndex);; i = next(ring, i)) {
                freeAudio(l, ring.m_entries[i]);
                if (i == l.m_lastCompleteAudioIndex) break;
            }
            l.m_videoFilled = 0;
            l.m_avDifference = -int32_t(l.m_audioFilled);
            // The audio just freed may have belonged to the last full frame, so releaseLastAVFrame
            // must find nothing to release.
            l.m_hasFullFrame = 0;
            print(entry, "AvRing:videodata - never got a video frame... just shifted video_end");
        }
    }
}

ZUVErr addVideoLocked(ZUVPlugInEntry *entry, AvRingLocals &l, ZUVPixelBufferRef frame, int64_t stamp, int32_t &full,
                      bool observerLive, bool &deadObserver);

ZUVErr addVideo(ZUVPlugInEntry *entry, AvRingLocals &l, ZUVPixelBufferRef frame, int64_t stamp, int32_t &full) {
    // Set before any return, so the caller reads 0 whenever no full frame came about, failures
    // included.
    full = 0;
    if (!frame || !l.m_ring || !l.m_ring->m_entries) {
        print(entry, frame ? "AvRing: ringbuffer does not exist" : "AvRing: incoming frame == NULL");
        return ZUVPLUGIN_FAILED_ERR;
    }
    // An unexpected frame is not a failure: it is ignored, no reference is taken and the caller
    // gets no error.
    if (!l.m_expectVideo) {
        print(entry, "we do not expect video data, but got something. will ignore this frame");
        return ZUVPLUGIN_NOERR;
    }
    const bool observerLive = observerIsLive(entry, l);
    bool deadObserver = false;
    const ZUVErr err = addVideoLocked(entry, l, frame, stamp, full, observerLive, deadObserver);
    // Reported after addVideoLocked has returned and its RingLock has given the mutex back.
    if (deadObserver) reportDeadObserver(entry);
    return err;
}

ZUVErr addVideoLocked(ZUVPlugInEntry *entry, AvRingLocals &l, ZUVPixelBufferRef frame, int64_t stamp, int32_t &full,
                      bool observerLive, bool &deadObserver) {
    RingLock lock(entry, l);
    if (lock.error() != ZUVPLUGIN_NOERR) return lock.error();
    AvRingBuffer &ring = *l.m_ring;
    // Comes before the entry is chosen, because the correction may move the video write index.
    correctDrift(entry, l);
    AvRingEntry &e = ring.m_entries[ring.m_videoWriteIndex];
    // The new frame is retained before the old one is released, since both can be the same buffer
    // and its last reference must not go in between.
    ZUVPixelBufferRetain(frame);
    releaseVideo(l, e);
    e.m_videoFrame = frame;
    // Kept as a double and turned back into an integer by getFrame, so whole stamps are exact up
    // to 2^53 in size.
    e.m_videoTimeStamp = double(stamp);
    l.m_lastVideoTimeStamp = e.m_videoTimeStamp;
    // releaseVideo has lowered the count if the entry held a frame, so replacing one leaves the
    // total as it was: 5, then 4, then 5 again.
    ++l.m_videoFilled;
    recomputeDifference(l);
    l.m_lastVideoIndex = ring.m_videoWriteIndex;
    // Whichever half arrives second completes the entry. Here the audio is already there or is not
    // expected; addAudioLocked makes the matching test when the audio comes last.
    if (!l.m_expectAudio || audioComplete(l, e)) {
        l.m_lastFullFrameIndex = ring.m_videoWriteIndex;
        l.m_hasFullFrame = 1;
        full = 1;
    }
    ring.m_videoWriteIndex = next(ring, ring.m_videoWriteIndex);
    if (ring.m_videoWriteIndex == ring.m_readIndex) overwriteOldest(l);
    checkFullStatus(entry, l, observerLive, deadObserver);
    if (l.m_debugOutput) {
        printMap(entry, l);
        ZUVPlugInEngine_logPlugInMessageF(
            entry, kZUVLogDebug, "--> V :: idx: %lu - VideoFilled: %lu - AV_DIFFERENCE: %ld - readoutIDX: %lu - last fullframe: %lu",
            (unsigned long)l.m_lastVideoIndex, (unsigned long)l.m_videoFilled, long(l.m_avDifference),
            (unsigned long)ring.m_readIndex, (unsigned long)l.m_lastFullFrameIndex);
    }
    return ZUVPLUGIN_NOERR;
}

// Appends bytes to an entry's audio; false (the bytes lost) when there is no memory.
bool appendAudio(ZUVPlugInEntry *entry, AvRingEntry &e, const uint8_t *bytes, uint32_t length) {
    // Builds a new block and touches the entry only once that exists, so a failed allocation
    // leaves the earlier audio intact. The sum is made in size_t, so it cannot wrap at 32 bits.
    auto *block = static_cast<uint8_t *>(std::malloc(size_t(e.m_audioLength) + length));
    if (!block) {
        print(entry, "AvRing: could not allocate audiobuffer");
        return false;
    }
    if (e.m_audioData) std::memcpy(block, e.m_audioData, e.m_audioLength);
    std::memcpy(block + e.m_audioLength, bytes, length);
    std::free(e.m_audioData);
    e.m_audioData = block;
    e.m_audioLength += length;
    return true;
}

ZUVErr addAudioLocked(ZUVPlugInEntry *entry, AvRingLocals &l, const uint8_t *bytes, uint32_t length, int64_t stamp,
                      int32_t &full, bool observerLive, bool &deadObserver);

ZUVErr addAudio(ZUVPlugInEntry *entry, AvRingLocals &l, const void *data, uint32_t length, int64_t stamp,
                int32_t &full) {
    full = 0;
    if (!data || length == 0 || !l.m_ring || !l.m_ring->m_entries) {
        ZUVPlugInEngine_logPlugInMessageF(entry, kZUVLogInfo, "incoming data: len: %lu", (unsigned long)length);
        return ZUVPLUGIN_FAILED_ERR;
    }
    // Without a frame size the bytes could not be divided among entries, so the audio is dropped
    // without an error, as it is when no audio is expected.
    if (l.m_audioFrameSize == 0 || !l.m_expectAudio) {
        print(entry, l.m_audioFrameSize == 0 ? "AvRing: audio frame size is 0, will ignore this audio"
                                             : "we do not expect audio data, but got something. will ignore it");
        return ZUVPLUGIN_NOERR;
    }
    const bool observerLive = observerIsLive(entry, l);
    bool deadObserver = false;
    const ZUVErr err = addAudioLocked(entry, l, static_cast<const uint8_t *>(data), length, stamp, full, observerLive,
                                      deadObserver);
    if (deadObserver) reportDeadObserver(entry);
    return err;
}

ZUVErr addAudioLocked(ZUVPlugInEntry *entry, AvRingLocals &l, const uint8_t *bytes, uint32_t length, int64_t stamp,
                      int32_t &full, bool observerLive, bool &deadObserver) {
    RingLock lock(entry, l);
    if (lock.error() != ZUVPLUGIN_NOERR) return lock.error();
    AvRingBuffer &ring = *l.m_ring;
    uint32_t remaining = length;
    // Spreads the bytes over as many entries as they need. With a frame size of 1000 and 600 bytes
    // already in the write entry, 1900 new bytes put 400 there, 1000 in the next entry and 500 in
    // the one after. Two entries become complete, and the third waits for the next call.
    while (remaining > 0) {
        AvRingEntry &e = ring.m_entries[ring.m_audioWriteIndex];
        // Complete audio in the write entry is left from earlier use, so it makes way for the new
        // frame. Partial audio is kept and added to.
        if (audioComplete(l, e)) freeAudio(l, e);
        // All entries filled by one call get the same stamp, and an entry filled by several calls
        // keeps that of the last. A stamp of 0 is stored as 1.
        e.m_audioTimeStamp = stamp == 0 ? 1.0 : double(stamp);
        // Greater than 0 here: audio that is complete was freed above, so the stored length is
        // below the frame size and the subtraction cannot wrap.
        const uint32_t room = l.m_audioFrameSize - e.m_audioLength;
        // Too little to fill the entry: the write index stays and the count does not rise. An
        // exact fit goes on below and completes the entry.
        if (remaining < room) {
            appendAudio(entry, e, bytes, remaining);
            break;
        }
        const bool appended = appendAudio(entry, e, bytes, room);
        // Moves on even if the append failed, so the loop ends although there is no memory.
        bytes += room;
        remaining -= room;
        if (!appended) continue; // the bytes are lost; the entry stays as it was
        l.m_lastCompleteAudioIndex = ring.m_audioWriteIndex;
        ++l.m_audioFilled;
        recomputeDifference(l);
        // The video came first or is not expected, so this audio completes the entry.
        if (!l.m_expectVideo || e.m_videoFrame) {
            l.m_lastFullFrameIndex = ring.m_audioWriteIndex;
            l.m_hasFullFrame = 1;
            full = 1;
        }
        ring.m_audioWriteIndex = next(ring, ring.m_audioWriteIndex);
        if (ring.m_audioWriteIndex == ring.m_readIndex) overwriteOldest(l);
    }
    checkFullStatus(entry, l, observerLive, deadObserver);
    // overwriteOldest may have lowered the counts since the difference was last worked out in the
    // loop.
    recomputeDifference(l);
    if (l.m_debugOutput) {
        printMap(entry, l);
        ZUVPlugInEngine_logPlugInMessageF(
            entry, kZUVLogDebug, "--> A :: idx: %lu audiofilled: %lu - AV_DIFFERENCE: %ld - readout: %lu - lastfullframe: %lu",
            (unsigned long)l.m_lastCompleteAudioIndex, (unsigned long)l.m_audioFilled, long(l.m_avDifference),
            (unsigned long)ring.m_readIndex, (unsigned long)l.m_lastFullFrameIndex);
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr initBuffer(ZUVPlugInEntry *entry, AvRingLocals &l, int32_t size) {
    // A size of 0 or less leaves the present ring and its contents as they are.
    if (size <= 0) return ZUVPLUGIN_NOERR;
    RingLock lock(entry, l);
    if (lock.error() != ZUVPLUGIN_NOERR) return ZUVPLUGIN_NOERR;
    // The old ring goes before the new one is allocated. If that fails there is no ring: the
    // result is still no error, but later additions fail and getFrame reports a bad address.
    freeRing(l);
    auto *ring = static_cast<AvRingBuffer *>(std::calloc(1, sizeof(AvRingBuffer)));
    if (!ring) {
        print(entry, "AvRing: could not alloc memory for ringbuffer");
        return ZUVPLUGIN_NOERR;
    }
    // Zeroed memory is a valid empty entry, with no frame, no audio and length 0. The ring is put
    // into the instance only once its table exists.
    ring->m_entries = static_cast<AvRingEntry *>(std::calloc(size_t(size), sizeof(AvRingEntry)));
    if (!ring->m_entries) {
        print(entry, "AvRing: could not alloc memory for ringbuffer elements");
        std::free(ring);
        return ZUVPLUGIN_NOERR;
    }
    ring->m_count = uint32_t(size);
    l.m_ring = ring;
    l.m_lastVideoIndex = l.m_lastCompleteAudioIndex = l.m_lastFullFrameIndex = 0;
    // These marks refer to entries of the old ring; left set, a release would give up whatever is
    // in the new ring at the same index.
    l.m_hasFullFrame = l.m_frameHandedOut = 0;
    // Cleared without telling the observer, who next hears when the new ring becomes full.
    l.m_full = 0;
    return ZUVPLUGIN_NOERR;
}

ZUVErr getFrame(ZUVPlugInEntry *entry, AvRingLocals &l, ZUVPlugInParams *params) {
    if (!l.m_ring || !l.m_ring->m_entries) return ZUVPLUGIN_BAD_MEM_ADDR_ERR;
    RingLock lock(entry, l);
    if (lock.error() != ZUVPLUGIN_NOERR) return lock.error();
    AvRingBuffer &ring = *l.m_ring;
    const bool videoEmpty = ring.m_readIndex == ring.m_videoWriteIndex;
    const bool audioEmpty = ring.m_readIndex == ring.m_audioWriteIndex;
    // Only the expected streams can hold a take back. With video in entries 0 to 2 and audio
    // complete in 0 alone, one frame can be taken; the read index is then 1, equal to the audio
    // write index, and the remaining video waits for its audio.
    const bool empty = (l.m_expectVideo && videoEmpty) || (l.m_expectAudio && audioEmpty);
    // An empty ring is no error and the parameters are not written, so a caller recognises it by
    // values it set beforehand.
    if (empty) return ZUVPLUGIN_NOERR;
    const AvRingEntry &e = ring.m_entries[ring.m_readIndex];
    // The frame and audio pointers are passed on without a copy or an extra reference. They still
    // belong to the entry and stay usable until it is released, overwritten or freed.
    writeParam(params, 0, AvRingFrameParams{e.m_videoFrame, e.m_audioData, e.m_audioLength, int64_t(e.m_videoTimeStamp)});
    // The read index moves on, so the entry is remembered for releaseAVFrame. There is room for
    // one: after two takes in a row, a release gives up the second. The counts fall at the
    // release, not here, so a frame in the consumer's hands still counts as filled.
    l.m_handedOutIndex = ring.m_readIndex;
    l.m_frameHandedOut = 1;
    ring.m_readIndex = next(ring, ring.m_readIndex);
    return ZUVPLUGIN_NOERR;
}

// Gives the handed-out entry's ('avre') or the last full frame's ('avrl') frame and audio up.
ZUVErr releaseEntry(ZUVPlugInEntry *entry, AvRingLocals &l, bool handedOut) {
    RingLock lock(entry, l);
    if (lock.error() != ZUVPLUGIN_NOERR) return lock.error();
    if (handedOut ? !l.m_frameHandedOut : !l.m_hasFullFrame) return ZUVPLUGIN_NOERR;
    const uint32_t index = handedOut ? l.m_handedOutIndex : l.m_lastFullFrameIndex;
    // a second release would free what the producer stored there since
    if (handedOut) l.m_frameHandedOut = 0;
    // After an initBuffer that ran out of memory, the marks can still be set although there is no
    // ring.
    if (!l.m_ring || index >= l.m_ring->m_count) return ZUVPLUGIN_NOERR;
    releaseVideo(l, l.m_ring->m_entries[index]);
    freeAudio(l, l.m_ring->m_entries[index]);
    recomputeDifference(l);
    return ZUVPLUGIN_NOERR;
}

ZUVErr emptyBuffer(ZUVPlugInEntry *entry, AvRingLocals &l) {
    RingLock lock(entry, l);
    if (lock.error() != ZUVPLUGIN_NOERR) return lock.error();
    // Equal indices make the ring empty for getFrame. The entries themselves are not cleared:
    // their frames and audio go when new data replaces them or the ring is freed.
    if (l.m_ring) l.m_ring->m_readIndex = l.m_ring->m_videoWriteIndex = l.m_ring->m_audioWriteIndex = 0;
    l.m_videoFilled = l.m_audioFilled = 0;
    l.m_avDifference = 0;
    l.m_lastFullFrameIndex = 0;
    // A release that follows the emptying finds no mark and does nothing.
    l.m_hasFullFrame = l.m_frameHandedOut = 0;
    return ZUVPLUGIN_NOERR;
}

// Moves the read index by a relative count, always into the ring.
ZUVErr jumpReadIndex(ZUVPlugInEntry *entry, AvRingLocals &l, int32_t jump) {
    RingLock lock(entry, l);
    if (lock.error() != ZUVPLUGIN_NOERR) return lock.error();
    if (!l.m_ring || l.m_ring->m_count == 0) return ZUVPLUGIN_NOERR;
    AvRingBuffer &ring = *l.m_ring;
    const int64_t n = ring.m_count;
    if (jump < 0) {
        print(entry, "AvRing: we jump back in time... ");
        // The sum is made in 64 bits, so no jump can overflow it. The remainder keeps the sign,
        // hence the correction below: from index 2, a jump of -5 in a ring of 8 gives -3, which
        // becomes 5.
        int64_t r = (int64_t(ring.m_readIndex) + jump) % n;
        if (r < 0) r += n;
        ring.m_readIndex = r < ring.m_videoWriteIndex ? next(ring, ring.m_videoWriteIndex) : uint32_t(r);
    } else {
        print(entry, "AvRing: we jump into the future... ");
        ring.m_readIndex = uint32_t((int64_t(ring.m_readIndex) + jump) % n);
        // An index above the video write index becomes the entry just before it. Reading at 2 and
        // writing at 4, a jump of 3 gives 5 and is cut to 3. A write index of 0 is handled apart,
        // since 0 - 1 would wrap; the entry before it is the last one.
        if (ring.m_readIndex > ring.m_videoWriteIndex)
            ring.m_readIndex = ring.m_videoWriteIndex == 0 ? ring.m_count - 1 : ring.m_videoWriteIndex - 1;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr initInstance(ZUVPlugInEntry *entry) {
    AvRingLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    *l = {};
    l->m_audioFrameSize = kAvRingDefaultAudioFrameSize;
    // Both streams are expected until setDataExpectations says otherwise, so a frame needs video
    // and audio.
    l->m_expectVideo = l->m_expectAudio = 1;
    l->m_asyncThreshold = kAvRingDefaultAsyncThreshold;
    const ZUVErr err = zuvCSMutex_init(&l->m_mutex, 0);
    // Without a valid mutex, answerOwn refuses the ring's own selectors and freeInstance has
    // nothing to do.
    l->m_mutexValid = err == ZUVPLUGIN_NOERR;
    return err;
}

ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    AvRingLocals *l = localsOf(entry);
    if (!l || !l->m_mutexValid) return ZUVPLUGIN_NOERR;
    {
        // In a scope of its own, so that the lock is given back before the mutex is freed.
        RingLock lock(entry, *l);
        freeRing(*l);
    }
    zuvCSMutex_free(&l->m_mutex);
    // Makes a second freeInstance return at once and answerOwn refuse further calls.
    l->m_mutexValid = 0;
    print(entry, "AvRing: RtspPrv_freeInstance");
    return ZUVPLUGIN_NOERR;
}

ZUVErr dispatchOwn(ZUVPlugInEntry *entry, AvRingLocals &l, uint32_t selector, ZUVPlugInParams *params) {
    // Called inside the cases that need it, so the parameters are read as a single value only for
    // selectors that carry one.
    auto value = [&] { return readParam<AvRingValueParams>(params, 0).m_value; };
    switch (selector) {
    case kAvRingInitBuffer: return initBuffer(entry, l, value());
    case kAvRingAddVideoFrame: {
        auto p = readParam<AvRingAddVideoParams>(params, 0);
        const ZUVErr err = addVideo(entry, l, p.m_videoFrame, p.m_timestamp, p.m_bIsFullAVFrame);
        if (err != ZUVPLUGIN_NOERR) print(entry, "AvRing: adding video data failed");
        // p is a local copy, so the full-frame flag reaches the caller through this write, which
        // is made after a failure too.
        writeParam(params, 0, p);
        return err;
    }
    case kAvRingAddAudioFrame: {
        auto p = readParam<AvRingAddAudioParams>(params, 0);
        const ZUVErr err = addAudio(entry, l, p.m_audioDataPtr, p.m_audioDataSize, p.m_timestamp, p.m_bIsFullAVFrame);
        if (err != ZUVPLUGIN_NOERR) print(entry, "AvRing: adding audio data failed");
        writeParam(params, 0, p);
        return err;
    }
    case kAvRingAddFullAVFrame: {
        const auto p = readParam<AvRingFrameParams>(params, 0);
        int32_t full = 0;
        ZUVErr err = addVideo(entry, l, p.m_videoFrame, p.m_timestamp, full);
        if (err != ZUVPLUGIN_NOERR) {
            // The audio is not added without its video, as it would put the two streams one entry
            // apart.
            print(entry, "AvRing: adding video data failed");
            return err;
        }
        // The video stays in the ring if the audio fails. The full flag is not passed on, because
        // this selector's parameters have no field for it.
        err = addAudio(entry, l, p.m_audioDataPtr, p.m_audioDataSize, p.m_timestamp, full);
        if (err != ZUVPLUGIN_NOERR) print(entry, "AvRing: adding audio data failed");
        return err;
    }
    case kAvRingGetAVFrame: return getFrame(entry, l, params);
    case kAvRingReleaseAVFrame: return releaseEntry(entry, l, true);
    case kAvRingReleaseLastAVFrame: return releaseEntry(entry, l, false);
    case kAvRingSetAudioFrameSize: l.m_audioFrameSize = uint32_t(value()); return ZUVPLUGIN_NOERR;
    case kAvRingEmptyBuffer: return emptyBuffer(entry, l);
    // Just the pointer is stored, so the instance can disappear at any time; observerIsLive asks
    // about it anew before each addition. A null pointer ends the notifications.
    case kAvRingSetObserver: l.m_observer = readParam<AvRingObserverParams>(params, 0).m_observer; return ZUVPLUGIN_NOERR;
    // A negative value turns into a large unsigned one, -1 into 4294967295, and checkFullStatus
    // cuts it to the ring's size at the next addition.
    case kAvRingSetFilledThreshold: l.m_filledThreshold = uint32_t(value()); return ZUVPLUGIN_NOERR;
    case kAvRingSetNotFilledThreshold: l.m_notFilledThreshold = uint32_t(value()); return ZUVPLUGIN_NOERR;
    case kAvRingJumpReadIndex: return jumpReadIndex(entry, l, value());
    case kAvRingDebugSwitch:
        l.m_debugOutput = value() != 0;
        print(entry, l.m_debugOutput ? "printout is on" : "printout is off");
        return ZUVPLUGIN_NOERR;
    case kAvRingSetAsyncThreshold: l.m_asyncThreshold = value(); return ZUVPLUGIN_NOERR;
    case kAvRingSetDataExpectations: {
        // The expectations decide which data is accepted, what makes an entry full, when getFrame
        // finds the ring empty and which counts the thresholds are compared with.
        const auto p = readParam<AvRingExpectationsParams>(params, 0);
        l.m_expectVideo = p.m_expectVideo != 0;
        l.m_expectAudio = p.m_expectAudio != 0;
        return ZUVPLUGIN_NOERR;
    }
    }
    // A selector without a case above is ignored and gives no error.
    return ZUVPLUGIN_NOERR;
}

#define PARAM ZUVPLUGIN_PARAM
#define FOURCC ZUV_FOURCC

ZUVPlugInParamDesc initBufferParams[] = {
    PARAM(FOURCC('s', 'i', 'z', 'e'), "m_size", kZUVPlugInVarInt32, 4, 0, "buffer size"),
    ZUVPLUGIN_PARAMS_END,
};
// The result flag has a 1 where the other rows have 0: it is the value that addVideo sets for the
// caller.
ZUVPlugInParamDesc addVideoParams[] = {
    PARAM(FOURCC('v', 'f', 'r', 'm'), "m_videoFrame", kZUVPlugInVarPixelBuffer, 8, 0, "CVpixelBuffer holding a video frame"),
    PARAM(FOURCC('t', 'm', 's', 'p'), "m_timestamp", kZUVPlugInVarInt64, 8, 0, "timestamp"),
    PARAM(FOURCC('r', 'e', 's', ' '), "m_bIsFullAVFrame", kZUVPlugInVarInt32, 4, 1, "flag if this is last av frame..."),
    ZUVPLUGIN_PARAMS_END,
};
// The size is in bytes and need not be a whole frame; addAudioLocked divides or collects the data
// as needed.
ZUVPlugInParamDesc addAudioParams[] = {
    PARAM(FOURCC('d', 'a', 't', 'a'), "m_audioDataPtr", kZUVPlugInVarUser, 8, 0, "audio data"),
    PARAM(FOURCC('s', 'i', 'z', 'e'), "m_audioDataSize", kZUVPlugInVarInt32, 4, 0, "audio data size"),
    PARAM(FOURCC('t', 'm', 's', 'p'), "m_timestamp", kZUVPlugInVarInt64, 8, 0, "timestamp"),
    PARAM(FOURCC('r', 'e', 's', ' '), "m_bIsFullAVFrame", kZUVPlugInVarInt32, 4, 1, "flag if this is last av frame..."),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc getFrameParams[] = {
    PARAM(FOURCC('v', 'f', 'r', 'm'), "m_videoFrame", kZUVPlugInVarPixelBuffer, 8, 1, "CVPixelbufferRef"),
    PARAM(FOURCC('d', 'a', 't', 'a'), "m_audioDataPtr", kZUVPlugInVarUser, 8, 1, "audio data pointer"),
    PARAM(FOURCC('s', 'i', 'z', 'e'), "m_audioDataSize", kZUVPlugInVarInt32, 4, 1, "audio data size"),
    PARAM(FOURCC('t', 'm', 's', 'p'), "m_timestamp", kZUVPlugInVarInt64, 8, 1, "timestamp"),
    ZUVPLUGIN_PARAMS_END,
};
// The same struct as for getAVFrame with the fields in the same order, but here the caller
// supplies them, hence 0 in place of 1.
ZUVPlugInParamDesc addFullParams[] = {
    PARAM(FOURCC('v', 'f', 'r', 'm'), "m_videoFrame", kZUVPlugInVarPixelBuffer, 8, 0, "CVpixelBuffer holding a video frame"),
    PARAM(FOURCC('d', 'a', 't', 'a'), "m_audioDataPtr", kZUVPlugInVarUser, 8, 0, "audio data"),
    PARAM(FOURCC('s', 'i', 'z', 'e'), "m_audioDataSize", kZUVPlugInVarInt32, 4, 0, "audio data size"),
    PARAM(FOURCC('t', 'm', 's', 'p'), "m_timestamp", kZUVPlugInVarInt64, 8, 0, "timestamp"),
    ZUVPLUGIN_PARAMS_END,
};
// Bytes of audio that belong to one video frame. For 48000 Hz, two channels of 16 bits and 25
// frames a second that is 1920 samples of 4 bytes, or 7680.
ZUVPlugInParamDesc audioFrameSizeParams[] = {
    PARAM(FOURCC('s', 'i', 'z', 'e'), "m_audioFrameSize", kZUVPlugInVarInt32, 4, 0, "audioframe data size"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc observerParams[] = {
    PARAM(FOURCC('o', 's', 'r', 'v'), "m_observer", kZUVPlugInVarPlugIn, 8, 0, "Set Observer"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc filledParams[] = {
    PARAM(FOURCC('t', 'r', 's', 'h'), "m_threshold", kZUVPlugInVarInt32, 4, 0, "filled threshold"),
    ZUVPLUGIN_PARAMS_END,
};
// Takes effect up to the filled threshold; checkFullStatus lowers anything above it.
ZUVPlugInParamDesc notFilledParams[] = {
    PARAM(FOURCC('t', 'r', 's', 'h'), "m_threshold", kZUVPlugInVarInt32, 4, 0, "not filled threshold"),
    ZUVPLUGIN_PARAMS_END,
};
// The value is a distance that is added to the read index, not a position; a negative one goes
// back.
ZUVPlugInParamDesc jumpParams[] = {
    PARAM(FOURCC('t', 'r', 's', 'h'), "m_index", kZUVPlugInVarInt32, 4, 0, "jump read index"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc debugParams[] = {
    PARAM(FOURCC('s', 'w', 'c', 'h'), "m_switch", kZUVPlugInVarInt32, 4, 0, "turn on/off debug prints"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc asyncParams[] = {
    PARAM(FOURCC('t', 'r', 's', 'h'), "m_threshold", kZUVPlugInVarInt32, 4, 0, "treshold"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc expectationsParams[] = {
    PARAM(FOURCC('x', 'p', 't', 'v'), "m_expectVideo", kZUVPlugInVarInt32, 4, 0, "expect video data"),
    PARAM(FOURCC('x', 'p', 't', 'a'), "m_expectAudio", kZUVPlugInVarInt32, 4, 0, "expect audio data"),
    ZUVPLUGIN_PARAMS_END,
};
// Shared by the selectors that take no values: the two releases and emptyBuffer.
ZUVPlugInParamDesc padParams[] = {ZUVPLUGIN_PAD_PARAM, ZUVPLUGIN_PARAMS_END};

ZUVErr answerOwn(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    AvRingLocals *l = localsOf(entry);
    // Most selectors lock the mutex, so none is let through before initInstance has made it or
    // after freeInstance has freed it.
    if (!l || !l->m_mutexValid) return ZUVPLUGIN_PARAM_ERR;
    return dispatchOwn(entry, *l, selector, params);
}

// These two cannot go through answerOwn, which refuses an instance whose mutex is not valid, as it
// is before initialisation.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('A', 'V', 'D', 'T'),
    ZUV_FOURCC('R', 'I', 'N', 'G'),
    0,
    sizeof(AvRingGlobals),
    sizeof(AvRingLocals),
    {0},
    "AvRing",
    "An Audio/Video Ringbuffer",
    nullptr,
};

// Each of the ring's own rows ties a selector to its parameter table and the size of its
// parameters, while dispatchOwn reads the matching struct. A change to one has to be made in all.
// A row without a case in dispatchOwn would succeed and do nothing.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kAvRingInitBuffer, "initBuffer", initBufferParams, AvRingValueParams,
                  "init buffer with size"),
    ZUVPLUGIN_ROW(kAvRingAddVideoFrame, "addVideoFrame", addVideoParams, AvRingAddVideoParams,
                  "add a videoframe to buffer"),
    ZUVPLUGIN_ROW(kAvRingAddAudioFrame, "addAudioFrame", addAudioParams, AvRingAddAudioParams,
                  "add audiodata to buffer"),
    ZUVPLUGIN_ROW(kAvRingGetAVFrame, "getAVFrame", getFrameParams, AvRingFrameParams,
                  "a video and audio data"),
    ZUVPLUGIN_ROW(kAvRingAddFullAVFrame, "addFullAVFrame", addFullParams, AvRingFrameParams,
                  "add a full (completed) video and audio frame"),
    ZUVPLUGIN_SELECTOR_ROW(kAvRingReleaseAVFrame, "releaseAVFrame", padParams, ZUVPLUGIN_PAD_PARAMS_SIZE,
                           "release current video and audio data"),
    ZUVPLUGIN_ROW(kAvRingSetAudioFrameSize, "setAudioFrameSize", audioFrameSizeParams, AvRingValueParams,
                  "set how much audiodata fills up one videoframe"),
    ZUVPLUGIN_SELECTOR_ROW(kAvRingEmptyBuffer, "emptyBuffer", padParams, ZUVPLUGIN_PAD_PARAMS_SIZE,
                           "reset indices"),
    ZUVPLUGIN_ROW(kAvRingSetObserver, "setObserver", observerParams, AvRingObserverParams, "set Observer"),
    ZUVPLUGIN_ROW(kAvRingSetFilledThreshold, "setFilledThreshold", filledParams, AvRingValueParams,
                  "set filled threshold"),
    ZUVPLUGIN_ROW(kAvRingSetNotFilledThreshold, "setNotFilledThreshold", notFilledParams, AvRingValueParams,
                  "set not filled threshold"),
    ZUVPLUGIN_ROW(kAvRingJumpReadIndex, "jumpReadIndex", jumpParams, AvRingValueParams, "jump readindex"),
    ZUVPLUGIN_ROW(kAvRingDebugSwitch, "debugSwitch", debugParams, AvRingValueParams, "debug printout switch"),
    ZUVPLUGIN_SELECTOR_ROW(kAvRingReleaseLastAVFrame, "releaseLastAVFrame", padParams,
                           ZUVPLUGIN_PAD_PARAMS_SIZE, "release last full AV-Frame"),
    ZUVPLUGIN_ROW(kAvRingSetAsyncThreshold, "setAsyncThreshold", asyncParams, AvRingValueParams,
                  "set async threshold"),
    ZUVPLUGIN_ROW(kAvRingSetDataExpectations, "setDataExpectations", expectationsParams,
                  AvRingExpectationsParams, "set data expectations"),
    ZUVPLUGIN_SELECTORS_END,
};

// Exported with C linkage like the two tables above, so its symbol name is not mangled.
ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, answerOwn, entry, selector, params);
}

} // extern "C"
