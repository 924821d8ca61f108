// ZUVProjectNodeReader: the reader of saved node files (node XML whose root is
// a "node" element) from library folders. Saved nodes go to event tracks only.
#pragma once

#include "model/ZUVProjectAttributeReader.h"
#include "model/ZUVProjectNode.h"

#include <memory>
#include <string>

class ZUV_EXPORT ZUVProjectNodeReader : public ZUVProjectAttributeReader {
  public:
    // None when the file cannot be read, is no XML (parsed with the size and
    // depth caps, no network, no entities), has another root element, or holds
    // no node of a known class.
    static std::unique_ptr<ZUVProjectNodeReader> readerWithFile(const std::string &path);

    const std::string &file() const { return file_; }
    const ZUVProjectNode::Ptr &templateNode() const { return templateNode_; }

    // Copies of the template's attributes, the file's name, and a play template's resource.
    bool setAttributesForNode(ZUVProjectPlay &node, const std::string &trackPrefix) override;
    std::vector<std::string> trackPrefixes() const override { return {"e"}; }
    ZUVProjectTimecode::Ptr duration() const override;
    std::optional<std::vector<ZUVProjectChapter>> chapters() const override { return std::vector<ZUVProjectChapter>{}; }
    std::optional<ZUVProjectReaderAlert> validateReaderWithAlert() override { return std::nullopt; }

  private:
    ZUVProjectNodeReader(std::string file, ZUVProjectNode::Ptr templateNode)
        : file_(std::move(file)), templateNode_(std::move(templateNode)) {}

    std::string file_;
    ZUVProjectNode::Ptr templateNode_;
};
