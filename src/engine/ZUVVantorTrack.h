// ZUVVantorTrack: one track of the output engine, named by a two-character
// identifier (kind letter "v", "a", "g" or "e" and a digit or letter); the
// engine's track array is its render order.
//
// A playlist track holds its playlist as node XML (a "track" element whose
// "node" children play in order) and decides once per frame which item is
// cued, plays, holds, loops, pauses, waits for a block time or finishes. It
// neither decodes nor renders: at every change it calls its delegate, which
// switches media and reports node states. An infinite track carries one graphic
// that stays on air and only follows timed enable, trigger and disable events.
//
// Locking: one recursive monitor per track guards the playlist state; a
// frame's track-event list is taken inside it (track, then events). The
// properties the engine replaces from other threads are guarded on their own.
#pragma once

#include "model/ZUVAsRunLogField.h"
#include "preview/ZUVGraphicRenderProtocol.h"
#include "model/ZUVProjectAttribute.h"
#include "model/ZUVProjectTimecode.h"
#include "preview/ZUVTrackElement.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ZUVFrame;
class ZUVPerformanceTimer;
class ZUVQuartzComposition;
class ZUVVantorTrack;
class ZUVVideoController;

// What a track tells the engine. Every call has a default that does nothing.
class ZUVVantorTrackDelegate {
  public:
    virtual ~ZUVVantorTrackDelegate() = default;
    // The current item was cued (prepared, not running).
    virtual void engineTrackCueEventAtFrame(ZUVVantorTrack &, ZUVFrame *) {}
    // The current item started (also when joined by a resync).
    virtual void engineTrackStartedPlayingEventAtFrame(ZUVVantorTrack &, ZUVFrame *) {}
    // The current item ended, with the finish flags (kFinish...).
    virtual void engineTrackFinishedPlayingEventAtFrame(ZUVVantorTrack &, ZUVFrame *, uint32_t) {}
    virtual void engineTrackPausedEventAtFrame(ZUVVantorTrack &, ZUVFrame *) {}
    virtual void engineTrackResumeEventAtFrame(ZUVVantorTrack &, ZUVFrame *) {}
    // Every frame an ended item is held.
    virtual void engineTrackHoldPlayingEventAtFrame(ZUVVantorTrack &, ZUVFrame *) {}
    virtual void engineTrackSentTriggerAtFrame(ZUVVantorTrack &, ZUVFrame *) {}
    // The playing graphic reached a stop frame.
    virtual void engineTrackWaitingForTriggerAtFrame(ZUVVantorTrack &, ZUVFrame *) {}
    // Attribute keys of the playing item changed since the last frame.
    virtual void engineTrackUpdatedPlayingEventAtFrame(ZUVVantorTrack &, ZUVFrame *, const std::vector<std::string> &) {}
    // An item without a start asks for "playtrack" or "cuedtrack" on this track.
    virtual void engineTrackRequestingCommand(ZUVVantorTrack &, const std::string &) {}
    // A resync removed the start of the node with this id.
    virtual void engineTrackResetNodeStart(ZUVVantorTrack &, const std::string &, ZUVFrame *) {}
    // A "nexttrack ... reschedule" re-timed the next item; the other tracks follow.
    virtual void engineTrackRescheduledAtFrame(ZUVVantorTrack &, ZUVFrame *) {}
    // The next item changed: load its resource ahead.
    virtual void engineTrackPreload(ZUVVantorTrack &) {}
    // An item plays and the track has no composition.
    virtual void engineTrackCheckLateLoadingResourceAtFrame(ZUVVantorTrack &, ZUVFrame *) {}
    // The default element's controllers.
    virtual std::shared_ptr<ZUVVideoController> engineTrackVideoControllerForFile(ZUVVantorTrack &, const std::string &,
                                                                                  bool) {
        return nullptr;
    }
    virtual void engineTrackStartPlayingVideoController(ZUVVantorTrack &, const std::shared_ptr<ZUVVideoController> &,
                                                        ZUVFrame *) {}
    virtual void engineTrackStartAudioWithVideoController(ZUVVantorTrack &, const std::shared_ptr<ZUVVideoController> &,
                                                          ZUVFrame *) {}
    virtual void engineTrackStopAudioWithVideoController(ZUVVantorTrack &, const std::shared_ptr<ZUVVideoController> &,
                                                         ZUVFrame *) {}
};

