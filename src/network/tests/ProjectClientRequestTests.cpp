// The project client's requests against a stub channel server on loopback
// that records every message: the requests at readiness, time validation
// with the live and block times, and the request documents.
#include "model/tests/ModelTestSupport.h"
#include "network/tests/support/LoopbackChannelClient.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVMovieAttributes.h"
#include "model/ZUVMovieMetadataServer.h"
#include "network/ZUVNetworkServer.h"
#include "platform/base/ZUVNotificationCenter.h"
#include "platform/base/ZUVPasteboard.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/media/ZUVImageFile.h"
#include "model/ZUVThumbnailCache.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace zuv::test;
using namespace modeltest;

namespace {

// A time of today (heartbeats carry their date).
TC::Ptr today(const char *time) { return TC::timecodeCombiningDate(*TC::calendarDate(), *at(time)); }

// Stands in for the channel server without answering anything by itself: it keeps the stream and
// logs the strings. Replies are written by the tests through stream, so each test decides what the
// client hears and in which order.
class StubChannelServer : public LoopbackChannelServer {
  public:
    StubChannelServer() : LoopbackChannelServer("channel") {}
    // The stream stays null until the client's connection is ready. The fixture's constructor
    // waits for the client's first messages, so test bodies may use it without a check.
    void networkServiceNetworkStreamIsReady(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &s) override { stream = s; }
    void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &,
                                                   const std::string &text) override {
        received.push_back(text);
    }
    // The received XML documents with this root element.
    std::vector<zuv::XMLNodePtr> documents(const std::string &root) const {
        // The whole log is parsed again on each call, so documents from earlier steps of a test
        // are found too. Plain text messages such as "requestFormat" yield no document and are
        // skipped. To look at new messages only, use messagesUntilMarker().
        std::vector<zuv::XMLNodePtr> found;
        for (const auto &text : received)
            if (auto doc = zuv::parseXML(text); doc && doc->name() == root) found.push_back(doc);
        return found;
    }

    ZUVNetworkStream::Ptr stream;
    std::vector<std::string> received;
};

// Connects a project client to the stub over loopback and leaves it ready, with the five opening
// requests already in channel.received. Nothing has been answered at that point: there is no
// format, and the client is not live until a test calls goLiveAt().
class ProjectClientTest : public ::testing::Test {
  protected:
    ProjectClientTest() {
        ZUVNetworkStream::setAppID("astrel");
        EXPECT_TRUE(channel.started());
        net = zuv::test::loopbackChannelClient(channel, "channel", project.get());
        // The project and its network client are tied together before connect(), because the
        // requests checked below go out as soon as the connection is ready.
        project->setNetClient(net);
        net->connect();
        // The number matches the requests listed in the first test. A request added to or taken
        // from the client's readiness step must be changed in both places, or each test of this
        // fixture fails here. The check is an EXPECT because the ASSERT macros return and cannot
        // be used in a constructor.
        EXPECT_TRUE(runMainUntil([&] { return channel.received.size() == 5; }));
    }
    ~ProjectClientTest() override {
        // The delegate is cleared first, so the disconnect does not call back into a project that
        // is about to go. The short run of the main loop then lets work already queued finish
        // while the channel, project and client still exist, as members are destroyed after this
        // body.
        net->setClientDelegate(nullptr);
        net->disconnect();
        runMainFor(0.05);
    }

    // The format and a live heartbeat at the time.
    void goLiveAt(const char *time) {
        // The order matters: a time can be turned into ticks only with a frame rate, so the
        // heartbeat is written once the format has been taken. The extra value in the heartbeat is
        // what makes the client live; one without it does not, as a test below shows.
        channel.stream->writeString("retRequestFormat HD 1080i25");
        ASSERT_TRUE(runMainUntil([&] { return !project->format().empty(); })); // the frame rate is set
        channel.stream->writeString(ZUVNetworkServer::timecodeStringForTimecode(*today(time), std::string("0.5")));
        ASSERT_TRUE(runMainUntil([&] { return (project->flags() & ZUVProjectClientFlagLive) != 0; }));
        ASSERT_EQ(project->playoutTime()->ticks(), today(time)->ticks());
        // Besides waiting, this takes the pending requests out of the way, so a test that calls
        // messagesUntilMarker() next sees just its own messages. The time is compared again
        // afterwards because the main loop has run in between and must not have moved it.
        messagesUntilMarker(); // the warnings asked for with the format
        ASSERT_EQ(project->playoutTime()->ticks(), today(time)->ticks());
    }

    // Waits for the next message after those seen so far.
    std::string nextMessage() {
        const size_t seen = channel.received.size();
        EXPECT_TRUE(runMainUntil([&] { return channel.received.size() > seen; }));
        return channel.received.size() > seen ? channel.received[seen] : std::string();
    }

    // Sends a marker through the client and returns the messages written before it
    // (those after the first seen ones).
    std::vector<std::string> messagesUntilMarker() { return messagesUntilMarker(channel.received.size()); }
    // The marker takes the same connection as the client's requests, so once it arrives everything
    // written earlier has arrived as well. With seen at 5, a log that grows by "requestInsert" and
    // "marker" gives back just the first of the two. Pass a count taken earlier when the messages
    // may already arrive during a reply(), which runs the main loop itself.
    std::vector<std::string> messagesUntilMarker(size_t seen) {
        net->writeString("marker");
        // The size must have grown as well, since the log may still end with the marker of an
        // earlier call and would end the wait at once.
        EXPECT_TRUE(runMainUntil([&] { return channel.received.size() > seen && channel.received.back() == "marker"; }))
            << testing::PrintToString(channel.received);
        // After a timeout with nothing new, the start of the range below would lie behind its end.
        if (channel.received.size() <= seen) return {};
        return std::vector<std::string>(channel.received.begin() + ptrdiff_t(seen), channel.received.end() - 1);
    }

    // The order of the members is also the order of their lifetimes: the network client goes
    // first, then the project, and the server it was connected to last.
    StubChannelServer channel;
    ZUVProjectClient::Ptr project = ZUVProjectClient::create();
    ZUVNetworkClient::Ptr net;
};

} // namespace

TEST_F(ProjectClientTest, ReadinessEmptiesTheMirrorAndAsksForTheChannelState) {
    // The requests are compared as one list, so their order is part of what is checked, not just
    // their presence.
    EXPECT_EQ(channel.received, (std::vector<std::string>{"requestFormat", "requestOutputFlags", "requestTracks",
                                                         "requestBlockTimecode", "requestFailoverStatus"}));
    // Following the playout is the starting state, while live has to be earned by a heartbeat. The
    // output flags are an optional without a value until the server answers, which differs from
    // flags that are known to be empty.
    EXPECT_NE(project->flags() & ZUVProjectClientFlagFollowPlayout, 0u);
    EXPECT_EQ(project->flags() & (ZUVProjectClientFlagLive | ZUVProjectClientFlagPastEditing), 0u);
    EXPECT_FALSE(project->outputFlags());
}

TEST_F(ProjectClientTest, HeartbeatsWithoutExtendedInformationChangeNothing) {
    channel.stream->writeString("retRequestFormat HD 1080i25");
    ASSERT_TRUE(runMainUntil([&] { return !project->format().empty(); }));
    channel.stream->writeString(ZUVNetworkServer::timecodeStringForTimecode(*today("10:00:00:00"), std::nullopt));
    // Serves as a fence. A heartbeat that changes nothing leaves nothing to wait for, but messages
    // are handled in order, so once the output flags are there the heartbeat has been handled too
    // and the checks below mean something.
    channel.stream->writeString("retRequestOutputFlags 1"); // arrives after the heartbeat
    ASSERT_TRUE(runMainUntil([&] { return project->outputFlags().has_value(); }));
    EXPECT_EQ(project->flags() & ZUVProjectClientFlagLive, 0u);
    EXPECT_EQ(project->format(), "HD 1080i25");
    // The 25 comes from the end of the format's name. The rate is read through a static call and
    // not from the project, so it is shared by the time calculations of the whole process.
    EXPECT_EQ(TC::framesPerSecond(), 25u);
}

TEST_F(ProjectClientTest, InsertingNothingOrWithoutParentSendsNothingAndSucceeds) {
    auto list = playlist("10:00:00:00", 60, true);
    // A true result means that the request was not refused, not that something was sent. Both
    // calls ask for validation and return true, and the marker then shows that no message left the
    // client.
    EXPECT_TRUE(project->requestInsertNodes({}, list.video, nullptr, true, true));
    EXPECT_TRUE(project->requestInsertNodes({clip("a", 5)}, nullptr, nullptr, true, true));
    EXPECT_TRUE(messagesUntilMarker().empty());
}

