/*
 * Plays a render callback's sound on one device from a thread of the unit's own. start() allocates
 * the buffers, opens the ALSA device or the recording, and launches the thread, which fills the
 * buffers through the callback and then writes them to ALSA or, at clock pace, to the recording
 * file. The buffers, the file and the client format belong to that thread while it runs, without a
 * lock; the format is therefore fixed before start() and the file is closed only after stop() has
 * joined. readAudioRecording() loads such a file back as float samples.
 */
#include "platform/media/ZUVAudioOutputUnit.h"

#include "platform/media/ZUVAudioDevices.h"
#include "platform/media/ZUVAudioInputPrv.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVThreadPriority.h"

#include <pthread.h>

#include <chrono>
#include <cstring>

namespace zuv {

namespace {

uint32_t bytesPerSample(const ZUVAudioStreamDescription &format) { return format.bitsPerChannel / 8; }

// Host times are nanoseconds of steady_clock, so a change of the wall clock does not disturb the
// pace. A time already past returns at once.
void sleepUntilHostTime(uint64_t hostTime) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(hostTime)));
}

// A recording left running stops growing here, so that it cannot fill the disk.
constexpr uint64_t kRecordingLimitBytes = uint64_t(1) << 30;


} // namespace

AudioOutputUnit::AudioOutputUnit(const AudioDeviceInfo &info) : info_(info) {
    // ALSA devices keep the default of 512 frames; devices of this layer bring their own buffer
    // size.
    if (info.id >= kFirstVirtualAudioDeviceID) bufferFrames_ = virtualBufferFrames(info);
    // The client format starts as the device's own.
    clientFormat_ = deviceFormat();
}

AudioOutputUnit::~AudioOutputUnit() {
    // The thread has to end first, as it may still be writing to the file closed next.
    stop();
    if (recording_) std::fclose(recording_);
}

std::unique_ptr<AudioOutputUnit> AudioOutputUnit::open(AudioDeviceID id, std::string *error) {
    const auto info = AudioDevices::device(id);
    // An input-only device is refused with the same message as an unknown id.
    if (!info || info->outputChannels == 0) {
        if (error) *error = "no audio output device " + std::to_string(id);
        return nullptr;
    }
    return std::unique_ptr<AudioOutputUnit>(new AudioOutputUnit(*info));
}

ZUVAudioStreamDescription AudioOutputUnit::deviceFormat() const {
    return deviceSideFormat(info_.nominalSampleRate, info_.outputChannels);
}

bool AudioOutputUnit::setStreamFormat(const ZUVAudioStreamDescription &format) {
    // The format is refused while running because the buffers were sized from it and the playing
    // thread reads it without a lock.
    if (running_ || format.formatID != ZUVAudioFormat_LinearPCM || format.channelsPerFrame == 0 ||
        format.sampleRate <= 0 || !(format.formatFlags & ZUVAudioFormatFlag_IsNonInterleaved))
        return false;
    const bool isFloat = format.formatFlags & ZUVAudioFormatFlag_IsFloat;
    // Float must be 32 bits wide and integer 16. A refused format leaves the former one in place.
    if (isFloat ? format.bitsPerChannel != 32 : format.bitsPerChannel != 16) return false;
    clientFormat_ = format;
    return true;
}

// To be called before start(): the playing thread calls callback_ without a lock.
void AudioOutputUnit::setRenderCallback(RenderCallback callback) { callback_ = std::move(callback); }

