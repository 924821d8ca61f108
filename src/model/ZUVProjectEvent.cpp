/*
 * Delivers events to registered observers, on the thread that sends them. Each sender fixes a
 * category bit and a type number and passes its values to a common helper, which drops the event
 * if the category is disabled, else builds it and hands it to the observers whose mask has that
 * bit. The lock protects only the list of registrations and is not held while observers run; the
 * disabled categories are a separate atomic mask.
 */
#include "model/ZUVProjectEvent.h"

#include "model/ZUVProjectNode.h"

#include <atomic>
#include <mutex>

FileSystemItem::~FileSystemItem() = default;
ZUVProjectEventObserver::~ZUVProjectEventObserver() = default;

namespace {

// The registrations, guarded for the metadata worker thread that sends events too.
std::mutex gObserversLock;
// Each entry shares ownership, so an observer lives at least until it is deregistered.
std::vector<ZUVProjectEvent::ObserverInfo> gObservers;
// A set bit blocks its category; zero lets everything through.
std::atomic<uint32_t> gDisabledCategories{0};

// Relaxed order is enough because no other data depends on the mask; a thread may at most see a
// change slightly late.
bool disabled(uint32_t category) { return (gDisabledCategories.load(std::memory_order_relaxed) & category) != 0; }

// Makes and delivers one event unless its category is disabled.
void send(uint32_t category, ZUVProjectEventType type, ZUVProjectEventObject object = {},
          ZUVProjectAttribute::Ptr attribute = nullptr, ZUVProjectTimecode::Ptr timecode = nullptr,
          uint32_t layer = 0, std::optional<std::string> string = std::nullopt) {
    // Tested before anything is built, so a disabled category costs neither an allocation nor a
    // key lookup.
    if (disabled(category)) return;
    const auto event = ZUVProjectEvent::eventWithType(type, std::move(object), std::move(attribute),
                                                      std::move(timecode), layer, std::move(string));
    ZUVProjectEvent::sendEvent(*event, category);
}

} // namespace

// ---- registrations ------------------------------------------------------------------------------

void ZUVProjectEvent::registerForEvents(std::shared_ptr<ZUVProjectEventObserver> observer, uint32_t categories) {
    if (!observer) return;
    std::lock_guard lock(gObserversLock);
    // Entries are not compared with existing ones: an observer registered twice is called twice
    // for an event that matches both masks.
    gObservers.push_back({std::move(observer), categories});
}

// Removes the first entry of the observer only, so each registration needs its own call. An
// unknown observer changes nothing.
void ZUVProjectEvent::deregisterForEvents(const ZUVProjectEventObserver *observer) {
    // Declared before the lock and therefore destroyed after it. If this was the last reference,
    // the observer's destructor runs with the mutex free and may call back into these functions
    // without a deadlock.
    std::shared_ptr<ZUVProjectEventObserver> released; // let go outside the lock
    std::lock_guard lock(gObserversLock);
    for (auto it = gObservers.begin(); it != gObservers.end(); ++it) {
        if (it->observer.get() == observer) {
            released = std::move(it->observer);
            gObservers.erase(it);
            break;
        }
    }
}

void ZUVProjectEvent::deregisterAll() {
    // As above, the order of these two declarations lets the observers go only after the mutex is
    // unlocked.
    std::vector<ObserverInfo> released;
    std::lock_guard lock(gObserversLock);
    released.swap(gObservers);
}

// The mask does not count calls: one enable undoes any number of disables. Disabling 0x30 and then
// enabling 0x10 leaves 0x20 disabled.
void ZUVProjectEvent::disableEventCategories(uint32_t mask) { gDisabledCategories.fetch_or(mask); }
void ZUVProjectEvent::enableEventCategories(uint32_t mask) { gDisabledCategories.fetch_and(~mask); }

// ---- events -----------------------------------------------------------------------------------------

