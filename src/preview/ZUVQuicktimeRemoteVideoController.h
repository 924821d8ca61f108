// ZUVQuicktimeRemoteVideoController: the clip controller whose decoding runs
// in a decoder child program: ZUVBeamDecoder for the streaming library's
// files, ZUVAVFoundationDecoder for codecs with strategy 1, ZUVMovieDecoder
// otherwise. The child is started through the task server from the main
// bundle's resources and driven over its three pipes; its replies are read
// with the record reader, which checks every length before it is used.
//
// The parent's pipe ends are open before the child starts, so neither side
// waits for the other to open. After the first picture the child is handed a
// picture ring (ZUVRemoteDecoderPictureRing) and asked for as many frames
// ahead as it has slots, so it decodes and delivers while the engine draws;
// pictures are copied out into storage kept from earlier pictures. Every wait
// on the child is bounded by the patience: a reply that does not come within
// it (the child stalls, say on a network share), or one that breaks the
// record's caps, finishes the exchange for good: the child is killed and the
// controller repeats its picture (or, before the first, shows none: the clip
// failed to load). Release asks the child to quit and closes its pipes, which
// end it whatever it is doing; one that is still there a little later is
// killed. The task server reaps every child.
#pragma once

#include "preview/ZUVDecodedPictureStore.h"
#include "preview/ZUVPixelBufferVideoController.h"
#include "preview/ZUVRemoteDecoderPipes.h"
#include "preview/ZUVRemoteDecoderRecordReader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

struct ZUVCSTask;

class ZUV_EXPORT ZUVQuicktimeRemoteVideoController : public ZUVPixelBufferVideoController {
  public:
    static std::shared_ptr<ZUVQuicktimeRemoteVideoController>
    initWithPath(const std::string &path, std::optional<uint32_t> codec, bool growing,
                 const ZUVTrackElementPtr &track, bool preload, ZUVCendroRenderProtocol *renderContext,
                 const ZUVAudioFormat::Ptr &audioFormat, uint32_t audioChannels, bool shouldHaveVideo);
    ~ZUVQuicktimeRemoteVideoController() override;

    // Read-ahead and decode-ahead seconds of the children started afterwards.
    static void setBufferReadSeconds(float readSeconds, float decodeSeconds);
    static float bufferReadSeconds();
    static float bufferDecodeSeconds();
    // The extensions the streaming library's decoder reads: mxf, mpeg, mpg, ts, mkv.
    static bool usesZUVBeam(const std::string &path);
    // The program that decodes the clip.
    static std::string decoderProgram(const std::string &path, std::optional<uint32_t> codec, bool hasVideo);
    // Slots of the picture ring a child is asked to take after its first picture.
    static constexpr uint32_t kPictureRingSlots = 4;
    // How long each reply may take (tests shorten it).
    static void setPatience(std::chrono::milliseconds patience);
    static std::chrono::milliseconds patience();
    // How long a prepare waits for the child's answer where it is asked (the
    // patience unless set). An engine that cannot hold its stages for a file
    // whose open hangs waits less: the answer is then looked for before each
    // later exchange, and one not come within the patience fails the clip.
    static void setPrepareWait(std::chrono::milliseconds wait);
    static std::chrono::milliseconds prepareWait();

    bool sendCommand(uint8_t command);
    bool writeBufferToDecoder(const void *buffer, size_t size);
    bool readBufferFromDecoder(void *buffer, size_t size);

    bool requestNextFrame(uint8_t *status, ZUVPixelBufferRef *pixelBuffer, CCParams *captions) override;
    bool readAudioData() override;
    void prepareToReadAtFrame(uint32_t frame) override;
    void rewindFrames(uint32_t count) override;
    void finish() override;
    bool videoMediaAvailable() const override { return prepareReply_ == 0; }
    bool hasRenderableVideo() const override { return true; }
    void flushLog() override;

    const std::string &program() const { return program_; }
    const ZUVRemoteDecoderPipes &pipes() const { return pipes_; }
    int32_t pid() const { return pid_; }

  private:
    ZUVQuicktimeRemoteVideoController(const std::string &path, ZUVCendroRenderProtocol *renderContext, bool preload,
                                      const ZUVAudioFormat::Ptr &audioFormat, uint32_t audioChannels,
                                      bool shouldHaveVideo);
    void start(std::optional<uint32_t> codec, bool growing);
    void taskFinished();
    bool childEnded();
    // Closes the command and data pipes: a child that can still run ends by itself.
    void closeChildPipes();
    bool waitForChildEnd(std::chrono::milliseconds patience);
    void killChild();
    // Called when an exchange broke: the pipe is out of step for good.
    void failExchange(const char *why);
    static bool readFromChild(void *context, void *buffer, size_t length);
    // The size of a picture once the media header is known (0 before).
    size_t pictureBytes() const;
    void askForFramesAhead();
    void askForPictureRing();
    bool dropFramesAskedForAhead();
    // Whether every prepare sent was answered, looking for the answers up to
    // wait; past the patience the clip did not open and the exchange fails.
    bool prepareAnswered(std::chrono::milliseconds wait);
    static void finishedCallback(ZUVCSTask *task, void *user);

    std::string program_;
    ZUVRemoteDecoderPipes pipes_;
    ZUVCSTask *task_ = nullptr;
    std::atomic<int32_t> pid_{0};
    int command_ = -1, data_ = -1, log_ = -1;
    ZUVRemoteDecoderRecordReader reader_{readFromChild, this};
    ZUVRemoteDecoderRecordReader::Frame pending_; // the frame whose audio readAudioData hands over
    uint32_t silenceCap_ = 48000;                  // a second of samples
    uint8_t prepareReply_ = 1;
    uint32_t preparesAwaited_ = 0;        // prepares sent and not yet answered
    std::chrono::steady_clock::time_point prepareAsked_; // when the first of them was sent
    uint32_t framesRequested_ = 0; // next frames asked for and not yet read
    bool ringAsked_ = false;
    std::unique_ptr<ZUVRemoteDecoderPictureRing> ring_;
    std::shared_ptr<ZUVDecodedPictureStore> pictures_ = ZUVDecodedPictureStore::create();
    bool finished_ = false;
    std::mutex lock_; // the log relay, the end of the child
    std::condition_variable ended_;
    bool childEnded_ = false;
    std::string pendingLog_;
};