bool AudioOutputUnit::start(std::string *error) {
    if (running_) return true;
    if (!callback_) {
        if (error) *error = "no render callback";
        return false;
    }
    const uint32_t channels = clientFormat_.channelsPerFrame;
    // Made anew at each start, as the client format may have changed since the last one. A channel
    // gets one full buffer: 512 frames of 32-bit float take 2048 bytes.
    buffers_ = media::makeAudioBufferList(channels, bufferFrames_ * bytesPerSample(clientFormat_));
    if (!buffers_) {
        if (error) *error = "out of memory";
        return false;
    }
    void *pcm = nullptr;
    // Only ALSA ids open hardware; the others leave pcm null, which selects the clocked loop and
    // the recording below.
    if (info_.id < kFirstVirtualAudioDeviceID) {
        pcm = alsaOpenPlayback(info_.id, clientFormat_, error);
        if (!pcm) return false;
    }
    stopping_ = false;
    // Set before the recording is opened and the thread starts: the file header, the clocked loop
    // and currentTime() all count from this moment.
    startHostTime_ = audioHostTime();
    if (!pcm) openRecording();
    running_ = true;
    // The thread takes over the pcm handle, and playALSA() closes it when its loop ends.
    thread_ = std::thread([this, pcm] {
        pthread_setname_np(pthread_self(), "audio output");
        if (raisesThreadPriority_) threadpriority::raiseCurrentThread();
        if (pcm)
            playALSA(pcm);
        else
            playClocked();
    });
    return true;
}

