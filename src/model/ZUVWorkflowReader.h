// ZUVWorkflowReader: a workflow project ("wkp") becomes a workflow play whose
// attributes are the input ports of the project's first workflow.
#pragma once

#include "model/ZUVProjectAttributeReader.h"
#include "model/ZUVProjectNode.h"
#include "platform/workflow/ZUVNKDURNIXDaemonClient.h"

#include <memory>
#include <string>

class ZUV_EXPORT ZUVWorkflowReader : public ZUVProjectAttributeReader {
  public:
    static std::unique_ptr<ZUVWorkflowReader> readerWithFile(const std::string &path,
                                                             ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes);
    ZUVWorkflowReader(std::string path, ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes)
        : file_(std::move(path)), extendedAttributes_(extendedAttributes) {}

    // Takes the shared daemon client once and asks it to load the project; the
    // reader reads the workflow without waiting for the completion.
    void ensureLoaded();
    const std::shared_ptr<ZUVNKDURNIXDaemonClient> &client() const { return client_; }
    // Reads the workflow from a client whose daemon runs the project already
    // (a daemon spawned for it) instead of the shared client.
    void setClient(std::shared_ptr<ZUVNKDURNIXDaemonClient> client) { client_ = std::move(client); }
    const std::string &file() const { return file_; }
    ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes() const { return extendedAttributes_; }

    // 30 seconds when the workflow has an "eventEnd" trigger input, else one frame.
    ZUVProjectTimecode::Ptr duration() const override;
    // Name, resource and duration, and one "wkp<i>" attribute per value input port.
    bool setAttributesForNode(ZUVProjectPlay &node, const std::string &trackPrefix) override;
    std::vector<std::string> trackPrefixes() const override { return {"e"}; }
    std::optional<std::vector<ZUVProjectChapter>> chapters() const override { return std::nullopt; }
    std::optional<ZUVProjectReaderAlert> validateReaderWithAlert() override { return std::nullopt; }

  private:
    std::shared_ptr<ZUVNKWorkflow> workflow() const;
    std::string file_;
    std::shared_ptr<ZUVNKDURNIXDaemonClient> client_;
    ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes_;
};