TEST_F(ProjectClientTest, LiveInsertsMustLieAfterThePlayoutTime) {
    goLiveAt("10:00:00:00");
    auto list = playlist("09:00:00:00", 7200, true);
    struct Case {
        const char *start;
        bool allowed;
    } cases[] = {{"09:59:59:24", false}, {"10:00:00:00", false}, {"10:00:00:01", true}};
    // The three starts lie one frame before, on and one frame after the playout time; at 25 frames
    // a second 09:59:59:24 is the last frame before 10:00:00:00. The limit itself is refused, so
    // an insert has to start at least one frame later.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        auto play = clip("a", 5);
        // The start needs today's date, because the playout time from the heartbeat carries one
        // and the two are compared.
        play->startTime()->takeValues(*today(c.start));
        EXPECT_EQ(project->requestInsertNodes({play}, list.video, nullptr, false, true), c.allowed);
        std::vector<std::string> sent = messagesUntilMarker();
        ASSERT_EQ(sent.size(), c.allowed ? 1u : 0u);
        // A refused insert has sent nothing, so there is no document to look into.
        if (!c.allowed) continue;
        zuv::XMLNodePtr doc = zuv::parseXML(sent[0]);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->name(), "requestInsert");
        EXPECT_EQ(*doc->attribute("parentId"), list.video->uid());
        // The fourth argument of requestInsertNodes() comes out as setStart, here false and so
        // "F". The sender's name travels along because the server's reply repeats it and the
        // client selects the new nodes only when it finds its own name there. Without a node to
        // insert before, beforeId is left out and not sent empty.
        EXPECT_EQ(*doc->attribute("setStart"), "F");
        EXPECT_EQ(*doc->attribute("from"), ZUVProjectClient::loginName());
        EXPECT_EQ(doc->attribute("beforeId"), nullptr);
        ASSERT_EQ(doc->children().size(), 1u);
        // The clip belongs to no parent yet, so it is marked as new. A node that already sits in a
        // track is marked "T", as the test of the moves shows.
        EXPECT_EQ(*doc->children()[0]->attribute("exists"), "F");
    }
}

TEST_F(ProjectClientTest, ABlockTimecodeBeforeThePlayoutTimeAllowsEditsFromIt) {
    goLiveAt("10:00:00:00");
    // With the playout at 10:00 and the block time at 09:50, edits are allowed from the block time
    // on, and that frame is included: 09:50:00:00 passes and 09:49:59:24 does not. The live rule
    // differs here, as it leaves out its own limit.
    project->setBlockTimecode(today("09:50:00:00"));
    ASSERT_LT(project->blockTimecode()->ticks(), project->playoutTime()->ticks());
    EXPECT_TRUE(project->validateTime(*today("09:50:00:00")));
    EXPECT_FALSE(project->validateTime(*today("09:49:59:24")));
    project->setBlockTimecode(today("10:10:00:00")); // after the playout time: the live rule holds
    // A block time of 10:10 lies ahead of the playout, so it does not count as the limit.
    // 10:00:00:00 is refused and the next frame is accepted, just as if no block time were set.
    EXPECT_FALSE(project->validateTime(*today("10:00:00:00")));
    EXPECT_TRUE(project->validateTime(*today("10:00:00:01")));
}

TEST_F(ProjectClientTest, MovesAndLockedNeighboursAreChecked) {
    goLiveAt("10:00:00:00");
    auto list = playlist("09:00:00:00", 7200, true);
    auto early = graphicAt(list.graphic, "early", "09:30:00:00", 5);
    auto late = graphicAt(list.graphic, "late", "10:30:00:00", 5);
    // The helper places the graphics by times without a date. They are given today's date here so
    // that validation can compare them with the playout time.
    early->startTime()->takeValues(*today("09:30:00:00"));
    late->startTime()->takeValues(*today("10:30:00:00"));
    // Without validation everything goes; moves are marked as existing nodes.
    EXPECT_TRUE(project->requestInsertNodes({late, early}, list.graphic, nullptr, false, false));
    std::vector<std::string> sent = messagesUntilMarker();
    // Both nodes travel in one document, as one request.
    ASSERT_EQ(sent.size(), 1u);
    auto doc = zuv::parseXML(sent[0]);
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc->children()[0]->attribute("exists"), "T");
    // With validation a move inside the parent checks each node's own start.
    EXPECT_FALSE(project->requestInsertNodes({late, early}, list.graphic, nullptr, false, true));
    // The late graphic at 10:30 would pass by itself, but the early one at 09:30 lies before the
    // playout time. One node that fails refuses the whole request, and nothing is sent for the
    // others either.
    EXPECT_TRUE(messagesUntilMarker().empty());
}

TEST_F(ProjectClientTest, UpdatesSendEachPlaylistOnceAndDaysThemselves) {
    auto day = ZUVProjectDay::dayForDate(*at("10:00:00:00"));
    auto list = playlist("10:00:00:00", 60, true);
    day->insertChildNode(list.list);
    auto a = graphicAt(list.graphic, "a", "10:00:00:00", 5);
    auto b = graphicAt(list.graphic, "b", "10:00:10:00", 5);
    auto c = graphicAt(list.events, "c", "10:00:20:00", 5);
    // Four nodes go in and two come out. The three graphics sit on different tracks but share a
    // playlist, which stands in for them once, at the place of the first. The day is sent as
    // itself although it contains that playlist. The text given becomes the action attribute.
    project->requestUpdateNodes({a, b, c, day}, std::string("refresh"));
    auto sent = messagesUntilMarker();
    ASSERT_EQ(sent.size(), 1u);
    auto doc = zuv::parseXML(sent[0]);
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc->attribute("action"), "refresh");
    ASSERT_EQ(doc->children().size(), 2u);
    EXPECT_EQ(*doc->children()[0]->attribute("id"), list.list->uid());
    EXPECT_EQ(*doc->children()[1]->attribute("id"), day->uid());
}

TEST_F(ProjectClientTest, RequestDocuments) {
    channel.stream->writeString("retRequestFormat HD 1080i25");
    ASSERT_TRUE(runMainUntil([&] { return !channel.documents("requestWarnings").empty(); }));
    auto warnings = channel.documents("requestWarnings")[0];
    EXPECT_EQ(*warnings->attribute("from"), project->scheduleTime()->XMLRepresentation());
    ZUVProjectTimecode to(*project->scheduleTime());
    // The window for warnings runs four hours from the schedule time, which is 4 * 3600 * 25 =
    // 360000 frames at this format.
    to.addFrames(4 * 3600 * TC::framesPerSecond());
    EXPECT_EQ(*warnings->attribute("to"), to.XMLRepresentation());
    // Four hours added to a time from 20:00 on pass midnight and land on the next day. Both sides
    // are worked out from the schedule time, so the check holds at whatever time of day the test
    // runs.
    EXPECT_EQ(to.isSameDay(*project->scheduleTime()),
              project->scheduleTime()->framesSinceMidnight() < 20 * 3600 * TC::framesPerSecond());

    auto list = playlist("10:00:00:00", 60, true);
    auto a = graphicAt(list.graphic, "a", "10:00:00:00", 5);
    auto b = graphicAt(list.graphic, "b", "10:00:10:00", 5);
    // Sends off whatever the client still has to write, so that the list collected below begins
    // with the first delete request.
    messagesUntilMarker();
    // Unlike an empty insert, an empty delete is sent, as a document without ids.
    project->requestDeleteNodes({});
    project->requestDeleteNodes({a, b});
    project->requestRemoveAttributeWithKey(zuvNodeSyncPointKey, a); // a has none: nothing sent
    project->requestRemoveAttributeWithKey(zuvNodeInPointKey, a);
    project->requestPulseInputPortWithKey("go", {});
    project->requestPulseInputPortWithKey("go", {a, b});
    project->requestChangedAttribute(*A::boolAttribute(true, 0), "zuvPaused", {}, false);
    project->requestChangedAttributeInfiniteGraphicOnTrack(*A::integerAttribute(3, 0), "level", "g1");
    project->requestSplitNode(a, *at("10:00:02:00"));
    project->requestSplitPlaylist(list.list, b);
    auto sent = messagesUntilMarker();
    // Ten calls give seven messages. Silent are the removal of an attribute the node does not
    // have, the pulse without nodes and the changed attribute without nodes. The indexes below
    // rely on this, as the messages keep the order of the calls.
    ASSERT_EQ(sent.size(), 7u);
    // The received text is parsed and written out again before it is compared, so a difference in
    // how the message was laid out does not count, only its elements, attributes and their order.
    EXPECT_EQ(zuv::parseXML(sent[0])->XMLString(), "<requestDelete/>");
    EXPECT_EQ(zuv::parseXML(sent[1])->XMLString(),
              "<requestDelete><id>" + a->uid() + "</id><id>" + b->uid() + "</id></requestDelete>");
    EXPECT_EQ(zuv::parseXML(sent[2])->XMLString(),
              "<requestRemoveAttribute node=\"" + a->uid() + "\" key=\"zuvInPoint\"/>");
    EXPECT_EQ(zuv::parseXML(sent[3])->XMLString(), "<requestPulseInputPort key=\"go\"><node>" + a->uid() +
                                                       "</node><node>" + b->uid() + "</node></requestPulseInputPort>");
    // This request is a line of text, with the command and the graphic's id in front of the
    // attribute's XML. It does not parse as a document, so it is compared as it was received.
    EXPECT_EQ(sent[4], "requestInfiniteGraphicUpdate g1 " + A::integerAttribute(3, 0)->encodeToXMLWithKey("level", 0)->XMLString());
    EXPECT_EQ(zuv::parseXML(sent[5])->XMLString(), "<requestSplitNode splitId=\"" + a->uid() + "\" splitAt=\"" +
                                                       at("10:00:02:00")->XMLRepresentation() + "\"/>");
    // Here splitAt names the node at which the playlist is cut, by its id. The attribute of the
    // same name in requestSplitNode holds a time.
    EXPECT_EQ(zuv::parseXML(sent[6])->XMLString(),
              "<requestSplitPlaylist splitId=\"" + list.list->uid() + "\" splitAt=\"" + b->uid() + "\"/>");
}

