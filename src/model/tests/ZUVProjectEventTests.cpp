/*
 * Checks how ZUVProjectEvent hands events to its observers: by category, with the right payload,
 * and while registrations change. Observers and disabled categories are kept in static state
 * shared by the tests, so TearDown resets both. Recorder notes what it receives and can run a hook
 * during delivery, and Counter just counts, for the test with a second thread. sendAll() sends one
 * event of each type in numeric order, which lets the category test expect plain number ranges.
 */
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using Event = ZUVProjectEvent;

struct Recorder : ZUVProjectEventObserver {
    std::vector<ZUVProjectEventType> types;
    std::vector<std::optional<std::string>> strings;
    // Runs last, after the event has been recorded, so the hook may change registrations without
    // losing the entry. It is optional; an empty function is skipped.
    std::function<void(const Event &)> also;
    void zuvProjectEventOccured(const Event &e) override {
        types.push_back(e.type());
        strings.push_back(e.string());
        if (also) also(e);
    }
};

class ProjectEvent : public ::testing::Test {
  protected:
    void TearDown() override {
        // Without these two calls an observer or a disabled category would carry over into the
        // next test of the same process.
        Event::deregisterAll();
        Event::enableEventCategories(ZUVProjectEventCategoryAll);
    }
    // Sends one event of every type.
    static void sendAll() {
        auto node = ZUVProjectNode::create();
        auto attribute = ZUVProjectAttribute::integerAttribute(1, 0);
        // The attribute events are sent without a key, so the attribute has to be stored on the
        // node for its key to be found.
        node->setAttribute(attribute, "zuvPlayStatus");
        auto t = ZUVProjectTimecode::create();
        // The order of these 45 calls is the numbering of the types, 0 to 44. A new type has to be
        // inserted at its number, or the ranges in the category test no longer match. Calls that
        // take a bool appear twice where true and false are separate types.
        Event::sendFocusNodeChangedEvent(node);
        Event::sendInspectedNodesChangedEvent(ZUVProjectEventArray{node});
        Event::sendInspectNodesEvent(node);
        Event::sendPlayoutTimeChangedEvent(t);
        Event::sendPlayoutTimeBlockedEvent(true);
        Event::sendPlayoutTimeBlockedEvent(false);
        Event::sendScheduleTimeChangedEvent(t, false);
        Event::sendScheduleTimeChangedEvent(t, true);
        Event::sendScheduleTimeIsSyncedEvent(true);
        Event::sendScheduleTimeIsSyncedEvent(false);
        Event::sendNodePlayingEvent(node, "v0");
        Event::sendNodeFinishedEvent(node, "v0");
        Event::sendNodeIsOverEvent(node, true);
        Event::sendNodeIsOverEvent(node, false);
        Event::sendNodeInsertedEvent(node);
        Event::sendNodeDeletedEvent(node);
        Event::sendNodeUpdatedEvent(node);
        Event::sendMultiNodeInsertingEvent(true);
        Event::sendMultiNodeInsertingEvent(false);
        Event::sendMultiNodeDeleteingEvent(true);
        Event::sendMultiNodeDeleteingEvent(false);
        Event::sendAttributeChangedEvent(attribute, node);
        Event::sendAttributeFlagsChangedEvent(attribute, node);
        Event::sendAttributeRemovedEvent("zuvName", node);
        Event::sendTrackSelectedEvent("g0", true);
        Event::sendTrackSelectedEvent("g0", false);
        Event::sendTrackVisibilityChangedEvent("g0");
        Event::sendTrackAutoHideColourEvent("g0");
        Event::sendThumbnailLoadedEvent(node);
        Event::sendMainWindowResizedEvent();
        Event::sendAudioTracksPlayingEvent(3);
        Event::sendScheduleWarningEvent("late");
        Event::sendChannelConnectedEvent("one");
        Event::sendChannelDisconnectedEvent();
        Event::sendChannelFormatEvent("HD 1080i25");
        Event::sendChannelDiagnosticsEvent(ZUVProjectEventArray{std::string("buffer"), 3});
        Event::sendChannelEventsEvent("events");
        Event::sendChannelFailoverStatusEvent("ok");
        Event::sendStopFrameReachedEventForNode(node, 1);
        Event::sendStopFrameReleasedEventForNode(node, 1);
        Event::sendSyncPointChangedEvent(node);
        Event::sendSyncPointReferenceTimecodeChangedEvent(node);
        Event::sendFileSystemItemEventWithInsertedItems(1, 2);
        Event::sendFileSystemItemLoadedMetadataEvent(std::make_shared<FileSystemItem>());
        Event::sendFileSystemItemLoadedAllMetadataEvent();
    }
};