std::shared_ptr<ZUVProjectEvent> ZUVProjectEvent::eventWithType(ZUVProjectEventType type,
                                                                ZUVProjectEventObject object,
                                                                ZUVProjectAttribute::Ptr attribute,
                                                                ZUVProjectTimecode::Ptr timecode, uint32_t layer,
                                                                std::optional<std::string> string) {
    auto event = std::make_shared<ZUVProjectEvent>();
    event->type_ = type;
    event->node_ = std::move(object.node_);
    event->array_ = std::move(object.array_);
    event->item_ = std::move(object.item_);
    event->timecode_ = std::move(timecode);
    event->integerValue_ = layer;
    event->string_ = std::move(string);
    // With an attribute, the event's string is the key under which the node holds it, replacing
    // any string passed in. Without a node, or when the node does not know the attribute, there is
    // no string. The node has to be stored before this lookup.
    if (attribute) {
        std::string key = event->node_ ? event->node_->keyForAttribute(attribute.get()) : std::string();
        event->string_ = key.empty() ? std::nullopt : std::optional<std::string>(std::move(key));
    }
    event->attribute_ = std::move(attribute);
    return event;
}

// Does not look at the disabled categories; that test lies in the helper above, so a direct call
// is delivered regardless.
void ZUVProjectEvent::sendEvent(const ZUVProjectEvent &event, uint32_t category) {
    std::vector<ObserverInfo> snapshot;
    {
        std::lock_guard lock(gObserversLock);
        // Observers are called from a copy, so they may register or deregister during delivery.
        // The copy also keeps them alive, and one deregistered meanwhile can still receive this
        // event.
        snapshot = gObservers;
    }
    for (const ObserverInfo &info : snapshot)
        if (info.categories & category) info.observer->zuvProjectEventOccured(event);
}

// The array holds inserted items first and deleted items second. The size is tested, so an event
// without such an array answers an empty value.
std::any ZUVProjectEvent::insertedFileItems() const {
    return array_ && array_->size() > 0 ? (*array_)[0] : std::any();
}

std::any ZUVProjectEvent::deletedFileItems() const {
    return array_ && array_->size() > 1 ? (*array_)[1] : std::any();
}

// ---- the senders ------------------------------------------------------------------------------------

using N = std::shared_ptr<ZUVProjectNode>;

