/*
 * Turns schedule documents into track changes and keeps a dictionary from node uid to loaded
 * resource, be it a decoder, composition, script or event object. Updates are posted to the
 * engine's schedule thread, where the root element's name picks the action: attribute change,
 * playlist, load, removal or pulse. A timer follows the master clock and loads what the graphic
 * and event tracks will need soon, through the same per-node loader the documents use. The
 * dictionary has its own mutex, as other stages use it too. Removal is a hand-shake: the uid is
 * posted, the render stage drops it between its own steps, and the poster waits with a time limit.
 */
#include "engine/ZUVVantorSchedule.h"

#include "engine/ZUVEmvarRecorder.h"
#include "engine/ZUVOmdalWorkflow.h"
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

// Both the period of the load timer and the step by which the window's end moves on, so the window
// keeps its lead over the clock.
constexpr uint32_t kGraphicPreLoadSeconds = 60;
constexpr double kMasterTimecodeRetrySeconds = 0.5;

// Case-sensitive, and a bare extension does not count: "a.composition" matches, while
// ".composition", "a.COMPOSITION" and "a.composition/" do not.
bool hasLowercaseExtension(const std::string &file, const std::string &extension) {
    const std::string suffix = "." + extension;
    return file.size() > suffix.size() && file.ends_with(suffix);
}

} // namespace

// ---- the resource dictionary ------------------------------------------------------------------

std::optional<ZUVVantorSchedule::Resource> ZUVVantorSchedule::resourceForUID(const std::string &uid) const {
    // Hands out a copy made under the lock, so the caller's shared pointers stay valid even if the
    // entry is removed right after.
    std::lock_guard<std::mutex> lock(resourcesMutex_);
    const auto found = resources_.find(uid);
    if (found == resources_.end()) return std::nullopt;
    return found->second;
}

// Replaces the whole entry, not single members: whatever was held under the uid before goes.
void ZUVVantorSchedule::setResourceForUID(const std::string &uid, Resource resource) {
    std::lock_guard<std::mutex> lock(resourcesMutex_);
    resources_[uid] = std::move(resource);
}

// The first controller stored wins. The caller gets back the one in the dictionary, which may not
// be the one it passed in, and the other members of an existing entry stay as they are. Looking
// the uid up creates an entry when there is none.
std::shared_ptr<ZUVVideoController>
ZUVVantorSchedule::storeControllerUnlessLoaded(const std::string &uid,
                                               std::shared_ptr<ZUVVideoController> controller) {
    std::lock_guard<std::mutex> lock(resourcesMutex_);
    Resource &resource = resources_[uid];
    if (!resource.controller) resource.controller = std::move(controller);
    return resource.controller;
}

// Look-up and removal happen under one lock, so of two callers asking for the same uid only one
// gets the resource; the other gets nullopt.
std::optional<ZUVVantorSchedule::Resource> ZUVVantorSchedule::takeResource(const std::string &uid) {
    std::lock_guard<std::mutex> lock(resourcesMutex_);
    const auto found = resources_.find(uid);
    if (found == resources_.end()) return std::nullopt;
    Resource taken = std::move(found->second);
    resources_.erase(found);
    return taken;
}

std::vector<std::shared_ptr<ZUVScriptGraphic>> ZUVVantorSchedule::takeScriptGraphics() {
    std::vector<std::shared_ptr<ZUVScriptGraphic>> graphics;
    std::lock_guard<std::mutex> lock(resourcesMutex_);
    // No increment in the loop header: erase() already returns the next entry, so stepping on as
    // well would skip one. Entries without a script graphic stay; the others leave the dictionary
    // whole.
    for (auto entry = resources_.begin(); entry != resources_.end();) {
        if (!entry->second.scriptGraphic) {
            ++entry;
            continue;
        }
        graphics.push_back(std::move(entry->second.scriptGraphic));
        entry = resources_.erase(entry);
    }
    return graphics;
}

// The resource leaves the dictionary under its lock and is released after it.
void ZUVVantorSchedule::dropResource(const std::string &uid) {
    // Declared outside the inner block so that it outlives the lock guard. An unknown uid leaves
    // it empty and nothing happens.
    std::optional<Resource> dropped;
    {
        std::lock_guard<std::mutex> lock(resourcesMutex_);
        const auto found = resources_.find(uid);
        if (found == resources_.end()) return;
        dropped = std::move(found->second);
        resources_.erase(found);
    }
}

