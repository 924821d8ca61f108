/*
 * Makes script graphics, puts them on tracks, feeds and finishes them, and answers as their
 * delegate when they ask for attributes, clips, audio or time. A graphic made for a node waits in
 * the schedule's resource dictionary until it is started on a track, while an infinite one is
 * handed straight to its track. Starting, updating and finishing call into the graphic while an
 * ElementLoan is held; the delegate methods that deal with node attributes look for that loan
 * first and ask the track only when there is none. Tracks and dictionary share ownership of a
 * graphic, so the code that takes one off gathers the references and drops them under the render
 * context's lock.
 */
#include "engine/ZUVVantorScriptGraphics.h"

#include "engine/ZUVVantor.h"
#include "engine/ZUVAudioConverter.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "preview/ZUVFrame.h"
#include "model/ZUVJavaScriptReader.h"
#include "model/ZUVProjectResource.h"
#include "preview/ZUVVideoController.h"

#include <algorithm>
#include <filesystem>

namespace {

// Compares identity, not content. The track holds its graphic by the render protocol base, so the
// pointer is cast to that base first. A null graphic matches no track, not even one that shows
// nothing, and a track's waiting infinite graphic does not count.
bool showsGraphic(const ZUVVantorTrack &track, const ZUVScriptGraphic *graphic) {
    return graphic && track.scriptGraphic().get() == static_cast<const ZUVGraphicRenderProtocol *>(graphic);
}

// The engine's audio device as a script graphic sees it.
class ScriptAudioDevice : public ZUVScriptAudioDevice {
  public:
    // The device must not be null, as both getters dereference it unchecked;
    // scriptGraphicGetAudioOutputDevice tests for that before making one.
    explicit ScriptAudioDevice(ZUVAudioDevice::Ptr device) : device_(std::move(device)) {}
    uint32_t deviceID() const override { return uint32_t(device_->deviceID()); }
    std::string deviceUID() const override { return device_->deviceUID(); }

  private:
    ZUVAudioDevice::Ptr device_;
};

} // namespace

// While it lives, the graphic's questions about the track's node are answered
// from the element the track lends (read under the track's lock when made).
class ZUVVantorScriptGraphics::ElementLoan {
  public:
    ElementLoan(ZUVVantorScriptGraphics &room, const ZUVScriptGraphic &graphic, const ZUVVantorTrack &track)
        : room_(room), graphic_(&graphic), track_(&track) {
        // The element is fetched before lentMutex_ is taken, so the track's lock and this one are
        // never nested here.
        zuv::XMLNodePtr element = track.currentElement();
        std::lock_guard<std::mutex> lock(room_.lentMutex_);
        room_.lentElements_.push_back({graphic_, track_, std::move(element)});
    }
    ~ElementLoan() {
        std::lock_guard<std::mutex> lock(room_.lentMutex_);
        auto &lent = room_.lentElements_;
        // Searches from the back, so with two loans for the same graphic and track the newest
        // entry is removed and the older one stays.
        const auto found = std::find_if(lent.rbegin(), lent.rend(), [&](const LentElement &entry) {
            return entry.graphic == graphic_ && entry.track == track_;
        });
        // Turns the reverse iterator into a forward one for the same entry. With three entries and
        // a match at index 1, found.base() points at index 2, and stepping once more before base()
        // gives index 1.
        if (found != lent.rend()) lent.erase(std::next(found).base());
    }
    ElementLoan(const ElementLoan &) = delete;
    ElementLoan &operator=(const ElementLoan &) = delete;

    // The element lent for the graphic by the track; null when none is.
    static std::optional<zuv::XMLNodePtr> lent(const ZUVVantorScriptGraphics &room,
                                               const ZUVScriptGraphic *graphic, const ZUVVantorTrack &track) {
        // The result has two kinds of empty: no value means there is no loan and the caller may
        // ask the track, while a value holding a null pointer means a loan was made when the track
        // had no element. Callers must keep the two apart.
        std::lock_guard<std::mutex> lock(room.lentMutex_);
        for (const LentElement &entry : room.lentElements_)
            if (entry.graphic == graphic && entry.track == &track) return entry.element;
        return std::nullopt;
    }

