// ZUVVantorSchedule: the engine's schedule updates and its resources. Applies
// the channel server's update documents on the schedule thread, keeps the
// resources of nodes by UID (decoders, compositions, event scripts, script
// graphics, workflows and recordings), loads the graphics of the look-ahead
// window ahead of their time, removes a resource in step with the render
// stage, and gives tracks their infinite graphics.
//
// The resource dictionary is read and changed under its own lock, never held
// while a decoder starts or a frame renders. The kept update document and
// its arrival share the engine's schedule lock.
#pragma once

#include "engine/ZUVQuartzLocalComposition.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"
#include "preview/ZUVFrame.h"
#include "preview/ZUVScriptGraphic.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ZUVVantor;
class ZUVVideoController;

class ZUV_EXPORT ZUVVantorSchedule {
  public:
    // What the engine keeps for a node under its UID: a decoder, a
    // composition, an event script, or a workflow or ingest recording.
    struct Resource {
        std::shared_ptr<ZUVVideoController> controller;
        std::shared_ptr<ZUVQuartzComposition> composition;
        std::optional<std::string> script;
        std::shared_ptr<ZUVScriptGraphic> scriptGraphic = nullptr;
        std::shared_ptr<ZUVFrameEventObject> event = nullptr;
    };
    // The longest a removal waits for the render stage to take it.
    static constexpr double kRemoveResourceWaitSeconds = 5.0;

    explicit ZUVVantorSchedule(ZUVVantor &engine) : engine_(engine) {}
    ZUVVantorSchedule(const ZUVVantorSchedule &) = delete;
    ZUVVantorSchedule &operator=(const ZUVVantorSchedule &) = delete;

    // ---- updates ----
    // Applies one update document ("nodeUpdateAttribute", "playlist",
    // "loadResources", "removeResources", "requestPulseInputPort"); schedule thread.
    void scheduleUpdate(const zuv::XMLNodePtr &document);
    // Sets the root's "action" when one is given and applies the document on
    // the schedule thread without waiting.
    void scheduleUpdate(const zuv::XMLNodePtr &document, const std::optional<std::string> &action);
    // "infiniteTrack": every track of the identifier gets the graphic of the
    // path (a picture through the "Image" composition, a composition package
    // or a composition file), keeps it when it shows that path already, or,
    // without a path, lets its infinite graphic go at the next render.
    void loadInfiniteGraphic(const std::string &identifier, const std::optional<std::string> &path);

    // ---- loading ahead (schedule thread) ----
    // The look-ahead step: the graphics and events of the next minute are loaded.
    void scheduleLoadResources();
    // The look-ahead step once after the delay, then every interval (0: once).
    void scheduleLoadResourcesAfter(double seconds, double interval);
    void scheduleLoadResourcesFrom(const ZUVProjectTimecode &from, const ZUVProjectTimecode &until);
    // Loads the resource of a node element that has exactly one resource child.
    void scheduleLoadResourceForNode(const zuv::XMLNodePtr &node);

    // ---- the resource dictionary (any thread) ----
    std::optional<Resource> resourceForUID(const std::string &uid) const;
    void setResourceForUID(const std::string &uid, Resource resource);
    // Takes the resource out of the dictionary; the caller decides where it is released.
    std::optional<Resource> takeResource(const std::string &uid);
    // Stores the decoder unless one is there already; answers the one stored.
    std::shared_ptr<ZUVVideoController>
    storeControllerUnlessLoaded(const std::string &uid, std::shared_ptr<ZUVVideoController> controller);
    // Takes every script graphic out of the dictionary (tear-down).
    std::vector<std::shared_ptr<ZUVScriptGraphic>> takeScriptGraphics();
    // A new local composition on the render context (caller owns it), and its renderer.
    std::shared_ptr<ZUVQuartzLocalComposition> createCompositionForFile(const std::string &path) const;
    void loadComposition(ZUVQuartzLocalComposition &composition) const;

    // ---- removal in step with the render stage ----
    // Drops a node's resource without pulling it from under the render stage:
    // while the render stage runs it takes the removal at the start of its
    // next frame (waited for up to kRemoveResourceWaitSeconds); otherwise it is
    // removed here under the render lock.
    void removeResourceSchedule(const std::string &uid);
    // The render stage's half of a removal; with renderMutex held.
    void checkRemoveResource();
    void setRemoveResourceWaitSeconds(double seconds) { removeResourceWaitSeconds_ = seconds; }

  private:
    void dropResource(const std::string &uid);
    void loadDecoderForNode(const std::string &uid, const std::string &file, const zuv::XMLNode &node,
                            bool shouldHaveVideo);
    // A node's workflow or recording is made when its resource is loaded.
    void loadEventObjectForNode(const std::string &uid, const std::string &file, const zuv::XMLNode &node,
                                int32_t type);
    // A changed attribute of a node no track plays goes to its workflow.
    void updateWorkflowAttribute(const std::string &uid, const std::string &key, const zuv::XMLNode &node);

    ZUVVantor &engine_;
    mutable std::mutex resourcesMutex_;
    std::map<std::string, Resource> resources_;
    // The removal handed to the render stage (under removeMutex_).
    std::mutex removeMutex_;
    std::condition_variable removeDone_;
    std::optional<std::string> removeRenderResource_;
    double removeResourceWaitSeconds_ = kRemoveResourceWaitSeconds;
    // The look-ahead window's end; none before the first look-ahead step (schedule thread).
    ZUVProjectTimecode::Ptr graphicLoadUntil_;
};