// Makes the composition without a renderer; loadComposition supplies that in a second step, which
// lets callers store the composition in between.
std::shared_ptr<ZUVQuartzLocalComposition>
ZUVVantorSchedule::createCompositionForFile(const std::string &path) const {
    return ZUVQuartzLocalComposition::create(path, engine_.renderContext_);
}

// When there is no render context or the file does not load, the composition is given a null
// renderer and the failure is only logged. Callers get no result to test, and a composition
// already in the dictionary stays there.
void ZUVVantorSchedule::loadComposition(ZUVQuartzLocalComposition &composition) const {
    std::shared_ptr<zuv::CompositionRenderer> renderer;
    if (engine_.renderContext_)
        renderer = engine_.renderContext_->quartzComposerRendererForFile(composition.file());
    if (!renderer) ZUVCSLog("Could not load Quartz Composition %s", composition.file().c_str());
    composition.setRenderer(std::move(renderer));
}

// ---- removal in step with the render stage ----------------------------------------------------

void ZUVVantorSchedule::removeResourceSchedule(const std::string &uid) {
    // Before the first "play" and after tear-down no render stage takes the
    // removal: it is done here, under the render lock.
    if (!engine_.stages_->stagesStarted() || !engine_.stagesRunning()) {
        std::lock_guard<std::mutex> render(engine_.renderMutex_);
        ZUVCSLog("Removing QTZ resource with ID %s", uid.c_str());
        dropResource(uid);
        return;
    }
    // removeRenderResource_ is the hand-over slot: set here, emptied by checkRemoveResource once
    // the resource is gone. The wait gives removeMutex_ back while it sleeps, without which the
    // render stage could not get at the slot, and its predicate makes a spurious wake-up harmless.
    std::unique_lock<std::mutex> lock(removeMutex_);
    removeRenderResource_ = uid;
    const bool taken = removeDone_.wait_for(lock, std::chrono::duration<double>(removeResourceWaitSeconds_),
                                            [&] { return !removeRenderResource_; });
    if (taken) return;
    // Timed out with the slot still full. Emptying it first keeps a late render stage from taking
    // the same uid again, perhaps after it has been loaded anew. removeMutex_ is then released
    // before the render lock is taken: a thread holding the render lock while it waits in
    // checkRemoveResource would otherwise deadlock with this one.
    removeRenderResource_.reset();
    lock.unlock();
    ZUVCSLogLevel(kZUVLogError, "Render stage did not take the removal of resource %s in %g seconds", uid.c_str(),
                  removeResourceWaitSeconds_);
    std::lock_guard<std::mutex> render(engine_.renderMutex_);
    dropResource(uid);
}

// The render stage's half of removeResourceSchedule; with nothing posted it costs one lock. Lock
// order here is removeMutex_, then resourcesMutex_ inside dropResource.
void ZUVVantorSchedule::checkRemoveResource() {
    std::lock_guard<std::mutex> lock(removeMutex_);
    if (!removeRenderResource_) return;
    ZUVCSLog("Removing QTZ resource with ID %s", removeRenderResource_->c_str());
    // dropResource reads the uid through a reference into the slot, so the reset has to come after
    // it. Notifying last means the waiting thread returns only when the resource has left the
    // dictionary.
    dropResource(*removeRenderResource_);
    removeRenderResource_.reset();
    removeDone_.notify_all();
}

// ---- updates ----------------------------------------------------------------------------------

void ZUVVantorSchedule::scheduleUpdate(const zuv::XMLNodePtr &document,
                                       const std::optional<std::string> &action) {
    if (!document) return;
    // Written into the caller's own document, not a copy, and the posted block reads that same
    // document later on the schedule thread. The caller should not change it after this call.
    if (action) document->setAttribute("action", *action);
    // Without a schedule thread the update is dropped, not run on the calling thread.
    if (!engine_.scheduleThread()) return;
    engine_.scheduleThread()->runLoop->performAsync([this, document] { scheduleUpdate(document); },
                                                    zuv::RunLoop::CommonModes, &engine_);
}

