/*
 * Runs the child end of the decoder pipes: it opens them, answers the parent's commands and writes
 * frame records back. setupCommonParams fills the CommonDecoderParams that the rest shares, then
 * serveDecoderCommands reads one command at a time and passes frame requests to its handler.
 * writeFrameRecord sends the media header with the first record and, once a picture ring was
 * taken, a slot number instead of the pixels. A second thread watches the command pipe from the
 * end of setup until freeCommonParams. createAudioBufferList has to run before the first record,
 * or the header goes out without its buffer size.
 */
#include "preview/ZUVRemoteDecoder.h"

#include "preview/ZUVRemoteDecoderPictureRing.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {
// Only the four caption bytes and the header are written; the rest of data is left as it was.
void fill608Packet(CCParams *params, const uint8_t (&bytes)[4]) {
    if (!params) return;
    params->bUseCC = true;
    params->type = kCCParamsType608;
    params->dataSize = sizeof bytes;
    std::memcpy(params->data, bytes, sizeof bytes);
}

// Indexed by the frame-rate argument, so the order is part of the contract with the parent: index
// 3, for example, is 30000/1001.
constexpr double kFrameRates[] = {24000.0 / 1001.0, 24, 25, 30000.0 / 1001.0, 30, 50, 60000.0 / 1001.0, 60};
// A weave longer than this is refused: no broadcast rate pair comes near it.
constexpr int32_t kMaximumWeaveCount = 10000;

