/*
 * Measures clip audio in bytes per channel and moves it from a provider to the output through a
 * ring. taskWithProvider asks for the free region, lets the provider write straight into it and
 * then advances the write head. fillBuffers settles the booked silence and drops, copies what is
 * stored and books any shortfall. Both sides use getBuffersForPosition to turn a growing position
 * into at most two contiguous pieces.
 */
#include "preview/ZUVAudioBuffer.h"

#include "model/ZUVProjectTimecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- ZUVAudioFormat ----

namespace {
constexpr double kStandardSampleRate = 48000;
constexpr uint32_t kStandardBitsPerChannel = 16;

ZUVAudioStreamDescription standardDescription(uint32_t channels, uint32_t bitsPerChannel) {
    ZUVAudioStreamDescription d{};
    d.sampleRate = kStandardSampleRate;
    d.formatID = ZUVAudioFormat_LinearPCM;
    d.formatFlags = ZUVAudioFormatFlag_IsSignedInteger | ZUVAudioFormatFlag_IsPacked |
                    ZUVAudioFormatFlag_IsNonInterleaved; // 0x2C
    // Non-interleaved, so a frame counts one channel's sample: 16 bits give 2 bytes whatever the
    // channel count.
    d.bytesPerFrame = bitsPerChannel / 8;
    d.bytesPerPacket = d.bytesPerFrame;
    d.framesPerPacket = 1;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = bitsPerChannel;
    return d;
}
} // namespace

ZUVAudioFormat::Ptr ZUVAudioFormat::initWithChannels(uint32_t channels) {
    return initWithStreamDescription(standardDescription(channels, kStandardBitsPerChannel));
}

ZUVAudioFormat::Ptr ZUVAudioFormat::initWithStreamDescription(const ZUVAudioStreamDescription &description) {
    auto format = std::make_shared<ZUVAudioFormat>();
    format->streamFormat = description;
    format->channels_ = description.channelsPerFrame;
    return format;
}

uint32_t ZUVAudioFormat::bytesForSeconds(float seconds) const {
    const float bytes = float(streamFormat.bytesPerFrame) * float(streamFormat.sampleRate) * seconds;
    // Half a second at 2 bytes and 48000 Hz gives 48000 bytes. Zero or negative lengths give 0,
    // which keeps the conversion to unsigned in range.
    return bytes > 0 ? uint32_t(std::lround(bytes)) : 0;
}

void ZUVAudioFormat::getStreamDescription(ZUVAudioStreamDescription *description, uint32_t channels) const {
    if (description) *description = standardDescription(channels, streamFormat.bitsPerChannel);
}

// ---- ZUVAudioBuffer ----

ZUVAudioBuffer::ZUVAudioBuffer(ZUVAudioFormat::Ptr format, float seconds, float maxReadSeconds,
                               uint32_t channels)
    : format_(std::move(format)), channels_(channels) {
    bufferSize_ = format_->bytesForSeconds(seconds);
    maxReadBytes_ = format_->bytesForSeconds(maxReadSeconds);
    // Only this list is given a byte size. The four work lists get their pointers into it from
    // getBuffersForPosition, and each side has its own pair so that the two threads do not
    // overwrite each other's pieces.
    audioBuffers = zuv::media::makeAudioBufferList(channels_, bufferSize_);
    readBuffers1 = allocAudioBuffers();
    readBuffers2 = allocAudioBuffers();
    writeBuffers1 = allocAudioBuffers();
    writeBuffers2 = allocAudioBuffers();
    // A ring that could not be made is unusable: it stores nothing and answers silence.
    if (!audioBuffers || !readBuffers1 || !readBuffers2 || !writeBuffers1 || !writeBuffers2) bufferSize_ = 0;
}

uint32_t ZUVAudioBuffer::availableBytes() const {
    // The writer stays at most bufferSize_ ahead of the reader, so the difference fits in 32 bits
    // however far the heads have grown.
    return uint32_t(writeHead_.load(std::memory_order_acquire) - readHead_.load(std::memory_order_acquire));
}

