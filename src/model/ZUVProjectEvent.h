// ZUVProjectEvent: the in-process event bus of the schedule model. Observers
// register with a mask of categories and are called synchronously, on the
// sending thread, for every event of those categories.
//
// Most events are sent on the thread that runs the model; the library's
// metadata events (43, 44) come from the metadata worker thread. Delivery walks a
// snapshot of the registrations taken under a lock, so an observer may register
// or deregister observers while it is being called (the change applies from the
// next event on).
#pragma once

#include "model/ZUVProjectAttribute.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/zuv_export.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

class ZUVProjectNode;

// An entry of the library browser's repository tree; the bus only carries it.
class ZUV_EXPORT FileSystemItem {
  public:
    virtual ~FileSystemItem();
};

enum : uint32_t {
    ZUVProjectEventCategoryFocus = 0x1,
    ZUVProjectEventCategoryPlayoutTime = 0x2,
    ZUVProjectEventCategoryScheduleTime = 0x4,
    ZUVProjectEventCategoryPlayback = 0x8,
    ZUVProjectEventCategoryNodes = 0x10,
    ZUVProjectEventCategoryAttributes = 0x20,
    ZUVProjectEventCategoryTracks = 0x40,
    ZUVProjectEventCategoryThumbnails = 0x80,
    ZUVProjectEventCategoryWarnings = 0x100,
    ZUVProjectEventCategoryChannel = 0x200,
    ZUVProjectEventCategoryStopFrames = 0x400,
    ZUVProjectEventCategorySyncPoints = 0x800,
    ZUVProjectEventCategoryFileSystemItems = 0x1000,
    ZUVProjectEventCategoryAll = 0xFFFFFFFF,
};

typedef int32_t ZUVProjectEventType;
enum : int32_t {
    ZUVProjectEventFocusNodeChanged = 0,
    ZUVProjectEventInspectedNodesChanged = 1,
    ZUVProjectEventInspectNodes = 2,
    ZUVProjectEventPlayoutTimeChanged = 3,
    ZUVProjectEventPlayoutTimeBlocked = 4,
    ZUVProjectEventPlayoutTimeUnblocked = 5,
    ZUVProjectEventScheduleTimeChanged = 6,
    ZUVProjectEventScheduleDayChanged = 7,
    ZUVProjectEventScheduleTimeSynced = 8,
    ZUVProjectEventScheduleTimeNotSynced = 9,
    ZUVProjectEventNodePlaying = 10,
    ZUVProjectEventNodeFinished = 11,
    ZUVProjectEventNodeIsOver = 12,
    ZUVProjectEventNodeIsNotOver = 13,
    ZUVProjectEventNodeInserted = 14,
    ZUVProjectEventNodeDeleted = 15,
    ZUVProjectEventNodeUpdated = 16,
    ZUVProjectEventMultiNodeInsertingBegins = 17,
    ZUVProjectEventMultiNodeInsertingEnds = 18,
    ZUVProjectEventMultiNodeDeletingBegins = 19,
    ZUVProjectEventMultiNodeDeletingEnds = 20,
    ZUVProjectEventAttributeChanged = 21,
    ZUVProjectEventAttributeFlagsChanged = 22,
    ZUVProjectEventAttributeRemoved = 23,
    ZUVProjectEventTrackSelectedBegins = 24,
    ZUVProjectEventTrackSelectedEnds = 25,
    ZUVProjectEventTrackVisibilityChanged = 26,
    ZUVProjectEventTrackAutoHideColour = 27,
    ZUVProjectEventThumbnailLoaded = 28,
    ZUVProjectEventMainWindowResized = 29,
    ZUVProjectEventAudioTracksPlaying = 30,
    ZUVProjectEventScheduleWarning = 31,
    ZUVProjectEventChannelConnected = 32,
    ZUVProjectEventChannelDisconnected = 33,
    ZUVProjectEventChannelFormat = 34,
    ZUVProjectEventChannelDiagnostics = 35,
    ZUVProjectEventChannelEvents = 36,
    ZUVProjectEventChannelFailoverStatus = 37,
    ZUVProjectEventStopFrameReached = 38,
    ZUVProjectEventStopFrameReleased = 39,
    ZUVProjectEventSyncPointChanged = 40,
    ZUVProjectEventSyncPointReferenceTimecodeChanged = 41,
    ZUVProjectEventFileSystemItems = 42,
    ZUVProjectEventFileSystemItemLoadedMetadata = 43,
    ZUVProjectEventFileSystemItemLoadedAllMetadata = 44,
};

