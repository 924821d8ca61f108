// The media side of a track: feeding its frames from the clip's controller or
// the default element, rendering its graphic, preloading and its diagnostic
// XML. These run on the stage thread that steps the track.
#include "engine/ZUVVantorTrack.h"

#include "core/cs/ZUVCSLog.h"
#include "preview/ZUVFrame.h"
#include "model/ZUVProjectNode.h"
#include "engine/ZUVTrackVideoSource.h"
#include "engine/ZUVVantorQuartzComposition.h"
#include "preview/ZUVVideoController.h"

#include <exception>

using zuv::XMLNode;
using zuv::XMLNodePtr;

namespace {

// Resource types whose graphics are loaded ahead: compositions, stills,
// script graphics, imported graphic clips and workflows.
bool isPreloadedGraphic(const XMLNode &node) {
    // Looks only at direct children. A resource without a type attribute is passed over rather
    // than ending the search, so a later sibling can still qualify the node.
    for (const XMLNodePtr &child : node.children()) {
        if (!child->isElement() || child->name() != "resource") continue;
        const std::string *type = child->attribute("type");
        if (!type) continue;
        for (const char *graphic : {"1", "3", "4", "7", "8", "11"})
            if (*type == graphic) return true;
    }
    return false;
}

XMLNodePtr textElement(const char *name, const std::string &text) { return XMLNode::element(name, text); }
XMLNodePtr truthElement(const char *name, bool value) { return XMLNode::element(name, value ? "T" : "F"); }
// Durations and points in time use different text forms of the same class, so the kind has to be
// asked before printing.
XMLNodePtr timecodeElement(const char *name, const ZUVProjectTimecode &timecode) {
    return XMLNode::element(name, timecode.isDuration() ? timecode.description() : timecode.debugDescription());
}
// The element goes in as a copy inside a wrapper bearing the field's name, so the playlist's own
// element is not hung into the diagnostic tree.
XMLNodePtr copyElement(const char *name, const XMLNodePtr &element) {
    XMLNodePtr holder = XMLNode::element(name);
    holder->addChild(element->copy());
    return holder;
}

// A controller feeds the frame through its source side when it has one (the
// engine's own fillers), else through the clip controller's own calls.
bool hasPicture(const std::shared_ptr<ZUVVideoController> &controller) {
    // A missing controller counts as no picture. The choice between the two sides must match the
    // one in feedFrame, or one side would be asked for a picture and the other told to deliver it.
    if (!controller) return false;
    if (const ZUVTrackVideoSource *source = ZUVTrackVideoSource::of(controller)) return source->videoMediaAvailable();
    return controller->videoMediaAvailable();
}

} // namespace

// A node with a nonzero resource kind counts as aired without its controller being asked; only
// kind 0 depends on a picture.
bool ZUVVantorTrack::currentNodeAired() const { return resourceKind() != 0 || hasPicture(videoController()); }

void ZUVVantorTrack::feedFrame(const std::shared_ptr<ZUVVideoController> &controller, ZUVFrame *frame,
                               ZUVPerformanceTimer *timer) {
    // With neither a clip nor a default element chosen the frame is simply left as it is.
    if (!controller) return;
    if (ZUVTrackVideoSource *source = ZUVTrackVideoSource::of(controller))
        source->taskVideoMediaForFrame(frame, this, timer);
    else
        controller->taskVideoMediaForFrame(frame, weak_from_this().lock(), timer);
}