void ZUVVantorSchedule::scheduleUpdate(const zuv::XMLNodePtr &document) {
    if (!document) return;
    const std::string &root = document->name();
    // One snapshot of the track list serves the whole update. A root name that matches none of the
    // branches below changes nothing.
    const std::vector<ZUVVantorTrack::Ptr> all = engine_.tracks();
    if (root == "nodeUpdateAttribute") {
        for (const zuv::XMLNodePtr &node : document->elementsForName("node")) {
            const std::string *uid = node->attribute("id");
            const zuv::XMLNodePtr attribute = node->firstElementForName("attribute");
            const std::string *key = attribute ? attribute->attribute("key") : nullptr;
            if (!uid || !key) continue;
            // none_of is used for its side effect: each track is offered the change until one
            // takes it, and later tracks are not asked. Only when no track knows the node, or
            // there are no tracks, does the change go to a workflow object in the dictionary.
            if (std::none_of(all.begin(), all.end(),
                             [&](const ZUVVantorTrack::Ptr &track) { return track->updatedNodeWithID(*uid, *key); }))
                updateWorkflowAttribute(*uid, *key, *node);
        }
    } else if (root == "playlist") {
        {
            // Kept as it came: the tracks take its elements and change them.
            zuv::XMLNodePtr kept = document->copy();
            // The copy is made before locking, so others waiting for scheduleMutex_ are held up
            // only while the pointer and the time are stored.
            std::lock_guard<std::mutex> lock(engine_.scheduleMutex_);
            engine_.lastScheduleUpdate_ = std::move(kept);
            engine_.lastScheduleTime_ = ZUVProjectTimecode::now();
        }
        const std::string *actionText = document->attribute("action");
        // A missing or unknown action counts as append, the choice that does not replace what a
        // track already has.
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
            // A track takes its element only when exactly one carries its identifier. With none it
            // keeps its playlist, and with two, say both "g1", the update is ambiguous and the
            // track is passed over.
            if (matches == 1) track->setTrack(match, action, true);
        }
        // Items new in this playlist may start before the next timer tick, up to a minute away, so
        // the current window is gone through again at once. Its end is not moved; before the timer
        // has opened a window there is nothing to do.
        if (graphicLoadUntil_ && engine_.masterClock_ && engine_.masterClock_->hasTimecode())
            scheduleLoadResourcesFrom(engine_.masterClock_->currentTimecode(), *graphicLoadUntil_);
        // Done for every track, matched or not, and only after the pre-load has read the new
        // playlists.
        for (const ZUVVantorTrack::Ptr &track : all)
            track->setLockUpdate(false);
    } else if (root == "loadResources") {
        for (const zuv::XMLNodePtr &node : document->elementsForName("node")) scheduleLoadResourceForNode(node);
    } else if (root == "removeResources") {
        // Each removal may block the schedule thread for up to removeResourceWaitSeconds_, so a
        // list of three that the render stage does not take can hold it for three times that, plus
        // the waits for the render lock.
        for (const zuv::XMLNodePtr &node : document->elementsForName("node"))
            if (const std::string *uid = node->attribute("id")) removeResourceSchedule(*uid);
    } else if (root == "requestPulseInputPort") {
        const std::string *key = document->attribute("key");
        if (!key) return;
        std::vector<std::string> uids;
        // Here the uid is the node's text, not its "id" attribute as in the other documents.
        for (const zuv::XMLNodePtr &node : document->elementsForName("node")) uids.push_back(node->stringValue());
        for (const ZUVVantorTrack::Ptr &track : all) {
            const std::optional<std::string> current = track->currentNodeUID();
            // Only a track whose current node is in the list gets the pulse; a node still waiting
            // in a playlist is ignored.
            if (!current || std::find(uids.begin(), uids.end(), *current) == uids.end()) continue;
            // A new attribute for each track, so tracks do not share one. While a track holds a
            // pulse port, ZUVVantorRender does not treat it as only drawing its clip and so does
            // not leave it out as hidden.
            ZUVProjectAttribute::Ptr port = ZUVProjectAttribute::boolAttribute(true, 0);
            port->setName(*key);
            track->setPulseInputPort(port);
        }
    }
}

// ---- loading ----------------------------------------------------------------------------------

