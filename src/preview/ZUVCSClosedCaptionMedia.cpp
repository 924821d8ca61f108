/*
 * Finds a caption file beside a movie and copies its captions, timecode by timecode, into frame
 * records. The base constructor opens the file, then each derived constructor lays its caption
 * stream over it through openCaptions. The getters first fill in the default packet and replace it
 * only when the stream yields usable bytes. error_ and streamOpen_ record how far opening got and
 * who owns the file stream; the getters, the rewinding and the destructor all rely on them.
 */
#include "preview/ZUVCSClosedCaptionMedia.h"

#include <sys/stat.h>

#include <cstring>

std::string closedCaptionSideCar(const std::string &moviePath, const char *extension) {
    const size_t slash = moviePath.rfind('/');
    const size_t dot = moviePath.rfind('.');
    // A dot counts only after the last slash: "/a.b/clip" keeps its whole name and becomes
    // "/a.b/clip.scc", not "/a.scc".
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? moviePath.substr(0, dot)
                                 : moviePath;
    const std::string path = stem + "." + extension;
    struct stat info;
    // A directory or device of that name does not count as a side-car.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? path : std::string();
}

ZUVCSClosedCaptionMedia::ZUVCSClosedCaptionMedia(const std::string &path) {
    // The negative error keeps openCaptions and the destructor away from a file stream that never
    // opened.
    if (ZUV_FAILED(zuvCSFileStream_init(&fileStream_, path.c_str(), "r"))) error_ = -1;
}

// Frees one of the two streams at most. A negative error_ means the file stream never opened or
// openCaptions has already released it, so nothing is left to free.
ZUVCSClosedCaptionMedia::~ZUVCSClosedCaptionMedia() {
    // The caption stream owns the file stream once it is open.
    if (streamOpen_)
        zuvCSClosedCaptionsMCCStream_free(&mccStream_);
    else if (error_ >= 0)
        zuvCSStream_free(&fileStream_.m_genericStream);
}

void ZUVCSClosedCaptionMedia::openCaptions(ZUVErr (*init)(ZUVCSClosedCaptionsStream *, ZUVCSStream *, int32_t,
                                                          int32_t),
                                           ZUVErr (*readHeader)(ZUVCSClosedCaptionsStream *)) {
    if (error_ < 0) return;
    if (ZUV_FAILED(init(&mccStream_, &fileStream_.m_genericStream, 1, 1))) {
        // Ownership has not passed to the caption stream yet, so the file stream is freed
        // directly.
        zuvCSStream_free(&fileStream_.m_genericStream);
        error_ = -1;
        return;
    }
    streamOpen_ = true;
    if (ZUV_FAILED(readHeader(&mccStream_))) {
        // From here the caption stream owns the file stream, so freeing it covers both. Clearing
        // streamOpen_ keeps the destructor from freeing them again.
        zuvCSClosedCaptionsMCCStream_free(&mccStream_);
        streamOpen_ = false;
        error_ = -1;
    }
}

void ZUVCSClosedCaptionMedia::rewindCaptions(ZUVErr (*reset)(ZUVCSClosedCaptionsStream *)) {
    if (streamOpen_ && error_ >= 0) reset(&mccStream_);
}

void ZUVCSClosedCaptionMedia::getClosedCaption(CCParams *record, const ZUVCSTimecodeValue *) {
    // The derived getters call this first, so each of their early returns leaves the default
    // packet in the record.
    default608Packet(record);
}

ZUVMCCClosedCaptionMedia::ZUVMCCClosedCaptionMedia(const std::string &path) : ZUVCSClosedCaptionMedia(path) {
    openCaptions(zuvCSClosedCaptionsMCCStream_init, zuvCSClosedCaptionsMCCStream_readHeader);
}

void ZUVMCCClosedCaptionMedia::getClosedCaption(CCParams *record, const ZUVCSTimecodeValue *timecode) {
    ZUVCSClosedCaptionMedia::getClosedCaption(record, timecode);
    if (!record || !timecode || error_ < 0 || !streamOpen_) return;
    ZUVCSClosedCaptionsCaption caption;
    if (ZUV_FAILED(zuvCSClosedCaptionsMCCStream_readCaptionForTimecode(&mccStream_, timecode, &caption))) return;
    uint8_t packet[255];
    // Goes in as the room in packet and comes back as the packet's length, which is checked before
    // the copy.
    uint32_t size = sizeof packet;
    if (ZUV_FAILED(zuvCSClosedCaptionsMCCStream_extractSMPTE334CDP708PacketFromCaption(&mccStream_, &caption, 0,
                                                                                        packet, &size)) ||
        size == 0 || size > sizeof packet)
        return;
    record->bUseCC = true;
    record->type = kCCParamsType708;
    record->dataSize = int32_t(size);
    std::memcpy(record->data, packet, size);
}

void ZUVMCCClosedCaptionMedia::rewindFrames(int32_t) {
    rewindCaptions(zuvCSClosedCaptionsMCCStream_reset);
}

ZUVSCCClosedCaptionMedia::ZUVSCCClosedCaptionMedia(const std::string &path) : ZUVCSClosedCaptionMedia(path) {
    openCaptions(zuvCSClosedCaptionsSCCStream_init, zuvCSClosedCaptionsSCCStream_readHeader);
}

void ZUVSCCClosedCaptionMedia::getClosedCaption(CCParams *record, const ZUVCSTimecodeValue *timecode) {
    ZUVCSClosedCaptionMedia::getClosedCaption(record, timecode);
    if (!record || !timecode || error_ < 0 || !streamOpen_) return;
    ZUVCSClosedCaptionsCaption caption;
    if (ZUV_FAILED(zuvCSClosedCaptionsSCCStream_readCaptionForTimecode(&mccStream_, timecode, &caption))) return;
    // The bytes are used as the caption holds them, with no packet to extract, so the record's own
    // capacity is the limit. A caption without data keeps the default packet.
    if (!(caption.m_flags & ZUVCSClosedCaptionsCaption_HAS_DATA) || caption.m_byteCount == 0 ||
        caption.m_byteCount > sizeof record->data)
        return;
    record->bUseCC = true;
    record->type = kCCParamsType608;
    record->dataSize = int32_t(caption.m_byteCount);
    std::memcpy(record->data, caption.m_data, caption.m_byteCount);
}

void ZUVSCCClosedCaptionMedia::rewindFrames(int32_t) {
    rewindCaptions(zuvCSClosedCaptionsSCCStream_reset);
}
