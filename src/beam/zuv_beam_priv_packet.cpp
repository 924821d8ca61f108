/*
 * Wraps one libav packet together with the time base its ticks are counted in and, where needed,
 * the memory its data points to. A packet is built empty, by adopting a libav packet, as a zeroed
 * buffer of a given size, or from an encoded video sample buffer. The last way converts media
 * times to integer ticks through get_timestamp_for_timebase, which refuses to round, and
 * ticks_to_time is the way back. Ownership moves with the object, and release() is the one place
 * that frees it, shared by the destructor, move assignment and a failed construction.
 */
#include "beam/zuv_beam_priv_packet.h"

#include "beam/LavInit.h"
#include "beam/Logging.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

namespace zuv::beam {

using audio_engine::Time;

// Takes a plain integer, so a value outside the enum still yields printable text and the result is
// never null.
const char *media_type_name(int32_t type) {
    switch (type) {
    case kMediaTypeVideo:
        return "video";
    case kMediaTypeAudio:
        return "audio";
    case kMediaTypeData:
        return "data";
    case kMediaTypeFlushEofCommand:
        return "flush_eof_command";
    case kMediaTypeSeekCommand:
        return "seek_command";
    default:
        return "<unknown>";
    }
}

namespace {

// A zero time base has to be stopped here because get_timestamp_for_timebase uses its value as a
// divisor.
void require_time_base(const Time &timeBase) {
    if (!timeBase.is_valid() || timeBase.is_zero()) {
        ZUVBEAM_LOG(logging::kError) << "Time base for packet is not valid or zero.";
        throw std::invalid_argument("Invalid time base for packet.");
    }
}

// The result is blank, with no data and no libav buffer reference. The caller owns it and must end
// it with av_packet_free.
AVPacket *allocate_packet() {
    AVPacket *packet = av_packet_alloc();
    if (!packet) throw std::bad_alloc();
    return packet;
}

// Writes the first 25 prefixed packets to avc_data_mod_<n>.dat in the current directory.
void dump_prefixed_packet(const uint8_t *bytes, size_t size) {
    // Counts files opened, not calls: when fopen fails the number stays, and the next call tries
    // the same name again. Names therefore run from 0 to 24, and later calls return at once.
    static int dumps = 0;
    if (dumps > 24) return;
    std::string name = "avc_data_mod_" + std::to_string(dumps) + ".dat";
    if (FILE *file = std::fopen(name.c_str(), "wb")) {
        std::fwrite(bytes, 1, size, file);
        std::fclose(file);
        ++dumps;
    }
}

} // namespace

// Holds an allocated packet without data. Unlike the other constructors this one sets neither
// valid_ nor a time base; the muxer's held packets start out this way.
Packet::Packet(MediaType type) : type_(type), packet_(allocate_packet()) {}

// Takes over a libav packet whose timestamps are already in ticks of timeBase; they are stored
// unconverted.
Packet::Packet(AVPacketPtr packet, MediaType type, const Time &timeBase) : type_(type) {
    if (!packet) throw std::invalid_argument("Null-ptr libav packet.");
    // Data that has no reference-counted buffer is copied into one, so the packet no longer
    // depends on memory owned by whoever produced it.
    int result = av_packet_make_refcounted(packet.get());
    if (result < 0) {
        ZUVBEAM_LOG(logging::kError) << "Error duping packet: '" << utils::lav_error_text(result) << "'.";
        throw std::runtime_error("Error duping packet.");
    }
    // Ownership is taken only after the last throw. Until then the smart pointer still frees the
    // packet on failure.
    packet_ = packet.release();
    time_base_ = timeBase;
    valid_ = true;
}

Packet::Packet(size_t byteCount, MediaType type, const Time &timeBase) : type_(type) {
    if (byteCount == 0) {
        ZUVBEAM_LOG(logging::kError) << "Can't initialize packet with byte size 0.";
        throw std::invalid_argument("Can't initialize a packet with byte size zero.");
    }
    require_time_base(timeBase);
    // The array starts zeroed and stays owned by this object. The AVPacket only points at it,
    // having no buffer reference of its own, so libav will not free it.
    raw_buffer_ = std::make_unique<uint8_t[]>(byteCount);
    packet_ = allocate_packet();
    packet_->data = raw_buffer_.get();
    packet_->size = static_cast<int>(byteCount);
    time_base_ = timeBase;
    valid_ = true;
}

// Builds a video packet from exactly one encoded sample, putting prefix in front of its bytes when
// that is not empty. decodeTimeOffset shifts the decode time only. prefixWritten is set to true
// when a prefix was added and is otherwise left as the caller had it.
Packet::Packet(ZUVSampleBufferRef sampleBuffer, const Time &timeBase, const Time &decodeTimeOffset,
               const std::vector<uint8_t> &prefix, bool &prefixWritten, bool dump)
    : type_(kMediaTypeVideo) {
    if (!sampleBuffer) {
        ZUVBEAM_LOG(logging::kError) << "Can't create Packet from nullptr-sample buffer.";
        throw std::invalid_argument("Null-ptr sample buffer");
    }
    require_time_base(timeBase);
    if (!ZUVSampleBufferIsValid(sampleBuffer)) {
        ZUVBEAM_LOG(logging::kError) << "Sample buffer is not valid.";
        throw std::runtime_error("Sample buffer is invalid.");
    }
    if (!ZUVSampleBufferDataIsReady(sampleBuffer)) {
        ZUVBEAM_LOG(logging::kError) << "Data is not ready in sample buffer.";
        throw std::runtime_error("Data was not ready in sample buffer.");
    }
    int64_t samples = ZUVSampleBufferGetNumSamples(sampleBuffer);
    // One AVPacket carries a single pts, dts and duration, so a buffer with several samples could
    // not be represented.
    if (samples != 1) {
        ZUVBEAM_LOG(logging::kError) << "Expected only one sample in sample buffer, but got '" << samples
                                     << "' num of samples.";
        throw std::runtime_error("Unexpected number of samples in sample buffer.");
    }
    ZUVFormatDescriptionRef format = ZUVSampleBufferGetFormatDescription(sampleBuffer);
    if (!format) throw std::runtime_error("Could not get format description.");
    if (ZUVFormatDescriptionGetMediaType(format) != ZUVMediaType_Video) {
        ZUVBEAM_LOG(logging::kError) << "Only video media type is supported for sample buffer at the moment.";
        throw std::invalid_argument("Invalid media type in sample buffer.");
    }
    ZUVValueRef attachmentsRef = ZUVSampleBufferGetSampleAttachmentsArray(sampleBuffer, true);
    const Value *attachments = valueOf(attachmentsRef);
    if (!attachments || !attachments->isArray()) throw std::runtime_error("Could not get attachments array.");
    if (attachments->size() == 0 || !(*attachments->array())[0].isDictionary())
        throw std::runtime_error("Couldnot get attachemtns of first sample.");
    const Value *notSync = (*attachments->array())[0].find(kZUVSampleAttachmentKey_NotSync);
    // The attachment marks frames that are not sync points, so its absence means a key frame.
    const bool keyFrame = !notSync || !notSync->toBool();

    Time pts(ZUVSampleBufferGetPresentationTimeStamp(sampleBuffer));
    Time dts(ZUVSampleBufferGetDecodeTimeStamp(sampleBuffer));
    Time duration(ZUVSampleBufferGetDuration(sampleBuffer));

    auto block = cpp_utils::CFSharedPtr<ZUVBlockBufferRef>(ZUVSampleBufferGetDataBuffer(sampleBuffer));
    if (!block) throw std::runtime_error("Could not retrieve block buffer from sample buffer.");
    const size_t length = ZUVBlockBufferGetDataLength(block.get());
    char *bytes = nullptr;
    // The bytes are read through one pointer for the whole length, which holds only if the block
    // is a single contiguous range.
    if (!ZUVBlockBufferIsRangeContiguous(block.get(), 0, length) ||
        ZUVBlockBufferGetDataPointer(block.get(), 0, nullptr, nullptr, &bytes) != ZUVBlockBufferSuccess)
        throw std::runtime_error("Returned block buffer doesn't have contiguos buffer data.");

    uint8_t *data = reinterpret_cast<uint8_t *>(bytes);
    size_t size = length;
    // With a prefix the payload is copied: 40 prefix bytes and 1000 sample bytes give a 1040-byte
    // buffer with the sample starting at offset 40. Without one the packet points straight into
    // the block buffer.
    if (!prefix.empty()) {
        size = prefix.size() + length;
        raw_buffer_ = std::make_unique<uint8_t[]>(size);
        std::memcpy(raw_buffer_.get(), prefix.data(), prefix.size());
        std::memcpy(raw_buffer_.get() + prefix.size(), bytes, length);
        data = raw_buffer_.get();
        if (dump) dump_prefixed_packet(data, size);
        prefixWritten = true;
    }
    packet_ = allocate_packet();
    packet_->data = data;
    packet_->size = static_cast<int>(size);
    if (keyFrame) packet_->flags |= AV_PKT_FLAG_KEY;
    Time shiftedDts(ZUVMediaTimeAdd(dts.to_cmtime(), decodeTimeOffset.to_cmtime()));
    // A constructor that throws never reaches its destructor, and packet_ is a raw pointer, so it
    // has to be freed here before the conversion error travels on.
    try {
        packet_->pts = utils::get_timestamp_for_timebase(pts, timeBase);
        packet_->dts = utils::get_timestamp_for_timebase(shiftedDts, timeBase);
        packet_->duration = utils::get_timestamp_for_timebase(duration, timeBase);
    } catch (...) {
        release();
        throw;
    }
    // Without a prefix the packet's data lies inside the block, which must live as long as the
    // packet. With one the bytes were copied and the block can go.
    if (!raw_buffer_) block_buffer_ = std::move(block);
    time_base_ = timeBase;
    valid_ = true;
}

// The source gives up its packet pointer and becomes invalid, so its destructor has no AVPacket
// left to free. Data pointers stay correct because the buffers change owner without moving in
// memory.
Packet::Packet(Packet &&other) noexcept
    : seek_time(other.seek_time), valid_(std::exchange(other.valid_, false)), type_(other.type_),
      packet_(std::exchange(other.packet_, nullptr)),
      time_base_(std::exchange(other.time_base_, Time(0, 0, 0u, 0))),
      raw_buffer_(std::move(other.raw_buffer_)), block_buffer_(std::move(other.block_buffer_)) {}

Packet &Packet::operator=(Packet &&other) noexcept {
    // On self-assignment release() would free the very packet and buffers about to be taken over.
    if (this != &other) {
        release();
        seek_time = other.seek_time;
        valid_ = std::exchange(other.valid_, false);
        type_ = other.type_;
        packet_ = std::exchange(other.packet_, nullptr);
        time_base_ = std::exchange(other.time_base_, Time(0, 0, 0u, 0));
        raw_buffer_ = std::move(other.raw_buffer_);
        block_buffer_ = std::move(other.block_buffer_);
    }
    return *this;
}

Packet::~Packet() {
    release();
}

void Packet::release() {
    // av_packet_free also sets the pointer to null, so calling release() again does nothing. It
    // drops only libav's own buffer references; raw and block memory is released by the two
    // resets.
    if (packet_) av_packet_free(&packet_);
    raw_buffer_.reset();
    block_buffer_.reset();
}

Time Packet::ticks_to_time(int64_t ticks) const {
    // With a time base of 1/90000, 180000 ticks become 180000/90000, or 2 seconds; with
    // 1001/30000, 3 ticks become 3003/30000.
    return Time(ticks * time_base_.value(), time_base_.denominator());
}

std::ostream &operator<<(std::ostream &out, const Packet &packet) {
    out << std::boolalpha << "\n[valid = " << packet.is_valid() << ", \n"
        << "type = " << media_type_name(packet.type()) << ", \n"
        << "PTS = " << packet.pts() << ", \n"
        << "DTS = " << packet.dts() << ", \n"
        << "duration = " << packet.duration() << ", \n"
        << "time_base = " << packet.time_base() << ", \n"
        << "has backing raw buffer = " << packet.has_raw_buffer() << ", \n"
        << "has backing CM block buffer = " << packet.has_block_buffer() << "]\n";
    return out;
}

namespace utils {

// Converts a time to whole ticks of timeBase, or throws if it does not land exactly on one. For
// 1/30 s and a base of 1/90000, rescaling gives 3000/90000 and the result is 3000, while 1/7 s
// would need rounding and is rejected. The value of timeBase must not be zero.
int64_t get_timestamp_for_timebase(const Time &time, const Time &timeBase) {
    Time rescaled = time.rescale(timeBase.denominator());
    if (rescaled.has_been_rounded()) {
        ZUVBEAM_LOG(logging::kError) << "Input time stamp had to be rounded in order to be "
                                     << "converted to the time base: Timebase = " << timeBase
                                     << ", input time = " << time;
        throw std::invalid_argument("Rounded timestamp when not allowed to do so.");
    }
    // Matters for bases whose numerator is not 1: with 1001/30000, a time of 2002/30000 is tick 2,
    // but 1000/30000 falls between ticks and throws.
    if (rescaled.value() % timeBase.value() != 0) {
        ZUVBEAM_LOG(logging::kError) << "The nominator of scaled time stamp '" << rescaled
                                     << "' is not a multiple of the '"
                                     << " timebase's nominator ('" << timeBase << "')";
        throw std::invalid_argument("Rounded nominator of timestamp when not allowed to do so..");
    }
    return rescaled.value() / timeBase.value();
}

} // namespace utils
} // namespace zuv::beam