TEST_F(ProjectClientTest, AttributeComparisonRequestsOnlyRealChanges) {
    auto list = playlist("10:00:00:00", 60, true);
    auto node = graphicAt(list.graphic, "a", "10:00:00:00", 5);
    auto fresh = node->copy();
    messagesUntilMarker();
    // The copy still has the same name, so there is nothing to ask for and the result is false.
    EXPECT_FALSE(project->requestUpdateForChangedAttributeWithKey(zuvNodeNameKey, node, *fresh, false, true));
    fresh->setName("b");
    // The names differ now, but with the last argument false the change is neither sent nor
    // reported as one.
    EXPECT_FALSE(project->requestUpdateForChangedAttributeWithKey(zuvNodeNameKey, node, *fresh, false, false));
    EXPECT_TRUE(messagesUntilMarker().empty());
    EXPECT_TRUE(project->requestUpdateForChangedAttributeWithKey(zuvNodeNameKey, node, *fresh, false, true));
    auto sent = messagesUntilMarker();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(zuv::parseXML(sent[0])->name(), "requestAttribute");
    EXPECT_EQ(node->name(), std::optional<std::string>("a")); // the mirror waits for the reply
    // Locally the node takes the value at once; a removed attribute goes locally too.
    EXPECT_TRUE(project->requestUpdateForChangedAttributeWithKey(zuvNodeNameKey, node, *fresh, true, true));
    EXPECT_EQ(node->name(), std::optional<std::string>("b"));
    fresh->removeAttributeForKey(zuvNodeInPointKey);
    // A removed attribute gives false, although the node does lose it. The result therefore does
    // not tell whether the node was changed. No request goes out for it, nor for the local name
    // change above.
    EXPECT_FALSE(project->requestUpdateForChangedAttributeWithKey(zuvNodeInPointKey, node, *fresh, true, true));
    EXPECT_FALSE(node->attributeForKey(zuvNodeInPointKey));
    EXPECT_TRUE(messagesUntilMarker().empty());
}

TEST_F(ProjectClientTest, SavedNodesReplaceTheirFile) {
    TempFolder folder;
    auto list = playlist("10:00:00:00", 60, true);
    const std::string path = folder.file("list.xml");
    ASSERT_TRUE(project->saveNode(*list.list, path));
    auto saved = zuv::parseXML(readFile(path));
    ASSERT_TRUE(saved);
    // The file's root is the playlist's own element, without a wrapper around it, so its id can be
    // read straight from the root.
    EXPECT_EQ(*saved->attribute("id"), list.list->uid());
}

namespace {

// Records the types (and texts) of the events of the channel categories.
struct ChannelEvents : ZUVProjectEventObserver {
    std::vector<std::string> seen; // "<type>:<text>"
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        // An event without a text and one with an empty text look the same here: both end at the
        // colon, as in "35:".
        seen.push_back(std::to_string(int(event.type())) + ":" + event.string().value_or(""));
    }
};

} // namespace

TEST_F(ProjectClientTest, StatusMessagesAndReportsOfAFrame) {
    auto events = std::make_shared<ChannelEvents>();
    ZUVProjectEvent::registerForEvents(events, 0x300);
    // Documents before the format are dropped.
    channel.stream->writeString("<retRequestWarnings><warning>early</warning></retRequestWarnings>");
    goLiveAt("10:00:00:00");
    // The capture begins after the client has gone live, so the text checked at the end comes from
    // the messages below.
    LogCapture log;
    channel.stream->writeString("retRequestOutputFlags 0100");
    channel.stream->writeString("retRequestEvents a,b");
    channel.stream->writeString("retRequestFailoverStatus standby");
    channel.stream->writeString("<retRequestWarnings><warning>gap</warning><warning>x</warning></retRequestWarnings>");
    // An unfinished document must not stop the messages behind it. The frame that follows it is
    // still expected to produce its events.
    channel.stream->writeString("<broken");
    channel.stream->writeString("<frameEvents><retRequestWarnings/><engineLost/></frameEvents>");
    ASSERT_TRUE(runMainUntil([&] { return events->seen.size() >= 7; }));
    // The wait above ends at the seventh event. Running on for a moment gives an unexpected eighth
    // the chance to arrive, which the comparison of the whole list would then show.
    runMainFor(0.1);
    ZUVProjectEvent::deregisterForEvents(events.get());
    // The flags are kept as the text that was received, with the leading zero.
    EXPECT_EQ(project->outputFlags(), std::optional<std::string>("0100"));
    // The engine loss inside the frame ended live, although goLiveAt() had set it at the start.
    EXPECT_EQ(project->flags() & ZUVProjectClientFlagLive, 0u);
    // The format (34) and the heartbeat's diagnostics (35); channel events (36),
    // failover (37), the first warning (31); then the frame's reports in order:
    // no warning, and the engine loss clearing the diagnostics.
    EXPECT_EQ(events->seen, (std::vector<std::string>{"34:HD 1080i25", "35:", "36:a,b", "37:standby", "31:gap", "31:",
                                                      "35:"}));
    EXPECT_FALSE(log.text().empty()); // the document that does not parse
}

TEST_F(ProjectClientTest, TheTrackListGivesCountersAndPlayingContexts) {
    auto events = std::make_shared<ChannelEvents>();
    ZUVProjectEvent::registerForEvents(events, 0x240);
    goLiveAt("10:00:00:00");
    // Going live announces the format and the diagnostics. They are dropped so that the list below
    // starts with what the track list causes.
    events->seen.clear();
    auto track = [](const char *id) {
        return std::string("<track><identifier>") + id + "</identifier><name>" + id + "</name><visible>1</visible></track>";
    };
    channel.stream->writeString("<retRequestTracks>" + track("v0") + track("g0") + track("v1") + "</retRequestTracks>");
    ASSERT_TRUE(runMainUntil([&] { return !project->playingContext().empty(); }));
    ZUVProjectEvent::deregisterForEvents(events.get());
    // Tracks are counted by their kind: v0 and v1 are video and g0 is a graphic track. Kinds that
    // are missing from the list count as zero.
    EXPECT_EQ(project->videoTracks(), 2u);
    EXPECT_EQ(project->graphicTracks(), 1u);
    EXPECT_EQ(project->eventTracks(), 0u);
    EXPECT_EQ(project->audioTracks(), 0u);
    std::vector<std::string> contexts;
    for (const auto &context : project->playingContext()) contexts.push_back(context->trackIdentifier());
    // The server sends v0, g0, v1 and the client holds them the other way round, so the last track
    // comes first. One more context, "c", stands behind the tracks. It belongs to no track of the
    // list, which is why trackIdentifiers() has one entry fewer.
    EXPECT_EQ(contexts, (std::vector<std::string>{"v1", "g0", "v0", "c"}));
    EXPECT_EQ(project->trackIdentifiers(), (std::vector<std::string>{"v1", "g0", "v0"}));
    // The channel's name (32), then the first video track selected (25).
    EXPECT_EQ(events->seen, (std::vector<std::string>{"32:channel", "25:v1"}));

    // Auto-hide colours only for tracks with a playing context.
    messagesUntilMarker();
    // No context exists for g7, so this call sends nothing, and the calls below give two messages
    // and not three.
    project->requestAutoHideColour(zuv::Color{1, 0, 0, 1}, "g7");
    project->requestAutoHideColour(zuv::Color{1, 0, 0, 1}, "g0");
    project->requestAutoHideColour(zuv::Color::clear(), "v0");
    auto sent = messagesUntilMarker();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "requestAutoHideColour #ff0000ff g0");
    EXPECT_EQ(sent[1], "requestAutoHideColour #00 v0");
    // The colour is stored in the context at once, without waiting for a reply from the server. A
    // clear colour is sent as "#00" but leaves the context without a colour.
    EXPECT_TRUE(project->playingContextForTrack("g0")->autoHideInfiniteGraphicColour().has_value());
    EXPECT_FALSE(project->playingContextForTrack("v0")->autoHideInfiniteGraphicColour().has_value());
    EXPECT_FALSE(project->playingContextForTrack("g7"));
}