void ZUVAudioBuffer::getBuffersForPosition(uint64_t position, uint32_t count,
                                           const ZUVAudioBufferList *source, ZUVAudioBufferList *buffer1,
                                           ZUVAudioBufferList *buffer2) const {
    // Guards the modulo below against a ring of size 0; the piece lists are left as they were.
    if (bufferSize_ == 0) return;
    count = std::min(count, bufferSize_);
    const auto p = uint32_t(position % bufferSize_);
    // With a ring of 1000, position 2900 and count 300, p is 900: the first piece holds 100 bytes
    // and the second the other 200 from the ring's start. Without a wrap the second piece has size
    // 0 and a null pointer.
    const uint32_t first = std::min(count, bufferSize_ - p);
    const uint32_t n = std::min({source->numberBuffers, buffer1->numberBuffers, buffer2->numberBuffers});
    for (uint32_t ch = 0; ch < n; ++ch) {
        auto *ring = static_cast<uint8_t *>(source->buffers[ch].data);
        buffer1->buffers[ch].data = ring + p;
        buffer1->buffers[ch].dataByteSize = first;
        buffer2->buffers[ch].data = first < count ? ring : nullptr;
        buffer2->buffers[ch].dataByteSize = count - first;
    }
}

uint32_t ZUVAudioBuffer::writeBuffers(ZUVAudioBufferList *list, ZUVAudioBufferProvider &provider) {
    // Covers the second piece of a region that does not wrap: the provider is not asked.
    if (list->numberBuffers == 0 || list->buffers[0].dataByteSize == 0) return 0;
    // Remembered because the provider overwrites the byte size; the clamp below keeps the head
    // inside the region offered. The first buffer's count stands for all channels.
    const uint32_t room = list->buffers[0].dataByteSize;
    provider.fillBuffersIncoming(list);
    return std::min(list->buffers[0].dataByteSize, room);
}

void ZUVAudioBuffer::taskWithProvider(ZUVAudioBufferProvider &provider) {
    const uint32_t available = availableBytes();
    if (bufferSize_ == 0 || available >= bufferSize_) return;
    // With a ring of 1000 bytes, 900 of them unread, and a maxReadBytes_ of 400, only 100 are
    // asked for, so unread audio is not overwritten.
    const uint32_t count = std::min(maxReadBytes_, bufferSize_ - available);
    const uint64_t head = writeHead_.load(std::memory_order_relaxed);
    getBuffersForPosition(head, count, audioBuffers.get(), writeBuffers1.get(), writeBuffers2.get());
    // Read before the provider replaces it with the count written.
    const uint32_t room1 = writeBuffers1->numberBuffers ? writeBuffers1->buffers[0].dataByteSize : 0;
    const uint32_t written = writeBuffers(writeBuffers1.get(), provider);
    // Stored after the bytes are in place: the release pairs with the acquire in availableBytes,
    // so the reader sees the audio before it counts it.
    writeHead_.store(head + written, std::memory_order_release);
    // The second piece continues the first only when the first was filled.
    if (written == room1) {
        const uint32_t more = writeBuffers(writeBuffers2.get(), provider);
        writeHead_.store(head + written + more, std::memory_order_release);
    }
}

namespace {
// Zeroes bytes [from, to) of the buffer, bounded by its size.
void silence(ZUVAudioBufferListEntry &buffer, uint32_t from, uint32_t to) {
    to = std::min(to, buffer.dataByteSize);
    if (buffer.data && from < to) std::memset(static_cast<uint8_t *>(buffer.data) + from, 0, to - from);
}

// Copies the piece to offset `at` of the buffer, bounded by its size; answers the end.
uint32_t copyPiece(ZUVAudioBufferListEntry &out, uint32_t at, const ZUVAudioBufferListEntry &piece) {
    const uint32_t n = at < out.dataByteSize ? std::min(piece.dataByteSize, out.dataByteSize - at) : 0;
    if (n) std::memcpy(static_cast<uint8_t *>(out.data) + at, piece.data, n);
    // Answers the full end even when the copy was cut short, so a following piece cannot land in
    // the place of the missing bytes.
    return at + piece.dataByteSize;
}
} // namespace

