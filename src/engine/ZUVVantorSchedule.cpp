// Schedule updates on the engine's schedule thread, the resource dictionary
// keyed by node UID, the look-ahead loading of graphics and the removal of a
// resource in step with the render stage; the infinite graphics of tracks.
#include "engine/ZUVVantor.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectResource.h"
#include "model/ZUVQTZReader.h"
#include "platform/base/ZUVStringHelpers.h"
#include "preview/ZUVVideoController.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr uint32_t kGraphicPreLoadSeconds = 60;
constexpr double kMasterTimecodeRetrySeconds = 0.5;

bool hasLowercaseExtension(const std::string &file, const std::string &extension) {
    const std::string suffix = "." + extension;
    return file.size() > suffix.size() && file.ends_with(suffix);
}

} // namespace

// ---- the resource dictionary ------------------------------------------------------------------

std::optional<ZUVVantor::Resource> ZUVVantor::resourceForUID(const std::string &uid) const {
    std::lock_guard<std::mutex> lock(resourcesMutex_);
    const auto found = resources_.find(uid);
    if (found == resources_.end()) return std::nullopt;
    return found->second;
}

void ZUVVantor::setResourceForUID(const std::string &uid, Resource resource) {
    std::lock_guard<std::mutex> lock(resourcesMutex_);
    resources_[uid] = std::move(resource);
}

// The resource leaves the dictionary under its lock and is released after it.
void ZUVVantor::dropResource(const std::string &uid) {
    std::optional<Resource> dropped;
    {
        std::lock_guard<std::mutex> lock(resourcesMutex_);
        const auto found = resources_.find(uid);
        if (found == resources_.end()) return;
        dropped = std::move(found->second);
        resources_.erase(found);
    }
}

std::shared_ptr<ZUVQuartzLocalComposition> ZUVVantor::createCompositionForFile(const std::string &path) const {
    return ZUVQuartzLocalComposition::create(path, renderContext_);
}

void ZUVVantor::loadComposition(ZUVQuartzLocalComposition &composition) const {
    std::shared_ptr<zuv::CompositionRenderer> renderer;
    if (renderContext_) renderer = renderContext_->quartzComposerRendererForFile(composition.file());
    if (!renderer) ZUVCSLog("Could not load Quartz Composition %s", composition.file().c_str());
    composition.setRenderer(std::move(renderer));
}

// ---- removal in step with the render stage ----------------------------------------------------

void ZUVVantor::removeResourceSchedule(const std::string &uid) {
    // Before the first "play" and after tear-down no render stage takes the
    // removal: it is done here, under the render lock.
    if (!stagesStarted_ || !stagesRunning()) {
        std::lock_guard<std::mutex> render(renderMutex_);
        ZUVCSLog("Removing QTZ resource with ID %s", uid.c_str());
        dropResource(uid);
        return;
    }
    std::unique_lock<std::mutex> lock(removeMutex_);
    removeRenderResource_ = uid;
    const bool taken = removeDone_.wait_for(lock, std::chrono::duration<double>(removeResourceWaitSeconds_),
                                            [&] { return !removeRenderResource_; });
    if (taken) return;
    removeRenderResource_.reset();
    lock.unlock();
    ZUVCSLogLevel(kZUVLogError, "Render stage did not take the removal of resource %s in %g seconds", uid.c_str(),
                  removeResourceWaitSeconds_);
    std::lock_guard<std::mutex> render(renderMutex_);
    dropResource(uid);
}

void ZUVVantor::checkRemoveResource() {
    std::lock_guard<std::mutex> lock(removeMutex_);
    if (!removeRenderResource_) return;
    ZUVCSLog("Removing QTZ resource with ID %s", removeRenderResource_->c_str());
    dropResource(*removeRenderResource_);
    removeRenderResource_.reset();
    removeDone_.notify_all();
}

// ---- updates ----------------------------------------------------------------------------------

void ZUVVantor::scheduleUpdate(const zuv::XMLNodePtr &document, const std::optional<std::string> &action) {
    if (!document) return;
    if (action) document->setAttribute("action", *action);
    if (!scheduleThread_) return;
    scheduleThread_->runLoop->performAsync([this, document] { scheduleUpdate(document); }, zuv::RunLoop::CommonModes,
                                           this);
}

void ZUVVantor::scheduleTrackCommand(const std::string &text) {
    ZUVCSLog("Scheduling track event %s", text.c_str());
    queueTrackEvent(text);
}

