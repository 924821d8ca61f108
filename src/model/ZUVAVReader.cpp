/*
 * Turns a media file's attribute record and its stored per-file metadata into timecodes and node
 * attributes. The constructor fixes the record once and the other methods read that copy, while
 * the stored metadata is asked for again on each getInPoint call that is given none. getInPoint
 * settles the in point, out point and full length; setClipTiming takes such values as arguments
 * and writes them to a play. setAudioTracks and setCodec work from the record alone.
 */
#include "model/ZUVAVReader.h"

#include "model/ZUVMovieMetadataServer.h"
#include "model/ZUVProjectPlay.h"

namespace {

using TC = ZUVProjectTimecode;
using A = ZUVProjectAttribute;

// A missing attribute, or one without a timecode value, becomes a fresh timecode, so getInPoint
// needs no null check.
TC::Ptr timecodeOf(const ZUVProjectAttribute::Ptr &attribute) {
    TC::Ptr value = attribute ? attribute->timecodeValue() : nullptr;
    return value ? value : TC::create();
}

} // namespace

// Null stands for three cases: no metadata, no such key, or an entry holding something other than
// an attribute.
ZUVProjectAttribute::Ptr ZUVAVReader::metadataAttribute(const std::optional<ZUVProjectFileMetadata> &metadata,
                                                        const char *key) {
    if (!metadata) return nullptr;
    const auto entry = metadata->find(key);
    if (entry == metadata->end()) return nullptr;
    const auto *attribute = std::get_if<ZUVProjectAttribute::Ptr>(&entry->second);
    return attribute ? *attribute : nullptr;
}

// Both points belong to the clip, hence the added frame: in 10 and out 19 give 9 + 1 = 10 frames.
TC::Ptr ZUVAVReader::clipLengthBetween(const TC &in, const TC &out) {
    const TC::Ptr length = TC::timecodeSubtracting(in, out, true);
    length->addFrames(1);
    return length;
}

ZUVAVReader::ZUVAVReader(std::string file, const ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes,
                         const ZUVMovieAttributes *attributes)
    : file_(std::move(file)), extendedAttributes_(extendedAttributes) {
    // The parameter has been moved from by now, so the lookup has to use file_.
    attributes_ = attributes ? *attributes : ZUVMovieMetadataServer::metadataForMovie(file_, nullptr, nullptr);
}

TC::Ptr ZUVAVReader::duration() const {
    return hasFlag(ZUVMovieAttributesDuration) ? TC::timecodeWithFrames(attributes_.durationFrames) : TC::create();
}

std::optional<ZUVProjectFileMetadata> ZUVAVReader::fileMetadata() const {
    return extendedAttributes_ ? extendedAttributes_->metadataForFile(file_) : std::nullopt;
}

TC::Ptr ZUVAVReader::getInPoint(TC::Ptr *inPoint, TC::Ptr *outPoint,
                                const std::optional<ZUVProjectFileMetadata> &metadata) const {
    TC::Ptr in = TC::create(), out = TC::create();
    const TC::Ptr length = duration();
    const auto inEntry = metadataAttribute(metadata, zuvNodeInPointKey);
    const auto outEntry = metadataAttribute(metadata, zuvNodeOutPointKey);
    bool done = false;
    // One stored entry is enough to set the record's points aside. With only an in entry, out
    // falls back to the last frame below; with only an out entry, in stays zero.
    if (inEntry || outEntry) {
        if (inEntry) in = timecodeOf(inEntry);
        if (outEntry) {
            out = timecodeOf(outEntry);
            done = true;
        }
    } else if (hasFlag(ZUVMovieAttributesInOutPoints)) {
        in = TC::timecodeWithFrames(attributes_.inPointFrames);
        out = TC::timecodeWithFrames(attributes_.outPointFrames);
        done = true;
    }
    // A length of 250 frames gives out 249. The subtraction works on a copy because length itself
    // is returned as the full duration.
    if (!done && hasFlag(ZUVMovieAttributesDuration)) {
        out = length->copy();
        out->subtractFrames(1);
    }
    if (inPoint) *inPoint = in;
    if (outPoint) *outPoint = out;
    return length;
}

TC::Ptr ZUVAVReader::getInPoint(TC::Ptr *inPoint, TC::Ptr *outPoint) const {
    return getInPoint(inPoint, outPoint, fileMetadata());
}

void ZUVAVReader::setClipTiming(ZUVProjectPlay &node, const TC::Ptr &in, const TC::Ptr &out,
                                const TC::Ptr &length) const {
    // The out point is the last frame shown; an in point past it leaves one frame.
    node.setAttribute(A::timecodeAttribute(clipLengthBetween(*in, *out), ZUVProjectAttributeFlagReadOnly),
                      zuvNodeDurationKey);
    node.setAttribute(A::timecodeAttribute(in, 0), zuvNodeInPointKey);
    node.setAttribute(A::timecodeAttribute(out, 0), zuvNodeOutPointKey);
    // This is the whole file's length, not the clip's: 250 frames cut from 10 to 19 keep 250 here
    // and 10 as duration.
    node.setAttribute(A::timecodeAttribute(length->copy(), ZUVProjectAttributeFlagReadOnly), zuvNodeNaturalDurationKey);
}

void ZUVAVReader::setAudioTracks(ZUVProjectPlay &node) const {
    // Without the flag the node's track count is left untouched, not set to zero.
    if (hasFlag(ZUVMovieAttributesAudioChannels))
        node.setAttribute(A::integerAttribute(int32_t(attributes_.audioTracks), ZUVProjectAttributeFlagReadOnly),
                          zuvNodeAudioTracksKey);
}

void ZUVAVReader::setCodec(ZUVProjectPlay &node) const {
    const uint32_t flags = ZUVProjectAttributeFlagReadOnly | ZUVProjectAttributeFlagHidden;
    node.setAttribute(A::integerAttribute(int32_t(attributes_.codec), flags), zuvNodeCodecKey);
    const std::string codecName = attributes_.codecNameString();
    // The numeric codec is written in any case, the name only when flagged and not empty.
    if (hasFlag(ZUVMovieAttributesCodecName) && !codecName.empty())
        node.setAttribute(A::stringAttribute(codecName, flags), zuvNodeCodecStringKey);
}
