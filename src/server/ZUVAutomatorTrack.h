// ZUVAutomatorTrack: one output track of a channel ("v0", "g1", "a0", "e0"),
// with its name, visibility, infinite graphic, auto-hide colour and the uids
// of the engines that play it. Stored as a "track" element.
#pragma once

#include "platform/base/ZUVColor.h"
#include "model/ZUVProjectNode.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVAutomatorTrack {
  public:
    using Ptr = std::shared_ptr<ZUVAutomatorTrack>;

    static Ptr initWithIdentifier(const std::string &identifier, const std::string &name);
    // From a "track" element; a missing "visible" reads as visible.
    static Ptr initWithXML(const zuv::XMLNode &element);
    // "identifier", "name", "visible", then "infiniteGraphic", "master",
    // "slave" and "autoHideColour" when set.
    zuv::XMLNodePtr encodeToXML() const;

    const std::string &identifier() const { return identifier_; }
    std::string name() const;
    void setName(const std::string &name);
    std::optional<std::string> infiniteGraphic() const;
    void setInfiniteGraphic(const std::optional<std::string> &path);
    bool visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    std::optional<zuv::Color> autoHideColour() const;
    void setAutoHideColour(const std::optional<zuv::Color> &colour);
    // The engines by uid, as the document names them.
    std::optional<std::string> masterUID() const;
    void setMasterUID(const std::optional<std::string> &uid);
    std::optional<std::string> slaveUID() const;
    void setSlaveUID(const std::optional<std::string> &uid);
    // Nodes given to the engines directly, beside the stored schedule (the
    // emergency alerts); used on the channel thread only.
    std::vector<ZUVProjectNode::Ptr> &scheduledNodes() { return scheduledNodes_; }
    const std::vector<ZUVProjectNode::Ptr> &scheduledNodes() const { return scheduledNodes_; }

  private:
    std::string identifier_;
    mutable std::mutex mutex_; // the fields below are read from several threads
    std::string name_;
    std::optional<std::string> infiniteGraphic_, masterUID_, slaveUID_;
    std::optional<zuv::Color> autoHideColour_;
    bool visible_ = true;
    std::vector<ZUVProjectNode::Ptr> scheduledNodes_;
};
