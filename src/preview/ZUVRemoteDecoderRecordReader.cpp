/*
 * Parses a child's replies from a byte source strictly in order, since the stream has nothing to
 * find the next record by. The first record that announces a frame also brings the media header,
 * which is kept and sets the sizes for that record and the later ones. Pixels come from the
 * stream, or from shared memory once usePictureRing has been called, while captions and audio
 * always come from the stream.
 */
#include "preview/ZUVRemoteDecoderRecordReader.h"

#include <cstring>

bool ZUVRemoteDecoderRecordReader::readFromDescriptor(void *context, void *buffer, size_t length) {
    return blockRead(*static_cast<const int *>(context), buffer, length) == 1;
}

// Grows the buffer as the bytes arrive, so a header that promises much but a
// pipe that brings little costs little.
bool ZUVRemoteDecoderRecordReader::readInto(std::vector<uint8_t> &buffer, size_t length) {
    // A length of 2.5 MiB is read in parts of 1 MiB, 1 MiB and 0.5 MiB, and memory grows by one
    // part only after the part before has arrived.
    constexpr size_t kStep = 1 << 20;
    buffer.clear();
    while (buffer.size() < length) {
        const size_t at = buffer.size();
        const size_t part = length - at < kStep ? length - at : kStep;
        buffer.resize(at + part);
        if (!read(buffer.data() + at, part)) return false;
    }
    return true;
}

bool ZUVRemoteDecoderRecordReader::headerIsSound(const RemoteDecoderMediaHeader &header) {
    if (header.bytesPerRow < 0 || header.frameWidth < 0 || header.frameHeight < 0) return false;
    // Widened before multiplying: 65536 bytes per row times 65536 rows is 2^32, which 32 bits
    // would lose.
    if (int64_t(header.bytesPerRow) * header.frameHeight > kMaximumPictureBytes) return false;
    if (header.audioChannels < 0 || header.audioChannels > kMaximumAudioChannels) return false;
    return header.maximumAudioBytesPerChannel >= 0 &&
           header.maximumAudioBytesPerChannel <= kMaximumAudioBytesPerChannel;
}

bool ZUVRemoteDecoderRecordReader::readPrepareReply(uint8_t &status) {
    status = 1;
    return read(&status, 1);
}

bool ZUVRemoteDecoderRecordReader::readFrame(Frame &frame, bool wantsPicture) {
    // Storage the caller lends for the picture is kept when it has the picture's size.
    std::vector<uint8_t> lent = std::move(frame.picture);
    frame = Frame{};
    if (!read(&frame.status, 1)) return false;
    if (frame.status != kRemoteDecoderFrameFollows && frame.status != kRemoteDecoderLastFrameFollows) {
        if (!read(&frame.silenceSamples, sizeof frame.silenceSamples)) return false;
        return frame.silenceSamples <= kMaximumSilenceSamples;
    }
    if (!headerRead_) {
        RemoteDecoderMediaHeader header;
        if (!read(&header, sizeof header) || !headerIsSound(header)) return false;
        // Stored only after the checks, so the sizes below rest on values that are not negative
        // and within the caps.
        header_ = header;
        headerRead_ = true;
    }
    const size_t pictureBytes = size_t(header_.frameHeight) * size_t(header_.bytesPerRow);
    if (wantsPicture && pictureBytes > 0) {
        if (ring_) {
            uint32_t slot = 0;
            // With 3 slots the expected numbers run 0, 1, 2, 0. The size test keeps the copy below
            // from reading past the slot.
            if (!read(&slot, sizeof slot) || slot != ringNext_ % ring_->slots() ||
                pictureBytes > ring_->slotBytes())
                return false;
            ++ringNext_;
            const uint8_t *picture = ring_->slot(slot);
            // The picture is copied out before returning, because the writer comes back to this
            // slot after one round.
            if (lent.size() == pictureBytes)
                std::memcpy(lent.data(), picture, pictureBytes);
            else
                lent.assign(picture, picture + pictureBytes);
            frame.picture = std::move(lent);
        } else if (lent.size() == pictureBytes) {
            if (!read(lent.data(), pictureBytes)) return false;
            frame.picture = std::move(lent);
        } else if (!readInto(frame.picture, pictureBytes)) {
            return false;
        }
        frame.hasPicture = true;
        if (header_.hasClosedCaptions) {
            // Read as bytes: the flag byte may hold any value on the wire.
            uint8_t raw[sizeof(CCParams)];
            if (!read(raw, sizeof raw)) return false;
            CCParams &captions = frame.captions;
            captions.bUseCC = raw[0] != 0;
            std::memcpy(&captions.type, raw + offsetof(CCParams, type), sizeof captions.type);
            std::memcpy(&captions.dataSize, raw + offsetof(CCParams, dataSize), sizeof captions.dataSize);
            std::memcpy(captions.data, raw + offsetof(CCParams, data), sizeof captions.data);
            // Bounds the size so that a user of the captions can take dataSize bytes from data
            // without running past it.
            if (captions.dataSize < 0 || captions.dataSize > int32_t(sizeof captions.data)) return false;
            if (captions.bUseCC && captions.type != kCCParamsType608 && captions.type != kCCParamsType708)
                return false;
            frame.hasCaptions = true;
        }
    }
    if (!read(&frame.audioBytesPerChannel, sizeof frame.audioBytesPerChannel)) return false;
    if (frame.audioBytesPerChannel == 0) return true;
    // The cast keeps the value because headerIsSound refuses a negative maximum. The one size read
    // here holds for each channel, and the channels follow one after another.
    if (frame.audioBytesPerChannel > uint32_t(header_.maximumAudioBytesPerChannel) || header_.audioChannels == 0)
        return false;
    frame.audio.resize(size_t(header_.audioChannels));
    for (auto &channel : frame.audio)
        if (!readInto(channel, frame.audioBytesPerChannel)) return false;
    return true;
}
