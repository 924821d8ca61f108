// ZUVAVReader, the common base of the movie and audio readers: describes a
// movie or audio file from its ZUVMovieAttributes record, the per-file
// metadata the operator stored (sidecar) and the channel's output settings.
// ZUVMovieReader fills video, graphic and audio plays, ZUVAudioReader audio
// plays.
#pragma once

#include "model/ZUVMovieAttributes.h"
#include "model/ZUVProjectAttributeReader.h"

#include <string>

class ZUV_EXPORT ZUVAVReader : public ZUVProjectAttributeReader {
  public:
    // Copies the record; without one it is computed here, synchronously (no
    // poster frame). The settings source is not owned and may be none.
    ZUVAVReader(std::string file, const ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes,
                const ZUVMovieAttributes *attributes);

    const std::string &file() const { return file_; }
    const ZUVMovieAttributes &attributes() const { return attributes_; }
    const ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes() const { return extendedAttributes_; }

    bool setAttributesForNode(ZUVProjectPlay &, const std::string &) override { return false; }
    std::vector<std::string> trackPrefixes() const override { return {}; }
    std::optional<std::vector<ZUVProjectChapter>> chapters() const override { return std::vector<ZUVProjectChapter>{}; }
    std::optional<ZUVProjectReaderAlert> validateReaderWithAlert() override { return std::nullopt; }
    // The record's duration in frames, or zero without the duration flag.
    ZUVProjectTimecode::Ptr duration() const override;

    // The in and out points from the metadata's entries, else the record's, else
    // zero and the duration less one frame; answers the duration.
    ZUVProjectTimecode::Ptr getInPoint(ZUVProjectTimecode::Ptr *inPoint, ZUVProjectTimecode::Ptr *outPoint,
                                       const std::optional<ZUVProjectFileMetadata> &metadata) const;
    // The same with the settings source's metadata for the file.
    ZUVProjectTimecode::Ptr getInPoint(ZUVProjectTimecode::Ptr *inPoint, ZUVProjectTimecode::Ptr *outPoint) const;

  protected:
    // The metadata's attribute under the key (not a copy), or none.
    static ZUVProjectAttribute::Ptr metadataAttribute(const std::optional<ZUVProjectFileMetadata> &metadata,
                                                      const char *key);
    // From the in point to the last frame shown: at least one frame.
    static ZUVProjectTimecode::Ptr clipLengthBetween(const ZUVProjectTimecode &in, const ZUVProjectTimecode &out);
    static bool isTrackOfKind(const std::string &trackId, char kind) { return !trackId.empty() && trackId[0] == kind; }
    bool hasFlag(uint32_t flag) const { return (attributes_.flags & flag) != 0; }
    std::optional<ZUVProjectFileMetadata> fileMetadata() const;
    // Duration (O - I + 1 frame), in and out points and natural duration of a clip.
    void setClipTiming(ZUVProjectPlay &node, const ZUVProjectTimecode::Ptr &in, const ZUVProjectTimecode::Ptr &out,
                       const ZUVProjectTimecode::Ptr &length) const;
    void setAudioTracks(ZUVProjectPlay &node) const;
    void setCodec(ZUVProjectPlay &node) const;

  private:
    std::string file_;
    const ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes_;
    ZUVMovieAttributes attributes_;
};