namespace {

// A live client holding today's schedule as the server sent it: one playlist
// at 11:00 with a clip on its video track.
class ProjectClientReplyTest : public ProjectClientTest {
  protected:
    // Runs after the constructors, so the connection is ready and the recorder is registered. The
    // tree built here belongs to the test. The client builds its own nodes from the XML, and the
    // two sides share nothing but the ids. Changing day, first or play therefore does not touch
    // the client until it is sent in a reply.
    void SetUp() override {
        goLiveAt("10:00:00:00");
        day = ZUVProjectDay::dayForDate(*today("00:00:00:00"));
        first = playlist("11:00:00:00", 600, true);
        first.list->startTime()->takeValues(*today("11:00:00:00"));
        day->insertChildNode(first.list);
        play = clip("a", 5);
        first.video->insertChildNode(play);
        play->startTime()->takeValues(*today("11:00:00:00"));
        reply("<retRequestNode>" + day->encodeToXML()->XMLString() + "</retRequestNode>");
        // The clip is the deepest node of the schedule, so finding it shows that the day and the
        // playlist above it have been taken over too.
        ASSERT_TRUE(runMainUntil([&] { return project->findNodeWithId(play->uid()) != nullptr; }));
        messagesUntilMarker();
    }

    // Sends a reply and waits until the client has handled it.
    void reply(const std::string &text) {
        channel.stream->writeString(text);
        // Used as a fence: the client handles messages in order, so the event for this mark comes
        // after everything the reply caused. The number of events already seen keeps the mark of
        // an earlier reply from ending the wait.
        channel.stream->writeString("retRequestEvents mark");
        ASSERT_TRUE(runMainUntil([&] { return events->seen.size() > seenEvents && events->seen.back() == "36:mark"; }));
        seenEvents = events->seen.size();
    }

    // A new playlist's element for an insert reply.
    static std::string insertElement(const ZUVProjectNode::Ptr &node, const std::string &parentId) {
        zuv::XMLNodePtr element = node->encodeToXML();
        // The element is what an insert reply carries for a node: its own XML, the id of the
        // parent it goes under, and the sign that it is new.
        element->setAttribute("parentId", parentId);
        element->setAttribute("exists", "F");
        return element->XMLString();
    }

    // Finds the client's counterpart of one of the test's nodes by id, or null when the client
    // does not have it. Look it up again after each reply that can replace nodes, as a pointer
    // kept from before may belong to the old tree.
    ZUVProjectNode::Ptr mirror(const ZUVProjectNode::Ptr &node) { return project->findNodeWithId(node->uid()); }

    struct Recorder : ZUVProjectEventObserver {
        std::vector<std::string> seen;
        void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
            seen.push_back(std::to_string(int(event.type())) + ":" + event.string().value_or(""));
        }
    };
    // Registered while the fixture is being constructed, because reply() waits for an event seen
    // by this recorder and SetUp() already uses it. All categories are taken, so other events can
    // stand between two marks.
    std::shared_ptr<Recorder> events = [] {
        auto recorder = std::make_shared<Recorder>();
        ZUVProjectEvent::registerForEvents(recorder, ZUVProjectEventCategoryAll);
        return recorder;
    }();
    size_t seenEvents = 0;
    ZUVProjectDay::Ptr day;
    Playlist first;
    ZUVProjectPlay::Ptr play;

    // Runs before the destructors, so the recorder is taken off the list while it still exists and
    // the disconnect in the base class no longer reaches it.
    void TearDown() override { ZUVProjectEvent::deregisterForEvents(events.get()); }
};

} // namespace

TEST_F(ProjectClientReplyTest, DaysReplaceTheirMirrorAndOtherNodesAreOnlyRemoved) {
    ASSERT_TRUE(mirror(day));
    EXPECT_EQ(mirror(day)->parent(), project.get());
    // The day again, now without the clip: the old day goes, the new one comes.
    play->remove();
    // The clip is taken out of the test's tree and the day sent again under the same id. The
    // client must not merge the two: the count stays at one day, and the clip is gone because the
    // new day does not have it.
    reply("<retRequestNode>" + day->encodeToXML()->XMLString() + "</retRequestNode>");
    EXPECT_EQ(project->childNodes().size(), 1u);
    EXPECT_TRUE(mirror(first.list));
    EXPECT_FALSE(mirror(play));
    // A playlist in a schedule reply is removed and not inserted.
    reply("<retRequestNode>" + first.list->encodeToXML()->XMLString() + "</retRequestNode>");
    // Only a day is put in by this kind of reply. The playlist's old node is taken out all the
    // same, so it is missing afterwards while its day remains.
    EXPECT_FALSE(mirror(first.list));
    EXPECT_EQ(project->childNodes().size(), 1u);
}

TEST_F(ProjectClientReplyTest, InsertRepliesSelectOnlyForTheirSender) {
    auto other = playlist("12:00:00:00", 60, true);
    other.list->startTime()->takeValues(*today("12:00:00:00"));
    reply("<retRequestInsert from=\"someone else\" setStart=\"F\">" + insertElement(other.list, day->uid()) +
          "</retRequestInsert>");
    ASSERT_TRUE(mirror(other.list));
    EXPECT_EQ(mirror(other.list)->parent(), mirror(day).get());
    // The playlist of another sender is inserted, but this operator's view must stay as it is: no
    // focus, no selection, the same schedule time, and the playout is still followed.
    EXPECT_FALSE(project->focusNode());
    EXPECT_TRUE(project->inspectedNodes().empty());
    EXPECT_EQ(project->scheduleTime()->ticks(), today("10:00:00:00")->ticks());
    EXPECT_NE(project->flags() & ZUVProjectClientFlagFollowPlayout, 0u);

    auto own = playlist("13:00:00:00", 60, true);
    own.list->startTime()->takeValues(*today("13:00:00:00"));
    // Counted before the reply, since the client's requests may arrive while reply() is still
    // waiting for its mark.
    const size_t seen = channel.received.size();
    reply("<retRequestInsert from=\"" + ZUVProjectClient::loginName() + "\" setStart=\"F\">" +
          insertElement(own.list, day->uid()) + "</retRequestInsert>");
    ASSERT_TRUE(mirror(own.list));
    EXPECT_EQ(project->focusNode(), mirror(own.list));
    // Selecting moved the schedule time to the playlist, as the operator would: following stops.
    EXPECT_EQ(project->scheduleTime()->ticks(), today("13:00:00:00")->ticks());
    EXPECT_EQ(project->flags() & ZUVProjectClientFlagFollowPlayout, 0u);
    auto sent = messagesUntilMarker(seen);
    ASSERT_FALSE(sent.empty());
    // The schedule time has moved to 13:00, so the warnings are asked for again. This is the last
    // message, whatever else the selection made the client write before it.
    EXPECT_EQ(zuv::parseXML(sent.back())->name(), "requestWarnings");
}

TEST_F(ProjectClientReplyTest, AnInsertForADayNotLoadedAsksForItAndSelectsWhenItArrives) {
    auto tomorrow = today("15:00:00:00");
    // The playlist's day is tomorrow, which the client does not hold, so the parent named in the
    // insert cannot be found.
    tomorrow->addDays(1);
    auto later = ZUVProjectDay::dayForDate(*tomorrow);
    auto list = playlist("15:00:00:00", 60, true);
    list.list->startTime()->takeValues(*tomorrow);
    reply("<retRequestInsert from=\"" + ZUVProjectClient::loginName() + "\" setStart=\"F\">" +
          insertElement(list.list, later->uid()) + "</retRequestInsert>");
    EXPECT_FALSE(mirror(list.list));
    // The wish to select is remembered by id, because there is no node yet that could be selected.
    EXPECT_EQ(project->pendingSelect(), list.list->uid());
    messagesUntilMarker(); // what the reply made the client write has arrived
    auto asked = channel.documents("requestNode");
    ASSERT_FALSE(asked.empty());
    // The day is asked for by the playlist's own start, with its time of 15:00, and not by the
    // day's midnight.
    EXPECT_EQ(*asked.back()->attribute("date"), tomorrow->XMLRepresentation());

    later->insertChildNode(list.list);
    reply("<retRequestNode>" + later->encodeToXML()->XMLString() + "</retRequestNode>");
    ASSERT_TRUE(mirror(list.list));
    EXPECT_TRUE(project->pendingSelect().empty());
    // Selecting the playlist after its day has arrived also moves the schedule time, as it does
    // for an insert into a day that is already loaded.
    EXPECT_EQ(project->scheduleTime()->ticks(), tomorrow->ticks());
}

