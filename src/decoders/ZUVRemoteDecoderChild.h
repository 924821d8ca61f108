// A decoder child driven from this process, as a parent drives it: the pipes
// in a private folder, the child started through the task server, commands
// written and replies read with the record reader. Waits are bounded by a
// patience, so a child that dies or hangs fails the exchange instead of
// blocking. Used by the tests and the demo.
#pragma once

#include "core/cs/ZUVCSTask.h"
#include "preview/ZUVRemoteDecoderPictureRing.h"
#include "preview/ZUVRemoteDecoderPipes.h"
#include "preview/ZUVRemoteDecoderRecordReader.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class ZUVRemoteDecoderChild {
  public:
    // Starts the program on the clip; the task server must run already.
    ZUVRemoteDecoderChild(const std::string &program, const std::string &clip, const ZUVAudioStreamDescription *audio,
                          int32_t frameRateIndex, std::chrono::milliseconds patience = std::chrono::seconds(60),
                          bool wantsVideo = true);
    ~ZUVRemoteDecoderChild();
    ZUVRemoteDecoderChild(const ZUVRemoteDecoderChild &) = delete;
    ZUVRemoteDecoderChild &operator=(const ZUVRemoteDecoderChild &) = delete;

    // 48 kHz 32-bit float stereo, as the engine asks its decoders for audio.
    static ZUVAudioStreamDescription floatEngineAudio();

    bool started() const { return command_ >= 0 && data_ >= 0; }
    int32_t pid() const { return task_ ? task_->m_pid : 0; }
    bool send(const std::vector<uint8_t> &bytes);
    bool prepare(uint32_t frame, uint8_t &status);
    bool next(ZUVRemoteDecoderRecordReader::Frame &frame);
    // Hands the child a ring of the slots for its pictures (after the first
    // picture, as a parent does); true when it took it: the pictures then
    // come through the ring.
    bool usePictureRing(uint32_t slots);
    const ZUVRemoteDecoderRecordReader &reader() const { return reader_; }
    void closeCommands();
    void closeData();
    // The raw wait status once the child ended; -1 when it did not within the patience.
    int waitForEnd();
    // Whether reply bytes arrive within the time.
    bool dataPending(int milliseconds);
    // What the child wrote to its log pipe since the last call.
    std::string log();

  private:
    static void finished(ZUVCSTask *task, void *user);
    static bool readPatiently(void *context, void *buffer, size_t length);
    bool done();

    std::chrono::milliseconds patience_;
    bool wantsVideo_;
    ZUVRemoteDecoderPipes pipes_;
    ZUVCSTask *task_ = nullptr;
    int command_ = -1, data_ = -1, log_ = -1;
    ZUVRemoteDecoderRecordReader reader_{readPatiently, this};
    std::unique_ptr<ZUVRemoteDecoderPictureRing> ring_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool finished_ = false;
};
