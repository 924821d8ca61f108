/*
 * Runs a remote decoder as a child process and talks to it over a command, a data and a log pipe.
 * The constructor creates the pipes, opens the parent's ends and then starts the program; a
 * failure there leaves an object whose members test for a missing task or descriptor. Requests go
 * out through send and their answers are read back from the data pipe in the same order, so calls
 * must not overlap. The end of the process arrives through a callback that shares a flag, a mutex
 * and a condition variable with the waiting code.
 */
#include "decoders/ZUVRemoteDecoderChild.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
using Clock = std::chrono::steady_clock;
// Atomic, so children constructed on different threads still get different pipe numbers.
std::atomic<uint64_t> g_counter{0};
} // namespace

ZUVRemoteDecoderChild::ZUVRemoteDecoderChild(const std::string &program, const std::string &clip,
                                             const ZUVAudioStreamDescription *audio, int32_t frameRateIndex,
                                             std::chrono::milliseconds patience, bool wantsVideo)
    : patience_(patience), wantsVideo_(wantsVideo) {
    if (!pipes_.create(g_counter++)) return;
    // The parent's ends open before the start, so neither side waits for the other.
    if (!pipes_.openParentEnds(command_, data_, log_)) return;
    const auto arguments = pipes_.arguments(frameRateIndex, clip, audio, 0, 0, wantsVideo_, false);
    // argv only borrows the characters of arguments, which must stay alive and unchanged while
    // argv is in use.
    std::vector<const char *> argv;
    for (const auto &argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    if (zuvCSTask_create(&task_, program.c_str(), argv.data()) != 0) {
        // A null task tells the destructor that there is no process to wait for, kill or free.
        task_ = nullptr;
        return;
    }
    zuvCSTask_setPipedIO(task_, 0);
    if (zuvCSTaskServer_exec(task_, finished, this) != 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        closeCommands();
        closeData();
    }
}

// The order matters: closing the command pipe asks the child to end, and the data and log pipes
// stay open until the waits are over. The task goes last because waitForEnd reads its exit value.
// Each wait may last the full patience, so 2 s can become about 4 s.
ZUVRemoteDecoderChild::~ZUVRemoteDecoderChild() {
    if (command_ >= 0) close(command_);
    // A child that has not ended when its command pipe closed is stopped or stuck: only a kill ends it.
    int32_t result = 0;
    if (task_ && waitForEnd() < 0) zuvCSTask_signal(task_, SIGKILL, &result);
    if (task_) waitForEnd();
    if (data_ >= 0) close(data_);
    if (log_ >= 0) close(log_);
    if (task_) zuvCSTask_free(task_, ZUVCS_TASK_FREE_TERMINATE);
}

ZUVAudioStreamDescription ZUVRemoteDecoderChild::floatEngineAudio() {
    ZUVAudioStreamDescription audio{};
    audio.sampleRate = 48000;
    audio.formatID = ZUVAudioFormat_LinearPCM;
    audio.formatFlags = ZUVAudioFormatFlag_IsFloat | ZUVAudioFormatFlag_IsPacked;
    audio.bitsPerChannel = 32;
    audio.framesPerPacket = 1;
    audio.channelsPerFrame = 2;
    return audio;
}

bool ZUVRemoteDecoderChild::send(const std::vector<uint8_t> &bytes) {
    return command_ >= 0 && blockWrite(command_, bytes.data(), bytes.size()) == 1;
}

bool ZUVRemoteDecoderChild::prepare(uint32_t frame, uint8_t &status) {
    // One command byte, then the frame number in the machine's own byte order: frame 258 on a
    // little-endian machine gives 2, 1, 0, 0.
    std::vector<uint8_t> bytes{kRemoteDecoderPrepare, 0, 0, 0, 0};
    std::memcpy(&bytes[1], &frame, 4);
    return send(bytes) && reader_.readPrepareReply(status);
}

bool ZUVRemoteDecoderChild::next(ZUVRemoteDecoderRecordReader::Frame &frame) {
    return send({kRemoteDecoderNextFrame}) && reader_.readFrame(frame, wantsVideo_);
}

// Needs the media header, since a slot holds bytesPerRow times frameHeight bytes. The reader gets
// a bare pointer, so ring_ must keep the ring alive; the reader is switched over before any
// earlier ring is destroyed.
bool ZUVRemoteDecoderChild::usePictureRing(uint32_t slots) {
    if (!reader_.headerRead()) return false;
    const RemoteDecoderMediaHeader &header = reader_.header();
    auto ring = ZUVRemoteDecoderPictureRing::create(slots, size_t(header.bytesPerRow) * size_t(header.frameHeight));
    // Starts as a refusal; only an answer of 0 from the child accepts the ring.
    uint8_t taken = 1;
    if (!ring || !send(ring->handOverCommand()) || !reader_.readPrepareReply(taken) || taken != 0) return false;
    ring->removeName();
    reader_.usePictureRing(ring.get());
    ring_ = std::move(ring);
    return true;
}

void ZUVRemoteDecoderChild::closeCommands() {
    if (command_ >= 0) close(command_);
    // With -1 a second close does nothing, the destructor leaves the number alone and send fails
    // at once.
    command_ = -1;
}

void ZUVRemoteDecoderChild::closeData() {
    if (data_ >= 0) close(data_);
    data_ = -1;
}

int ZUVRemoteDecoderChild::waitForEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers an end that came before the wait as well as spurious wake-ups.
    if (!ended_.wait_for(lock, patience_, [&] { return finished_; })) return -1;
    return task_ ? task_->m_exit : -1;
}

bool ZUVRemoteDecoderChild::dataPending(int milliseconds) {
    struct pollfd one = {data_, POLLIN, 0};
    return poll(&one, 1, milliseconds) > 0 && (one.revents & POLLIN);
}

std::string ZUVRemoteDecoderChild::log() {
    std::string text;
    char buffer[1024];
    ssize_t got;
    while (log_ >= 0 && (got = read(log_, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    return text;
}

void ZUVRemoteDecoderChild::finished(ZUVCSTask *, void *user) {
    auto *child = static_cast<ZUVRemoteDecoderChild *>(user);
    std::lock_guard<std::mutex> lock(child->mutex_);
    child->finished_ = true;
    // Notifying under the mutex keeps a waiting destructor from destroying the condition variable
    // during this call.
    child->ended_.notify_all();
}

bool ZUVRemoteDecoderChild::done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

// Reads exactly length bytes from the non-blocking data pipe, waiting for them
// up to the patience; fails once the child has closed its end.
bool ZUVRemoteDecoderChild::readPatiently(void *context, void *buffer, size_t length) {
    auto *child = static_cast<ZUVRemoteDecoderChild *>(context);
    auto *bytes = static_cast<uint8_t *>(buffer);
    // One deadline for the whole request; partial reads do not extend it.
    const auto deadline = Clock::now() + child->patience_;
    while (length > 0) {
        const ssize_t got = read(child->data_, bytes, length);
        if (got > 0) {
            bytes += got;
            length -= size_t(got);
            continue;
        }
        if (got < 0 && errno != EAGAIN && errno != EINTR) return false;
        // No writer yet also reads as 0: poll tells that apart from a writer that left.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        struct pollfd one = {child->data_, POLLIN, 0};
        // A child that ended before it opened its end never writes.
        const int ready = poll(&one, 1, int(std::min<int64_t>(left, 100)));
        // Bytes left by a departed writer still report POLLIN, so they are drained before the
        // hang-up counts as failure.
        if (ready > 0 && !(one.revents & POLLIN)) return false;
        if (ready == 0 && child->done()) return false;
    }
    return true;
}
