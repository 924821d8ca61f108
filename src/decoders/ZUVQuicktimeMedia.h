// The movie decoder's media: a movie instance over the platform's movie
// stand-in, its video media (edits, frame slots, the reading thread, display
// order decoding, audio, captions and the source timecode), its audio media
// (extraction into the engine's format) and the reader of a movie's caption
// track.
//
// Frame slots cycle empty -> raw (sample read) -> in the decompressor ->
// decoded (emitted, in display order) -> delivered -> released -> empty. The
// command loop, the reading thread and the decompressor's callbacks touch the
// three lists, each under its own spin lock.
#pragma once

#include "preview/ZUVAudioBuffer.h"
#include "preview/ZUVCSClosedCaptionMedia.h"
#include "core/cs/ZUVCSPThread.h"
#include "platform/media/movie/ZUVMovie.h"
#include "platform/media/movie/ZUVMovieCodecs.h"
#include "model/ZUVProjectTimecode.h"
#include "preview/ZUVRemoteDecoder.h"

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

class ZUVQuicktimeVideoMedia;

class ZUVQuicktimeMovieInstance {
  public:
    using Ptr = std::shared_ptr<ZUVQuicktimeMovieInstance>;
    // A movie instance; its movie is null (with the message on standard
    // error) when the file does not open.
    static Ptr initWithFile(const std::string &path);

    const zuv::media::MovieTrack *trackOfType(uint32_t mediaType) const;
    std::unique_ptr<ZUVQuicktimeVideoMedia> createVideoMedia(CommonDecoderParams *params);
    std::unique_ptr<class ZUVQuicktimeAudioMedia> createAudioMedia();
    // The caption reader: an "mcc" side-car, else an "scc" one, else the
    // movie's caption track; null when there is none.
    std::unique_ptr<ZUVClosedCaptionMediaProtocol> createClosedCaptionMedia();

    const zuv::media::Movie *qtMovie() const { return qtMovie_.get(); }
    const std::string &filename() const { return filename_; }

  private:
    std::string filename_;
    std::unique_ptr<zuv::media::Movie> qtMovie_;
};

class ZUVQuicktimeMedia {
  public:
    explicit ZUVQuicktimeMedia(const zuv::media::MovieTrack *track);
    virtual ~ZUVQuicktimeMedia() = default;
    int32_t timeScale() const { return timeScale_; }

  protected:
    const zuv::media::MovieTrack *qtTrack = nullptr;
    int64_t sampleCount = 0;
    int32_t unitsPerSample = 0; // media units per video frame
    int64_t currentSample = 0;  // samples already read
    int32_t timeScale_ = 0;
};

struct ZUVVideoEdit {
    ZUVVideoEdit *next = nullptr;
    int64_t mediaStart = 0, mediaEnd = 0; // display times
    int64_t trackStart = 0, trackEnd = 0; // the clip's own time line, media units
    int64_t firstSample = 0;              // one before the sync sample
    // The last sample of the edit in decode order (reading moves on after it)
    // and in display order (the output moves on after it).
    int64_t lastDecodeSample = 0, lastDisplaySample = 0;
};

struct ZUVVideoDecodedFrame {
    ZUVVideoDecodedFrame *next = nullptr;
    int64_t displayTime = 0, displayDuration = 0, decodeTime = 0, decodeDuration = 0;
    ZUVPixelBufferRef pixelBuffer = nullptr;
    int64_t sampleNumber = 0;
    uint32_t sampleFlags = 0;
    ZUVAudioBufferList *audioBufferList = nullptr;
    uint8_t *sampleData = nullptr;
    uint32_t sampleSize = 0;
    uint8_t decoded = 0, released = 0, hasImage = 0, endOfMedia = 0;
    CCParams ccParams{};
    ZUVVideoEdit *nextEdit = nullptr; // the edit that starts after this frame
    ZUVVideoEdit *edit = nullptr;     // the edit it was read for
    ZUVProjectTimecode timecode;
    bool endsRead = false; // the last sample its edit reads: the session is flushed after it
};

// First frame, the last link, a count and a spin lock.
struct ZUVVideoFrameList {
    ZUVVideoDecodedFrame *first = nullptr;
    ZUVVideoDecodedFrame **last = &first;
    uint32_t count = 0;
    pthread_spinlock_t lock;

    ZUVVideoFrameList() { pthread_spin_init(&lock, PTHREAD_PROCESS_PRIVATE); }
    ~ZUVVideoFrameList() { pthread_spin_destroy(&lock); }
    void append(ZUVVideoDecodedFrame *frame);
    ZUVVideoDecodedFrame *removeFirst();
    bool remove(ZUVVideoDecodedFrame *frame);
    uint32_t size();
};

class ZUVQuicktimeAudioMedia {
  public:
    explicit ZUVQuicktimeAudioMedia(ZUVQuicktimeMovieInstance *movie);
    ~ZUVQuicktimeAudioMedia();
    // Begins a new extraction at the timecode (counted from the clip start);
    // answers the movie's channel count (0 without sound).
    uint32_t prepareToPlayAtTimecode(const ZUVProjectTimecode &timecode, const ZUVAudioFormat *format);
    // Fills the list; answers the bytes per buffer delivered.
    uint32_t fillBuffers(ZUVAudioBufferList *list);
    void clearBuffers(ZUVAudioBufferList *list);
    void finishExtraction();
    uint32_t channels() const { return channels_; }

  private:
    ZUVQuicktimeMovieInstance *qtMovie;
    std::unique_ptr<zuv::media::MovieAudioExtraction> audioExtract;
    uint32_t channels_ = 0;
    ZUVAudioStreamDescription streamDescription{};
};