void ZUVVantor::scheduleUpdate(const zuv::XMLNodePtr &document) {
    if (!document) return;
    const std::string &root = document->name();
    const std::vector<ZUVVantorTrack::Ptr> all = tracks();
    if (root == "nodeUpdateAttribute") {
        for (const zuv::XMLNodePtr &node : document->elementsForName("node")) {
            const std::string *uid = node->attribute("id");
            const zuv::XMLNodePtr attribute = node->firstElementForName("attribute");
            const std::string *key = attribute ? attribute->attribute("key") : nullptr;
            if (!uid || !key) continue;
            if (std::none_of(all.begin(), all.end(),
                             [&](const ZUVVantorTrack::Ptr &track) { return track->updatedNodeWithID(*uid, *key); }))
                updateWorkflowAttribute(*uid, *key, *node);
        }
    } else if (root == "playlist") {
        {
            // Kept as it came: the tracks take its elements and change them.
            zuv::XMLNodePtr kept = document->copy();
            std::lock_guard<std::mutex> lock(scheduleMutex_);
            lastScheduleUpdate_ = std::move(kept);
            lastScheduleTime_ = ZUVProjectTimecode::now();
        }
        const std::string *actionText = document->attribute("action");
        const int32_t action = !actionText                ? ZUVVantorTrack::kUpdateAppend
                               : *actionText == "unblocked" ? ZUVVantorTrack::kUpdateReplaceAndUnblock
                               : *actionText == "replace"   ? ZUVVantorTrack::kUpdateReplace
                                                            : ZUVVantorTrack::kUpdateAppend;
        const std::vector<zuv::XMLNodePtr> elements = document->elementsForName("track");
        for (const ZUVVantorTrack::Ptr &track : all) {
            zuv::XMLNodePtr match;
            size_t matches = 0;
            for (const zuv::XMLNodePtr &element : elements) {
                const std::string *id = element->attribute("id");
                if (id && *id == track->identifier()) {
                    match = element;
                    ++matches;
                }
            }
            if (matches == 1) track->setTrack(match, action, true);
        }
        if (graphicLoadUntil_ && masterClock_ && masterClock_->hasTimecode())
            scheduleLoadResourcesFrom(masterClock_->currentTimecode(), *graphicLoadUntil_);
        for (const ZUVVantorTrack::Ptr &track : all) track->setLockUpdate(false);
    } else if (root == "loadResources") {
        for (const zuv::XMLNodePtr &node : document->elementsForName("node")) scheduleLoadResourceForNode(node);
    } else if (root == "removeResources") {
        for (const zuv::XMLNodePtr &node : document->elementsForName("node"))
            if (const std::string *uid = node->attribute("id")) removeResourceSchedule(*uid);
    } else if (root == "requestPulseInputPort") {
        const std::string *key = document->attribute("key");
        if (!key) return;
        std::vector<std::string> uids;
        for (const zuv::XMLNodePtr &node : document->elementsForName("node")) uids.push_back(node->stringValue());
        for (const ZUVVantorTrack::Ptr &track : all) {
            const std::optional<std::string> current = track->currentNodeUID();
            if (!current || std::find(uids.begin(), uids.end(), *current) == uids.end()) continue;
            ZUVProjectAttribute::Ptr port = ZUVProjectAttribute::boolAttribute(true, 0);
            port->setName(*key);
            track->setPulseInputPort(port);
        }
    }
}

// ---- loading ----------------------------------------------------------------------------------

void ZUVVantor::scheduleLoadResources() {
    if (!graphicLoadUntil_) {
        if (!masterClock_ || !masterClock_->hasTimecode()) {
            ZUVCSLog("No master timecode available yet, rescheduling load resources");
            scheduleLoadResourcesAfter(kMasterTimecodeRetrySeconds, 0);
            return;
        }
        graphicLoadUntil_ = masterClock_->currentTimecode().copy();
        ZUVCSLog("Master timecode available, starting load resources timer at %s",
                 graphicLoadUntil_->description().c_str());
        graphicLoadUntil_->addSeconds(kGraphicPreLoadSeconds);
        scheduleLoadResourcesAfter(kGraphicPreLoadSeconds, kGraphicPreLoadSeconds);
    }
    graphicLoadUntil_->addSeconds(kGraphicPreLoadSeconds);
    scheduleLoadResourcesFrom(masterClock_->currentTimecode(), *graphicLoadUntil_);
}