// The as-run log reads the finishing item through the track.
class ZUV_EXPORT ZUVVantorTrack : public ZUVTrackElement,
                                  public ZUVAsRunLogTrack,
                                  public std::enable_shared_from_this<ZUVVantorTrack> {
  public:
    using Ptr = std::shared_ptr<ZUVVantorTrack>;
    using Timecode = ZUVProjectTimecode::Ptr;

    // Holds the track's lock for a caller that reads the track under a lock
    // of its own: the track's lock is always taken first.
    std::unique_lock<std::recursive_mutex> lockMonitor() const { return std::unique_lock(monitor_); }

    // Bits of a node's "flags".
    enum : uint32_t {
        kNodeRequestsPlay = 0x8, // the model's "play when loaded"
        kNodeRequestsCue = 0x10, // "cue when loaded"
        kNodeRepeatedCopy = 0x40,
        kNodeSkipRepeatedCopies = 0x100,
        kNodeChecksResync = 0x200,
        kNodeLocked = 0x400,
    };
    // Finish flags.
    enum : uint32_t {
        kFinishLoop = 0x1,
        kFinishRecue = 0x2,
        kFinishReload = 0x4,
        kFinishCut = 0x8,
        kFinishChecksResync = 0x10,
    };
    // Frame flags the track sets.
    enum : uint32_t { kFrameUnblockedTime = 0x4, kFrameSkippedTime = 0x400 };
    // Next actions ("zuvNextAction").
    enum : int32_t {
        kActionNone = 0,
        kActionPlayNext = 1,
        kActionCueNext = 2,
        kActionHoldLast = 3,
        kActionReload = 4,
        kActionRecue = 5,
        kActionHoldAndCueNext = 6,
        kActionHoldAndPlayNext = 7,
        kActionHoldOrPlayNext = 8,
    };
    // setTrack actions.
    enum : int32_t { kUpdateAppend = 0, kUpdateReplace = 1, kUpdateReplaceAndUnblock = 2 };

    static Ptr engineTrackWithIdentifier(const std::string &identifier, ZUVVantorTrackDelegate *delegate);
    ZUVVantorTrack(const std::string &identifier, ZUVVantorTrackDelegate *delegate);
    ~ZUVVantorTrack() override;
    ZUVVantorTrack(const ZUVVantorTrack &) = delete;
    ZUVVantorTrack &operator=(const ZUVVantorTrack &) = delete;

    // ---- identity ----
    std::string identifier() const override { return identifier_; }
    bool isVideoTrack() const { return kind() == 'v'; }
    // Graphics and event tracks end items even while the schedule is blocked.
    bool endsWhileBlocked() const { return kind() == 'g' || kind() == 'e'; }
    ZUVVantorTrackDelegate *delegate() const { return delegate_; }

    // ---- playlist ----
    // Hands over a playlist "track" element (append, replace, replace and unblock).
    void setTrack(const zuv::XMLNodePtr &track, int32_t action, bool lockUpdate);
    bool lockUpdate() const { return lockUpdate_.load(); }
    void setLockUpdate(bool lock) { lockUpdate_.store(lock); }
    // The per-frame step, on the stage thread that prepares the frame.
    void updateAtFrame(ZUVFrame *frame);
    // Rebuilds current and next item for the time; the frame's time counts for elapsed.
    void resyncAtTimecode(const ZUVProjectTimecode &time, ZUVFrame *frame);
    // The schedule's time moved at this frame from before to the frame's time
    // (the wall clock it follows was stepped): an item still in progress at
    // the new time plays on; one that ended by the time before, or that the
    // new time is outside of, ends, and the track takes the playlist up at
    // the new time.
    void followTimeStepAtFrame(ZUVFrame *frame, const ZUVProjectTimecode &before);
    // Takes another track's start-time shift for this track's next frame step.
    void rescheduleFromTrack(const ZUVVantorTrack &other, ZUVFrame *frame);
    // Look-ahead after the current item changed.
    void updateNext();
    // Re-times the next item to the frame plus the gap it had; true when a
    // start attribute was rewritten.
    bool updateNextElementStartTimeAtFrame(ZUVFrame *frame);
    // Shifts the starts of up to three items from node on by the track's offset.
    void rescheduleNextElementsFrom(const zuv::XMLNodePtr &node);
    // The channel server changed an attribute of a node: true when it is the
    // playing item (the key is then reported at the next frame step).
    bool updatedNodeWithID(const std::string &uid, const std::string &key);
    void updatedInfiniteAttribute(const zuv::XMLNodePtr &attribute);
    bool updatedPlayingElement() const;
    // Recorded attributes as key -> attribute (infinite track: the recorded
    // elements; playlist track: the playing item's attributes of the recorded keys).
    ZUVAttributeDictionary updatedAttributes() const;
    // Hands the attributes to the composition, or else to the script graphic.
    void setInputPortsFromAttributes(const ZUVAttributeDictionary &attributes);
    // Whether the track would act on a track command.
    bool reactsToEvent(const std::string &event) const;

    // ---- the playing item ----
    bool itemPlaying() const;
    std::optional<std::string> currentNodeUID() const override;
    // A clip aired when its decoder opened its file; other items air as they are.
    bool currentNodeAired() const override;
    ZUVProjectAttribute::Ptr attributeForKey(std::string_view key) const override;
    ZUVProjectAttribute::Ptr attributeForKeyFromNextElement(std::string_view key) const override;
    ZUVAttributeDictionary allAttributes() const;
    std::optional<std::string> resourceFile() const;
    int32_t resourceType() const;
    // A node may play the resource loaded for another node (a live folder
    // entry plays the item it references): its resource is then that node's
    // id and its type carries the node-id bit. The kind is the type without
    // that bit; the resource UID the one the resource is kept under (the
    // named node, else the playing node itself).
    int32_t resourceKind() const;
    std::optional<std::string> resourceUID() const;
    zuv::XMLNodePtr nextResource() const;
    std::optional<std::string> nextResourceFile() const;
    int32_t nextResourceType() const;
    // Start plus duration of the playlist's last node; none when it lacks either.
    Timecode latestScheduledItem() const;
    // Infinite track: the path its graphic was loaded from (currentPath), else
    // its composition's or waiting script graphic's file; otherwise none.
    std::optional<std::string> infiniteGraphicFile() const;
    // The composition if set, else the script graphic.
    std::shared_ptr<ZUVGraphicRenderProtocol> activeComposition() const;
    // Adds or subtracts the offset in place; nothing without one.
    void adjustTimecode(ZUVProjectTimecode &timecode) const;
    // From the next item on, the first that is not a repeated copy; none at a locked node.
    zuv::XMLNodePtr nextNonSkippableElement() const;
    // The "v0" track's timing into the frame's render attributes.
    void recordFrameAttributes(ZUVFrame *frame);
    // Readers of node XML.
    static ZUVAttributeDictionary allAttributesForElement(const zuv::XMLNode *element);
    static ZUVProjectAttribute::Ptr attributeForKeyForElement(std::string_view key, const zuv::XMLNode *element);
    static Timecode timecodeFromElement(const zuv::XMLNode *element, std::string_view key);
    static void removeAttributeForKeyForElement(std::string_view key, zuv::XMLNode *element);

    // ---- media (the stage thread that steps the track) ----
    // Feeds the frame from the clip's controller, or from the default element
    // while the clip has no picture; then the script graphic.
    void taskVideoMediaForFrame(ZUVFrame *frame, ZUVPerformanceTimer *timer);
    void prerender();
    // Renders the active composition (pulse port, stop-frame report), after the
    // controllers configured it and a waiting or removed infinite graphic changed hands.
    void renderForFramerate(double timeStep, ZUVFrame *frame, int32_t interlacedField);
    void configureController(const std::shared_ptr<ZUVVideoController> &controller, ZUVFrame *frame);
    // After a pipeline rewind: the graphic's clock goes back, and an end that
    // follows the composition moves back too.
    void rewindTime(double seconds, uint32_t frames);
    // The script graphic changes hands (after and before playout).
    void setScriptGraphicAtFrame(std::shared_ptr<ZUVGraphicRenderProtocol> graphic, ZUVFrame *frame);
    // Graphic nodes of the pending (else the current) playlist to load ahead:
    // those without a start, and those ending at or after from and starting before until.
    void addPreloadResourcesTo(std::vector<zuv::XMLNodePtr> &nodes, const ZUVProjectTimecode &from,
                               const ZUVProjectTimecode &until) const;
    // The track's state for the engine's diagnostics.
    zuv::XMLNodePtr encodeToXML() const;

    // ---- state (read under the monitor; for the engine and diagnostics) ----
    zuv::XMLNodePtr trackElement() const;
    zuv::XMLNodePtr replaceElement() const;
    zuv::XMLNodePtr currentElement() const;
    zuv::XMLNodePtr nextElement() const;
    zuv::XMLNodePtr currentResource() const;
    Timecode currentEnd() const;
    Timecode nextStart() const;
    Timecode offsetTimecode() const;
    bool offsetTimecodePositive() const;
    std::vector<Timecode> secondaryEvents() const;
    Timecode currentHoldTime() const;
    Timecode holdTime() const;
    std::optional<std::string> currentName() const;
    std::vector<std::string> nextNames() const;
    double absoluteElapsed() const;
    bool cued() const;
    bool hold() const;
    bool realtimeDuration() const;
    bool unblockTimecodeOnReplace() const;
    bool reschedule() const;

    // ---- properties the engine sets and reads from other threads ----
    std::shared_ptr<ZUVQuartzComposition> composition() const;
    void setComposition(std::shared_ptr<ZUVQuartzComposition> composition);
    std::shared_ptr<ZUVGraphicRenderProtocol> scriptGraphic() const;
    void setScriptGraphic(std::shared_ptr<ZUVGraphicRenderProtocol> scriptGraphic);
    std::shared_ptr<ZUVGraphicRenderProtocol> infiniteScriptGraphic() const;
    void setInfiniteScriptGraphic(std::shared_ptr<ZUVGraphicRenderProtocol> scriptGraphic);
    std::shared_ptr<ZUVVideoController> videoController() const;
    void setVideoController(std::shared_ptr<ZUVVideoController> controller);
    std::shared_ptr<ZUVVideoController> defaultController() const;
    std::shared_ptr<ZUVVideoController> preloadedResource() const;
    void setPreloadedResource(std::shared_ptr<ZUVVideoController> resource);
    std::optional<std::string> preloadedResourceUID() const;
    std::optional<std::string> lockedUID() const;
    void setLockedUID(std::optional<std::string> uid);
    zuv::XMLNodePtr defaultElement() const;
    void setDefaultElement(zuv::XMLNodePtr element);
    Timecode blockTimecode() const;
    void setBlockTimecode(Timecode timecode);
    Timecode pausedTimecode() const;
    void setPausedTimecode(Timecode timecode);
    Timecode elapsed() const;
    Timecode remaining() const;
    Timecode disableAtTimecode() const;
    void setDisableAtTimecode(Timecode timecode);
    Timecode enableAtTimecode() const;
    void setEnableAtTimecode(Timecode timecode);
    Timecode triggerAtTimecode() const;
    void setTriggerAtTimecode(Timecode timecode);
    Timecode fadeOut() const;
    void setFadeOut(Timecode timecode);
    std::optional<std::string> currentPath() const;
    void setCurrentPath(std::optional<std::string> path);
    ZUVProjectAttribute::Ptr pulseInputPort() const;
    void setPulseInputPort(ZUVProjectAttribute::Ptr port);
    bool infinite() const { return infinite_.load(); }
    void setInfinite(bool infinite) { infinite_.store(infinite); }
    bool removeInfinite() const { return removeInfinite_.load(); }
    void setRemoveInfinite(bool remove) { removeInfinite_.store(remove); }
    bool enabled() const { return enabled_.load(); }
    void setEnabled(bool enabled) { enabled_.store(enabled); }
    bool visible() const { return visible_.load(); }
    void setVisible(bool visible) { visible_.store(visible); }
    bool interlacedScaling() const { return interlacedScaling_.load(); }
    void setInterlacedScaling(bool scaling) { interlacedScaling_.store(scaling); }
    bool defaultControllerReady() const { return defaultControllerReady_.load(); }

  private:
    // An element held together with the document root it belongs to.
    struct HeldElement {
        zuv::XMLNodePtr element;
        zuv::XMLNodePtr root;
        explicit operator bool() const { return element != nullptr; }
    };
    static HeldElement retainTrack(const zuv::XMLNodePtr &element);

    char kind() const { return identifier_.empty() ? '\0' : identifier_[0]; }
    // Frame-local state of one step.
    struct Step {
        bool startNext = false, forcedEnd = false, pause = false, resume = false, rescheduled = false;
        uint32_t finishFlags = 0;
        int32_t action = -1;
    };

    // The controller fills the frame with its picture and sound for this track.
    void feedFrame(const std::shared_ptr<ZUVVideoController> &controller, ZUVFrame *frame, ZUVPerformanceTimer *timer);
    void updateInfiniteAtFrame(ZUVFrame *frame);
    void swapInReplacement(ZUVFrame *frame, const ZUVProjectTimecode &now);
    // Appends the element's nodes to the playlist; to the playing one, the
    // first appended node may become the next item.
    void appendTrack(const zuv::XMLNodePtr &track, const zuv::XMLNodePtr &playlist, bool playing);
    void applyTrackCommands(ZUVFrame *frame, const std::vector<std::string> &events, const ZUVProjectTimecode &now);
    void applyNextTrack(ZUVFrame *frame, const std::string &event);
    void applyUnblockTime(ZUVFrame *frame, const ZUVProjectTimecode &now);
    void createDefaultController();
    void endCheck(ZUVFrame *frame, const ZUVProjectTimecode &now);
    void pauseOrResume(ZUVFrame *frame, const ZUVProjectTimecode &now);
    void startCheck(ZUVFrame *frame, const ZUVProjectTimecode &now);
    void startNextElementAtFrame(ZUVFrame *frame);
    void cueNextElementAtFrame(ZUVFrame *frame);
    // True when the next item was late and the track resynced.
    bool finishCurrentAtFrame(ZUVFrame *frame, uint32_t flags);
    bool canExecuteEndAction() const;
    bool waitingForTrigger() const;
    void preload();
    // Removes the node's "zuvStart" attributes and appends one with the time.
    static void rewriteStart(zuv::XMLNode *node, const ZUVProjectTimecode &start);
    static uint32_t nodeFlags(const zuv::XMLNode *node);
    static bool nodeTruth(const zuv::XMLNode *node, std::string_view name);
    static std::optional<std::string> nodeUID(const zuv::XMLNode *node);
    static bool attributeTruth(const zuv::XMLNode *node, std::string_view key);
    static int32_t nextActionOf(const zuv::XMLNode *node);
    // "node" children with this id: the look-up of a playing item in a new playlist.
    static std::vector<zuv::XMLNodePtr> nodesWithID(const zuv::XMLNode *track, const std::string &uid);
    static std::vector<zuv::XMLNodePtr> attributeElements(const zuv::XMLNode *node, std::string_view key);
    // The debug file of an element when the transport's XML logging is on.
    static void writeDebugXML(const std::string &prefix, const zuv::XMLNodePtr &element);

    const std::string identifier_;
    ZUVVantorTrackDelegate *const delegate_;

    // ---- guarded by the monitor ----
    mutable std::recursive_mutex monitor_;
    HeldElement trackElement_, replaceElement_;
    zuv::XMLNodePtr currentElement_, nextElement_, currentResource_;
    std::vector<Timecode> secondaryEvents_;
    Timecode currentEnd_, nextStart_, currentHoldTime_, holdTime_, defaultLoopTimecode_;
    std::optional<std::string> currentName_;
    std::vector<std::string> nextNames_;
    std::vector<std::string> updatedKeys_;
    std::vector<zuv::XMLNodePtr> updatedInfiniteAttributes_;
    double absoluteElapsed_ = 0;
    bool cued_ = false, hold_ = false, realtimeDuration_ = false;
    bool unblockTimecodeOnReplace_ = false;
    std::optional<std::string> preloadedResourceUID_;
    Step step_;

    // ---- read and written whole from any thread ----
    mutable std::mutex propertyLock_;
    std::shared_ptr<ZUVQuartzComposition> composition_;
    std::shared_ptr<ZUVGraphicRenderProtocol> scriptGraphic_, infiniteScriptGraphic_;
    std::shared_ptr<ZUVVideoController> videoController_, defaultController_, preloadedResource_;
    std::optional<std::string> lockedUID_, currentPath_;
    zuv::XMLNodePtr defaultElement_;
    Timecode blockTimecode_, pausedTimecode_, elapsed_, remaining_;
    Timecode disableAtTimecode_, enableAtTimecode_, triggerAtTimecode_, fadeOut_;
    ZUVProjectAttribute::Ptr pulseInputPort_;
    // The shift of following start times; the next step applies a pending one.
    Timecode offsetTimecode_;
    bool offsetTimecodePositive_ = false;
    bool reschedule_ = false;
    std::atomic<bool> lockUpdate_{false}, infinite_{false}, removeInfinite_{false}, enabled_{true}, visible_{true},
        interlacedScaling_{false}, defaultControllerReady_{false};
};