void ZUVVantorSchedule::scheduleLoadResources() {
    // An empty graphicLoadUntil_ means the master clock has not given a timecode yet. Until it
    // does, each call sets one further timer with interval 0 and returns; the first call that
    // finds a timecode opens the window and starts the repeating timer.
    if (!graphicLoadUntil_) {
        if (!engine_.masterClock_ || !engine_.masterClock_->hasTimecode()) {
            ZUVCSLog("No master timecode available yet, rescheduling load resources");
            scheduleLoadResourcesAfter(kMasterTimecodeRetrySeconds, 0);
            return;
        }
        graphicLoadUntil_ = engine_.masterClock_->currentTimecode().copy();
        ZUVCSLog("Master timecode available, starting load resources timer at %s",
                 graphicLoadUntil_->description().c_str());
        graphicLoadUntil_->addSeconds(kGraphicPreLoadSeconds);
        // Control goes on below after this, so the first call moves the end twice. Starting at
        // 10:00:00 it becomes 10:01:00, then 10:02:00, and that stretch is loaded at once; the
        // tick at 10:01:00 moves it to 10:03:00. Each tick thus looks about two minutes ahead, and
        // successive windows overlap by one.
        scheduleLoadResourcesAfter(kGraphicPreLoadSeconds, kGraphicPreLoadSeconds);
    }
    graphicLoadUntil_->addSeconds(kGraphicPreLoadSeconds);
    scheduleLoadResourcesFrom(engine_.masterClock_->currentTimecode(), *graphicLoadUntil_);
}

void ZUVVantorSchedule::scheduleLoadResourcesAfter(double seconds, double interval) {
    // Without a schedule thread no timer is set, and so the chain of retries ends here.
    if (!engine_.scheduleThread()) return;
    engine_.scheduleThread()->runLoop->addTimer(
        zuv::RunLoopTimer::create(ZUVAbsoluteTimeGetCurrent() + seconds, interval,
                                  [this](zuv::RunLoopTimer &) { scheduleLoadResources(); }),
        zuv::RunLoop::CommonModes);
}

void ZUVVantorSchedule::scheduleLoadResourcesFrom(const ZUVProjectTimecode &from,
                                                  const ZUVProjectTimecode &until) {
    std::vector<zuv::XMLNodePtr> nodes;
    for (const ZUVVantorTrack::Ptr &track : engine_.tracks()) {
        const std::string identifier = track->identifier();
        // Only tracks whose identifier begins with 'g' or 'e' are pre-loaded; video tracks, which
        // begin with 'v', are not. Nodes are gathered from all tracks first and loaded afterwards.
        if (!identifier.empty() && (identifier[0] == 'g' || identifier[0] == 'e'))
            track->addPreloadResourcesTo(nodes, from, until);
    }
    for (const zuv::XMLNodePtr &node : nodes) scheduleLoadResourceForNode(node);
}

void ZUVVantorSchedule::scheduleLoadResourceForNode(const zuv::XMLNodePtr &node) {
    if (!node) return;
    const std::vector<zuv::XMLNodePtr> resources = node->elementsForName("resource");
    const std::string *uid = node->attribute("id");
    // A node needs an id and exactly one resource element; anything else is skipped without a log
    // entry.
    if (resources.size() != 1 || !uid) return;
    const std::string *typeText = resources[0]->attribute("type");
    // A missing type becomes -1, which no case below handles, so such a node loads nothing.
    const int32_t type = typeText ? std::atoi(typeText->c_str()) : -1;
    std::string file = ZUVProjectResource::absoluteGraphicFile(resources[0]->stringValue(), type);
    // Decoders branch off before the look-up below because one that is already loaded may still
    // have to be prepared again at the node's in point. The last argument asks for video with type
    // 0 and not with type 10.
    if (type == 0 || type == 10) {
        loadDecoderForNode(*uid, file, *node, type == 0);
        return;
    }
    if (resourceForUID(*uid)) return; // loaded once
    switch (type) {
    case 1: {
        // A composition package is a folder, and the renderer needs the file inside:
        // "Title.composition" becomes "Title.composition/Composition.qtz".
        if (hasLowercaseExtension(file, "composition")) file += "/Composition.qtz";
        ZUVCSLog("Loading QTZ file %s with ID %s", file.c_str(), uid->c_str());
        std::shared_ptr<ZUVQuartzLocalComposition> composition = createCompositionForFile(file);
        // Stored before it is loaded, so the uid is already answered for while the load runs.
        // Whoever finds it in that time sees a composition without a renderer.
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
        // The node's file is not the composition but an input to it, and is set only once the
        // composition has been given its renderer.
        composition->setValueForInputKey(zuv::Value(file), type == 3 ? "Image_Location" : "Movie_Path");
        break;
    }
    case 6: {
        ZUVCSLog("Loading Script Event with ID %s", uid->c_str());
        // Without a script attribute nothing is stored, so the node is looked at again on the next
        // request. An attribute without a string value is stored as an empty script.
        if (const ZUVProjectAttribute::Ptr script =
                ZUVVantorTrack::attributeForKeyForElement(zuvNodeEventScriptKey, node.get()))
            setResourceForUID(*uid, Resource{nullptr, nullptr, script->stringValue().value_or("")});
        break;
    }
    case 7:
    case 8:
        engine_.scriptGraphics_->loadScriptGraphicForNode(*uid, file, type);
        break;
    case 11:
    case 12: loadEventObjectForNode(*uid, file, *node, type); break;
    default: break;
    }
}

