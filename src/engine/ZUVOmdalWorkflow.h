// ZUVOmdalWorkflow: a workflow item of the schedule, run by a workflow daemon
// of the Omdal platform. The daemon is spawned for the workflow file when the
// object is made; the item's attributes "ocp0", "ocp1", ... feed the input
// ports of the daemon's first workflow by index, and the item's start and end
// on air fire its event ports "eventStart" and "eventEnd".
#pragma once

#include "preview/ZUVFrame.h"
#include "preview/ZUVGraphicRenderProtocol.h"
#include "platform/workflow/ZUVNKDURNIXDaemonClient.h"
#include "platform/workflow/ZUVNKOmdalDaemonSpawner.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ZUVVantorTrack;

class ZUV_EXPORT ZUVOmdalWorkflow : public ZUVFrameEventObject, public std::enable_shared_from_this<ZUVOmdalWorkflow> {
  public:
    using Ptr = std::shared_ptr<ZUVOmdalWorkflow>;
    // The attribute key of an input port's value: "ocp" and the port's index.
    static std::string inputPortKey(int index) { return "ocp" + std::to_string(index); }

    // Keeps the file and spawns its daemon; once the daemon runs the project,
    // the default attributes (when given) become the attributes and feed the
    // input ports.
    static Ptr initWithFile(const std::string &file, std::optional<ZUVAttributeDictionary> defaultAttributes,
                            ZUVNKOmdalDaemonSpawner &spawner = ZUVNKOmdalDaemonSpawner::sharedSpawner());
    ~ZUVOmdalWorkflow() override;

    // The item starts playing: its attributes (all of the track's) feed the input ports.
    void startPlayingOnTrack(const ZUVVantorTrack &track);
    void startPlayingWithAttributes(ZUVAttributeDictionary attributes);
    // Sends the attribute values to the first workflow's input ports by their
    // value type: 0 a boolean, 1 and 2 an integer, 4 a double, 5 the text.
    void updateInputPorts();
    // "eventStart" (start) or "eventEnd" of the first workflow.
    void trigger(bool start) override;
    // Lets the file and attributes go and ends the daemon (on the main thread:
    // the daemon may take a moment to agree).
    void cleanUp() override;

    std::string resourcePath() const;
    ZUVAttributeDictionary attributes() const;
    void setAttributes(ZUVAttributeDictionary attributes);
    // One attribute changed while the item plays.
    void setAttributeForKey(const std::string &key, ZUVProjectAttribute::Ptr attribute);
    std::shared_ptr<ZUVNKDURNIXDaemonClient> client() const;
    // The daemon runs the project (the default attributes were applied).
    bool projectStarted() const { return projectStarted_.load(); }

  private:
    ZUVOmdalWorkflow() = default;
    std::string name() const; // the file's name without extension
    void projectDidStart(const std::optional<ZUVAttributeDictionary> &defaults);

    mutable std::mutex mutex_;
    std::string resourcePath_;
    ZUVAttributeDictionary attributes_;
    std::shared_ptr<ZUVNKDURNIXDaemonClient> client_;
    std::atomic<bool> projectStarted_{false};
};