// Opens one pipe end without following a symbolic link; anything but a FIFO
// of this user counts as a pipe that cannot be opened.
int openOwnFifo(const char *path, int flags) {
    int fd;
    do
        fd = open(path, flags | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat info;
    // The check runs on the opened descriptor, not on the path, so what was checked is what gets
    // used even if the path changes meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

// Opens one end of a pipe whose other end the parent holds open already, so
// the open never waits: a parent that has let go before it (a data pipe
// without reader) makes it fail rather than wait for ever. Reads and writes
// on it wait as before.
int openOwnFifoWithoutWaiting(const char *path, int flags) {
    const int fd = openOwnFifo(path, flags | O_NONBLOCK);
    // O_NONBLOCK was wanted for the open alone; left set, blockRead would take an empty pipe
    // (EAGAIN) for a failure.
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The command pipe's reading end, opened without waiting. When the parent had
// let go already, such a reader reads end-of-file at once, but poll reports no
// hang-up on it until a writer has come and gone; one comes and goes here, so
// the command watch hears of a parent gone before the open as of one leaving
// later, even while the back end is still opening the media (which may never
// return on a stalled mount).
int openCommandPipe(const char *path) {
    const int fd = openOwnFifoWithoutWaiting(path, O_RDONLY);
    if (fd >= 0) {
        // This open succeeds because fd is already a reader; without one, a non-blocking open for
        // writing fails. While the parent still holds its own writing end, closing this one causes
        // no hang-up.
        const int writer = openOwnFifo(path, O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
    }
    return fd;
}

[[noreturn]] void endWithoutPipe(const char *field, const char *path) {
    fprintf(stderr, "%s: %s\n", field, path);
    // _exit runs no exit handlers and flushes no streams; the message is out already because
    // stderr is unbuffered.
    _exit(0);
}

// Ends the process once the parent has let go of the command pipe. The
// command loop would notice only at its next read, and until then it may be
// blocked for ever: writing a reply into a data pipe that its parent keeps
// open but no longer reads, or waiting in its back end. A parent that has
// dropped the decoder reads nothing more, so nothing is lost by ending at
// once; all the process holds (its ends of the pipes, its view of the picture
// ring) goes with it.
class CommandPipeWatch {
  public:
    // The caller owns the result and stops the watch by deleting it. Null means there is no watch,
    // and the parent's leaving then shows only at the next read of the command pipe.
    static CommandPipeWatch *start(int command) {
        auto *watch = new CommandPipeWatch;
        watch->command_ = command;
        if (pipe2(watch->stop_, O_CLOEXEC) != 0) {
            delete watch;
            return nullptr;
        }
        // The thread starts last, once command_ and stop_ are set, since run() reads both without
        // a lock.
        watch->thread_ = std::thread([watch] { watch->run(); });
        return watch;
    }
    ~CommandPipeWatch() {
        // The thread is not joinable when start() failed to make the stop pipe; nothing waits
        // then. Otherwise the byte wakes poll, and the join has to finish before the descriptors
        // it polls are closed.
        if (thread_.joinable()) {
            const uint8_t stop = 0;
            blockWrite(stop_[1], &stop, 1);
            thread_.join();
        }
        for (int fd : stop_)
            if (fd >= 0) close(fd);
    }

  private:
    CommandPipeWatch() = default;
    void run() const {
        for (;;) {
            // Hang-up is reported whatever is asked for: the command bytes stay the loop's to read.
            struct pollfd fds[2] = {{command_, 0, 0}, {stop_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Tested before the hang-up, so when both arrive together the destructor gets its join
            // instead of the process ending.
            if (fds[1].revents) return;
            // As _exit ends it, but past a sanitizer's exit checks: those
            // would report the back end's threads caught in the middle of
            // their work (and change the status).
            if (fds[0].revents & (POLLHUP | POLLERR)) syscall(SYS_exit_group, 0);
            if (fds[0].revents & POLLNVAL) return;
        }
    }

    int command_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// Text without a leading number gives 0.
int32_t intArgument(const char *text) {
    return int32_t(std::strtol(text, nullptr, 10));
}

// Goes through a 64-bit value so that numbers above INT32_MAX, as a four-character format code may
// be, survive: 3000000000 stays 3000000000, while -1 becomes 0.
uint32_t unsignedArgument(const char *text) {
    const long long value = std::strtoll(text, nullptr, 10);
    return value < 0 ? 0u : uint32_t(value);
}
} // namespace

void ZUVClosedCaptionMedia::default608Packet(CCParams *params) {
    fill608Packet(params, {0x80, 0x80, 0x80, 0x80});
}

void ZUVClosedCaptionMedia::clear608Packet(CCParams *params) {
    fill608Packet(params, {0x94, 0x2C, 0x94, 0x2C});
}

// Returns frames per second. An index outside the table gives 0.0, which
// audioPacketWeaveForVideoFrames refuses, so such a child runs without audio.
double timescaleForFramerate(int32_t index) {
    return index >= 0 && index < 8 ? kFrameRates[index] : 0.0;
}

void *zalloc(size_t size) {
    return std::calloc(1, size);
}

void safefree(void *pointer) {
    if (pointer) std::free(pointer);
}

int setupCommonParams(int argc, const char *const *argv, CommonDecoderParams *params) {
    if (!params || argc < kRemoteDecoderArgumentCount + 1 || !argv) return 0;
    // The weave calls below depend on this zeroing: a null audioWeave is what makes the first of
    // them only measure.
    std::memset(params, 0, sizeof *params);
    signal(SIGPIPE, SIG_IGN);

    params->inputPipe = openCommandPipe(argv[9]);
    // Descriptor 0 counts as a failure too, which matches freeCommonParams, where only descriptors
    // above 0 are closed.
    if (params->inputPipe <= 0) endWithoutPipe("commonParams->inputPipe > 0", argv[9]);
    params->outputPipe = openOwnFifoWithoutWaiting(argv[10], O_WRONLY);
    if (params->outputPipe <= 0) endWithoutPipe("commonParams->outputPipe > 0", argv[10]);
    // Unlike the other two, the log pipe stays non-blocking: when it is full a log write fails
    // instead of stalling the decoder.
    params->errorPipe = openOwnFifo(argv[11], O_WRONLY | O_NONBLOCK);
    if (params->errorPipe <= 0) endWithoutPipe("commonParams->errorPipe > 0", argv[11]);
    params->errorFile = fdopen(params->errorPipe, "w");
    if (!params->errorFile) endWithoutPipe("commonParams->errorFile != NULL", argv[11]);
    // From here on everything written to stderr lands in the log pipe. The messages of
    // endWithoutPipe above still go to the stderr the process was started with.
    dup2(params->errorPipe, STDERR_FILENO);
    params->input = params->inputPipe;
    params->output = params->outputPipe;

    params->frameRateIndex = intArgument(argv[1]);
    params->frameRate = timescaleForFramerate(params->frameRateIndex);
    params->path = strdup(argv[2]);
    ZUVAudioStreamDescription &audio = params->audioDescription;
    audio.sampleRate = unsignedArgument(argv[3]);
    audio.formatID = unsignedArgument(argv[4]);
    audio.formatFlags = unsignedArgument(argv[5]);
    audio.bitsPerChannel = unsignedArgument(argv[6]);
    audio.framesPerPacket = unsignedArgument(argv[7]);
    audio.channelsPerFrame = unsignedArgument(argv[8]);
    // Each buffer holds a single channel, so the channel count does not enter: 16 bits give 2
    // bytes per frame, whatever the number of channels.
    audio.bytesPerFrame = audio.bitsPerChannel / 8;
    audio.bytesPerPacket = audio.framesPerPacket * audio.bytesPerFrame;
    params->readSeconds = float(std::strtod(argv[12], nullptr));
    params->decodeSeconds = float(std::strtod(argv[13], nullptr));
    params->wantsVideo = intArgument(argv[14]) != 0;
    params->growing = intArgument(argv[15]) != 0;

    AudioHelper &helper = params->audioHelper;
    // Two passes: the first, with no table, learns the cycle length; then a table of that length
    // is allocated and the second pass fills it.
    const bool weave = audioPacketWeaveForVideoFrames(&helper, audio.sampleRate, params->frameRate) &&
                       (helper.audioWeave = static_cast<uint32_t *>(
                            zalloc(sizeof(uint32_t) * size_t(helper.audioWeaveCount)))) != nullptr &&
                       audioPacketWeaveForVideoFrames(&helper, audio.sampleRate, params->frameRate);
    // A sample rate of 0 still yields a weave (one entry of 0), so the format fields are tested
    // separately. With audio disabled, frame records carry a byte count of 0.
    params->audioEnabled = weave && audio.sampleRate != 0 && audio.formatID != 0 && audio.bitsPerChannel != 0 &&
                           audio.framesPerPacket != 0 && audio.channelsPerFrame != 0;
    if (!weave) {
        // Without a cycle every frame slot counts as silent.
        safefree(helper.audioWeave);
        // The single zero entry lets audioFramesForNextVideoFrame go on working and answer 0
        // samples.
        helper.audioWeave = static_cast<uint32_t *>(zalloc(sizeof(uint32_t)));
        helper.audioWeaveCount = 1;
        helper.audioWeaveMaximumSize = 0;
    }

    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive, so a thread that already holds the lock can call logFormat without deadlocking on
    // itself.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&params->logLock, &attributes);
    pthread_mutexattr_destroy(&attributes);
    // From this line on, the parent closing the command pipe can end the process at any moment.
    params->commandWatch = CommandPipeWatch::start(params->inputPipe);
    return 1;
}

// Releases what the structure holds, not the structure itself. Pointers are nulled and descriptors
// set to -1, so a second call finds nothing left to release. Other threads must have finished
// logging, as the lock is destroyed here.
void freeCommonParams(CommonDecoderParams *params) {
    if (!params) return;
    // Stopped before the command pipe closes, so it never watches a reused descriptor.
    delete static_cast<CommandPipeWatch *>(params->commandWatch);
    params->commandWatch = nullptr;
    safefree(params->audioHelper.audioWeave);
    params->audioHelper.audioWeave = nullptr;
    if (params->errorFile) {
        fclose(params->errorFile); // closes the log pipe too
        params->errorFile = nullptr;
        params->errorPipe = -1;
        pthread_mutex_destroy(&params->logLock);
    }
    delete static_cast<ZUVRemoteDecoderPictureRing *>(params->pictureRing);
    params->pictureRing = nullptr;
    if (params->inputPipe > 0) close(params->inputPipe);
    if (params->outputPipe > 0) close(params->outputPipe);
    params->inputPipe = params->outputPipe = params->input = params->output = -1;
    safefree(params->path);
    params->path = nullptr;
}

// Finds the shortest cycle of frames whose samples add up to a whole number (within 0.001) and
// spreads them over it. 44100 Hz at 24 frames per second gives x = 1837.5; two frames make 3675,
// so n = 2, d = 1, and the table is 1838, 1837 with a maximum of 1838.
int audioPacketWeaveForVideoFrames(AudioHelper *helper, double sampleRate, double frameRate) {
    // Written as negated comparisons so that NaN is refused along with zero and negative rates.
    if (!helper || !(frameRate > 0) || !(sampleRate >= 0) || !std::isfinite(sampleRate)) return 0;
    const double x = sampleRate / frameRate;
    int32_t n = 1;
    for (double sum = x; std::fabs(sum - std::round(sum)) >= 0.001; sum += x)
        if (++n > kMaximumWeaveCount) return 0;
    // d is the number of frames in the cycle that carry one sample more; they come first in the
    // table.
    const int32_t d = int32_t((x - std::trunc(x)) * n);
    const int32_t c = int32_t(std::ceil(x));
    // With d = 0 all entries equal c, so an x that rounding left a hair under 1920 still gives
    // 1920 and not 1919.
    const int32_t f = d != 0 ? int32_t(std::floor(x)) : c;
    if (helper->audioWeave) {
        // Until this point audioWeaveCount is the capacity of the caller's table; on success it
        // becomes the cycle length.
        if (helper->audioWeaveCount < n) return 0;
        for (int32_t i = 0; i < n; ++i)
            helper->audioWeave[i] = uint32_t(i < d ? c : f);
    }
    helper->audioWeaveMaximumSize = c > f ? c : f;
    helper->audioWeaveCount = n;
    return 1;
}

// Hands out the table entries in turn: 1838, 1837, 1838 and so on for the example above. Call it
// once per video frame, since an extra or missing call shifts the sound against the pictures.
uint32_t audioFramesForNextVideoFrame(AudioHelper *helper) {
    if (!helper || !helper->audioWeave || helper->audioWeaveCount <= 0) return 0;
    // A cursor outside the table, for instance after a shorter one was put in, starts the cycle
    // again.
    if (helper->audioWeaveCurrent < 0 || helper->audioWeaveCurrent >= helper->audioWeaveCount)
        helper->audioWeaveCurrent = 0;
    const uint32_t samples = helper->audioWeave[helper->audioWeaveCurrent];
    helper->audioWeaveCurrent = (helper->audioWeaveCurrent + 1) % helper->audioWeaveCount;
    return samples;
}

// Sizes the buffers for the largest weave entry, so the samples of any frame in the cycle fit:
// 1838 samples of 2 bytes take 3676 bytes per channel.
ZUVAudioBufferList *createAudioBufferList(AudioHelper *helper, const ZUVAudioStreamDescription *description) {
    if (!helper || !description) return nullptr;
    // Multiplied in 64 bits, because the product of two 32-bit values could wrap and pass the
    // limit below.
    const uint64_t bytes = uint64_t(uint32_t(helper->audioWeaveMaximumSize)) * description->bytesPerFrame;
    if (bytes > INT32_MAX) return nullptr;
    ZUVAudioBufferList *list = ZUVAudioBufferListCreate(description->channelsPerFrame, uint32_t(bytes));
    if (list) helper->maximumAudioBytesPerChannel = int32_t(bytes);
    return list;
}

void freeAudioBufferList(ZUVAudioBufferList *list) {
    ZUVAudioBufferListFree(list);
}

// Fills just the picture's geometry and format; codec, audioChannels and hasClosedCaptions keep
// what was put there before.
void setMediaInfoFromPixelBuffer(RemoteDecoderMediaHeader *header, ZUVPixelBufferRef picture) {
    if (!header || !picture) return;
    header->bytesPerRow = int32_t(ZUVPixelBufferGetBytesPerRow(picture));
    header->frameWidth = ZUVPixelBufferGetWidth(picture);
    header->frameHeight = ZUVPixelBufferGetHeight(picture);
    header->pixelFormat = ZUVPixelBufferGetPixelFormatType(picture);
}

// A pipe may take part of the data, so the rest is offered again until all is gone. On 0, some
// bytes may already have been written. A length of 0 succeeds without a call.
int blockWrite(int fd, const void *data, size_t length) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return 0;
        bytes += written;
        length -= size_t(written);
    }
    return 1;
}

int blockRead(int fd, void *data, size_t length) {
    auto *bytes = static_cast<uint8_t *>(data);
    while (length > 0) {
        const ssize_t got = read(fd, bytes, length);
        if (got < 0 && errno == EINTR) continue;
        // End-of-file counts as failure even after part of the data arrived; the caller is not
        // told how much that was.
        if (got <= 0) return 0;
        bytes += got;
        length -= size_t(got);
    }
    return 1;
}

// Without blocking, an empty pipe answers 1 with *length set to 0, so success alone does not mean
// data.
int tryRead(int fd, void *data, size_t *length, int blocking) {
    if (!length) return 0;
    if (!blocking) {
        struct pollfd one = {fd, POLLIN, 0};
        int ready;
        do
            ready = poll(&one, 1, 0);
        while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            *length = 0;
            return ready == 0 ? 1 : 0;
        }
    }
    // poll promises only that something can be read. Once the first byte is there, this waits for
    // the full length, even in the non-blocking case. A closed pipe also polls as ready and then
    // fails here.
    return blockRead(fd, data, *length);
}

namespace {
// The pieces of one frame record, written with as few calls as the pipe
// takes them in: a picture and its sound cross in one gathered write.
class RecordWriter {
  public:
    explicit RecordWriter(int fd) : fd_(fd) {}
    // Keeps the pointer, not a copy: the bytes must stay valid and unchanged until the next flush.
    void add(const void *data, size_t length) {
        if (length == 0) return;
        // A status, header, picture or slot, captions, count and 64 channel buffers make 69
        // pieces, so such a frame goes in one flush. More lists or chunks of silence can fill the
        // array earlier.
        if (count_ == kPieces) flush();
        pieces_[count_++] = {const_cast<void *>(data), length};
    }
    // Writes what was added; after a write that failed nothing more is written.
    void flush() {
        iovec *piece = pieces_;
        int left = ok_ ? count_ : 0;
        count_ = 0;
        while (left > 0) {
            const ssize_t written = writev(fd_, piece, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                ok_ = false;
                return;
            }
            // Skips what was taken: with pieces of 4 and 100 bytes and 50 written, the first is
            // done and the second moves on by 46, leaving 54.
            for (size_t done = size_t(written); done > 0;) {
                if (done < piece->iov_len) {
                    piece->iov_base = static_cast<uint8_t *>(piece->iov_base) + done;
                    piece->iov_len -= done;
                    break;
                }
                done -= piece->iov_len;
                ++piece;
                --left;
            }
        }
    }

  private:
    static constexpr int kPieces = 80;
    int fd_;
    iovec pieces_[kPieces];
    int count_ = 0;
    bool ok_ = true;
};

// Builds one record in the order the parent reads it: status, header, picture or slot, captions,
// audio count, channel buffers. The parent finds each field only by that order and the sizes
// before it.
void writeFrameRecord(CommonDecoderParams *params, const uint8_t *status, ZUVPixelBufferRef picture,
                      ZUVAudioBufferList *const *lists, int32_t listCount, const CCParams *captions) {
    RecordWriter record(params->output);
    if (status) record.add(status, 1);
    const bool sendsPicture = picture && params->wantsVideo;
    // The header goes out once, with the first record, even if that one has no picture. Its
    // geometry then stays as it was, and later pictures do not update it.
    if (!params->headerSent) {
        if (sendsPicture) setMediaInfoFromPixelBuffer(&params->mediaHeader, picture);
        params->mediaHeader.maximumAudioBytesPerChannel = params->audioHelper.maximumAudioBytesPerChannel;
        record.add(&params->mediaHeader, sizeof params->mediaHeader);
        params->headerSent = 1;
    }
    // Declared outside the block because the record holds its address until the final flush.
    uint32_t slot = 0;
    if (sendsPicture) {
        // Stays locked until after that flush, as the record may point straight into the pixels.
        ZUVPixelBufferLockBaseAddress(picture, 0);
        const size_t size = size_t(ZUVPixelBufferGetHeight(picture)) * ZUVPixelBufferGetBytesPerRow(picture);
        const auto *base = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(picture));
        if (const auto *ring = static_cast<const ZUVRemoteDecoderPictureRing *>(params->pictureRing)) {
            // The counter runs on and the remainder picks the slot: with 4 slots, 0, 1, 2, 3, then
            // 0 again.
            slot = params->pictureRingNext++ % ring->slots();
            // The copy is limited to the slot's size, so a picture larger than the announced one
            // cannot run into the next slot.
            if (base) std::memcpy(ring->slot(slot), base, std::min(size, ring->slotBytes()));
            record.add(&slot, sizeof slot);
        } else if (base) {
            record.add(base, size);
        }
        if (captions) record.add(captions, sizeof *captions);
    }
    const bool hasAudio = lists && listCount > 0 && lists[0] && lists[0]->numberBuffers > 0 && params->audioEnabled;
    // The first buffer's size stands for all: the parent reads this single count and then that
    // many bytes per channel.
    const uint32_t count = hasAudio ? lists[0]->buffers[0].dataByteSize : 0;
    record.add(&count, sizeof count);
    static const uint8_t silence[4096] = {};
    for (int32_t list = 0; count > 0 && list < listCount; ++list) {
        if (!lists[list]) continue;
        for (uint32_t b = 0; b < lists[list]->numberBuffers; ++b) {
            const ZUVAudioBufferListEntry &buffer = lists[list]->buffers[b];
            // A buffer shorter than the count still sends count bytes: its tail as silence.
            if (buffer.data && buffer.dataByteSize >= count) {
                record.add(buffer.data, count);
                continue;
            }
            // The same zero block is added repeatedly, which works because pieces are only
            // pointers: a count of 10000 goes as 4096, 4096 and 1808.
            for (uint32_t left = count; left > 0;) {
                const uint32_t part = left < sizeof silence ? left : uint32_t(sizeof silence);
                record.add(silence, part);
                left -= part;
            }
        }
    }
    record.flush();
    if (sendsPicture) ZUVPixelBufferUnlockBaseAddress(picture, 0);
}
} // namespace

// Leaves out the status byte, which the caller must have written already. The result is 1 even
// when the write failed or params is null.
int sendFrame(CommonDecoderParams *params, ZUVPixelBufferRef picture, ZUVAudioBufferList *const *lists,
              int32_t listCount, const CCParams *captions) {
    if (params) writeFrameRecord(params, nullptr, picture, lists, listCount, captions);
    return 1;
}

int sendFrameWithStatus(CommonDecoderParams *params, uint8_t status, ZUVPixelBufferRef picture,
                        ZUVAudioBufferList *const *lists, int32_t listCount, const CCParams *captions) {
    if (params) writeFrameRecord(params, &status, picture, lists, listCount, captions);
    return 1;
}

// Follows a status byte the caller has written. It advances the weave although no picture exists,
// so the sound keeps its place in the cycle. The number sent counts samples, unlike the count in a
// frame record, which is in bytes.
uint32_t sendEmptyFrameAudio(CommonDecoderParams *params) {
    if (!params) return 0;
    const uint32_t samples = audioFramesForNextVideoFrame(&params->audioHelper);
    blockWrite(params->output, &samples, sizeof samples);
    return samples;
}

// Drops the incoming top bit and sets it anew so that the number of one bits is odd: 0x14 has two
// and becomes 0x94, 0x2C has three and stays.
uint8_t oddParityByte(uint8_t byte) {
    const int bits = __builtin_popcount(byte & 0x7F);
    return uint8_t(bits & 1 ? byte & 0x7F : byte | 0x80);
}

// The sample's end is exclusive. With a sample at 0 lasting 3003 and frames of 1001, a picture at
// 2002 gets index 2 and one at 3003 gets -1. Without a frame duration the first pair is used.
int64_t captionPairIndex(int64_t pictureTime, int64_t frameDuration, int64_t sampleTime, int64_t sampleDuration) {
    if (pictureTime < sampleTime || pictureTime - sampleTime >= sampleDuration) return -1;
    return frameDuration > 0 ? (pictureTime - sampleTime) / frameDuration : 0;
}

void outputCCpacket(const uint8_t *data, uint32_t length, CCParams *record, uint32_t index) {
    outputCCpacketInForm(data, length, record, index, kCCPacketBare);
}

// Walks the sample's atoms, each a big-endian 32-bit size, a type and a body. Where nothing usable
// is found the record stays untouched, so the caller has to fill it with a default beforehand.
void outputCCpacketInForm(const uint8_t *data, uint32_t length, CCParams *record, uint32_t index, int form) {
    // The data array less the 8 header bytes: 256 - 8 = 248.
    constexpr uint32_t kLargestAtomPacket = sizeof record->data - 8;
    if (!data || !record || length < 9) return;
    // Null pairs stand in for a field that is absent or has no bytes at this index.
    uint8_t work[4] = {0x80, 0x80, 0x80, 0x80};
    int mode = 0;
    uint32_t offset = 0;
    // 64 bits wide, so doubling a large index cannot wrap round to an early pair.
    const uint64_t pair = uint64_t(index) * 2;
    while (length - offset > 8) {
        const uint32_t size = uint32_t(data[offset]) << 24 | uint32_t(data[offset + 1]) << 16 |
                              uint32_t(data[offset + 2]) << 8 | data[offset + 3];
        // A size under 8 would not get past its own header, and 0 would loop for ever. The upper
        // bound keeps length - offset from going below zero.
        if (size < 8 || size > length - offset) break;
        const uint8_t *type = data + offset + 4;
        const uint8_t *body = data + offset + 8;
        const uint32_t bodyLength = size - 8;
        if (std::memcmp(type, "cdat", 4) == 0) {
            if (pair < bodyLength) {
                work[0] = body[pair];
                if (pair + 1 < bodyLength) work[1] = body[pair + 1];
            }
            // Mode is both the state and the byte count: 2 for the first field alone, 4 once a
            // 'cdt2' was seen, in whichever order the two atoms come.
            if (mode != 4) mode = 2;
        } else if (std::memcmp(type, "cdt2", 4) == 0) {
            mode = 4;
            if (pair < bodyLength) {
                work[2] = body[pair];
                if (pair + 1 < bodyLength) work[3] = body[pair + 1];
            }
        } else if (std::memcmp(type, "ccdp", 4) == 0 && mode == 0) {
            uint32_t at = 0;
            for (uint32_t skip = 0;; ++skip) {
                // Cannot wrap, because the check at the foot of the loop keeps at within the body.
                if (bodyLength - at < 12) return;
                const uint8_t packetLength = body[at + 2];
                // Packets lie end to end and can be found only by stepping over the earlier ones:
                // if the first is 73 bytes long, index 1 starts at 73.
                if (skip == index) {
                    if (packetLength == 0 || packetLength > bodyLength - at) return;
                    if (form == kCCPacketWithAtomHeader) {
                        if (packetLength > kLargestAtomPacket) return;
                        record->bUseCC = true;
                        record->type = kCCParamsType708;
                        record->dataSize = int32_t(packetLength + 8);
                        // Reaching 8 bytes back stays inside the sample even for the first packet,
                        // since the atom header lies there.
                        std::memcpy(record->data, body + at - 8, packetLength + 8u);
                        return;
                    }
                    record->bUseCC = true;
                    record->type = kCCParamsType708;
                    record->dataSize = packetLength;
                    // Needs no size check: a one-byte length is at most 255 and data holds 256.
                    std::memcpy(record->data, body + at, packetLength);
                    return;
                }
                if (packetLength == 0) return;
                at += packetLength;
                if (at > bodyLength) return;
            }
        }
        offset += size;
    }
    if (mode == 2 || mode == 4) {
        record->bUseCC = true;
        record->type = kCCParamsType608;
        record->dataSize = mode;
        for (int i = 0; i < mode; ++i)
            record->data[i] = oddParityByte(work[i]);
    }
}

// The lock spans the print and the flush, so messages from several threads do not mix and each is
// handed to the pipe at once.
void logFormat(CommonDecoderParams *params, const char *format, ...) {
    if (!params || !params->errorFile || !format) return;
    pthread_mutex_lock(&params->logLock);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(params->errorFile, format, arguments);
    va_end(arguments);
    fflush(params->errorFile);
    pthread_mutex_unlock(&params->logLock);
}

namespace {
// The ring must hold the pictures the media header announced.
bool takePictureRing(CommonDecoderParams *params, const std::string &name, uint32_t slots) {
    const RemoteDecoderMediaHeader &header = params->mediaHeader;
    if (!params->headerSent || !params->wantsVideo || header.bytesPerRow <= 0 || header.frameHeight <= 0)
        return false;
    // The size is multiplied as size_t, past the 32-bit fields: 7680 bytes per row and 1080 rows
    // need 8294400 bytes per slot.
    auto ring = ZUVRemoteDecoderPictureRing::open(name, slots,
                                                  size_t(header.bytesPerRow) * size_t(header.frameHeight));
    // The ring in use is dropped only after the new one has opened, so a refused request changes
    // nothing.
    if (!ring) return false;
    delete static_cast<ZUVRemoteDecoderPictureRing *>(params->pictureRing);
    params->pictureRing = ring.release();
    params->pictureRingNext = 0;
    return true;
}
} // namespace

void serveDecoderCommands(CommonDecoderParams *params, RemoteDecoderCommandHandler &handler) {
    if (!params) return;
    for (;;) {
        uint8_t command = 0;
        if (!blockRead(params->input, &command, 1) || command == kRemoteDecoderQuit) return;
        switch (command) {
        case kRemoteDecoderNextFrame:
            handler.nextFrame();
            break;
        case kRemoteDecoderPrepare: {
            uint32_t frame = 0;
            // An operand has to be consumed whole before the next command, or its bytes would be
            // read as commands.
            if (!blockRead(params->input, &frame, sizeof frame)) return;
            const uint8_t status = handler.prepareAtFrame(frame);
            blockWrite(params->output, &status, 1);
            break;
        }
        case kRemoteDecoderRewind: {
            uint32_t ignored = 0;
            if (!blockRead(params->input, &ignored, sizeof ignored)) return;
            break;
        }
        case kRemoteDecoderPictureRing: {
            uint32_t slots = 0, length = 0;
            if (!blockRead(params->input, &slots, sizeof slots) ||
                !blockRead(params->input, &length, sizeof length) ||
                length > ZUVRemoteDecoderPictureRing::kMaximumNameLength)
                return;
            // The length was checked before this allocation. Too long a name ends the loop instead
            // of being answered, as its bytes would still be waiting in the pipe.
            std::string name(length, '\0');
            if (!blockRead(params->input, name.data(), length)) return;
            // On a refusal the parent gets 1 and the pictures keep travelling the way they did
            // before.
            const uint8_t status = takePictureRing(params, name, slots) ? 0 : 1;
            blockWrite(params->output, &status, 1);
            break;
        }
        default:
            break;
        }
    }
}