// A clip's decoder is made once and prepared at the node's in point, its cued
// mark kept. A new decoder is prepared before a stage can find it. A decoder a
// track plays already is left alone: preparing it again would move the picture
// on air; the hand-over lock keeps a stage from taking it on meanwhile.
void ZUVVantorSchedule::loadDecoderForNode(const std::string &uid, const std::string &file,
                                           const zuv::XMLNode &node, bool shouldHaveVideo) {
    if (file.empty()) return;
    const ZUVProjectTimecode::Ptr inPoint = ZUVVantorTrack::timecodeFromElement(&node, zuvNodeInPointKey);
    // Used for new and loaded decoders alike. The cued mark is read first and put back last, so
    // preparing cannot change it; a node without an in point is prepared at a default timecode.
    const auto prepare = [&inPoint](ZUVVideoController &controller) {
        const bool cued = controller.cued();
        controller.prepareToReadAtTimecode(inPoint ? *inPoint : ZUVProjectTimecode(), nullptr);
        controller.setCued(cued);
    };
    std::shared_ptr<ZUVVideoController> controller;
    // The shared pointer taken from this copy keeps the decoder alive through the rest of the
    // method, even if its entry is removed meanwhile.
    if (const std::optional<Resource> loaded = resourceForUID(uid)) controller = loaded->controller;
    if (!controller) {
        controller = engine_.media_->decoderForFile(
            file, nullptr, ZUVVantorTrack::attributeForKeyForElement(zuvNodeCodecKey, &node),
            ZUVVantorTrack::attributeForKeyForElement(zuvNodeGrowingKey, &node), false, shouldHaveVideo);
        // A file no decoder can be made for leaves no entry, so a later request tries again.
        if (!controller) return;
        prepare(*controller);
        // One stored meanwhile (by a stage starting the node) is that one's.
        storeControllerUnlessLoaded(uid, controller);
        return;
    }
    std::lock_guard<std::mutex> handOver(controller->handOverLock());
    for (const ZUVVantorTrack::Ptr &track : engine_.tracks())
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
    // With the slashes gone, "/g/Title.Composition//" gives "composition". The loop stops at one
    // character, so a path of "/" alone is not emptied.
    return zuv::lowercaseExtension(path);
}

// The time from a composition's single stop frame to its end: the track fades
// out that long before a trigger. None unless the reader reports exactly one.
ZUVProjectTimecode::Ptr fadeOutOfComposition(ZUVQTZReader &reader) {
    const std::optional<zuv::Value::Array> stopFrames = reader.stopframes();
    // With several stop frames there is no single point from which to count to the end, so no
    // fade-out is derived.
    if (!stopFrames || stopFrames->size() != 1) return nullptr;
    const ZUVProjectTimecode::Ptr duration = reader.duration();
    if (!duration) return nullptr;
    const ZUVProjectTimecode stop = ZUVProjectTimecode::withSeconds(ZUVQTZReader::stopframeTime(stopFrames->front()));
    // The stop time is taken from the duration: a stop frame at 8 s in a composition of 10 s gives
    // a fade-out of 2 s.
    return ZUVProjectTimecode::timecodeSubtracting(stop, *duration, true);
}

} // namespace