void ZUVVantor::scheduleLoadResourcesAfter(double seconds, double interval) {
    if (!scheduleThread_) return;
    scheduleThread_->runLoop->addTimer(
        zuv::RunLoopTimer::create(ZUVAbsoluteTimeGetCurrent() + seconds, interval,
                                  [this](zuv::RunLoopTimer &) { scheduleLoadResources(); }),
        zuv::RunLoop::CommonModes);
}

void ZUVVantor::scheduleLoadResourcesFrom(const ZUVProjectTimecode &from, const ZUVProjectTimecode &until) {
    std::vector<zuv::XMLNodePtr> nodes;
    for (const ZUVVantorTrack::Ptr &track : tracks()) {
        const std::string identifier = track->identifier();
        if (!identifier.empty() && (identifier[0] == 'g' || identifier[0] == 'e'))
            track->addPreloadResourcesTo(nodes, from, until);
    }
    for (const zuv::XMLNodePtr &node : nodes) scheduleLoadResourceForNode(node);
}

void ZUVVantor::scheduleLoadResourceForNode(const zuv::XMLNodePtr &node) {
    if (!node) return;
    const std::vector<zuv::XMLNodePtr> resources = node->elementsForName("resource");
    const std::string *uid = node->attribute("id");
    if (resources.size() != 1 || !uid) return;
    const std::string *typeText = resources[0]->attribute("type");
    const int32_t type = typeText ? std::atoi(typeText->c_str()) : -1;
    std::string file = ZUVProjectResource::absoluteGraphicFile(resources[0]->stringValue(), type);
    if (type == 0 || type == 10) {
        loadDecoderForNode(*uid, file, *node, type == 0);
        return;
    }
    if (resourceForUID(*uid)) return; // loaded once
    switch (type) {
    case 1: {
        if (hasLowercaseExtension(file, "composition")) file += "/Composition.qtz";
        ZUVCSLog("Loading QTZ file %s with ID %s", file.c_str(), uid->c_str());
        std::shared_ptr<ZUVQuartzLocalComposition> composition = createCompositionForFile(file);
        setResourceForUID(*uid, Resource{nullptr, composition, std::nullopt});
        loadComposition(*composition);
        break;
    }
    case 3:
    case 4: {
        // The application's own composition shows the still or the graphic movie.
        ZUVCSLog(type == 3 ? "Loading IMG file %s with ID %s" : "Loading GRAPHICMOV file %s with ID %s", file.c_str(),
                 uid->c_str());
        std::shared_ptr<ZUVQuartzLocalComposition> composition =
            createCompositionForFile(zuv::Bundle::main()->pathForResource(type == 3 ? "Image" : "GraphicMovie", "qtz"));
        setResourceForUID(*uid, Resource{nullptr, composition, std::nullopt});
        loadComposition(*composition);
        composition->setValueForInputKey(zuv::Value(file), type == 3 ? "Image_Location" : "Movie_Path");
        break;
    }
    case 6: {
        ZUVCSLog("Loading Script Event with ID %s", uid->c_str());
        if (const ZUVProjectAttribute::Ptr script =
                ZUVVantorTrack::attributeForKeyForElement(zuvNodeEventScriptKey, node.get()))
            setResourceForUID(*uid, Resource{nullptr, nullptr, script->stringValue().value_or("")});
        break;
    }
    case 7:
    case 8: loadScriptGraphicForNode(*uid, file, type); break;
    case 11:
    case 12: loadEventObjectForNode(*uid, file, *node, type); break;
    default: break;
    }
}

// A clip's decoder is made once and prepared at the node's in point, its cued
// mark kept. A new decoder is prepared before a stage can find it. A decoder a
// track plays already is left alone: preparing it again would move the picture
// on air; the hand-over lock keeps a stage from taking it on meanwhile.
void ZUVVantor::loadDecoderForNode(const std::string &uid, const std::string &file, const zuv::XMLNode &node,
                                   bool shouldHaveVideo) {
    if (file.empty()) return;
    const ZUVProjectTimecode::Ptr inPoint = ZUVVantorTrack::timecodeFromElement(&node, zuvNodeInPointKey);
    const auto prepare = [&inPoint](ZUVVideoController &controller) {
        const bool cued = controller.cued();
        controller.prepareToReadAtTimecode(inPoint ? *inPoint : ZUVProjectTimecode(), nullptr);
        controller.setCued(cued);
    };
    std::shared_ptr<ZUVVideoController> controller;
    if (const std::optional<Resource> loaded = resourceForUID(uid)) controller = loaded->controller;
    if (!controller) {
        controller = decoderForFile(file, nullptr, ZUVVantorTrack::attributeForKeyForElement(zuvNodeCodecKey, &node),
                                    ZUVVantorTrack::attributeForKeyForElement(zuvNodeGrowingKey, &node), false,
                                    shouldHaveVideo);
        if (!controller) return;
        prepare(*controller);
        // One stored meanwhile (by a stage starting the node) is that one's.
        storeControllerUnlessLoaded(uid, controller);
        return;
    }
    std::lock_guard<std::mutex> handOver(controller->handOverLock());
    for (const ZUVVantorTrack::Ptr &track : tracks())
        if (track->videoController() == controller) return;
    prepare(*controller);
}