// In the senders the first number is the category, a single bit that observers select by, and the
// second is the event type. Types run from 0 to 44 and none is used twice, so a type alone
// identifies the event.
void ZUVProjectEvent::sendFocusNodeChangedEvent(ZUVProjectEventObject o) { send(0x1, 0, std::move(o)); }
void ZUVProjectEvent::sendInspectedNodesChangedEvent(ZUVProjectEventObject o) { send(0x1, 1, std::move(o)); }
void ZUVProjectEvent::sendInspectNodesEvent(ZUVProjectEventObject o) { send(0x1, 2, std::move(o)); }
void ZUVProjectEvent::sendPlayoutTimeChangedEvent(ZUVProjectTimecode::Ptr t) { send(0x2, 3, {}, nullptr, std::move(t)); }
void ZUVProjectEvent::sendPlayoutTimeBlockedEvent(bool blocked) { send(0x2, blocked ? 4 : 5); }
// A change of day is sent as type 7 in place of 6, not in addition to it.
void ZUVProjectEvent::sendScheduleTimeChangedEvent(ZUVProjectTimecode::Ptr t, bool dayChanged) {
    send(0x4, dayChanged ? 7 : 6, {}, nullptr, std::move(t));
}
void ZUVProjectEvent::sendScheduleTimeIsSyncedEvent(bool synced) { send(0x4, synced ? 8 : 9); }
// The track identifier travels in the event's string; it survives there because no attribute is
// passed.
void ZUVProjectEvent::sendNodePlayingEvent(N node, std::string trackId) {
    send(0x8, 10, std::move(node), nullptr, nullptr, 0, std::move(trackId));
}
void ZUVProjectEvent::sendNodeFinishedEvent(N node, std::string trackId) {
    send(0x8, 11, std::move(node), nullptr, nullptr, 0, std::move(trackId));
}
void ZUVProjectEvent::sendNodeIsOverEvent(N node, bool isOver) { send(0x8, isOver ? 12 : 13, std::move(node)); }
void ZUVProjectEvent::sendNodeInsertedEvent(N node) { send(0x10, 14, std::move(node)); }
void ZUVProjectEvent::sendNodeDeletedEvent(N node) { send(0x10, 15, std::move(node)); }
void ZUVProjectEvent::sendNodeUpdatedEvent(N node) { send(0x10, 16, std::move(node)); }
// Types 17 and 18 mark the beginning and the end of a group of insertions; 19 and 20 do the same
// for deletions.
void ZUVProjectEvent::sendMultiNodeInsertingEvent(bool begins) { send(0x10, begins ? 17 : 18); }
void ZUVProjectEvent::sendMultiNodeDeleteingEvent(bool begins) { send(0x10, begins ? 19 : 20); }
// The node has to hold the attribute at the time of sending, or the event carries no key.
void ZUVProjectEvent::sendAttributeChangedEvent(ZUVProjectAttribute::Ptr a, N node) {
    send(0x20, 21, std::move(node), std::move(a));
}
void ZUVProjectEvent::sendAttributeFlagsChangedEvent(ZUVProjectAttribute::Ptr a, N node) {
    send(0x20, 22, std::move(node), std::move(a));
}
// The key is passed as text, since a removed attribute can no longer be looked up in its node.
void ZUVProjectEvent::sendAttributeRemovedEvent(std::string key, N node) {
    send(0x20, 23, std::move(node), nullptr, nullptr, 0, std::move(key));
}
void ZUVProjectEvent::sendTrackSelectedEvent(std::string trackId, bool isBeginning) {
    send(0x40, isBeginning ? 24 : 25, {}, nullptr, nullptr, 0, std::move(trackId));
}
void ZUVProjectEvent::sendTrackVisibilityChangedEvent(std::string trackId) {
    send(0x40, 26, {}, nullptr, nullptr, 0, std::move(trackId));
}
void ZUVProjectEvent::sendTrackAutoHideColourEvent(std::string trackId) {
    send(0x40, 27, {}, nullptr, nullptr, 0, std::move(trackId));
}
void ZUVProjectEvent::sendThumbnailLoadedEvent(N node) { send(0x80, 28, std::move(node)); }
void ZUVProjectEvent::sendMainWindowResizedEvent() { send(0x100, 29); }
// The number of tracks uses the event's integer value, the same field that carries the index of a
// stop frame below.
void ZUVProjectEvent::sendAudioTracksPlayingEvent(uint32_t tracks) { send(0x100, 30, {}, nullptr, nullptr, tracks); }
void ZUVProjectEvent::sendScheduleWarningEvent(std::string text) {
    send(0x100, 31, {}, nullptr, nullptr, 0, std::move(text));
}
void ZUVProjectEvent::sendChannelConnectedEvent(std::string text) {
    send(0x200, 32, {}, nullptr, nullptr, 0, std::move(text));
}
void ZUVProjectEvent::sendChannelDisconnectedEvent() { send(0x200, 33); }
void ZUVProjectEvent::sendChannelFormatEvent(std::string text) {
    send(0x200, 34, {}, nullptr, nullptr, 0, std::move(text));
}
void ZUVProjectEvent::sendChannelDiagnosticsEvent(ZUVProjectEventObject o) { send(0x200, 35, std::move(o)); }
void ZUVProjectEvent::sendChannelEventsEvent(std::string text) {
    send(0x200, 36, {}, nullptr, nullptr, 0, std::move(text));
}
void ZUVProjectEvent::sendChannelFailoverStatusEvent(std::string text) {
    send(0x200, 37, {}, nullptr, nullptr, 0, std::move(text));
}
void ZUVProjectEvent::sendStopFrameReachedEventForNode(N node, uint32_t index) {
    send(0x400, 38, std::move(node), nullptr, nullptr, index);
}
void ZUVProjectEvent::sendStopFrameReleasedEventForNode(N node, uint32_t index) {
    send(0x400, 39, std::move(node), nullptr, nullptr, index);
}
void ZUVProjectEvent::sendSyncPointChangedEvent(N node) { send(0x800, 40, std::move(node)); }
void ZUVProjectEvent::sendSyncPointReferenceTimecodeChangedEvent(N node) { send(0x800, 41, std::move(node)); }
void ZUVProjectEvent::sendFileSystemItemEventWithInsertedItems(std::any inserted, std::any deleted) {
    // The order inside the braces matters: insertedFileItems reads the first element and
    // deletedFileItems the second.
    send(0x1000, 42, ZUVProjectEventArray{std::move(inserted), std::move(deleted)});
}
void ZUVProjectEvent::sendFileSystemItemLoadedMetadataEvent(ZUVProjectEventObject item) {
    send(0x1000, 43, std::move(item));
}
void ZUVProjectEvent::sendFileSystemItemLoadedAllMetadataEvent() { send(0x1000, 44); }