  private:
    ZUVVantorScriptGraphics &room_;
    const ZUVScriptGraphic *graphic_;
    const ZUVVantorTrack *track_;
};

// ---- making, loading and releasing ------------------------------------------------------------

void ZUVVantorScriptGraphics::logScriptError(const ZUVScriptGraphic &graphic) const {
    const std::string file = graphic.errorFilename();
    // The temporary path and strings behind the c_str() pointers live until the end of this whole
    // call, so the arguments must stay inside it.
    ZUVCSLog("JavaScript Error [line: %u, file: %s]: %s", graphic.errorLineNumber(),
             file.empty() ? "unknown" : std::filesystem::path(file).filename().c_str(),
             graphic.errorDescription().c_str());
    if (ZUVVantorDelegate *delegate = engine_.delegate_) delegate->logScriptError(graphic);
}

// Never returns null: a graphic whose construction reported an error is logged and still handed
// out. The log call is made here because the delegate is not set until afterwards. The delegate
// must be in place before preFlight, so that what the script asks during it reaches this object;
// no track shows the graphic yet, so attribute questions get null then.
std::shared_ptr<ZUVScriptGraphic> ZUVVantorScriptGraphics::createScriptGraphic(const std::string &folder) {
    auto graphic = std::make_shared<ZUVScriptGraphic>(folder, engine_.renderContext_.get(), engine_.plugIns_);
    if (!graphic->errorDescription().empty()) logScriptError(*graphic);
    graphic->setDelegate(this);
    graphic->preFlight();
    return graphic;
}

// The application's own graphic plays an imported clip: its input "Movie_Path" names the file.
void ZUVVantorScriptGraphics::loadScriptGraphicForNode(const std::string &uid, const std::string &file,
                                                       int32_t type) {
    if (file.empty()) return;
    std::string folder = file;
    // For type 7 the file is the script graphic itself. Otherwise the bundled GraphicMovie is
    // loaded instead: type 8 with "/clips/a.mov" gets the bundle's folder as its graphic and
    // "/clips/a.mov" as its "Movie_Path" input. Without the bundled graphic nothing is stored
    // under the UID.
    if (type == 7) {
        ZUVCSLog("Loading Script Graphic file %s with ID %s", file.c_str(), uid.c_str());
    } else {
        ZUVCSLog("Loading GRAPHICJSMOV file %s with ID %s", file.c_str(), uid.c_str());
        const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
        folder = bundle ? bundle->pathForResource("GraphicMovie", "jscomposition") : std::string();
        if (folder.empty()) {
            ZUVCSLogLevel(kZUVLogError, "Could not load the graphic clip %s: the GraphicMovie script graphic is missing",
                          file.c_str());
            return;
        }
    }
    const std::shared_ptr<ZUVScriptGraphic> graphic = createScriptGraphic(folder);
    ZUVVantor::Resource resource;
    resource.scriptGraphic = graphic;
    engine_.schedule().setResourceForUID(uid, std::move(resource));
    if (type == 8) graphic->setInput(ZUVProjectAttribute::stringAttribute(file, 0), "Movie_Path");
}

// The key finds the resource and the uid names the node being played; the two may differ. The
// frame must carry a timecode, since it is dereferenced at the end. When no graphic is stored
// under the key, the track is left as it was and no playing event is reported.
void ZUVVantorScriptGraphics::startScriptGraphic(ZUVVantorTrack &track, ZUVFrame *frame,
                                                 const std::string &uid, const std::string &key,
                                                 const std::string &file, int32_t type) {
    // This is a copy of the resource, so its shared pointer keeps the graphic alive here even if
    // another thread takes the entry out of the dictionary meanwhile.
    const std::optional<ZUVVantor::Resource> resource = engine_.resourceForUID(key);
    const std::shared_ptr<ZUVScriptGraphic> graphic = resource ? resource->scriptGraphic : nullptr;
    if (!graphic) {
        ZUVCSLog("Script Graphic %s with ID %s not found in resources", file.c_str(), key.c_str());
        return;
    }
    {
        // The loan covers both the start and the setting of inputs, as either may make the script
        // ask for attributes of its node. It ends before the playing event is reported.
        ElementLoan loan(*this, *graphic, track);
        track.setScriptGraphicAtFrame(graphic, frame);
        track.setInputPortsFromAttributes(track.allAttributes());
        // A resource named by node id was given its file when that node's resource was loaded.
        if (type == 8 && key == uid) graphic->setInput(ZUVProjectAttribute::stringAttribute(file, 0), "Movie_Path");
    }
    engine_.media_->playingEventAtFrame(frame, uid, *frame->timecode());
}