TEST_F(ProjectClientReplyTest, AttributeRepliesAndDeletesChangeTheMirror) {
    auto comment = [](const char *text) {
        return A::stringAttribute(std::string(text), 0)->encodeToXMLWithKey("zuvComment", 0)->XMLString();
    };
    // The mirror takes the value the server kept, whether or not the change succeeded.
    struct Case {
        const char *success, *value;
    } cases[] = {{"T", "first"}, {"F", "kept"}};
    for (const Case &c : cases) {
        // The second id belongs to no node of the client. It is passed over and does not keep the
        // first node from getting the value.
        reply(std::string("<retRequestAttribute success=\"") + c.success + "\"><node>" + play->uid() +
              "</node><node>missing</node>" + comment(c.value) + "</retRequestAttribute>");
        ASSERT_TRUE(mirror(play)->attributeForKey("zuvComment"));
        EXPECT_EQ(mirror(play)->attributeForKey("zuvComment")->stringValue(), c.value);
    }
    reply("<retRequestRemoveAttribute node=\"" + play->uid() + "\" key=\"zuvComment\"/>");
    EXPECT_FALSE(mirror(play)->attributeForKey("zuvComment"));

    // A start time given to an item without one (as in the live folder) locks
    // the in point, speed and deinterlacing; removing it frees them.
    mirror(play)->removeAttributeForKey("zuvStart");
    reply("<retRequestAttribute success=\"T\"><node>" + play->uid() + "</node>" +
          A::timecodeAttribute(today("11:00:00:00"), 0)->encodeToXMLWithKey("zuvStart", 0)->XMLString() +
          "</retRequestAttribute>");
    // The server sent nothing but the start time. The read-only flag on the in point is set by the
    // client itself as it applies the reply.
    EXPECT_TRUE(mirror(play)->attributeForKey("zuvInPoint")->flags() & ZUVProjectAttributeFlagReadOnly);
    reply("<retRequestRemoveAttribute node=\"" + play->uid() + "\" key=\"zuvStart\"/>");
    EXPECT_FALSE(mirror(play)->attributeForKey("zuvInPoint")->flags() & ZUVProjectAttributeFlagReadOnly);

    // The selected playlist becomes the focus as well, so the delete below has to clear two places
    // that still hold the node.
    project->setInspectedNodes({mirror(first.list)});
    EXPECT_EQ(project->focusNode(), mirror(first.list));
    // An unknown id at the front must not end the work: the playlist behind it is still deleted.
    reply("<retRequestDelete><id>missing</id><id>" + first.list->uid() + "</id></retRequestDelete>");
    EXPECT_FALSE(mirror(first.list));
    EXPECT_FALSE(project->focusNode());
    EXPECT_TRUE(project->inspectedNodes().empty());
}

// Deleted nodes leave the thumbnail cache with every play below them.
TEST_F(ProjectClientReplyTest, DeletedNodesLeaveTheThumbnailCache) {
    zuv::test::TempFolder folder;
    // The path is set just for the time in which the cache is created and is then replaced, so
    // caches created later in the same process do not end up in this test's folder.
    zuv::UserDefaults::standard().registerDefaults({{"thumbnailCachePath", zuv::Value(folder.file("Poster Frames"))}});
    auto cache = ZUVThumbnailCache::create();
    zuv::UserDefaults::standard().registerDefaults({{"thumbnailCachePath", zuv::Value("")}});
    project->setThumbnails(cache);
    const std::string file = *cache->thumbnailPath(play->uid());
    // An image of 4 by 2 pixels with 4 bytes each, so 32 bytes in all. The last argument of the
    // encoder is the length of a row, 4 * 4 = 16 bytes.
    const std::vector<uint8_t> rgba(4 * 2 * 4, 200);
    const std::optional<std::string> png = zuv::media::encodeImageRGBA(ZUVImageFile_PNG, rgba.data(), 4, 2, 16);
    ASSERT_TRUE(png);
    ASSERT_TRUE(zuv::test::writeFile(file, *png));
    // Loads the file into the cache. Both checks must hold before the delete, as otherwise an
    // empty cache afterwards would prove nothing.
    ASSERT_TRUE(cache->thumbnailForNode(mirror(play)));
    ASSERT_TRUE(cache->cachedThumbnail(play->uid()));
    // The reply names the playlist and not the clip. The clip's image can go only if the client
    // walks down to the plays below the deleted node, and both the image in memory and its file
    // must be gone.
    reply("<retRequestDelete><id>" + first.list->uid() + "</id></retRequestDelete>");
    EXPECT_FALSE(mirror(play));
    EXPECT_FALSE(cache->cachedThumbnail(play->uid()));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ProjectClientReplyTest, UpdatesReplaceNodesAndKeepTheSelectionOnThem) {
    project->setInspectedNodes({mirror(play)});
    // Going through XML gives a second tree with the same ids, as a server would send it. The
    // first child of the playlist is its video track, and that track's first child is the clip.
    auto fresh = ZUVProjectNode::nodeFromXML(*first.list->encodeToXML());
    fresh->childNodes()[0]->childNodes()[0]->setAttribute(A::stringAttribute(std::string("new"), 0), "zuvComment");
    reply("<retRequestUpdate>" + fresh->encodeToXML()->XMLString() + "</retRequestUpdate>");
    ASSERT_TRUE(mirror(play));
    EXPECT_EQ(mirror(play)->attributeForKey("zuvComment")->stringValue(), "new");
    EXPECT_EQ(project->focusNode(), mirror(first.list));
    ASSERT_EQ(project->inspectedNodes().size(), 1u);
    // The update has put new nodes in place of the old ones, so a kept pointer would belong to the
    // old tree. The selection is carried over by id and must hold the very node the client has
    // now.
    EXPECT_EQ(project->inspectedNodes()[0], mirror(play));
}

TEST_F(ProjectClientReplyTest, BlockSkipAndTrackVisibilityMessages) {
    reply("blockTime 10:00:05:00");
    ASSERT_TRUE(project->blockTimecode());
    EXPECT_EQ(project->blockTimecode()->ticks(), at("10:00:05:00")->ticks());
    // Without a time nothing is asked for again.
    size_t seen = channel.received.size();
    reply("skippedTime");
    reply("unblockedTime");
    EXPECT_FALSE(project->blockTimecode());
    // Both messages were sent without a time. They are checked together, from a count taken before
    // the first of them.
    EXPECT_TRUE(messagesUntilMarker(seen).empty());
    // With a time, the schedule is asked for again from the playlist playing then on.
    seen = channel.received.size();
    reply("skippedTime " + today("11:00:01:00")->XMLRepresentation());
    auto sent = messagesUntilMarker(seen);
    ASSERT_FALSE(sent.empty());
    // 11:00:01:00 lies one second into the playlist that starts at 11:00, so the request carries
    // that playlist's start and not the time that was received.
    EXPECT_EQ(*zuv::parseXML(sent[0])->attribute("date"), today("11:00:00:00")->XMLRepresentation());

    auto track = [](const char *id) {
        return std::string("<track><identifier>") + id + "</identifier><name>" + id + "</name><visible>1</visible></track>";
    };
    reply("<retRequestTracks>" + track("v0") + track("g0") + "</retRequestTracks>");
    reply("hideTracks v0,g0");
    EXPECT_FALSE(project->playingContextForTrack("v0")->visible());
    EXPECT_FALSE(project->playingContextForTrack("g0")->visible());
    reply("visibleTracks g0");
    // Each message changes the tracks it names and leaves the others as they are. g0 is shown
    // again while v0 stays hidden.
    EXPECT_FALSE(project->playingContextForTrack("v0")->visible());
    EXPECT_TRUE(project->playingContextForTrack("g0")->visible());
}

TEST_F(ProjectClientReplyTest, AFrameReportsPlayingBeforeTheEngineIsLost) {
    const std::string playing = "<playingNode id=\"" + play->uid() +
                                "\" trackID=\"v0\"><audioTracks>3</audioTracks><timecode>" +
                                today("10:00:02:00")->XMLRepresentation() + "</timecode></playingNode>";
    // Both reports come in one frame and are handled in their order. Handled the other way round,
    // the engine loss would end live first and the playout time would stay at 10:00:00:00.
    reply("<frameEvents>" + playing + "<engineLost/></frameEvents>");
    // The playout time was taken while still live, then the engine loss ended live.
    EXPECT_EQ(project->playoutTime()->ticks(), today("10:00:02:00")->ticks());
    // The schedule time moves along because the client still follows the playout.
    EXPECT_EQ(project->scheduleTime()->ticks(), today("10:00:02:00")->ticks());
    EXPECT_EQ(project->flags() & ZUVProjectClientFlagLive, 0u);
    // Not live: the time of a report is left alone.
    reply(playing.substr(0, playing.find("10:00:02:00")) + "10:00:09:00" +
          playing.substr(playing.find("10:00:02:00") + 11));
    // The same report was sent again with its time replaced by 10:00:09:00; 11 is the length of
    // the time's text, and the parts around it, with the date, stay as they were. The client is no
    // longer live, so the playout time stays at two seconds.
    EXPECT_EQ(project->playoutTime()->ticks(), today("10:00:02:00")->ticks());
}

TEST_F(ProjectClientReplyTest, AReportWithoutADateKeepsThePlayoutDateAndAsksForNoDay) {
    reply("<playingNode id=\"" + play->uid() + "\" trackID=\"v0\"><timecode>10:00:02:00</timecode></playingNode>");
    // The report gives a bare time and the date is taken from the playout time, so the result is
    // two seconds past ten today.
    EXPECT_EQ(project->playoutTime()->ticks(), today("10:00:02:00")->ticks());
    EXPECT_EQ(project->scheduleTime()->ticks(), today("10:00:02:00")->ticks());
    EXPECT_TRUE(messagesUntilMarker().empty());
    // No time without a date asks the channel for a day.
    EXPECT_FALSE(project->dayNodeForDate(*at("09:00:00:00"), true));
    // A time without a date names no day, so nothing can be asked for. The same call with today's
    // date below sends one request.
    project->requestScheduleForDay(*at("09:00:00:00"));
    EXPECT_TRUE(messagesUntilMarker().empty());
    project->requestScheduleForDay(*today("09:00:00:00"));
    const std::vector<std::string> sent = messagesUntilMarker();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(*zuv::parseXML(sent[0])->attribute("date"), today("09:00:00:00")->XMLRepresentation());
}

