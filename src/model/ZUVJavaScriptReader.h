// ZUVJavaScriptReader: a script package ("jscomposition") becomes a script
// graphic with the inputs and stop frames its "config.xml" declares; a plain
// script file ("js") becomes an event script. Nothing read here is run.
#pragma once

#include "model/ZUVProjectAttributeReader.h"
#include "model/ZUVProjectNode.h"
#include "platform/base/ZUVXMLDocument.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVJavaScriptReader : public ZUVProjectAttributeReader {
  public:
    // A graphic reads "composition.js" (and "config.xml" when present) inside
    // its package; an event script reads the file itself. Nothing is run.
    static std::unique_ptr<ZUVJavaScriptReader> readerWithFile(const std::string &path, bool isGraphic);
    ZUVJavaScriptReader(std::string path, bool isGraphic);

    const std::string &file() const { return file_; }
    const std::optional<std::string> &script() const { return script_; }
    const zuv::XMLNodePtr &config() const { return config_; }
    bool isGraphic() const { return isGraphic_; }

    // The configuration's inputs as attributes by key; none without a script,
    // a configuration, or for an event script.
    std::optional<std::map<std::string, ZUVProjectAttribute::Ptr>> inputPortAttributes() const;
    static void setStopframes(const std::vector<zuv::XMLNodePtr> &stopframes, ZUVProjectNode &node);

    ZUVProjectTimecode::Ptr duration() const override;
    bool setAttributesForNode(ZUVProjectPlay &node, const std::string &trackPrefix) override;
    std::vector<std::string> trackPrefixes() const override { return {isGraphic_ ? "g" : "e"}; }
    std::optional<std::vector<ZUVProjectChapter>> chapters() const override { return std::nullopt; }
    std::optional<ZUVProjectReaderAlert> validateReaderWithAlert() override { return std::nullopt; }

  private:
    std::string file_;
    std::optional<std::string> script_;
    zuv::XMLNodePtr config_;
    bool isGraphic_;
};
