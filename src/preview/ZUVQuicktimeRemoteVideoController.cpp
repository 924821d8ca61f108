#include "preview/ZUVQuicktimeRemoteVideoController.h"

#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSTask.h"
#include "platform/base/ZUVStringHelpers.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

std::atomic<uint64_t> g_pipeCounter{0};
std::atomic<float> g_readSeconds{0}, g_decodeSeconds{0};
std::atomic<int64_t> g_patienceMilliseconds{10000};
// How long a child has to quit before it is ended by force.
constexpr auto kQuitPatience = std::chrono::seconds(2);
// How long a prepare's answer is waited for where it is asked; below zero, the patience.
std::atomic<int64_t> g_prepareWaitMilliseconds{-1};

std::string lowercaseExtension(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return zuv::lowercased(path.substr(dot + 1));
}
} // namespace

void ZUVQuicktimeRemoteVideoController::setBufferReadSeconds(float readSeconds, float decodeSeconds) {
    g_readSeconds = readSeconds;
    g_decodeSeconds = decodeSeconds;
}

float ZUVQuicktimeRemoteVideoController::bufferReadSeconds() { return g_readSeconds; }
float ZUVQuicktimeRemoteVideoController::bufferDecodeSeconds() { return g_decodeSeconds; }

void ZUVQuicktimeRemoteVideoController::setPatience(std::chrono::milliseconds value) {
    g_patienceMilliseconds = value.count();
}

std::chrono::milliseconds ZUVQuicktimeRemoteVideoController::patience() {
    return std::chrono::milliseconds(g_patienceMilliseconds.load());
}

void ZUVQuicktimeRemoteVideoController::setPrepareWait(std::chrono::milliseconds wait) {
    g_prepareWaitMilliseconds = wait.count();
}

std::chrono::milliseconds ZUVQuicktimeRemoteVideoController::prepareWait() {
    const int64_t wait = g_prepareWaitMilliseconds.load();
    return wait < 0 ? patience() : std::chrono::milliseconds(wait);
}

bool ZUVQuicktimeRemoteVideoController::usesZUVBeam(const std::string &path) {
    const std::string extension = lowercaseExtension(path);
    for (const char *beam : {"mxf", "mpeg", "mpg", "ts", "mkv"})
        if (extension == beam) return true;
    return false;
}

std::string ZUVQuicktimeRemoteVideoController::decoderProgram(const std::string &path, std::optional<uint32_t> codec,
                                                              bool hasVideo) {
    if (usesZUVBeam(path)) return "ZUVBeamDecoder";
    if (decodeStrategyForCodec(codec) == 1) return "ZUVAVFoundationDecoder";
    if (codec || hasVideo) return "ZUVMovieDecoder";
    return "ZUVAVFoundationDecoder";
}

std::shared_ptr<ZUVQuicktimeRemoteVideoController> ZUVQuicktimeRemoteVideoController::initWithPath(
    const std::string &path, std::optional<uint32_t> codec, bool growing, const ZUVTrackElementPtr &,
    bool preload, ZUVCendroRenderProtocol *renderContext, const ZUVAudioFormat::Ptr &audioFormat,
    uint32_t audioChannels, bool shouldHaveVideo) {
    std::shared_ptr<ZUVQuicktimeRemoteVideoController> controller(new ZUVQuicktimeRemoteVideoController(
        path, renderContext, preload, audioFormat, audioChannels, shouldHaveVideo));
    controller->start(codec, growing);
    return controller;
}

ZUVQuicktimeRemoteVideoController::ZUVQuicktimeRemoteVideoController(const std::string &path,
                                                                     ZUVCendroRenderProtocol *renderContext,
                                                                     bool preload,
                                                                     const ZUVAudioFormat::Ptr &audioFormat,
                                                                     uint32_t audioChannels, bool shouldHaveVideo)
    : ZUVPixelBufferVideoController(path, renderContext, preload, audioFormat, audioChannels, shouldHaveVideo) {
    if (audioFormat && audioFormat->streamDescriptionRef()->sampleRate >= 1)
        silenceCap_ = uint32_t(audioFormat->streamDescriptionRef()->sampleRate);
}

