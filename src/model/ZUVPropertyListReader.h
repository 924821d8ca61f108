// ZUVPropertyListReader: a node description (a property list naming a live
// input, placeholder, gap or event script) becomes a play.
#pragma once

#include "model/ZUVProjectAttributeReader.h"
#include "model/ZUVProjectNode.h"

#include <memory>
#include <optional>
#include <string>

class ZUV_EXPORT ZUVPropertyListReader : public ZUVProjectAttributeReader {
  public:
    static std::unique_ptr<ZUVPropertyListReader> readerWithFile(const std::string &path);
    explicit ZUVPropertyListReader(std::string path);

    const std::string &file() const { return file_; }
    // The file's content, or none when it is no dictionary.
    const std::optional<zuv::Value> &dictionary() const { return dictionary_; }
    ZUVProjectTimecode::Ptr duration() const override;
    bool setAttributesForNode(ZUVProjectPlay &node, const std::string &trackPrefix) override;
    // "v" for live inputs, placeholders and gaps; "e" otherwise.
    std::vector<std::string> trackPrefixes() const override;
    std::optional<std::vector<ZUVProjectChapter>> chapters() const override { return std::nullopt; }
    std::optional<ZUVProjectReaderAlert> validateReaderWithAlert() override { return std::nullopt; }

  private:
    std::string type() const;
    std::string file_;
    std::optional<zuv::Value> dictionary_;
};
