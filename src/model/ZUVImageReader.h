// ZUVImageReader: still images (PNG, JPEG) become graphic plays.
#pragma once

#include "model/ZUVProjectAttributeReader.h"
#include "model/ZUVProjectNode.h"

#include <memory>
#include <string>

class ZUV_EXPORT ZUVImageReader : public ZUVProjectAttributeReader {
  public:
    static std::unique_ptr<ZUVImageReader> readerWithFile(const std::string &path);
    explicit ZUVImageReader(std::string path) : file_(std::move(path)) {}

    const std::string &file() const { return file_; }
    // The user default "defaultImageDuration" in seconds (30 when unset).
    ZUVProjectTimecode::Ptr duration() const override;
    // Name, duration, a hidden "Scale" input set to YES, and the image as a type 3 resource.
    bool setAttributesForNode(ZUVProjectPlay &node, const std::string &trackPrefix) override;
    std::vector<std::string> trackPrefixes() const override { return {"g"}; }
    std::optional<std::vector<ZUVProjectChapter>> chapters() const override { return std::nullopt; }
    std::optional<ZUVProjectReaderAlert> validateReaderWithAlert() override { return std::nullopt; }

  private:
    std::string file_;
};