// A list of an event (inspected nodes, [inserted, deleted] file items, a
// diagnostics label and number ...): elements of any kind.
using ZUVProjectEventArray = std::vector<std::any>;

// The object argument of a sender, sorted by its kind into the event's node,
// array or item; an object of any other kind is dropped.
class ZUV_EXPORT ZUVProjectEventObject {
  public:
    ZUVProjectEventObject() = default;
    ZUVProjectEventObject(std::nullptr_t) {}
    // A node of any class, or a library item of any class.
    template <typename T, std::enable_if_t<std::is_convertible_v<T *, ZUVProjectNode *>, int> = 0>
    ZUVProjectEventObject(std::shared_ptr<T> node) : node_(std::move(node)) {}
    template <typename T, std::enable_if_t<std::is_convertible_v<T *, FileSystemItem *>, int> = 0>
    ZUVProjectEventObject(std::shared_ptr<T> item) : item_(std::move(item)) {}
    ZUVProjectEventObject(ZUVProjectEventArray array) : array_(std::move(array)) {}
    // Anything else (a dictionary, a text ...): carried by no field.
    template <typename T> static ZUVProjectEventObject other(const T &) { return {}; }

  private:
    friend class ZUVProjectEvent;
    std::shared_ptr<ZUVProjectNode> node_;
    std::optional<ZUVProjectEventArray> array_;
    std::shared_ptr<FileSystemItem> item_;
};

class ZUVProjectEvent;

class ZUV_EXPORT ZUVProjectEventObserver {
  public:
    virtual ~ZUVProjectEventObserver();
    virtual void zuvProjectEventOccured(const ZUVProjectEvent &event) = 0;
};

class ZUV_EXPORT ZUVProjectEvent {
  public:
    // ---- registrations ---------------------------------------------------------------------
    struct ObserverInfo {
        std::shared_ptr<ZUVProjectEventObserver> observer; // held while registered
        uint32_t categories = 0;
    };
    static ObserverInfo eventObserver(std::shared_ptr<ZUVProjectEventObserver> observer, uint32_t categories) {
        return {std::move(observer), categories};
    }
    // Registering twice makes two registrations (and two calls per event).
    static void registerForEvents(std::shared_ptr<ZUVProjectEventObserver> observer, uint32_t categories);
    // Removes the first registration of this observer, if any.
    static void deregisterForEvents(const ZUVProjectEventObserver *observer);
    static void deregisterAll();
    // No nesting count: one enable clears what any number of disables set.
    static void disableEventCategories(uint32_t mask);
    static void enableEventCategories(uint32_t mask);

    // ---- events --------------------------------------------------------------------------------
    // With an attribute, the string becomes the attribute's key in the node.
    static std::shared_ptr<ZUVProjectEvent> eventWithType(ZUVProjectEventType type, ZUVProjectEventObject object,
                                                          ZUVProjectAttribute::Ptr attribute,
                                                          ZUVProjectTimecode::Ptr timecode, uint32_t layer,
                                                          std::optional<std::string> string);
    static void sendEvent(const ZUVProjectEvent &event, uint32_t category);

    ZUVProjectEventType type() const { return type_; }
    const std::shared_ptr<ZUVProjectNode> &node() const { return node_; }
    const std::optional<ZUVProjectEventArray> &array() const { return array_; }
    const std::shared_ptr<FileSystemItem> &item() const { return item_; }
    const ZUVProjectAttribute::Ptr &attribute() const { return attribute_; }
    const ZUVProjectTimecode::Ptr &timecode() const { return timecode_; }
    uint32_t integerValue() const { return integerValue_; }
    const std::optional<std::string> &string() const { return string_; }
    // Elements 0 and 1 of the array of event 42.
    std::any insertedFileItems() const;
    std::any deletedFileItems() const;