void ZUVVantorScriptGraphics::updateScriptGraphicInputs(ZUVVantorTrack &track) {
    // The track may hold another kind of graphic, or none. The inputs are still passed on then,
    // but without a loan, as there is no script graphic to ask back. Only the updated attributes
    // are sent, where a start sends all of them.
    const auto graphic = std::dynamic_pointer_cast<ZUVScriptGraphic>(track.scriptGraphic());
    if (!graphic) {
        track.setInputPortsFromAttributes(track.updatedAttributes());
        return;
    }
    ElementLoan loan(*this, *graphic, track);
    track.setInputPortsFromAttributes(track.updatedAttributes());
}

void ZUVVantorScriptGraphics::finishScriptGraphic(ZUVVantorTrack &track, ZUVFrame *frame,
                                                  const std::string &uid, uint32_t flags) {
    // A node that loops, recues or reloads will need its graphic again, so the resource stays in
    // the dictionary and is only borrowed. With none of these flags set it is taken out for good.
    const bool playsAgain =
        flags & (ZUVVantorTrack::kFinishLoop | ZUVVantorTrack::kFinishRecue | ZUVVantorTrack::kFinishReload);
    std::shared_ptr<ZUVScriptGraphic> graphic;
    if (playsAgain) {
        if (const std::optional<ZUVVantor::Resource> resource = engine_.resourceForUID(uid))
            graphic = resource->scriptGraphic;
    } else if (std::optional<ZUVVantor::Resource> taken = engine_.schedule().takeResource(uid)) {
        graphic = std::move(taken->scriptGraphic);
    }
    if (graphic) {
        // The track must still show the graphic during this call: the delegate finds the track by
        // comparing graphics, so clearing the track first would leave the script's attribute
        // questions unanswered.
        ElementLoan loan(*this, *graphic, track);
        graphic->afterPlayoutAtFrame(frame);
    }
    // Holds the track's reference past setScriptGraphic(nullptr), so that clearing the track does
    // not destroy the graphic outside the lock. If these two are the last references, the graphic
    // is destroyed between lock and unlock.
    std::shared_ptr<ZUVGraphicRenderProtocol> shown = track.scriptGraphic();
    track.setScriptGraphic(nullptr);
    if (engine_.renderContext_) engine_.renderContext_->lock();
    shown.reset();
    graphic.reset();
    if (engine_.renderContext_) engine_.renderContext_->unlock();
}

void ZUVVantorScriptGraphics::loadInfiniteScriptGraphic(ZUVVantorTrack &track, const std::string &path) {
    ZUVCSLog("Loading infinite graphic %s on track %s", path.c_str(), track.identifier().c_str());
    const std::shared_ptr<ZUVScriptGraphic> graphic = createScriptGraphic(path);
    // The inputs come from the graphic's own file, as no node supplies them. Without a reader or
    // input attributes the graphic keeps what it has. All of this is done before the render
    // context is locked, so rendering is not held up by reading files.
    if (const std::unique_ptr<ZUVJavaScriptReader> reader = ZUVJavaScriptReader::readerWithFile(path, true))
        if (const auto inputs = reader->inputPortAttributes()) graphic->setInputPortsFromAttributes(*inputs);
    std::shared_ptr<ZUVGraphicRenderProtocol> waiting;
    std::shared_ptr<ZUVQuartzComposition> replaced;
    // The render stage sees the whole change or none of it; the graphic goes
    // on air at the track's next render.
    if (engine_.renderContext_) engine_.renderContext_->lock();
    waiting = track.infiniteScriptGraphic();
    // An infinite composition would hide the graphic: it makes way.
    if (track.infinite()) {
        // The infinite flag is tested before it is set below. Tested afterwards, it would be true
        // for every track, and a composition that is not infinite would be dropped too.
        replaced = track.composition();
        track.setComposition(nullptr);
    }
    track.setInfiniteScriptGraphic(graphic);
    track.setCurrentPath(path);
    // Clears a fade or removal still pending for the previous infinite graphic, which would
    // otherwise act on the new one.
    track.setFadeOut(nullptr);
    track.setRemoveInfinite(false);
    track.setInfinite(true);
    // A graphic that never went on air, and a replaced composition, go here.
    waiting.reset();
    replaced.reset();
    if (engine_.renderContext_) engine_.renderContext_->unlock();
}