// Joins the playing thread, so it must not be called from the render callback, which runs on that
// thread. The flag is read once or twice per buffer, so the wait can last about one buffer
// duration on a clocked device. The recording stays open until the next start or the destructor.
void AudioOutputUnit::stop() {
    if (!running_) return;
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

bool AudioOutputUnit::currentTime(AudioTimeStamp *stamp, double *rateScalar) const {
    if (!running_) return false;
    const uint64_t now = audioHostTime();
    // Derived from elapsed time, not from the frames handed over: 10 ms after the start at 48000
    // Hz gives sample time 480, whatever the buffer size.
    if (stamp) *stamp = {double(now - startHostTime_.load()) * clientFormat_.sampleRate / 1.0e9, now};
    if (rateScalar) *rateScalar = 1.0;
    return true;
}

// One buffer per buffer duration: the buffer for sample time t is asked for
// when the device reaches t, as a device asks for its next buffer while it
// plays the one before.
void AudioOutputUnit::playClocked() {
    const uint32_t size = bufferFrames_ * bytesPerSample(clientFormat_);
    const double rate = clientFormat_.sampleRate;
    double sampleTime = 0;
    while (!stopping_) {
        // Each deadline is computed from the start, so rounding and late wake-ups do not add up.
        // At 48000 Hz with 512 frames the second buffer is due 10,666,666 ns after the start.
        // After a slow callback, overdue buffers follow without sleep until the loop has caught
        // up.
        const uint64_t hostTime = startHostTime_ + uint64_t(sampleTime * 1.0e9 / rate);
        sleepUntilHostTime(hostTime);
        // A stop may have come during the sleep; checking again spares one more callback.
        if (stopping_) break;
        // Set again for each buffer, since the callback may have changed the sizes in the last
        // one.
        for (uint32_t c = 0; c < buffers_->numberBuffers; ++c) buffers_->buffers[c].dataByteSize = size;
        callback_({sampleTime, hostTime}, bufferFrames_, buffers_.get());
        record(bufferFrames_);
        sampleTime += bufferFrames_;
    }
}

// Each start records anew: sample 0 is the first the unit plays after it.
void AudioOutputUnit::openRecording() {
    if (recording_) std::fclose(recording_);
    recording_ = nullptr;
    recordedBytes_ = 0;
    // A device without a destination plays unrecorded. Failing to open the file or to write its
    // header has the same effect: start() still succeeds.
    if (info_.destination.empty()) return;
    recording_ = openFile(info_.destination.c_str(), "wb");
    if (!recording_) return;
    std::setvbuf(recording_, nullptr, _IONBF, 0); // a reader finds all that was played so far
    const bool isFloat = clientFormat_.formatFlags & ZUVAudioFormatFlag_IsFloat;
    const AudioRecordingHeader header{kAudioRecordingMagic,
                                      clientFormat_.channelsPerFrame,
                                      uint32_t(clientFormat_.sampleRate),
                                      clientFormat_.bitsPerChannel,
                                      isFloat ? 1u : 0u,
                                      0,
                                      startHostTime_.load()};
    if (std::fwrite(&header, sizeof header, 1, recording_) != 1) {
        std::fclose(recording_);
        recording_ = nullptr;
        return;
    }
    // Sized once here so that record() does not allocate while playing.
    interleaved_.assign(size_t(bufferFrames_) * buffers_->numberBuffers * bytesPerSample(clientFormat_), 0);
}

void AudioOutputUnit::record(uint32_t frames) {
    if (!recording_) return;
    const uint32_t sampleBytes = bytesPerSample(clientFormat_), channels = buffers_->numberBuffers;
    const size_t bytes = size_t(frames) * channels * sampleBytes;
    // The limit counts sample bytes without the header. A buffer that would pass it is left out
    // whole, and so are the later ones of the same size, so the file ends on a full frame.
    if (recordedBytes_ + bytes > kRecordingLimitBytes) return;
    for (uint32_t c = 0; c < channels; ++c) {
        const auto *from = static_cast<const uint8_t *>(buffers_->buffers[c].data);
        // Copies the full frame count, whatever dataByteSize the callback left. With 2 channels of
        // 16 bits, frame 3 of channel 1 lands at byte (3 * 2 + 1) * 2 = 14.
        for (uint32_t i = 0; i < frames; ++i)
            std::memcpy(&interleaved_[(size_t(i) * channels + c) * sampleBytes],
                        from + size_t(i) * sampleBytes, sampleBytes);
    }
    if (std::fwrite(interleaved_.data(), 1, bytes, recording_) == bytes) recordedBytes_ += bytes;
}

bool readAudioRecording(const std::string &path, AudioRecording &recording) {
    // Cleared first, so a failed read leaves no samples of an earlier file.
    recording = AudioRecording{};
    const std::optional<std::string> bytes = readFileBytes(path);
    AudioRecordingHeader header{};
    if (!bytes || bytes->size() < sizeof header) return false;
    std::memcpy(&header, bytes->data(), sizeof header);
    if (header.magic != kAudioRecordingMagic || header.channels == 0 ||
        !(header.bitsPerChannel == 16 || (header.bitsPerChannel == 32 && header.isFloat)))
        return false;
    recording.header = header;
    const char *samples = bytes->data() + sizeof header;
    const size_t sampleBytes = header.bitsPerChannel / 8;
    // The division drops an incomplete sample at the end of the file.
    recording.samples.resize((bytes->size() - sizeof header) / sampleBytes);
    for (size_t i = 0; i < recording.samples.size(); ++i) {
        if (header.isFloat) {
            std::memcpy(&recording.samples[i], samples + i * 4, 4);
        } else {
            int16_t value;
            std::memcpy(&value, samples + i * 2, 2);
            // Maps -32768 to -1.0 and 32767 to just under 1.0.
            recording.samples[i] = float(value) / 32768.0f;
        }
    }
    return true;
}

void AudioOutputUnit::playALSA(void *pcm) {
    const uint32_t sampleBytes = bytesPerSample(clientFormat_);
    const uint32_t size = bufferFrames_ * sampleBytes;
    void *channels[32];
    const uint32_t count = std::min<uint32_t>(buffers_->numberBuffers, 32);
    // The data pointers are taken once, before the loop, so the callback has to fill the buffers
    // in place; a pointer it swapped in would not be played.
    for (uint32_t c = 0; c < count; ++c) channels[c] = buffers_->buffers[c].data;
    double sampleTime = 0;
    // Unlike playClocked(), this loop has no wait of its own. The host time in the stamp is read
    // as the buffer is asked for, not computed from the sample time.
    while (!stopping_) {
        for (uint32_t c = 0; c < buffers_->numberBuffers; ++c) buffers_->buffers[c].dataByteSize = size;
        callback_({sampleTime, audioHostTime()}, bufferFrames_, buffers_.get());
        // A lasting device failure ends the loop, but running_ stays true until stop() is called.
        if (!alsaWritePlayback(pcm, channels, count, sampleBytes, bufferFrames_)) break;
        sampleTime += bufferFrames_;
    }
    alsaClosePlayback(pcm);
}

} // namespace zuv