// Each output block is b bytes of booked silence, then m bytes from the ring, then silence for the
// rest. A request of 1000 with 200 booked and 500 available gives b = 200 and m = 500; the last
// 300 are silent and booked as a skip.
int32_t ZUVAudioBuffer::fillBuffers(ZUVAudioBufferList *output, const ZUVAudioMapping *mapping) {
    if (!output || output->numberBuffers == 0) return 0;
    uint32_t n = output->buffers[0].dataByteSize;
    uint32_t available = availableBytes();

    // 1. Silence booked earlier comes first.
    uint32_t b = 0;
    if (const uint32_t fill = fillBytes_.load(std::memory_order_acquire); fill > 0) {
        b = std::min(n, fill);
        for (uint32_t i = 0; i < output->numberBuffers; ++i)
            silence(output->buffers[i], 0, b);
        // Subtracted rather than set to 0, so that a booking the other thread adds after the load
        // is kept.
        fillBytes_.fetch_sub(b, std::memory_order_acq_rel);
        n -= b;
    }
    // 2. Audio that came too late is dropped.
    if (const uint32_t skip = skipBytes_.load(std::memory_order_acquire); skip > 0) {
        // Only what is stored can be dropped: a skip of 700 with 500 available drops 500 and
        // leaves 200 booked for later calls.
        const uint32_t dropped = std::min(skip, available);
        readHead_.fetch_add(dropped, std::memory_order_release);
        skipBytes_.fetch_sub(dropped, std::memory_order_acq_rel);
        available -= dropped;
    }
    // 3. What is there, channel by channel through the mapping.
    const uint32_t m = std::min(n, available);
    if (m > 0) {
        const uint64_t head = readHead_.load(std::memory_order_relaxed);
        getBuffersForPosition(head, m, audioBuffers.get(), readBuffers1.get(), readBuffers2.get());
        const auto ringChannels = int32_t(channels_);
        for (uint32_t i = 0; i < output->numberBuffers; ++i) {
            const int32_t input =
                mapping ? mapping->inputChannelForOutput(int32_t(i), ringChannels) : int32_t(i);
            ZUVAudioBufferListEntry &out = output->buffers[i];
            if (input < 0 || input >= ringChannels) {
                // An output with no channel behind it is silenced over its whole length; the ring
                // is still consumed for the others.
                silence(out, 0, out.dataByteSize);
                continue;
            }
            // The inner call places the first piece after the booked silence and answers where the
            // second begins: with b = 200 and a first piece of 100, at 300.
            copyPiece(out, copyPiece(out, b, readBuffers1->buffers[input]), readBuffers2->buffers[input]);
        }
        // Advanced only after the copy, since the writer may reuse these bytes as soon as it sees
        // the new head.
        readHead_.store(head + m, std::memory_order_release);
    }
    // 4. An underrun is filled with silence and booked to be dropped later.
    bool booked = false;
    for (uint32_t i = 0; i < output->numberBuffers; ++i) {
        ZUVAudioBufferListEntry &out = output->buffers[i];
        if (out.dataByteSize <= b + m) continue;
        silence(out, b + m, out.dataByteSize);
        // Booked once per call, because the counter is in bytes per channel: two outputs that are
        // each 300 short book 300, not 600.
        if (!booked) skipBytes(out.dataByteSize - (b + m));
        booked = true;
    }
    return 0;
}

// Four separate stores, not one atomic step: neither side may be running, or a head computed
// earlier could be stored over the 0.
void ZUVAudioBuffer::reset() {
    readHead_.store(0, std::memory_order_release);
    writeHead_.store(0, std::memory_order_release);
    skipBytes_.store(0, std::memory_order_release);
    fillBytes_.store(0, std::memory_order_release);
}

// Equal heads mean an empty ring, here at a chosen offset; the booked counters are left alone.
void ZUVAudioBuffer::setHeadsForTesting(uint64_t position) {
    readHead_.store(position, std::memory_order_release);
    writeHead_.store(position, std::memory_order_release);
}

uint32_t ZUVAudioBuffer::samplesForVideoFrames(uint32_t videoFrames) const {
    const double fps = ZUVProjectTimecode::realFramesPerSecond();
    if (fps <= 0) return 0;
    // Truncated to whole samples: at 30000/1001 frames per second one frame is 1601.6 samples and
    // gives 1601, while two in one call give 3203 rather than 3202.
    return uint32_t(double(videoFrames) / fps * format_->streamDescriptionRef()->sampleRate);
}
