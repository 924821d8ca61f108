// ZUVMovieReader: movies become clips on video tracks (with in and out
// points, fades, volume and format attributes), graphic clips on graphic
// tracks, or audio plays. A movie that is still being recorded becomes a
// placeholder outside live playout.
#pragma once

#include "model/ZUVAVReader.h"

#include <memory>
#include <mutex>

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