TEST_F(ProjectClientReplyTest, FrameTicksRunThePlayoutTimeWhileLive) {
    // Each tick moves the playout by one frame, so ten seconds take 10 * 25 = 250 ticks. No
    // heartbeat arrives in between; the client runs the time by itself.
    for (uint32_t frame = 0; frame < 10 * TC::framesPerSecond(); ++frame) project->tick();
    EXPECT_EQ(project->playoutTime()->ticks(), today("10:00:10:00")->ticks());
    EXPECT_EQ(project->scheduleTime()->ticks(), today("10:00:10:00")->ticks()); // following the playout
    auto sent = messagesUntilMarker();
    ASSERT_EQ(sent.size(), 1u); // the warnings, at the tenth second
    EXPECT_EQ(*zuv::parseXML(sent[0])->attribute("from"), today("10:00:10:00")->XMLRepresentation());

    // Frozen is tested while the client is still live, so the flag alone must hold the time back.
    // After that both flags are cleared, and the missing live state alone must do it.
    project->setFlags(project->flags() | ZUVProjectClientFlagFrozenPlayout);
    project->tick();
    EXPECT_EQ(project->playoutTime()->ticks(), today("10:00:10:00")->ticks());
    project->setFlags(project->flags() & ~ZUVProjectClientFlagFrozenPlayout & ~ZUVProjectClientFlagLive);
    project->tick();
    EXPECT_EQ(project->playoutTime()->ticks(), today("10:00:10:00")->ticks());
}

TEST_F(ProjectClientReplyTest, TheScheduleTimeFollowsThePlayoutTimeUntilTheOperatorMovesIt) {
    // Live and following: a move by the client itself keeps following.
    project->setScheduleTime(*today("10:00:00:00"), false);
    EXPECT_NE(project->flags() & ZUVProjectClientFlagFollowPlayout, 0u);
    // The operator's move stops it; the playout time stays.
    project->setScheduleTime(*today("10:30:00:00"), true);
    EXPECT_EQ(project->flags() & ZUVProjectClientFlagFollowPlayout, 0u);
    // While live the playout belongs to the channel, so the operator moves just the view. The
    // state time goes with the view to 10:30, and the day is found by the date of that time.
    EXPECT_EQ(project->playoutTime()->ticks(), today("10:00:00:00")->ticks());
    EXPECT_EQ(project->stateTime()->ticks(), today("10:30:00:00")->ticks());
    EXPECT_EQ(project->today(), mirror(day));
    // Scrolling back onto the playout time follows again.
    project->setScheduleTime(*today("10:00:00:00"), true);
    project->playoutTimeChanged();
    EXPECT_NE(project->flags() & ZUVProjectClientFlagFollowPlayout, 0u);
    // Not live: the operator's move takes the playout time along and keeps following.
    reply("<engineLost/>");
    project->setScheduleTime(*today("11:00:00:00"), true);
    EXPECT_NE(project->flags() & ZUVProjectClientFlagFollowPlayout, 0u);
    // Without a live channel there is nothing to stay behind at, so both times move together to
    // 11:00 and following stays on.
    EXPECT_EQ(project->playoutTime()->ticks(), today("11:00:00:00")->ticks());
}

TEST_F(ProjectClientReplyTest, MultipleAndRangeSelection) {
    // These nodes are not in the client's schedule. The selection takes the nodes it is given, so
    // no reply is needed to set them up.
    auto list = playlist("12:00:00:00", 60, true);
    auto a = graphicAt(list.graphic, "a", "12:00:00:00", 5);
    auto b = graphicAt(list.graphic, "b", "12:00:10:00", 5);
    auto c = graphicAt(list.graphic, "c", "12:00:20:00", 5);
    project->setInspectedTrack("v0");
    project->multiSelectNode(list.list); // the focus, selected alone
    EXPECT_EQ(project->focusNode(), list.list);
    EXPECT_TRUE(project->isInspectedNode(list.list));
    project->multiSelectNode(list.list); // selected focus: toggled off
    // The list of selected nodes is empty, yet the next check still says yes, as isInspectedNode()
    // also accepts the focus.
    EXPECT_TRUE(project->inspectedNodes().empty());
    EXPECT_TRUE(project->isInspectedNode(list.list)); // still the focus

    project->setInspectedNodes({a});
    EXPECT_EQ(project->lastInspectedNode(), a);
    project->rangeSelectNode(c);
    // The range starts at the last selected node, a, and runs along its track to c, so b is taken
    // in although it was not named.
    EXPECT_EQ(project->inspectedNodes(), (ZUVProjectClient::NodeList{a, b, c}));
    project->removeInspectedNode(b);
    EXPECT_EQ(project->inspectedNodes(), (ZUVProjectClient::NodeList{a, c}));
    // Taking a node out of the selection also forgets where the next range would start, even
    // though a and c are still selected.
    EXPECT_FALSE(project->lastInspectedNode());
    // From the last node backwards, the walk ends at the start of the track.
    project->setInspectedNodes({c});
    project->rangeSelectNode(list.list);
    // The playlist is not a node on the track, so the walk back from c does not meet it and takes
    // in everything up to the first graphic. The result is in the order of the track and not in
    // that of the walk.
    EXPECT_EQ(project->inspectedNodes(), (ZUVProjectClient::NodeList{a, b, c}));
}

TEST_F(ProjectClientReplyTest, SplitsAndPlaceholderReplacements) {
    project->setInspectedNodes({mirror(play)});
    // Made from the clip's XML, so the first part keeps the clip's id and replaces it under that
    // id. The second part is a new clip with an id of its own.
    auto head = ZUVProjectNode::nodeFromXML(*play->encodeToXML());
    auto tail = clip("a-tail", 3);
    // Anything but two parts changes nothing.
    reply("<retRequestSplitNode splitId=\"" + play->uid() + "\">" + head->encodeToXML()->XMLString() +
          "</retRequestSplitNode>");
    // One part is too few for a split. The names on the client's track must still match those of
    // the test's own tree.
    EXPECT_EQ(names(mirror(first.video)), names(first.video));
    reply("<retRequestSplitNode splitId=\"" + play->uid() + "\">" + head->encodeToXML()->XMLString() +
          tail->encodeToXML()->XMLString() + "</retRequestSplitNode>");
    ASSERT_TRUE(mirror(tail));
    auto video = mirror(first.video);
    ASSERT_EQ(video->childNodes().size(), 2u);
    // The first part stands where the clip stood and the second directly behind it.
    EXPECT_EQ(video->childNodes()[0]->uid(), play->uid());
    EXPECT_EQ(video->childNodes()[1], mirror(tail));
    // The only selected node was split: the second part is selected.
    EXPECT_EQ(project->inspectedNodes(), (ZUVProjectClient::NodeList{mirror(tail)}));

    auto replacement = clip("b", 8);
    reply("<retRequestReplacePlaceholder id=\"" + tail->uid() + "\">" + replacement->encodeToXML()->XMLString() +
          "</retRequestReplacePlaceholder>");
    EXPECT_FALSE(mirror(tail));
    ASSERT_TRUE(mirror(replacement));
    // The new clip goes into the track of the node it replaces. The reply does not name that
    // track.
    EXPECT_EQ(mirror(replacement)->parent(), video.get());
}

TEST_F(ProjectClientReplyTest, TheLiveFolderArrives) {
    auto live = ZUVProjectRTContainer::realTimeContainerWithContents();
    reply("<retRequestRealTimeContainer>" + live->encodeToXML()->XMLString() + "</retRequestRealTimeContainer>");
    ASSERT_TRUE(project->realTimeContainer());
    // The client builds its own container from the XML, so the two are compared by id. Having the
    // container is also what turns live playout on.
    EXPECT_EQ(project->realTimeContainer()->uid(), live->uid());
    EXPECT_TRUE(project->isLivePlayout());
    // An empty reply keeps it.
    reply("<retRequestRealTimeContainer/>");
    EXPECT_TRUE(project->realTimeContainer());
}