class ZUVQuicktimeClosedCaptionMedia : public ZUVQuicktimeMedia, public ZUVClosedCaptionMediaProtocol {
  public:
    ZUVQuicktimeClosedCaptionMedia(ZUVQuicktimeMovieInstance *movie, const zuv::media::MovieTrack *track);
    void getClosedCaptionForFrame(ZUVVideoDecodedFrame *frame, const ZUVQuicktimeVideoMedia *videoMedia);
    // A caption track is found by time, not by timecode: the default packet.
    void getClosedCaption(CCParams *record, const ZUVCSTimecodeValue *) override {
        ZUVClosedCaptionMedia::default608Packet(record);
    }
    void rewindFrames(int32_t) override {}
    // The time in this media's scale; with subtractOffset the track offset
    // is taken off (a negative result counts as -1).
    int64_t convertTimeValue(int64_t time, const ZUVQuicktimeVideoMedia *videoMedia, bool subtractOffset) const;
    ZUVQuicktimeMovieInstance *movie() const { return movie_; }

  private:
    ZUVQuicktimeMovieInstance *movie_;
    int32_t movieTimeScale = 0;
    int32_t trackOffset = 0; // where the caption track starts in the movie, media units
};

class ZUVQuicktimeVideoMedia : public ZUVQuicktimeMedia,
                               public ZUVAudioBufferProvider,
                               private zuv::media::MovieDecompressionClient {
  public:
    ZUVQuicktimeVideoMedia(ZUVQuicktimeMovieInstance *movie, const zuv::media::MovieTrack *track,
                           CommonDecoderParams *params);
    ~ZUVQuicktimeVideoMedia() override;
    ZUVQuicktimeVideoMedia(const ZUVQuicktimeVideoMedia &) = delete;
    ZUVQuicktimeVideoMedia &operator=(const ZUVQuicktimeVideoMedia &) = delete;

    // Positions so that the next frame is the timecode's (frames from the clip
    // start); answers the audio channels delivered.
    uint32_t prepareToPlayAtTimecode(const ZUVProjectTimecode &timecode, const ZUVAudioFormat *audioFormat,
                                     CommonDecoderParams *params);
    ZUVVideoDecodedFrame *nextFrame();
    void releaseFrame(ZUVVideoDecodedFrame *frame);
    void missedFrameWithAudioSamples(uint32_t samples);
    void jumpToFrame(uint32_t frame);
    void rewindFrames(uint32_t count);
    bool hasClosedCaptions() const { return ccMedia != nullptr; }
    uint32_t codec() const { return codec_; }
    uint32_t fillBuffersIncoming(ZUVAudioBufferList *list) override;

    // For the caption reader and the tests.
    const ZUVProjectTimecode &startTimecode() const { return startTimecode_; }
    uint32_t relativeSample() const { return relativeSample_; }
    const ZUVVideoEdit *edits() const { return edits_.empty() ? nullptr : edits_.front().get(); }
    uint32_t slotCount() const { return uint32_t(bufferFrames.size()); }

  private:
    void readEdits();
    // The sample to read before the sync sample for the display time; false when there is none.
    bool getSyncSample(int64_t &sample, int64_t displayTime) const;
    static void task(void *context);
    bool taskWithFrame(ZUVVideoDecodedFrame *frame);
    void emptyFrame(ZUVVideoDecodedFrame *frame);
    void emptyFrameList(ZUVVideoFrameList &list);
    void flushFrame(ZUVVideoDecodedFrame *frame);
    void flushFrameList(ZUVVideoFrameList &list);
    ZUVVideoDecodedFrame *takeDecodedFrame();
    bool decodeRawFrame();
    void deliver(ZUVVideoDecodedFrame *frame);
    void stopReading();
    void signalReader();
    void makeSlots(uint32_t count);

    // The decompressor's callbacks.
    void releaseSourceData(void *frame) override;
    void emittedFrame(void *frame, ZUVPixelBufferRef picture, int64_t displayTime) override;
    void lastCall(void *frame, int32_t status) override;

    CommonDecoderParams *commonParams;
    ZUVQuicktimeMovieInstance *movie;
    std::unique_ptr<ZUVClosedCaptionMediaProtocol> ccMedia;
    ZUVQuicktimeClosedCaptionMedia *ccTrack = nullptr; // ccMedia when it reads a caption track
    std::unique_ptr<ZUVQuicktimeAudioMedia> audioMedia;
    std::unique_ptr<ZUVAudioBuffer> audioBuffer;
    std::unique_ptr<zuv::media::MovieDecompressionSession> icmDecompressionSession;
    uint32_t relativeSample_ = 0;
    int64_t outputTime = 0;
    uint32_t codec_ = 0;
    std::vector<std::unique_ptr<ZUVVideoEdit>> edits_;
    ZUVVideoEdit *currentEdit = nullptr; // the reading thread's
    std::vector<std::unique_ptr<ZUVVideoDecodedFrame>> bufferFrames;
    ZUVVideoFrameList emptyFrameList_, rawFrameList, decodedFrameList;
    ZUVCSSemaphoreThread readingThread{};
    bool readingThreadStarted = false;
    std::counting_semaphore<> rawFrameSemaphore{0};
    std::mutex readLock; // held by the reading thread's task; prepare blocks it
    bool readingBlocked = false;
    bool readingFinished = true; // nothing to read until a prepare positions the reading
    ZUVProjectTimecode startTimecode_;
    int32_t width = 0, height = 0;
    uint32_t pixelFormat = 0;
    std::vector<uint8_t> readScratch;
};
