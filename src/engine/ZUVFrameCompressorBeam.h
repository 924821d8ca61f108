// ZUVFrameCompressorBeam: the streaming sink. It turns the channel server's
// streaming configuration into an output stream of the streaming library
// (H.264 and AAC to a URL or file, as MPEG-TS, FLV or MP4), copies every
// output frame's 4:2:2 picture and hands it with its closed captions to the
// stream, takes the engine's mixed audio as the audio output's delegate, and
// copies the stream's diagnostics into a frame once per second.
//
// The stream's sound and pictures share one time line: its time 0 is the
// first picture's slot, and the sound is stamped from the audio output's
// sample time of that slot (the frame's output sample time) on. The sink
// keeps the last moments of the sound it is handed, so that the sound from
// that sample on reaches the stream whole even when the picture is handed
// over after the device played the slot's first samples; it hands the sound
// on in buffers of kAudioBufferFrames, whatever the device's buffer size.
//
// The password of the configuration reaches the stream's URL only: every log
// line and every description shows "****" in its place.
//
// Threads: compressFrame and sendFrame on the output stage, the audio
// callbacks on the audio device's thread, start and stop on the main thread.
#pragma once

#include "beam/QJOutputStream.h"
#include "preview/ZUVAudioBuffer.h"
#include "engine/ZUVAudioOutput.h"
#include "engine/ZUVFrameCompressor.h"
#include "platform/media/ZUVMediaClock.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>

class ZUVVantor;

class ZUV_EXPORT ZUVFrameCompressorBeam : public ZUVFrameCompressor, public ZUVAudioOutputDelegate {
  public:
    static constexpr const char *kPasswordMask = "****";

    // What the sink takes from the engine.
    struct Setup {
        float frameRate = 25;                 // of the output display mode
        int32_t interlaceMode = 2;            // of the output
        int32_t renderWidth = 0, renderHeight = 0;
        ZUVAudioFormat::Ptr audioFormat;      // null: no audio
        uint32_t audioDeviceChannels = 0;     // shown in the audio description
        ZUVClockRef masterClock = nullptr;    // null: the host clock
        bool dropFrame = false;
        // The picture's shape of a format whose pixels are not square (4:3 or
        // 16:9 of standard definition); 0: square pixels.
        int32_t displayAspectWidth = 0, displayAspectHeight = 0;
        bool raisesThreads = false;           // the stream's threads run at the stages' priority
    };

    // Builds the stream from the configuration; the sink is made also when
    // the stream could not be created (it then stays inert).
    static std::shared_ptr<ZUVFrameCompressorBeam> initWithEngine(ZUVVantor &engine, const zuv::XMLNode &config);
    ZUVFrameCompressorBeam(const Setup &setup, const zuv::XMLNode &config);
    ~ZUVFrameCompressorBeam() override; // stop

    // The frame duration for the truncated frame rate (23 → 1001/24000, ...).
    static ZUVMediaTime getRate(float frameRate);

    // From now on frames are copied (the engine has made this sink its audio output's delegate).
    void start() { output_ = true; }
    // Destroys the stream.
    void stop();
    bool hasStream() const;

    void compressFrame(ZUVPixelBufferRef pixelBuffer, int64_t timeStamp, int64_t duration) override;
    void sendFrame(ZUVFrame *frame) override;
    uint32_t sendFlags() const override { return kSendSkippedFrames | kSendRepeatedFrames; }

    void skipFrames(uint32_t frames, const ZUVAudioBufferList *data, int64_t sampleTime) override;
    void outputFrames(uint32_t frames, const ZUVAudioBufferList *data, int64_t sampleTime) override;

    // The sound goes to the stream in buffers of this many frames; the sink
    // keeps the last kAudioHistoryFrames of it.
    static constexpr uint32_t kAudioBufferFrames = 512;
    static constexpr uint32_t kAudioHistoryFrames = 16384;

    // The texts of the diagnostics window; "None" when absent. The
    // destination shows "****" for a password.
    std::string videoDescription() const { return videoDescription_.empty() ? "None" : videoDescription_; }
    std::string audioDescription() const { return audioDescription_.empty() ? "None" : audioDescription_; }
    std::string outputDescription() const { return outputDescription_.empty() ? "None" : outputDescription_; }

    // The text with "****" for every occurrence of the password.
    std::string masked(const std::string &text) const;

    int32_t outputFormat() const { return outputFormat_; }
    const std::string &destination() const { return destination_; }
    uint32_t outputAudioChannels() const { return outputAudioChannels_; }
    ZUVVideoDimensions outputVideoDimensions() const { return outputVideoDimensions_; }
    bool streaming() const { return streaming_.load(); }
    // The stream's frame the next picture becomes (its presentation time in
    // frames; output stage).
    int64_t presentationFrame() const { return outputRate_.value ? videoPresentationTime_.value / outputRate_.value : 0; }

  private:
    // The calls whose failures are logged, each once a second at most.
    enum FailureKind { kCreateVideoSample, kPutVideo, kGetDiagnostics, kCreateAudioSample, kPutAudio, kFailureKinds };
    static constexpr int64_t kFailureLogIntervalMs = 1000;
    static constexpr int64_t kNeverLogged = INT64_MIN;
    void logFailure(FailureKind kind, const char *call, int32_t code);
    void readDestination(const zuv::XMLNode &config);
    void createStream(const Setup &setup, const zuv::XMLNode &config);
    // Keeps the sound (audio thread) and hands on every whole buffer from the stream's time 0 on.
    void takeAudio(uint32_t frames, const ZUVAudioBufferList *data, int64_t sampleTime);
    void putAudio(uint32_t frames, const ZUVAudioBufferList *data, int64_t presentationSamples);
    void copyDiagnostics(ZUVFrame &frame);

    mutable std::mutex streamLock_; // the stream and its handle's lifetime
    QJOutputStreamRef outputStream_ = nullptr;
    int32_t outputFormat_ = 1;
    uint32_t outputAudioChannels_ = 0;
    ZUVVideoDimensions outputVideoDimensions_{0, 0};
    std::string destination_, outputDescription_, videoDescription_, audioDescription_;
    std::string password_; // only to keep it out of what is logged
    ZUVMediaTime outputRate_{};
    ZUVFormatDescriptionRef inputVideoFormat_ = nullptr;
    ZUVFormatDescriptionRef inputVideoFormatFromBuffer_ = nullptr;
    ZUVFormatDescriptionRef inputAudioFormat_ = nullptr;
    ZUVAudioStreamDescription audioDescriptionRecord_{};
    ZUVMediaTime videoPresentationTime_{};   // output stage
    // The output sample time of the stream's time 0: set with the first
    // picture (output stage), else taken from the first sound after it.
    static constexpr int64_t kNoAudioOrigin = INT64_MIN;
    std::atomic<int64_t> audioOrigin_{kNoAudioOrigin};
    // Audio thread: the kept sound (one run per streamed channel), the sample
    // times it covers, the next sample to hand on, one buffer to hand on.
    std::vector<uint8_t> audioHistory_;
    int64_t historyBegin_ = 0, historyEnd_ = 0;
    int64_t audioSent_ = kNoAudioOrigin;
    zuv::media::AudioBufferListPtr audioBuffer_;
    ZUVPixelBufferRef videoFrame_ = nullptr; // output stage
    std::atomic<bool> output_{false};
    std::atomic<bool> streaming_{false};
    // When each kind of failure was last logged (steady clock, milliseconds).
    std::atomic<int64_t> failureLogged_[kFailureKinds] = {kNeverLogged, kNeverLogged, kNeverLogged, kNeverLogged,
                                                          kNeverLogged};
};