TEST_F(ProjectClientReplyTest, DeletableNodesLeaveOutVideoOnAirAndWhatIsOver) {
    auto list = playlist("09:00:00:00", 7200, true);
    auto placed = [](const ZUVProjectNode::Ptr &track, const char *name, const char *start, uint32_t seconds) {
        auto node = graphicAt(track, name, start, seconds);
        node->startTime()->takeValues(*today(start));
        return node;
    };
    // With the playout at 10:00, both nodes that started at 09:59 and last 300 seconds run until
    // 10:04 and are on air. The one on the events track ended at 09:00:05.
    auto graphicOnAir = placed(list.graphic, "g", "09:59:00:00", 300);
    auto videoOnAir = placed(list.video, "v", "09:59:00:00", 300);
    auto coming = placed(list.graphic, "later", "10:30:00:00", 5);
    auto over = placed(list.events, "over", "09:00:00:00", 5);
    ZUVProjectClient::NodeList deletable;
    EXPECT_TRUE(project->filterDeletableNodesFrom({graphicOnAir, videoOnAir, coming, over}, deletable));
    // Being on air does not by itself rule a node out: the graphic may be deleted and the video
    // may not. The result is true for this mixed list and false below, where the one node given is
    // still to come.
    EXPECT_EQ(deletable, (ZUVProjectClient::NodeList{graphicOnAir, coming}));
    deletable.clear();
    EXPECT_FALSE(project->filterDeletableNodesFrom({coming}, deletable));
    EXPECT_EQ(deletable, (ZUVProjectClient::NodeList{coming}));
    // The clip, its playlist and the day itself all lead to the same day, which is listed once.
    EXPECT_EQ(ZUVProjectClient::uniqueDaysForNodes({mirror(play), mirror(first.list), mirror(day)}),
              (ZUVProjectClient::NodeList{mirror(day)}));
}

TEST_F(ProjectClientReplyTest, TheNextSyncPointLiesAfterTheScheduleTimeAndBeforeTheLookAhead) {
    ASSERT_EQ(mirror(play)->startTime()->ticks(), today("11:00:00:00")->ticks());
    reply("<retRequestAttribute success=\"T\"><node>" + play->uid() + "</node>" +
          A::boolAttribute(true, 0)->encodeToXMLWithKey("zuvSyncPoint", 0)->XMLString() + "</retRequestAttribute>");
    EXPECT_EQ(project->syncPointNode(), mirror(play));
    // Exactly at the schedule time: not found.
    project->setFlags(project->flags() & ~ZUVProjectClientFlagFollowPlayout);
    // The clip starts at 11:00, so the schedule time now lies exactly on it. The search looks for
    // what comes next and leaves out its own starting point.
    project->setScheduleTime(*today("11:00:00:00"), false);
    project->updateSyncPointNode(nullptr);
    EXPECT_FALSE(project->syncPointNode());
    // Exactly at the end of the look-ahead: not found either; a frame before it, found.
    project->setScheduleTime(*today("10:00:00:00"), false);
    // One hour from 10:00 ends exactly at the clip's start, and the end is left out too. One more
    // frame of look-ahead brings the clip inside.
    project->syncPointLookahead()->takeValues(*TC::timecodeWithHours(1));
    project->updateSyncPointNode(nullptr);
    EXPECT_FALSE(project->syncPointNode());
    project->syncPointLookahead()->addFrames(1);
    project->updateSyncPointNode(nullptr);
    EXPECT_EQ(project->syncPointNode(), mirror(play));
    // The property takes what it is given, from any thread; the next search puts the sync point back.
    const ZUVProjectNode::Ptr onAir = mirror(play), wholeDay = mirror(day);
    // One thread sets the property while this one reads it. The reader must get null or one of the
    // nodes that were set, whole and still alive, at whatever moment it asks.
    std::thread setter([&] {
        for (int i = 0; i < 200; ++i) project->setSyncPointNode(i % 2 ? onAir : nullptr);
        project->setSyncPointNode(wholeDay);
    });
    for (int i = 0; i < 200; ++i) {
        const ZUVProjectNode::Ptr seen = project->syncPointNode();
        EXPECT_TRUE(!seen || seen == onAir || seen == wholeDay);
    }
    // The last value is certain only once the thread has ended. The two nodes it captured by
    // reference must also outlive it.
    setter.join();
    EXPECT_EQ(project->syncPointNode(), wholeDay);
    project->updateSyncPointNode(nullptr);
    EXPECT_EQ(project->syncPointNode(), mirror(play));
    // Removing the sync point clears it.
    reply("<retRequestRemoveAttribute node=\"" + play->uid() + "\" key=\"zuvSyncPoint\"/>");
    EXPECT_FALSE(project->syncPointNode());
}

TEST_F(ProjectClientReplyTest, PlayingContextsFollowTheScheduleTime) {
    reply("<retRequestTracks><track><identifier>v0</identifier><name>v0</name><visible>1</visible></track>"
          "</retRequestTracks>");
    // One track gives two contexts: that of v0 and the one at the back, which belongs to the
    // playlist.
    ASSERT_EQ(project->playingContext().size(), 2u);
    project->setScheduleTime(*today("11:00:01:00"), false);
    // 11:00:01:00 lies within both the playlist and its clip of five seconds. The last context
    // takes the playlist and the one of the track takes the clip.
    EXPECT_EQ(project->playingContext().back()->node(), mirror(first.list));
    EXPECT_EQ(project->playingContextForTrack("v0")->node(), mirror(play));
}

TEST_F(ProjectClientReplyTest, CopiedNodesArePastedAfterTheSelectionOfTheInspectedTrack) {
    auto video = mirror(first.video);
    auto second = clip("b", 5);
    second->startTime()->takeValues(*today("11:00:05:00"));
    // Goes straight into the client's own track, without a reply, so that the first clip has a
    // next sibling. It starts where the first clip ends.
    video->insertChildNode(second);
    project->setInspectedTrack("v0");
    project->setInspectedNodes({mirror(play)});
    ASSERT_EQ(project->focusNode(), mirror(first.list));
    project->copyFocusNodes();
    zuv::Pasteboard &pasteboard = zuv::Pasteboard::general();
    EXPECT_EQ(pasteboard.owner(), project.get());
    std::optional<zuv::Pasteboard::Data> data = pasteboard.dataForType(ZUVProjectClient::kPasteboardType);
    ASSERT_TRUE(data);
    zuv::XMLNodePtr copied = zuv::parseXML(std::string(data->begin(), data->end()));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->name(), "requestPaste");
    std::vector<zuv::XMLNodePtr> nodes = copied->elementsForName("node");
    // The playlist is the focus, but the selected clip is what gets copied, together with the
    // track it came from.
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(*nodes[0]->attribute("trackId"), "v0");
    EXPECT_TRUE(ZUVProjectNode::nodeFromXML(*nodes[0])->attributeForKey(zuvNodeStartKey)); // not live: kept

    // Before the selected clip's next sibling, which lies after the playout time.
    project->pasteFocusNodes();
    std::vector<std::string> sent = messagesUntilMarker();
    // The message is built from the copied document and filled in at the time of the paste: the
    // playlist in focus, the inspected track, the node to insert before and the sender.
    ASSERT_EQ(sent.size(), 1u);
    zuv::XMLNodePtr paste = zuv::parseXML(sent[0]);
    ASSERT_TRUE(paste);
    EXPECT_EQ(paste->name(), "requestPaste");
    EXPECT_EQ(*paste->attribute("focusId"), first.list->uid());
    EXPECT_EQ(*paste->attribute("trackId"), "v0");
    EXPECT_EQ(*paste->attribute("beforeId"), second->uid());
    EXPECT_EQ(*paste->attribute("from"), ZUVProjectClient::loginName());
    EXPECT_EQ(paste->elementsForName("node").size(), 1u);

    // That sibling on air: the paste is dropped. The last clip selected: at
    // the playlist's end, dropped once the playout time has reached it.
    project->playoutTime()->takeValues(*today("11:00:05:00"));
    project->pasteFocusNodes();
    project->setInspectedNodes({second});
    project->pasteFocusNodes();
    // Of the two pastes one is sent. The first would go before the second clip, whose start the
    // playout time has just reached. The second would go to the playlist's end at 11:10, which is
    // still to come.
    ASSERT_EQ(messagesUntilMarker().size(), 1u);
    // The playlist starts at 11:00 and lasts 600 seconds. A playout time exactly on its end is
    // already too late.
    project->playoutTime()->takeValues(*today("11:10:00:00"));
    project->pasteFocusNodes();
    EXPECT_TRUE(messagesUntilMarker().empty());
}

TEST_F(ProjectClientReplyTest, CopiesInLivePlayoutLeaveTheirStartAndStopFramesBehind) {
    auto live = ZUVProjectRTContainer::realTimeContainerWithContents();
    reply("<retRequestRealTimeContainer>" + live->encodeToXML()->XMLString() + "</retRequestRealTimeContainer>");
    ASSERT_TRUE(project->isLivePlayout());
    auto node = mirror(play);
    // An empty array is enough here, as the test asks whether the attribute is there at all and
    // not what it holds.
    node->setAttribute(A::arrayAttribute(ZUVProjectArray{}, 0), zuvNodeStopFrameStartTimesKey);
    project->setFocusNode(mirror(first.list));
    project->setInspectedNodes({node});
    project->copyFocusNodes();
    std::optional<zuv::Pasteboard::Data> data = zuv::Pasteboard::general().dataForType(ZUVProjectClient::kPasteboardType);
    ASSERT_TRUE(data);
    zuv::XMLNodePtr copied = zuv::parseXML(std::string(data->begin(), data->end()));
    ASSERT_TRUE(copied);
    ZUVProjectNode::Ptr pasted = ZUVProjectNode::nodeFromXML(*copied->elementsForName("node").at(0));
    ASSERT_TRUE(pasted);
    EXPECT_FALSE(pasted->attributeForKey(zuvNodeStartKey));
    EXPECT_FALSE(pasted->attributeForKey(zuvNodeStopFrameStartTimesKey));
    // The two attributes are taken from what goes to the pasteboard and not from the selected
    // node, so copying leaves the schedule unchanged.
    EXPECT_TRUE(node->attributeForKey(zuvNodeStartKey)); // the mirror keeps them
    EXPECT_TRUE(node->attributeForKey(zuvNodeStopFrameStartTimesKey));
}