// Picks one controller per frame: the clip's own if it has a picture, else the default element's.
// The flag defaultControllerReady_ carries over from frame to frame whether the default was the
// one chosen, and comparing its old and new value decides when the default's audio starts and
// stops.
void ZUVVantorTrack::taskVideoMediaForFrame(ZUVFrame *frame, ZUVPerformanceTimer *timer) {
    const std::shared_ptr<ZUVVideoController> controller = videoController();
    const std::shared_ptr<ZUVVideoController> fallback = defaultController();
    const bool wasOnAir = defaultControllerReady_.load();
    std::shared_ptr<ZUVVideoController> chosen;
    bool defaultOnAir = false;
    if (hasPicture(controller)) {
        chosen = controller;
        defaultOnAir = controller == fallback;
    } else if (fallback) {
        // Held over the delegate calls below as well; the mutex is recursive, so a delegate may
        // call back into methods of this track that take it on the same thread.
        std::lock_guard<std::recursive_mutex> monitor(monitor_);
        const ZUVProjectTimecode &now = *frame->videoTimecode();
        // A pass lasts until its end tick, exclusive. If one begins at tick 1000 and its duration
        // adds 100, the end is 1100: tick 1099 continues it and tick 1100 starts the next. When
        // the default was not on air for the previous frame, a new pass starts whatever end is
        // still stored.
        const bool passGoesOn = wasOnAir && defaultLoopTimecode_ && now.ticks() < defaultLoopTimecode_->ticks();
        if (!passGoesOn && delegate_) {
            // A new pass of the default element, reported as its own item.
            const XMLNodePtr element = defaultElement();
            // While the delegate is told, the track presents the default element as its current
            // one; the real one returns at the end of the block. Both changes happen under the
            // monitor, so encodeToXML on another thread never sees the swapped element.
            const XMLNodePtr saved = std::exchange(currentElement_, element);
            delegate_->engineTrackStartPlayingVideoController(*this, fallback, frame);
            // Only the first pass starts audio. Repeats follow without a gap on air, so the audio
            // is already running.
            if (!wasOnAir) delegate_->engineTrackStartAudioWithVideoController(*this, fallback, frame);
            // The end is the start plus the element's duration. Without a duration it equals the
            // start, and the next frame then already counts as a new pass.
            defaultLoopTimecode_ = now.copy();
            if (const Timecode duration = timecodeFromElement(element.get(), zuvNodeDurationKey))
                defaultLoopTimecode_->addTimecode(*duration);
            currentElement_ = saved;
        }
        chosen = fallback;
        defaultOnAir = true;
    }
    // Runs on the one frame where the default gives way, either to a clip with a picture or
    // because nothing is chosen; the flag stored next keeps it from repeating.
    if (wasOnAir && !defaultOnAir && fallback && delegate_)
        delegate_->engineTrackStopAudioWithVideoController(*this, fallback, frame);
    defaultControllerReady_.store(defaultOnAir);
    feedFrame(chosen, frame, timer);
    // The script graphic is fed on every frame, whichever controller was chosen, even when none
    // was.
    if (const auto script = scriptGraphic()) script->taskVideoMediaForFrame(frame, this, timer);
    if (const std::shared_ptr<ZUVVideoController> preloaded = preloadedResource()) {
        if (ZUVTrackVideoSource *source = ZUVTrackVideoSource::of(preloaded)) source->flushLog();
        else preloaded->flushLog();
    }
}

void ZUVVantorTrack::prerender() {
    if (const auto graphic = composition()) graphic->prerender();
}

void ZUVVantorTrack::configureController(const std::shared_ptr<ZUVVideoController> &controller, ZUVFrame *frame) {
    const auto graphic = composition();
    ZUVTrackVideoSource *source = ZUVTrackVideoSource::of(controller);
    // Configures the graphic only from a source that really delivered a picture into this frame.
    // Since the caller tries both the clip and the default controller, this test is what leaves
    // out the one that was not fed.
    if (!source || !graphic || !frame || !frame->videoFrameForController(controller.get())) return;
    source->configureComposition(*graphic);
}

// Prepares the graphic and then draws it. The order matters: sources configure the composition
// first, pending script and removal requests are settled next, and only then is the active graphic
// looked up, so that a composition removed here is no longer drawn in this frame.
void ZUVVantorTrack::renderForFramerate(double timeStep, ZUVFrame *frame, int32_t interlacedField) {
    configureController(videoController(), frame);
    configureController(defaultController(), frame);
    // Emptying the waiting slot after the handover keeps the graphic from being started again on
    // the next frame.
    if (const auto waiting = infiniteScriptGraphic()) {
        setScriptGraphicAtFrame(waiting, frame);
        setInfiniteScriptGraphic(nullptr);
    }
    // Comes after the handover above, so if both are pending the script graphic just started is
    // ended again in the same step. The request flag is cleared, which makes this run once per
    // request.
    if (removeInfinite()) {
        setComposition(nullptr);
        setCurrentPath(std::nullopt);
        setInfinite(false);
        setRemoveInfinite(false);
        setScriptGraphicAtFrame(nullptr, frame);
    }
    const std::shared_ptr<ZUVGraphicRenderProtocol> active = activeComposition();
    // Leaving here keeps a pending pulse untouched; it is sent once a graphic is active.
    if (!active) return;
    if (const ZUVProjectAttribute::Ptr pulse = pulseInputPort()) {
        // One frame YES, the next NO, then the port is done.
        active->setInputPortsFromAttributes({{pulse->name().value_or(""), pulse}});
        if (pulse->boolValue()) pulse->setBoolValue(false);
        else setPulseInputPort(nullptr);
    }
    // A graphic that fails to draw is logged and the step goes on, so its message status is still
    // handled below.
    try {
        active->renderForFramerate(timeStep, frame, interlacedField);
    } catch (const std::exception &exception) {
        ZUVCSLog("Render Exception: %s", exception.what());
    }
    const uint32_t status = active->messageStatus();
    // The stop bit is a one-time message: it is reported to the delegate, then taken out while the
    // other bits are written back. It is cleared even without a delegate, so a stop is not kept
    // for one set later.
    if (status & ZUVGraphicRenderProtocol::kMessageStopFrame) {
        if (delegate_) delegate_->engineTrackWaitingForTriggerAtFrame(*this, frame);
        active->setMessageStatus(status & ~uint32_t(ZUVGraphicRenderProtocol::kMessageStopFrame));
    }
}