TEST_F(ProjectEvent, EveryTypeReachesOnlyItsCategory) {
    struct Row {
        uint32_t category;
        int first, last;
    };
    // Each row names a category mask and the first and last type it should deliver. The ranges
    // join up without holes or overlaps from 0 to 44. The last row combines 0x10 and 0x20, whose
    // ranges lie side by side, and so expects 14 to 23.
    const Row rows[] = {{0x1, 0, 2},     {0x2, 3, 5},     {0x4, 6, 9},     {0x8, 10, 13},   {0x10, 14, 20},
                        {0x20, 21, 23},  {0x40, 24, 27},  {0x80, 28, 28},  {0x100, 29, 31}, {0x200, 32, 37},
                        {0x400, 38, 39}, {0x800, 40, 41}, {0x1000, 42, 44}, {0x30, 14, 23}};
    for (const Row &row : rows) {
        auto r = std::make_shared<Recorder>();
        Event::registerForEvents(r, row.category);
        // All types are sent for each mask, so a type that leaks into a foreign category shows up
        // as an extra entry. Observers are removed right after, to keep one row from receiving the
        // events of the next.
        sendAll();
        Event::deregisterAll();
        std::vector<ZUVProjectEventType> expected;
        for (int t = row.first; t <= row.last; ++t) expected.push_back(t);
        EXPECT_EQ(r->types, expected) << std::hex << row.category;
    }
}

TEST_F(ProjectEvent, PayloadsAreSortedByKind) {
    auto node = ZUVProjectNode::create();
    auto name = ZUVProjectAttribute::stringAttribute("n", 0);
    node->setAttribute(name, zuvNodeNameKey);
    std::vector<std::shared_ptr<Event>> seen;
    auto r = std::make_shared<Recorder>();
    // The event is passed by reference for the length of the call, so a copy is kept for the
    // checks further down.
    r->also = [&](const Event &e) { seen.push_back(std::make_shared<Event>(e)); };
    Event::registerForEvents(r, ZUVProjectEventCategoryAll);
    Event::sendAttributeChangedEvent(name, node);
    Event::sendFileSystemItemEventWithInsertedItems(std::string("in"), std::string("out"));
    Event::sendChannelDiagnosticsEvent(ZUVProjectEventObject::other(zuv::Value(zuv::Value::Dictionary{{"a", 1}})));
    auto item = std::make_shared<FileSystemItem>();
    Event::sendFileSystemItemLoadedMetadataEvent(item);
    Event::sendStopFrameReachedEventForNode(node, 7);
    // Fatal on purpose: the lines below index into the list.
    ASSERT_EQ(seen.size(), 5u);
    // The string of an attribute event is the key under which the node holds the attribute, not
    // the attribute's value "n".
    EXPECT_EQ(seen[0]->string(), "zuvName");
    EXPECT_EQ(seen[0]->node(), node);
    EXPECT_EQ(seen[0]->attribute(), name);
    // The items travel as std::any, so the cast has to name the exact stored type; a wrong one
    // throws.
    EXPECT_EQ(std::any_cast<std::string>(seen[1]->insertedFileItems()), "in");
    EXPECT_EQ(std::any_cast<std::string>(seen[1]->deletedFileItems()), "out");
    // An object that is none of the known kinds leaves the typed accessors empty instead of being
    // forced into one of them.
    EXPECT_FALSE(seen[2]->node() || seen[2]->array() || seen[2]->item());
    EXPECT_EQ(seen[3]->item(), item);
    EXPECT_EQ(seen[4]->integerValue(), 7u);
}