void ZUVQuicktimeRemoteVideoController::start(std::optional<uint32_t> codec, bool growing) {
    const std::string path = resourcePath();
    program_ = decoderProgram(path, codec, hasVideo_);
    if (!pipes_.create(g_pipeCounter++)) {
        ZUVCSLog("Could not make the decoder pipes for %s: %s", path.c_str(), strerror(errno));
        return;
    }
    const ZUVAudioStreamDescription *audio = audioBuffer_ ? audioBuffer_->format()->streamDescriptionRef() : nullptr;
    const auto arguments = pipes_.arguments(int32_t(ZUVProjectTimecode::currentFrameRate()), path, audio,
                                            g_readSeconds, g_decodeSeconds, hasVideo_, growing);
    std::vector<const char *> argv;
    for (const auto &argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const std::string executable = zuv::Bundle::main()->resourcePath() + "/" + program_;
    if (zuvCSTask_create(&task_, executable.c_str(), argv.data()) != ZUVPLUGIN_NOERR) {
        task_ = nullptr;
        return;
    }
    zuvCSTask_setPipedIO(task_, 0);
    // The parent's ends open before the start: neither side then waits for the other.
    if (!pipes_.openParentEnds(command_, data_, log_)) {
        ZUVCSLog("Decoder %s for %s: its pipes did not open: %s", program_.c_str(), path.c_str(),
                 strerror(errno));
        return;
    }
    if (zuvCSTaskServer_exec(task_, finishedCallback, this) != ZUVPLUGIN_NOERR) {
        std::lock_guard<std::mutex> lock(lock_);
        childEnded_ = true;
        return;
    }
    pid_ = task_->m_pid;
    setRunning(true);
    ZUVCSLog("Started decoding task for %s with pid %i", path.c_str(), pid_.load());
}

ZUVQuicktimeRemoteVideoController::~ZUVQuicktimeRemoteVideoController() {
    finish();
    // With both pipes closed a child ends at once, whatever it was doing; one
    // that does not (stopped, or stuck in the file system) is killed.
    closeChildPipes();
    // One that never answered its prepare is stuck opening the file: it is not waited for.
    if (task_ && (preparesAwaited_ > 0 || !waitForChildEnd(kQuitPatience))) {
        killChild();
        if (!waitForChildEnd(patience()))
            ZUVCSLog("Decoder %s for %s (pid %i) did not end when killed", program_.c_str(), resourcePath().c_str(),
                     pid_.load());
    }
    // Freed first: no finished callback (which relays the log) comes after it.
    if (task_) zuvCSTask_free(task_, ZUVCS_TASK_FREE_TERMINATE);
    if (log_ >= 0) close(log_);
    log_ = -1;
    pipes_.remove();
}

void ZUVQuicktimeRemoteVideoController::closeChildPipes() {
    for (int *fd : {&command_, &data_})
        if (*fd >= 0) close(*fd);
    command_ = data_ = -1;
}

bool ZUVQuicktimeRemoteVideoController::waitForChildEnd(std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> lock(lock_);
    return ended_.wait_for(lock, patience, [&] { return childEnded_; });
}

void ZUVQuicktimeRemoteVideoController::killChild() {
    int32_t result = 0;
    if (task_ && !childEnded()) zuvCSTask_signal(task_, SIGKILL, &result);
}

void ZUVQuicktimeRemoteVideoController::finishedCallback(ZUVCSTask *, void *user) {
    static_cast<ZUVQuicktimeRemoteVideoController *>(user)->taskFinished();
}

void ZUVQuicktimeRemoteVideoController::taskFinished() {
    flushLog();
    setRunning(false);
    ZUVCSLog("Finished decoding task for %s with pid %i", resourcePath().c_str(), pid_.load());
    std::lock_guard<std::mutex> lock(lock_);
    childEnded_ = true;
    ended_.notify_all();
}

bool ZUVQuicktimeRemoteVideoController::childEnded() {
    std::lock_guard<std::mutex> lock(lock_);
    return childEnded_;
}

void ZUVQuicktimeRemoteVideoController::finish() {
    if (!finished_ && command_ >= 0) sendCommand(kRemoteDecoderQuit);
    finished_ = true;
}

// The pipe is out of step for good (a reply that came late would be read as
// the next one), so nothing the child does is of use any more: it is ended
// now rather than when the controller is released, and the task server reaps it.
void ZUVQuicktimeRemoteVideoController::failExchange(const char *why) {
    ZUVCSLog("Decoder %s for %s: %s; the decoder is finished", program_.c_str(), resourcePath().c_str(), why);
    finish();
    setRunning(false);
    closeChildPipes();
    killChild();
}

bool ZUVQuicktimeRemoteVideoController::writeBufferToDecoder(const void *buffer, size_t size) {
    if (size == 0 || !running()) return true;
    if (command_ < 0) return false;
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    while (size > 0 && running()) {
        const ssize_t written = zuvCS_writeWithoutSigpipe(command_, bytes, size);
        if (written <= 0) return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

bool ZUVQuicktimeRemoteVideoController::sendCommand(uint8_t command) {
    return running() && writeBufferToDecoder(&command, 1);
}

// Reads exactly length bytes, waiting up to the patience for each piece; ends
// early when the child has closed its end.
bool ZUVQuicktimeRemoteVideoController::readFromChild(void *context, void *buffer, size_t length) {
    auto *self = static_cast<ZUVQuicktimeRemoteVideoController *>(context);
    auto *bytes = static_cast<uint8_t *>(buffer);
    auto deadline = Clock::now() + patience();
    while (length > 0) {
        const ssize_t got = read(self->data_, bytes, length);
        if (got > 0) {
            bytes += got;
            length -= size_t(got);
            deadline = Clock::now() + patience();
            continue;
        }
        if (got < 0 && errno != EAGAIN && errno != EINTR) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        struct pollfd one = {self->data_, POLLIN, 0};
        // No writer yet also reads as 0: poll tells that apart from a writer
        // that left. A child that ended before it opened its end never writes.
        const int ready = poll(&one, 1, int(std::min<int64_t>(left, 100)));
        if (ready > 0 && !(one.revents & POLLIN)) return false;
        if (ready == 0 && self->childEnded()) return false;
    }
    return true;
}

bool ZUVQuicktimeRemoteVideoController::readBufferFromDecoder(void *buffer, size_t size) {
    if (size == 0 || !running()) return true;
    return data_ >= 0 && readFromChild(this, buffer, size);
}

// Frames asked for ahead are read first, in the order they were asked for;
// then the child is asked for as many frames ahead as it can deliver without
// waiting for this process (one through the pipe, a ring's slots through the
// ring), unless this reply ended the clip.
bool ZUVQuicktimeRemoteVideoController::requestNextFrame(uint8_t *status, ZUVPixelBufferRef *pixelBuffer,
                                                         CCParams *captions) {
    *status = kRemoteDecoderNoFrame;
    if (!prepareAnswered(std::chrono::milliseconds(0))) return false;
    if (framesRequested_ == 0) {
        if (!sendCommand(kRemoteDecoderNextFrame)) return false;
        framesRequested_ = 1;
    }
    --framesRequested_;
    *status = kRemoteDecoderNoFrame;
    pending_.picture = pictures_->take(pictureBytes());
    if (data_ < 0 || !reader_.readFrame(pending_, hasVideo_)) {
        failExchange("a frame record could not be read or broke its limits");
        return false;
    }
    *status = pending_.status;
    if (pending_.status != kRemoteDecoderFrameFollows && pending_.status != kRemoteDecoderLastFrameFollows) {
        if (pending_.silenceSamples > silenceCap_) {
            failExchange("an empty frame asked for more than a second of silence");
            return false;
        }
        if (audioBuffer_) audioBuffer_->fillSamples(pending_.silenceSamples);
        return true;
    }
    if (!readMediaInfo_) setMediaInfo(reader_.header());
    // The reader held the count to the header's channel size, which the list was made with.
    if (pending_.audioBytesPerChannel > 0 && (!audioList_ || pending_.audio.size() != audioList_->numberBuffers)) {
        failExchange("a frame carried more audio than its buffers hold");
        return false;
    }
    if (pending_.hasPicture && !ringAsked_ && framesRequested_ == 0) askForPictureRing();
    if (pending_.status == kRemoteDecoderFrameFollows) askForFramesAhead();
    if (!pixelBuffer || !pending_.hasPicture) return true;
    ZUVPixelBufferRef picture = pictures_->wrap(std::move(pending_.picture), mediaInfo_);
    if (!picture) return false;
    *pixelBuffer = picture;
    if (captions) {
        if (mediaInfo_.hasClosedCaptions && pending_.hasCaptions)
            *captions = pending_.captions;
        else
            *captions = CCParams{};
    }
    return true;
}

size_t ZUVQuicktimeRemoteVideoController::pictureBytes() const {
    if (!reader_.headerRead() || !hasVideo_) return 0;
    const RemoteDecoderMediaHeader &header = reader_.header();
    return size_t(header.frameHeight) * size_t(header.bytesPerRow);
}

void ZUVQuicktimeRemoteVideoController::askForFramesAhead() {
    const uint32_t ahead = ring_ ? ring_->slots() : 1;
    while (framesRequested_ < ahead && running() && sendCommand(kRemoteDecoderNextFrame))
        ++framesRequested_;
}

// Asked once, with no frame asked for ahead: the answer is the next reply.
// Without a ring (none could be made, or the child refused it) the pictures
// go on crossing in the pipe.
void ZUVQuicktimeRemoteVideoController::askForPictureRing() {
    ringAsked_ = true;
    auto ring = ZUVRemoteDecoderPictureRing::create(kPictureRingSlots, pictureBytes());
    if (!ring) return;
    const std::vector<uint8_t> command = ring->handOverCommand();
    uint8_t taken = 1;
    if (!running() || !writeBufferToDecoder(command.data(), command.size())) return;
    if (!reader_.readPrepareReply(taken)) {
        failExchange("the picture ring was not answered");
        return;
    }
    ring->removeName();
    if (taken != 0) return;
    reader_.usePictureRing(ring.get());
    ring_ = std::move(ring);
}

// Frames asked for ahead are read and dropped before another command: the
// replies come in the order of the commands.
bool ZUVQuicktimeRemoteVideoController::dropFramesAskedForAhead() {
    for (; framesRequested_ > 0; --framesRequested_) {
        pending_.picture = pictures_->take(pictureBytes());
        if (data_ < 0 || !reader_.readFrame(pending_, hasVideo_)) {
            framesRequested_ = 0;
            failExchange("a frame record could not be read or broke its limits");
            return false;
        }
        pictures_->giveBack(std::move(pending_.picture));
    }
    pending_ = {};
    return true;
}

bool ZUVQuicktimeRemoteVideoController::readAudioData() {
    audioRead_ = pending_.audioBytesPerChannel;
    if (audioRead_ == 0 || !audioList_) return true;
    for (uint32_t i = 0; i < audioList_->numberBuffers && i < pending_.audio.size(); ++i) {
        std::memcpy(audioList_->buffers[i].data, pending_.audio[i].data(), audioRead_);
        audioList_->buffers[i].dataByteSize = audioRead_;
    }
    return true;
}

// The child answers a prepare once it has opened the file and found the
// frame. That is waited for a little; a file whose open hangs (a stalled
// mount) is not: its answer is looked for before each later exchange, and
// one that has not come within the patience ends the decoder as a clip that
// did not open.
void ZUVQuicktimeRemoteVideoController::prepareToReadAtFrame(uint32_t frame) {
    prepareReply_ = 1;
    uint8_t command[5] = {kRemoteDecoderPrepare};
    std::memcpy(command + 1, &frame, sizeof frame);
    if (!running() || !dropFramesAskedForAhead()) return;
    if (!writeBufferToDecoder(command, sizeof command)) {
        failExchange("the prepare command was not answered");
        return;
    }
    if (preparesAwaited_++ == 0) prepareAsked_ = Clock::now();
    prepareAnswered(prepareWait());
}

bool ZUVQuicktimeRemoteVideoController::prepareAnswered(std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    bool looked = false;
    while (preparesAwaited_ > 0 && running()) {
        const auto deadline = prepareAsked_ + patience();
        const auto now = Clock::now();
        if (now >= deadline) {
            preparesAwaited_ = 0;
            ZUVCSLog("%s did not open: its decoder %s did not answer within %g s", resourcePath().c_str(),
                     program_.c_str(), std::chrono::duration<double>(patience()).count());
            failExchange("the prepare command was not answered");
            return false;
        }
        if (looked && now >= until) return false;
        const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(std::min(until, deadline) - now);
        struct pollfd one = {data_, POLLIN, 0};
        const int ready = poll(&one, 1, int(std::max<int64_t>(timeout.count(), 0)));
        looked = true;
        // No writer yet reads as nothing ready; a writer that left, as a hang-up without data.
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        uint8_t reply = 1;
        if (ready < 0 || !(one.revents & POLLIN) || !reader_.readPrepareReply(reply)) {
            preparesAwaited_ = 0;
            failExchange("the prepare command was not answered");
            return false;
        }
        if (--preparesAwaited_ == 0) prepareReply_ = reply;
        prepareAsked_ = Clock::now();
    }
    return preparesAwaited_ == 0;
}

void ZUVQuicktimeRemoteVideoController::rewindFrames(uint32_t count) {
    uint8_t command[5] = {kRemoteDecoderRewind};
    std::memcpy(command + 1, &count, sizeof count);
    writeBufferToDecoder(command, sizeof command);
}

void ZUVQuicktimeRemoteVideoController::flushLog() {
    std::lock_guard<std::mutex> lock(lock_);
    if (log_ < 0) return;
    char buffer[1024];
    ssize_t got;
    while ((got = read(log_, buffer, sizeof buffer)) > 0) {
        pendingLog_.append(buffer, size_t(got));
        size_t end;
        while ((end = pendingLog_.find('\n')) != std::string::npos) {
            ZUVCSLog("%s", pendingLog_.substr(0, end).c_str());
            pendingLog_.erase(0, end + 1);
        }
    }
}