// The graphic is rewound by seconds, the node's end by frames. The end moves only for a realtime
// duration: an end at frame 500 rewound by 50 becomes 450.
void ZUVVantorTrack::rewindTime(double seconds, uint32_t frames) {
    if (const auto active = activeComposition()) active->rewindTime(seconds, frames);
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    if (realtimeDuration_ && currentEnd_) {
        // subtractFrames changes the object in place, so it works on a fresh copy and whoever
        // still holds the earlier end keeps its value.
        currentEnd_ = currentEnd_->copy();
        currentEnd_->subtractFrames(frames);
    }
}

// The outgoing graphic is told it is done before the incoming one is stored and told to begin.
// Passing null only ends the old one.
void ZUVVantorTrack::setScriptGraphicAtFrame(std::shared_ptr<ZUVGraphicRenderProtocol> graphic, ZUVFrame *frame) {
    if (const auto old = scriptGraphic()) old->afterPlayoutAtFrame(frame);
    setScriptGraphic(graphic);
    if (graphic) graphic->beforePlayoutOnTrack(identifier_, frame);
}

void ZUVVantorTrack::addPreloadResourcesTo(std::vector<XMLNodePtr> &nodes, const ZUVProjectTimecode &from,
                                           const ZUVProjectTimecode &until) const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    // A replacement playlist takes precedence over the track's own.
    const XMLNodePtr playlist = replaceElement_ ? replaceElement_.element : trackElement_.element;
    if (!playlist) return;
    for (const XMLNodePtr &node : playlist->children()) {
        if (!node->isElement() || node->name() != "node" || !isPreloadedGraphic(*node)) continue;
        const Timecode start = timecodeFromElement(node.get(), zuvNodeStartKey);
        // A node without a start time cannot be placed in the window and is always added.
        if (start) {
            Timecode end = start->copy();
            if (const Timecode duration = timecodeFromElement(node.get(), zuvNodeDurationKey)) end->addTimecode(*duration);
            // With a window of 100 to 200, a node starting at 40 and lasting 60 ends at 100 and is
            // still included. One starting at 200 is not, and it ends the search, which relies on
            // the nodes standing in order of their start.
            if (end->ticks() < from.ticks()) continue;
            if (start->ticks() >= until.ticks()) break;
        }
        nodes.push_back(node);
    }
}

XMLNodePtr ZUVVantorTrack::encodeToXML() const {
    // Held to the end, so that the elements and times written belong to the same moment of the
    // track.
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    XMLNodePtr track = XMLNode::element("track");
    track->setAttribute("id", identifier_);
    track->addChild(truthElement("hasComposition", composition() != nullptr));
    track->addChild(truthElement("hasScriptGraphic", scriptGraphic() != nullptr));
    if (const auto locked = lockedUID()) track->addChild(textElement("lockedUID", *locked));
    const std::pair<const char *, XMLNodePtr> elements[] = {{"trackElement", trackElement_.element},
                                                            {"replaceElement", replaceElement_.element},
                                                            {"currentElement", currentElement_},
                                                            {"nextElement", nextElement_},
                                                            {"currentResource", currentResource_}};
    // Unset elements, and unset times below, are left out instead of being written empty.
    for (const auto &[name, element] : elements)
        if (element) track->addChild(copyElement(name, element));
    const std::pair<const char *, Timecode> times[] = {
        {"elapsed", elapsed()},           {"remaining", remaining()},
        {"currentEnd", currentEnd_},      {"nextStart", nextStart_},
        {"disableAtTimecode", disableAtTimecode()}, {"enableAtTimecode", enableAtTimecode()},
        {"triggerAtTimecode", triggerAtTimecode()}, {"fadeOut", fadeOut()},
        {"blockTimecode", blockTimecode()}, {"offsetTimecode", offsetTimecode()}};
    for (const auto &[name, time] : times)
        if (time) track->addChild(timecodeElement(name, *time));
    if (currentName_) track->addChild(textElement("currentName", *currentName_));
    if (const auto path = currentPath()) track->addChild(textElement("currentPath", *path));
    track->addChild(truthElement("realtimeDuration", realtimeDuration_));
    track->addChild(truthElement("infinite", infinite()));
    track->addChild(truthElement("enabled", enabled()));
    track->addChild(truthElement("visible", visible()));
    track->addChild(truthElement("cued", cued_));
    track->addChild(truthElement("offsetTimecodePositive", offsetTimecodePositive()));
    return track;
}