TEST_F(ProjectEvent, DisablingHasNoNestingCount) {
    auto r = std::make_shared<Recorder>();
    Event::registerForEvents(r, ZUVProjectEventCategoryAttributes);
    auto node = ZUVProjectNode::create();
    auto a = ZUVProjectAttribute::boolAttribute(true, 0);
    Event::disableEventCategories(0x20);
    Event::sendAttributeChangedEvent(a, node);
    // An event sent while its category is disabled is dropped, not held back: after enabling, the
    // count is 1 and not 2.
    EXPECT_TRUE(r->types.empty());
    Event::disableEventCategories(0x20);
    // One call undoes both disables, so nested code cannot rely on its own pair being balanced.
    Event::enableEventCategories(0x20);
    Event::sendAttributeChangedEvent(a, node);
    EXPECT_EQ(r->types.size(), 1u);
}

TEST_F(ProjectEvent, RegistrationsCountTwiceAndDeregisterTheFirst) {
    auto r = std::make_shared<Recorder>();
    Recorder stranger;
    Event::registerForEvents(r, 0x200);
    // The same observer is entered a second time, not merged with the first entry, so each event
    // reaches it twice.
    Event::registerForEvents(r, 0x200);
    Event::deregisterForEvents(&stranger); // never registered: nothing changes
    Event::sendChannelDisconnectedEvent();
    EXPECT_EQ(r->types.size(), 2u);
    // Removes one entry and leaves the other. The counts run 2, then 3 with one entry left, then
    // stay at 3 with none.
    Event::deregisterForEvents(r.get());
    Event::sendChannelDisconnectedEvent();
    EXPECT_EQ(r->types.size(), 3u);
    Event::deregisterForEvents(r.get());
    Event::sendChannelDisconnectedEvent();
    EXPECT_EQ(r->types.size(), 3u);
}

TEST_F(ProjectEvent, ObserversMayRegisterAndDeregisterDuringDelivery) {
    auto late = std::make_shared<Recorder>();
    auto first = std::make_shared<Recorder>();
    // The hook changes the list of observers in the middle of a delivery, both adding to it and
    // removing the entry being called.
    first->also = [&](const Event &) {
        Event::registerForEvents(late, 0x100);
        Event::deregisterForEvents(first.get());
    };
    Event::registerForEvents(first, 0x100);
    Event::sendMainWindowResizedEvent();
    EXPECT_EQ(first->types.size(), 1u);
    EXPECT_TRUE(late->types.empty()); // takes effect from the next event
    Event::sendMainWindowResizedEvent();
    // The second event finds the changed list: the first observer is gone and the late one,
    // registered once, gets its single call.
    EXPECT_EQ(first->types.size(), 1u);
    EXPECT_EQ(late->types.size(), 1u);
}

struct Counter : ZUVProjectEventObserver {
    // Atomic because the calls arrive on the worker thread while the main thread is busy
    // registering.
    std::atomic<int> calls{0};
    void zuvProjectEventOccured(const Event &) override { calls.fetch_add(1); }
};

TEST_F(ProjectEvent, AWorkerThreadSendsWhileTheMainThreadRegisters) {
    auto counter = std::make_shared<Counter>();
    Event::registerForEvents(counter, ZUVProjectEventCategoryFileSystemItems);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // All sends come before done is set, so the main thread keeps changing the list for as
        // long as events may be under way.
        for (int i = 0; i < 2000; ++i) Event::sendFileSystemItemLoadedAllMetadataEvent();
        done = true;
    });
    while (!done) {
        // Each turn adds and drops a short-lived observer, possibly while the worker is delivering
        // to it. The loop may also not run at all if the worker finishes first.
        auto passing = std::make_shared<Counter>();
        Event::registerForEvents(passing, ZUVProjectEventCategoryFileSystemItems);
        Event::deregisterForEvents(passing.get());
    }
    // Needed before the locals captured by reference go out of scope, and because destroying a
    // thread that has not been joined ends the program.
    worker.join();
    // An exact count: changes to the list made by the other thread may neither lose nor repeat an
    // event for an observer that stays registered.
    EXPECT_EQ(counter->calls.load(), 2000);
}

} // namespace