TEST_F(ProjectClientReplyTest, TheLiveFolderRefreshesTheFormatOfItsPlaysFromTheirFiles) {
    // The play's file is read again. Without a movie reader in the library a
    // stored gap (a video-track file) stands in: it has no format attributes,
    // so the play's are removed.
    zuv::test::TempFolder folder;
    zuv::Value gap;
    gap["type"] = "Gap";
    gap["duration"] = 5.0;
    ASSERT_TRUE(zuv::writePropertyListFile(folder.file("gap.plist"), gap));
    auto live = ZUVProjectRTContainer::realTimeContainerWithContents();
    auto item = clip("item", 5);
    item->setResource(folder.file("gap.plist"), ZUVProjectResourceMovie);
    item->setAttribute(A::integerAttribute(3, 0), zuvNodeCodecKey);
    item->setAttribute(A::integerAttribute(1, 0), "zuv4to3in16to9Conversion");
    auto other = clip("other", 5); // its file cannot be read: left alone
    other->setAttribute(A::integerAttribute(3, 0), zuvNodeCodecKey);
    live->contentsContainer()->childNode(0)->insertChildNode(item);
    live->contentsContainer()->childNode(0)->insertChildNode(other);
    // The files are read while the reply is handled, so the requests may arrive before reply()
    // returns. The count is taken first for that reason.
    const size_t seen = channel.received.size();
    reply("<retRequestRealTimeContainer>" + live->encodeToXML()->XMLString() + "</retRequestRealTimeContainer>");
    std::vector<std::string> removed;
    for (const std::string &text : messagesUntilMarker(seen)) {
        zuv::XMLNodePtr doc = zuv::parseXML(text);
        ASSERT_TRUE(doc);
        // Other requests may stand between those looked for. Each removal must name the first
        // item, which also shows that nothing is asked for the clip whose file cannot be read.
        if (doc->name() != "requestRemoveAttribute") continue;
        EXPECT_EQ(*doc->attribute("node"), item->uid());
        removed.push_back(*doc->attribute("key"));
    }
    EXPECT_EQ(removed, (std::vector<std::string>{"zuvCodec", "zuv4to3in16to9Conversion"}));
    EXPECT_TRUE(mirror(item)->attributeForKey(zuvNodeCodecKey)); // the mirror waits for the server

    // Local changes touch the mirror and send nothing.
    project->updateRealtimeMetadata({project->realTimeContainer()}, true);
    // With the second argument true the attributes are removed directly from the client's nodes.
    // The unreadable clip keeps its codec in this case too.
    EXPECT_TRUE(messagesUntilMarker().empty());
    EXPECT_FALSE(mirror(item)->attributeForKey(zuvNodeCodecKey));
    EXPECT_FALSE(mirror(item)->attributeForKey("zuv4to3in16to9Conversion"));
    EXPECT_TRUE(mirror(other)->attributeForKey(zuvNodeCodecKey));
}

TEST_F(ProjectClientReplyTest, GrowingFilesUpdateTheLivePlaysOfTheirFile) {
    auto item = clip("/media/growing", 5);
    item->setAttribute(A::boolAttribute(true, 0), zuvNodeGrowingKey);
    ZUVMovieAttributes record{};
    record.flags = 0; // no longer growing
    // 400 frames are 16 seconds at 25 frames a second, longer than the five seconds the clip was
    // made with, so its length has to change.
    record.durationFrames = 400;
    auto post = [&](const std::string &file) {
        zuv::Value object;
        object["filename"] = file;
        const auto *raw = reinterpret_cast<const uint8_t *>(&record);
        // The record is passed as its raw bytes, so the receiver must use the same structure with
        // the same layout.
        object["attr"] = zuv::Value::Data(raw, raw + sizeof(record));
        // The metadata server posts from its worker thread.
        std::thread([object] {
            // The thread is joined at once, so the notification has been posted when post()
            // returns. The client's requests may still come later on the main loop, which is why
            // each use runs the loop before it checks.
            zuv::NotificationCenter::defaultCenter().post({ZUVMovieMetadataChangedNotification, object, {}});
        }).join();
    };
    const std::string file = *item->resourceFile();
    // Outside live playout nothing is asked.
    post(file);
    runMainFor(0.05);
    EXPECT_TRUE(messagesUntilMarker().empty());

    auto live = ZUVProjectRTContainer::realTimeContainerWithContents();
    auto inner = ZUVProjectRTContainer::realTimeFolder(); // a folder inside a live folder
    // The clip lies one folder deeper than the live folder's own plays, so it is found only if the
    // search goes down through nested folders.
    live->contentsContainer()->childNode(0)->insertChildNode(inner);
    inner->insertChildNode(item);
    reply("<retRequestRealTimeContainer>" + live->encodeToXML()->XMLString() + "</retRequestRealTimeContainer>");
    messagesUntilMarker();
    post(file + ".other");
    post(file);
    // The notification for the other file is posted first. If it matched the clip, more than these
    // two requests would be made; they are the new length and the end of growing, in that order.
    ASSERT_TRUE(runMainUntil([&] { return channel.documents("requestAttribute").size() == 2; }));
    std::vector<zuv::XMLNodePtr> requests = channel.documents("requestAttribute");
    ZUVProjectAttribute::Ptr length = ZUVProjectAttribute::attributeWithXML(*requests[0]->firstElementForName("attribute"));
    ASSERT_TRUE(length);
    EXPECT_EQ(*requests[0]->firstElementForName("attribute")->attribute("key"), zuvNodeNaturalDurationKey);
    EXPECT_EQ(length->timecodeValue()->framesSinceMidnight(), 400u);
    EXPECT_EQ(*requests[1]->firstElementForName("attribute")->attribute("key"), zuvNodeGrowingKey);
    EXPECT_FALSE(ZUVProjectAttribute::attributeWithXML(*requests[1]->firstElementForName("attribute"))->boolValue());

    // A play that ends before the end of its file keeps its length.
    mirror(item)->attributeForKey(zuvNodeOutPointKey)->setTimecodeValue(TC::timecodeWithFrames(10));
    // The server never answered the request, so the client's node still counts as growing. It is
    // set by hand, as otherwise the notification would ask for that change again and hide what is
    // tested: an out point at frame 10 must not be moved to the file's end.
    mirror(item)->attributeForKey(zuvNodeGrowingKey)->setBoolValue(false);
    post(file);
    runMainFor(0.05);
    EXPECT_TRUE(messagesUntilMarker().empty());
}

TEST_F(ProjectClientReplyTest, AMergedPlaylistsClipsJoinTheTargetAndAreSelected) {
    auto other = playlist("12:00:00:00", 60, true);
    auto merged = clip("m", 5);
    other.video->insertChildNode(merged);
    project->setInspectedTrack("v0");
    struct InspectRecorder : ZUVProjectEventObserver {
        std::vector<ZUVProjectNode::Ptr> announced;
        void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
            // Other events are ignored, as are those without a list of nodes. The elements are
            // untyped, and the cast below throws if one holds anything but a node pointer.
            if (event.type() != ZUVProjectEventInspectNodes || !event.array()) return;
            for (const std::any &item : *event.array())
                announced.push_back(std::any_cast<ZUVProjectNode::Ptr>(item));
        }
    };
    auto inspect = std::make_shared<InspectRecorder>();
    ZUVProjectEvent::registerForEvents(inspect, ZUVProjectEventCategoryAll);
    // A target that is not in the mirror changes nothing.
    reply("<retRequestMergePlaylist mergeId=\"missing\">" + other.list->encodeToXML()->XMLString() + "</retRequestMergePlaylist>");
    // The target's id is looked up before anything is inserted, so the track still has its one
    // clip, and the unknown id leaves no announcement in the recorder either.
    EXPECT_EQ(mirror(first.video)->childNodes().size(), 1u);
    reply("<retRequestMergePlaylist mergeId=\"" + first.list->uid() + "\">" + other.list->encodeToXML()->XMLString() +
          "</retRequestMergePlaylist>");
    auto video = mirror(first.video);
    ASSERT_EQ(video->childNodes().size(), 2u);
    EXPECT_EQ(video->childNodes()[0]->uid(), play->uid());
    EXPECT_EQ(*video->childNodes()[1]->name(), "m"); // behind the last clip
    // The inserted clips are announced for selection.
    EXPECT_EQ(inspect->announced, (std::vector<ZUVProjectNode::Ptr>{video->childNodes()[1]}));
    ZUVProjectEvent::deregisterForEvents(inspect.get());
}