// Acts on every track with the identifier. With a path the new graphic is built completely before
// the track is touched; without one the track's infinite graphic is marked for removal.
void ZUVVantorSchedule::loadInfiniteGraphic(const std::string &identifier,
                                            const std::optional<std::string> &path) {
    for (const ZUVVantorTrack::Ptr &track : engine_.tracks()) {
        if (track->identifier() != identifier) continue;
        // The same file is skipped only while it is to stay. If its removal is pending it is
        // loaded afresh, since the old one is already on its way out.
        if (path && track->infinite() && !track->removeInfinite() && track->infiniteGraphicFile() == *path) {
            ZUVCSLog("Ignore infinite graphic %s on track %s as it has already been loaded.", path->c_str(),
                     identifier.c_str());
            continue;
        }
        // Only an infinite graphic goes: a graphic the track plays from its playlist stays.
        if (!path) {
            // Only a mark: the track's composition is not touched on this thread.
            if (track->infinite()) track->setRemoveInfinite(true);
            continue;
        }
        const std::string extension = packageExtension(*path);
        if (extension == "jscomposition") {
            engine_.scriptGraphics_->loadInfiniteScriptGraphic(*track, *path);
            continue;
        }
        const bool picture = extension == "jpg" || extension == "png";
        std::string file = *path;
        std::unique_ptr<ZUVQTZReader> reader;
        if (picture) {
            const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
            // A picture is shown by the application's Image composition, so file now names that
            // composition while *path remains the picture, used below as its input and as the
            // track's current path.
            file = bundle ? bundle->pathForResource("Image", "qtz") : std::string();
            if (file.empty()) {
                ZUVCSLogLevel(kZUVLogError, "Could not load the picture %s on track %s: the Image composition is missing",
                              path->c_str(), identifier.c_str());
                // The new picture cannot be shown, yet the request was to replace what is there,
                // so the old infinite graphic goes all the same.
                if (track->infinite()) track->setRemoveInfinite(true);
                continue;
            }
        } else if (extension == "composition") {
            // A package's reader also knows where the composition inside it lies, so it is made
            // here and kept; the other kinds get a plain reader below. From there on reader is
            // set.
            reader = ZUVCompositionReader::readerWithFile(*path, nullptr);
            file = reader->compositionPath();
        }
        if (!reader) reader = ZUVQTZReader::readerWithFile(file, nullptr);
        const ZUVProjectTimecode::Ptr fadeOut = fadeOutOfComposition(*reader);

        ZUVCSLog("Loading infinite graphic %s on track %s", path->c_str(), identifier.c_str());
        // Creating, loading and setting inputs all happen before the render context is locked
        // below for the swap, so these steps do not lengthen that locked section.
        std::shared_ptr<ZUVQuartzLocalComposition> composition = createCompositionForFile(file);
        loadComposition(*composition);
        if (picture) composition->setValueForInputKey(zuv::Value(*path), "Image_Location");
        composition->setTime(0);
        std::shared_ptr<ZUVQuartzComposition> replaced;
        // The render stage sees the whole change or none of it.
        if (engine_.renderContext_) engine_.renderContext_->lock();
        // ZUVVantorRender::renderFrame holds this lock from the clip uploads to the read-back, so
        // the swap falls between two frames. The extra reference keeps setComposition from
        // releasing the old composition while the lock is held.
        replaced = track->composition();
        track->setComposition(composition);
        track->setCurrentPath(*path);
        track->setFadeOut(fadeOut);
        // Clears a removal still pending for the old graphic, which would otherwise apply to the
        // new one.
        track->setRemoveInfinite(false);
        track->setInfinite(true);
        if (engine_.renderContext_) engine_.renderContext_->unlock();
        // A replaced composition lets go of its GL objects outside the lock.
        replaced.reset();
    }
}

// ---- workflow and ingest recording items ------------------------------------------------------

void ZUVVantorSchedule::loadEventObjectForNode(const std::string &uid, const std::string &file,
                                               const zuv::XMLNode &node, int32_t type) {
    // Both kinds of object share the event member; updateWorkflowAttribute later tells them apart
    // by their dynamic type.
    Resource resource;
    if (type == 11) {
        ZUVCSLog("Loading WORKFLOW file %s with ID %s", file.c_str(), uid.c_str());
        resource.event = ZUVOmdalWorkflow::initWithFile(file, ZUVVantorTrack::allAttributesForElement(&node));
    } else {
        resource.event = ZUVEmvarRecorder::initWithAttributes(ZUVVantorTrack::allAttributesForElement(&node));
    }
    setResourceForUID(uid, resource);
}

void ZUVVantorSchedule::updateWorkflowAttribute(const std::string &uid, const std::string &key,
                                                const zuv::XMLNode &node) {
    const std::optional<Resource> resource = resourceForUID(uid);
    // An unknown uid and an event that is not a workflow, such as a recorder, both end in null
    // here, so the change is ignored.
    const auto workflow = resource ? std::dynamic_pointer_cast<ZUVOmdalWorkflow>(resource->event) : nullptr;
    if (!workflow) return;
    workflow->setAttributeForKey(key, ZUVVantorTrack::attributeForKeyForElement(key, &node));
    // Comes after the attribute is set, so that the ports are updated with the new value in place.
    workflow->updateInputPorts();
}
