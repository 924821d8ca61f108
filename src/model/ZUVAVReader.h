// The movie and audio readers: ZUVAVReader, the common base, describes a
// movie or audio file from its ZUVMovieAttributes record, the per-file
// metadata the operator stored (sidecar) and the channel's output settings;
// ZUVMovieReader fills video, graphic and audio plays, ZUVAudioReader audio
// plays. A movie that is still being recorded becomes a placeholder.
#pragma once

#include "ZUVMovieAttributes.h"
#include "ZUVProjectAttributeReader.h"

#include <memory>
#include <mutex>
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

class ZUV_EXPORT ZUVMovieReader : public ZUVAVReader {
  public:
    static std::unique_ptr<ZUVMovieReader> readerWithFile(const std::string &path,
                                                          const ZUVProjectAttributeReaderExtendedAttributes *settings,
                                                          const ZUVMovieAttributes *attributes);
    using ZUVAVReader::ZUVAVReader;

    ZUVProjectTimecode::Ptr duration() const override;
    ZUVProjectTimecode::Ptr forceDuration() const;
    void setForceDuration(ZUVProjectTimecode::Ptr duration);
    // 0..7 from the record's frames per second (23, 24, 25, 29, 30, 50, 59, 60); 8 for none or any other.
    uint32_t frameRate() const;
    // 2 progressive, 1 lower field first, 0 upper field first.
    uint32_t fieldOrder() const;
    std::vector<std::string> trackPrefixes() const override { return {"v", "g", "a"}; }
    // "Invalid Frame Rate" when the file's rate differs from the channel's.
    std::optional<ZUVProjectReaderAlert> validateReaderWithAlert() override;
    bool setAttributesForNode(ZUVProjectPlay &node, const std::string &trackPrefix) override;

    // The class-wide default in point: set from the user defaults
    // "useDefaultInPoint" and "defaultInPoint" when the class is first used, and
    // by the preferences. It is kept for them; no reading step applies it.
    static ZUVProjectTimecode::Ptr defaultInPoint();
    static void setDefaultInPoint(ZUVProjectTimecode::Ptr inPoint);

  private:
    static void initializeClass();
    bool fillVideoPlay(ZUVProjectPlay &node, std::optional<ZUVProjectFileMetadata> &metadata, std::string &name,
                       const ZUVProjectTimecode::Ptr &in, const ZUVProjectTimecode::Ptr &out,
                       const ZUVProjectTimecode::Ptr &length) const;
    void setFormatAttributes(ZUVProjectPlay &node) const;
    void setMetadataValues(ZUVProjectPlay &node, const ZUVProjectFileMetadata &metadata) const;

    mutable std::mutex forceDurationLock_;
    ZUVProjectTimecode::Ptr forceDuration_;
};

class ZUV_EXPORT ZUVAudioReader : public ZUVAVReader {
  public:
    static std::unique_ptr<ZUVAudioReader> readerWithFile(const std::string &path,
                                                          const ZUVProjectAttributeReaderExtendedAttributes *settings,
                                                          const ZUVMovieAttributes *attributes);
    using ZUVAVReader::ZUVAVReader;

    std::vector<std::string> trackPrefixes() const override { return {"a"}; }
    bool setAttributesForNode(ZUVProjectPlay &node, const std::string &trackPrefix) override;
};