// ---- infinite graphics ------------------------------------------------------------------------

namespace {

// The last path component's extension in lower case ("" without one); a
// package path may end in "/".
// The extension of a file or of a package folder named with a slash at its end.
std::string packageExtension(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return zuv::lowercaseExtension(path);
}

// The time from a composition's single stop frame to its end: the track fades
// out that long before a trigger. None unless the reader reports exactly one.
ZUVProjectTimecode::Ptr fadeOutOfComposition(ZUVQTZReader &reader) {
    const std::optional<zuv::Value::Array> stopFrames = reader.stopframes();
    if (!stopFrames || stopFrames->size() != 1) return nullptr;
    const ZUVProjectTimecode::Ptr duration = reader.duration();
    if (!duration) return nullptr;
    const ZUVProjectTimecode stop = ZUVProjectTimecode::withSeconds(ZUVQTZReader::stopframeTime(stopFrames->front()));
    return ZUVProjectTimecode::timecodeSubtracting(stop, *duration, true);
}

} // namespace

void ZUVVantor::loadInfiniteGraphic(const std::string &identifier, const std::optional<std::string> &path) {
    for (const ZUVVantorTrack::Ptr &track : tracks()) {
        if (track->identifier() != identifier) continue;
        if (path && track->infinite() && !track->removeInfinite() && track->infiniteGraphicFile() == *path) {
            ZUVCSLog("Ignore infinite graphic %s on track %s as it has already been loaded.", path->c_str(),
                     identifier.c_str());
            continue;
        }
        // Only an infinite graphic goes: a graphic the track plays from its playlist stays.
        if (!path) {
            if (track->infinite()) track->setRemoveInfinite(true);
            continue;
        }
        const std::string extension = packageExtension(*path);
        if (extension == "jscomposition") {
            loadInfiniteScriptGraphic(*track, *path);
            continue;
        }
        const bool picture = extension == "jpg" || extension == "png";
        std::string file = *path;
        std::unique_ptr<ZUVQTZReader> reader;
        if (picture) {
            const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
            file = bundle ? bundle->pathForResource("Image", "qtz") : std::string();
            if (file.empty()) {
                ZUVCSLogLevel(kZUVLogError, "Could not load the picture %s on track %s: the Image composition is missing",
                              path->c_str(), identifier.c_str());
                if (track->infinite()) track->setRemoveInfinite(true);
                continue;
            }
        } else if (extension == "composition") {
            reader = ZUVCompositionReader::readerWithFile(*path, nullptr);
            file = reader->compositionPath();
        }
        if (!reader) reader = ZUVQTZReader::readerWithFile(file, nullptr);
        const ZUVProjectTimecode::Ptr fadeOut = fadeOutOfComposition(*reader);

        ZUVCSLog("Loading infinite graphic %s on track %s", path->c_str(), identifier.c_str());
        std::shared_ptr<ZUVQuartzLocalComposition> composition = createCompositionForFile(file);
        loadComposition(*composition);
        if (picture) composition->setValueForInputKey(zuv::Value(*path), "Image_Location");
        composition->setTime(0);
        std::shared_ptr<ZUVQuartzComposition> replaced;
        // The render stage sees the whole change or none of it.
        if (renderContext_) renderContext_->lock();
        replaced = track->composition();
        track->setComposition(composition);
        track->setCurrentPath(*path);
        track->setFadeOut(fadeOut);
        track->setRemoveInfinite(false);
        track->setInfinite(true);
        if (renderContext_) renderContext_->unlock();
        // A replaced composition lets go of its GL objects outside the lock.
        replaced.reset();
    }
}