void ZUVVantorScriptGraphics::releaseScriptGraphics() {
    // Collects every reference first, from the dictionary and from both places on each track, so
    // that clearing the vector under the lock is what lets them go. Null entries from tracks
    // without a graphic do no harm.
    std::vector<std::shared_ptr<ZUVGraphicRenderProtocol>> graphics;
    for (std::shared_ptr<ZUVScriptGraphic> &graphic : engine_.schedule().takeScriptGraphics())
        graphics.push_back(std::move(graphic));
    for (const ZUVVantorTrack::Ptr &track : engine_.tracks()) {
        graphics.push_back(track->scriptGraphic());
        graphics.push_back(track->infiniteScriptGraphic());
        track->setScriptGraphic(nullptr);
        track->setInfiniteScriptGraphic(nullptr);
    }
    if (engine_.renderContext_) engine_.renderContext_->lock();
    graphics.clear();
    if (engine_.renderContext_) engine_.renderContext_->unlock();
}

// ---- the graphics' delegate -------------------------------------------------------------------

ZUVProjectAttribute::Ptr ZUVVantorScriptGraphics::scriptGraphicAttributeForKey(ZUVScriptGraphic *graphic,
                                                                               const std::string &key) {
    for (const ZUVVantorTrack::Ptr &track : engine_.tracks()) {
        if (!showsGraphic(*track, graphic)) continue;
        // The first track showing the graphic answers. A loan with a null element is passed on as
        // null, without falling back to the track.
        if (const auto element = ElementLoan::lent(*this, graphic, *track))
            return ZUVVantorTrack::attributeForKeyForElement(key, element->get());
        return track->attributeForKey(key);
    }
    return nullptr;
}

// Changes of a graphic that has not rendered yet (its pre-flight, its "init")
// are its own set-up, not the operator's: they are not sent.
void ZUVVantorScriptGraphics::scriptGraphicChangedAttribute(ZUVScriptGraphic *graphic,
                                                            const ZUVProjectAttribute::Ptr &attribute,
                                                            const std::string &key) {
    const uint32_t frameIndex = graphic ? graphic->frameIndex() : 0;
    // A null graphic counts as frame index 0 and is dropped here as well, so the loop below can
    // rely on having one.
    if (!attribute || frameIndex == 0 || frameIndex == ZUVScriptGraphic::kNoFrame) return;
    for (const ZUVVantorTrack::Ptr &track : engine_.tracks()) {
        if (!showsGraphic(*track, graphic)) continue;
        // Unlike the attribute lookup, this goes on through all tracks and sends one request for
        // each that shows the graphic. A lent element that is null or has no "id" leaves the uid
        // empty, and that track is skipped rather than asked.
        std::optional<std::string> uid;
        if (const auto element = ElementLoan::lent(*this, graphic, *track)) {
            if (*element)
                if (const std::string *id = (*element)->attribute("id")) uid = *id;
        } else {
            uid = track->currentNodeUID();
        }
        if (!uid) continue;
        // For node "42" the request holds a "node" child with the text 42, followed by the
        // attribute encoded under its key. If the encoding yields nothing, the request goes out
        // with the node alone.
        zuv::XMLNodePtr request = zuv::XMLNode::element("requestAttribute");
        request->setAttribute("continuous", "F");
        request->addChild(zuv::XMLNode::element("node", *uid));
        if (zuv::XMLNodePtr element = attribute->encodeToXMLWithKey(key, 0)) request->addChild(std::move(element));
        engine_.sendToServer(request->XMLString());
    }
}