    // ---- the senders (nothing while their category is disabled) --------------------------------
    static void sendFocusNodeChangedEvent(ZUVProjectEventObject object);
    static void sendInspectedNodesChangedEvent(ZUVProjectEventObject object);
    static void sendInspectNodesEvent(ZUVProjectEventObject object);
    static void sendPlayoutTimeChangedEvent(ZUVProjectTimecode::Ptr timecode);
    static void sendPlayoutTimeBlockedEvent(bool blocked);
    static void sendScheduleTimeChangedEvent(ZUVProjectTimecode::Ptr timecode, bool dayChanged);
    static void sendScheduleTimeIsSyncedEvent(bool synced);
    static void sendNodePlayingEvent(std::shared_ptr<ZUVProjectNode> node, std::string trackId);
    static void sendNodeFinishedEvent(std::shared_ptr<ZUVProjectNode> node, std::string trackId);
    static void sendNodeIsOverEvent(std::shared_ptr<ZUVProjectNode> node, bool isOver);
    static void sendNodeInsertedEvent(std::shared_ptr<ZUVProjectNode> node);
    static void sendNodeDeletedEvent(std::shared_ptr<ZUVProjectNode> node);
    static void sendNodeUpdatedEvent(std::shared_ptr<ZUVProjectNode> node);
    static void sendMultiNodeInsertingEvent(bool begins);
    static void sendMultiNodeDeleteingEvent(bool begins);
    static void sendAttributeChangedEvent(ZUVProjectAttribute::Ptr attribute, std::shared_ptr<ZUVProjectNode> node);
    static void sendAttributeFlagsChangedEvent(ZUVProjectAttribute::Ptr attribute,
                                               std::shared_ptr<ZUVProjectNode> node);
    static void sendAttributeRemovedEvent(std::string key, std::shared_ptr<ZUVProjectNode> node);
    static void sendTrackSelectedEvent(std::string trackId, bool isBeginning);
    static void sendTrackVisibilityChangedEvent(std::string trackId);
    static void sendTrackAutoHideColourEvent(std::string trackId);
    static void sendThumbnailLoadedEvent(std::shared_ptr<ZUVProjectNode> node);
    static void sendMainWindowResizedEvent();
    static void sendAudioTracksPlayingEvent(uint32_t tracks);
    static void sendScheduleWarningEvent(std::string text);
    static void sendChannelConnectedEvent(std::string text);
    static void sendChannelDisconnectedEvent();
    static void sendChannelFormatEvent(std::string text);
    static void sendChannelDiagnosticsEvent(ZUVProjectEventObject object);
    static void sendChannelEventsEvent(std::string text);
    static void sendChannelFailoverStatusEvent(std::string text);
    static void sendStopFrameReachedEventForNode(std::shared_ptr<ZUVProjectNode> node, uint32_t index);
    static void sendStopFrameReleasedEventForNode(std::shared_ptr<ZUVProjectNode> node, uint32_t index);
    static void sendSyncPointChangedEvent(std::shared_ptr<ZUVProjectNode> node);
    static void sendSyncPointReferenceTimecodeChangedEvent(std::shared_ptr<ZUVProjectNode> node);
    static void sendFileSystemItemEventWithInsertedItems(std::any inserted, std::any deleted);
    static void sendFileSystemItemLoadedMetadataEvent(ZUVProjectEventObject item);
    static void sendFileSystemItemLoadedAllMetadataEvent();

  private:
    ZUVProjectEventType type_ = 0;
    std::shared_ptr<ZUVProjectNode> node_;
    std::optional<ZUVProjectEventArray> array_;
    std::shared_ptr<FileSystemItem> item_;
    ZUVProjectAttribute::Ptr attribute_;
    ZUVProjectTimecode::Ptr timecode_;
    uint32_t integerValue_ = 0;
    std::optional<std::string> string_;
};