std::shared_ptr<ZUVVideoController>
ZUVVantorScriptGraphics::scriptGraphicVideoControllerForMovieAtPath(ZUVScriptGraphic *,
                                                                    const std::string &path) {
    return engine_.media_->decoderForFile(path, nullptr, nullptr, nullptr, false, true);
}

std::shared_ptr<ZUVVideoController>
ZUVVantorScriptGraphics::scriptGraphicVideoControllerForTrack(ZUVScriptGraphic *,
                                                              const std::string &identifier) {
    // The first track with the identifier decides, even if it has no video controller at the
    // moment; the answer is null then, as it is for an unknown identifier.
    for (const ZUVVantorTrack::Ptr &track : engine_.tracks())
        if (track->identifier() == identifier) return track->videoController();
    return nullptr;
}

void ZUVVantorScriptGraphics::scriptGraphicStartPlayingVideoController(ZUVScriptGraphic *,
                                                                       ZUVVideoController *controller,
                                                                       ZUVFrame *frame) {
    // The event needs shared ownership but the script passes a raw pointer.
    // weak_from_this().lock() recovers the owner, and gives null for a controller no shared
    // pointer owns, where shared_from_this() would throw.
    if (controller)
        engine_.media_->audioAddEventOfType(ZUVAudioEvent::kClipStart, controller->weak_from_this().lock(),
                                            nullptr, frame, nullptr);
}

void ZUVVantorScriptGraphics::scriptGraphicStopPlayingVideoController(ZUVScriptGraphic *,
                                                                      ZUVVideoController *controller,
                                                                      ZUVFrame *frame) {
    if (controller)
        engine_.media_->audioAddEventOfType(ZUVAudioEvent::kSilence, controller->weak_from_this().lock(),
                                            nullptr, frame, nullptr);
}

uint32_t ZUVVantorScriptGraphics::scriptGraphicGetVideoPipelineFrames(ZUVScriptGraphic *) {
    return engine_.pipeline_ ? engine_.pipeline_->count() : 0;
}

std::shared_ptr<ZUVAudioStreamInput> ZUVVantorScriptGraphics::scriptGraphicCreateAudioStreamWithDescription(
    ZUVScriptGraphic *, const ZUVAudioStreamDescription &description) {
    // The converter is bound to the engine's audio output by reference, so without an output there
    // is no stream to give.
    if (!engine_.audioOutput_) return nullptr;
    return ZUVAudioConverter::initWithAudioOutput(*engine_.audioOutput_, description);
}

void ZUVVantorScriptGraphics::scriptGraphicAddAudioEvent(ZUVScriptGraphic *,
                                                         const ZUVAudioEvent::Ptr &event) {
    // Without an audio output the event is dropped silently.
    if (engine_.audioOutput_ && event) engine_.audioOutput_->addAudioEvent(event);
}

std::shared_ptr<ZUVScriptAudioDevice>
ZUVVantorScriptGraphics::scriptGraphicGetAudioOutputDevice(ZUVScriptGraphic *) {
    if (!engine_.audioDevice_) return nullptr;
    // Each call makes a new wrapper that shares ownership of the device, so the device outlives
    // the engine's own reference for as long as a script keeps the wrapper.
    return std::make_shared<ScriptAudioDevice>(engine_.audioDevice_);
}

ZUVProjectTimecode::Ptr ZUVVantorScriptGraphics::scriptGraphicGetMasterTimecode(ZUVScriptGraphic *) {
    if (!engine_.masterClock_) return nullptr;
    const ZUVProjectTimecode::Ptr output = engine_.masterClock_->outputTime();
    // Hands out a copy, so a script can keep or change the time without touching the clock's own.
    // Null means there is no master clock or it has no output time.
    return output ? output->copy() : nullptr;
}

// The mode is kept by the engine, not per graphic, so what one script sets is what the others
// read.
int32_t ZUVVantorScriptGraphics::broadcastTimecode() const {
    return engine_.broadcastTimecode();
}

void ZUVVantorScriptGraphics::setBroadcastTimecode(int32_t mode) {
    engine_.setBroadcastTimecode(mode);
}
