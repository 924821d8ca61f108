// Workflow and ingest recording items: a workflow with the real workflow
// daemon on loopback, and a recorder against the network tests' stand-in for
// the ingest application.
#include "engine/tests/EngineTestCards.h"
#include "engine/tests/EngineTestLog.h"
#include "engine/tests/EngineTestSetUp.h"
#include "network/tests/support/FakeIngestApplication.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "engine/ZUVEmvarRecorder.h"
#include "network/ZUVNetworkStream.h"
#include "engine/ZUVOmdalWorkflow.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "engine/ZUVVantor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <thread>

namespace {

using zuv::test::FakeIngestApplication;
using zuv::test::runMainFor;
using zuv::test::runMainUntil;

// ---- workflows --------------------------------------------------------------------------------------------

// Inputs by index: 0 count (integer), 1 label (text), 2 flag (boolean), 3 ratio (double), then the two events.
constexpr const char *kProject = R"({"workflows": [
  {"name": "Rundown",
   "inputs": [{"name": "count", "valueType": 2, "value": 0}, {"name": "label", "valueType": 5, "value": ""},
              {"name": "flag", "valueType": 0, "value": true}, {"name": "ratio", "valueType": 4, "value": 0},
              {"name": "eventStart", "valueType": 12}, {"name": "eventEnd", "valueType": 12}],
   "outputs": [{"name": "last", "valueType": 5, "value": ""}],
   "on": {"eventStart": [{"set": "last", "text": "started {count} {label} {flag} {ratio}"}],
          "eventEnd": [{"set": "last", "text": "ended {count}"}]}}]})";

// Gone, or a zombie waiting for the spawner to reap it.
bool processGone(pid_t pid) {
    // Signal 0 delivers nothing and only asks whether the process exists. A zombie still answers
    // with 0, so a second look at its state is needed before it counts as ended.
    if (::kill(pid, 0) != 0) return true;
    const std::string stat = zuv::test::readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may contain spaces or a ')' of its own, so the
    // search starts from the end. For "12 (x) Z 1" the last ')' is at 5 and the state letter at 7.
    // A text without ')' counts as not gone, and a polling caller simply asks again.
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// The search moves on by one character after each match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
size_t occurrences(const std::string &text, const std::string &line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

// The values of a watched output port, as the daemon reports them.
struct Watched {
    // Guards values, so that add and has may be called from different threads.
    std::mutex mutex;
    // Every reported value is kept, not just the latest, so a poll that comes late still finds a
    // value that has been replaced since.
    std::vector<std::string> values;
    void add(const std::string &value) {
        std::lock_guard<std::mutex> lock(mutex);
        values.push_back(value);
    }
    bool has(const std::string &value) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(values.begin(), values.end(), value) != values.end();
    }
};

TEST(OmdalWorkflow, StartingToPlaySendsTheOcpAttributesToTheInputPortsAndTheTriggersFireItsEvents) {
    enginetest::becomeLogHost();
    // The capture receives only what is logged while it lives, so it is made before the workflow
    // whose lines are checked at the end.
    enginetest::LogCapture log;
    zuv::test::TempFolder folder;
    const std::string project = folder.file("Rundown.omp");
    ASSERT_TRUE(zuv::test::writeFile(project, kProject));
    const ZUVOmdalWorkflow::Ptr workflow = ZUVOmdalWorkflow::initWithFile(project, std::nullopt);
    EXPECT_EQ(workflow->resourcePath(), project);
    ASSERT_TRUE(runMainUntil([&] { return workflow->projectStarted(); }, 60));
    const auto client = workflow->client();
    ASSERT_TRUE(client && client->running());
    Watched last;
    // Registered before the first trigger, so that the text written by the start event is not
    // missed. The callback refers to the local variable, which therefore has to outlive the
    // client's reports.
    client->registerWorkflow(client->workflowWithIndex(0), {"last"},
                             [&](const auto &, const auto &port) { last.add(port->stringValue()); });

    // "ocp0" = 5 for the integer port 0; a text and a double; none for port 2; the event port 4 takes no value.
    workflow->startPlayingWithAttributes({{"ocp0", ZUVProjectAttribute::integerAttribute(5, 0)},
                                          {"ocp1", ZUVProjectAttribute::stringAttribute("News", 0)},
                                          {"ocp3", ZUVProjectAttribute::doubleAttribute(0.5, 0, 1, 0)},
                                          {"ocp4", ZUVProjectAttribute::integerAttribute(9, 0)}});
    // The start event fills its placeholders from the input ports: count 5, label News and ratio
    // 0.5 come from the attributes, while the flag keeps the project's true, shown as T because no
    // "ocp2" was given.
    workflow->trigger(true);
    ASSERT_TRUE(runMainUntil([&] { return last.has("started 5 News T 0.5"); }, 30)) << log.text();
    // The port holds a 64-bit integer value, so the expected value is built from int64_t; a plain
    // int literal would leave the choice of type to the constructor.
    EXPECT_EQ(client->workflowWithIndex(0)->portWithIndex(0)->value(), zuv::Value(int64_t(5)));
    // The end event prints the count alone. It still shows 5, as the port keeps its value between
    // the two triggers.
    workflow->trigger(false);
    ASSERT_TRUE(runMainUntil([&] { return last.has("ended 5"); }, 30));
    EXPECT_TRUE(log.contains("Workflow Rundown will update input ports"));
    EXPECT_TRUE(log.contains("Workflow Rundown started"));
    EXPECT_TRUE(log.contains("Workflow Rundown stopped"));

    // Clean-up ends the daemon.
    const std::vector<pid_t> daemons = ZUVNKOmdalDaemonSpawner::sharedSpawner().daemonProcessIds();
    // The process ids were read beforehand because the client is gone after this call; the last
    // check polls them until each process has ended or is a zombie.
    workflow->cleanUp();
    EXPECT_FALSE(workflow->client());
    EXPECT_EQ(workflow->resourcePath(), "");
    EXPECT_TRUE(workflow->attributes().empty());
    EXPECT_TRUE(runMainUntil([&] { return std::all_of(daemons.begin(), daemons.end(), processGone); }, 30));
}

// The attributes are handed over at creation and startPlayingWithAttributes is not called, so the
// values seen at the trigger can only come from the defaults.
TEST(OmdalWorkflow, DefaultAttributesFeedThePortsOnceTheDaemonRunsTheProject) {
    zuv::test::TempFolder folder;
    const std::string project = folder.file("Rundown.omp");
    ASSERT_TRUE(zuv::test::writeFile(project, kProject));
    const ZUVOmdalWorkflow::Ptr workflow = ZUVOmdalWorkflow::initWithFile(
        project, ZUVAttributeDictionary{{"ocp0", ZUVProjectAttribute::integerAttribute(7, 0)},
                                        {"ocp2", ZUVProjectAttribute::boolAttribute(false, 0)}});
    ASSERT_TRUE(runMainUntil([&] { return workflow->projectStarted(); }, 60));
    const auto client = workflow->client();
    Watched last;
    client->registerWorkflow(client->workflowWithIndex(0), {"last"},
                             [&](const auto &, const auto &port) { last.add(port->stringValue()); });
    workflow->trigger(true);
    // Count 7 and flag F come from the defaults for ports 0 and 2. Ports 1 and 3 got no attribute
    // and show what the project file gives them.
    EXPECT_TRUE(runMainUntil([&] { return last.has("started 7  F 0"); }, 30));
    workflow->cleanUp();
}

// ---- ingest recordings ------------------------------------------------------------------------------------

class EmvarRecorderTest : public ::testing::Test {
  protected:
    // The application ID is set before a recorder connects: it appears in the requests as the
    // channel and, in the lock request, as the channel identifier.
    EmvarRecorderTest() {
        enginetest::becomeLogHost();
        ZUVNetworkStream::setAppID("cendro");
    }
    // The destructor body runs before the members are destroyed, so the recorder can still say
    // goodbye to a living ingest application, and the short run of the main loop lets that traffic
    // through. A test that has reset the recorder itself skips the clean-up.
    ~EmvarRecorderTest() override {
        if (recorder) recorder->cleanUp();
        runMainFor(0.05);
    }

    // A complete set for one event of the given type: the six "zuvEM" entries that a recorder
    // insists on, and a "Title" that supplies the naming convention's entry of the same name. The
    // port is that of the fixture's own ingest application.
    ZUVAttributeDictionary attributes(uint32_t type) const {
        return {{"zuvEMType", ZUVProjectAttribute::indexAttribute(type, 2, std::nullopt, 0)},
                {"zuvEMIP", ZUVProjectAttribute::stringAttribute("127.0.0.1", 0)},
                {"zuvEMPort", ZUVProjectAttribute::integerAttribute(ingest.port(), 0)},
                {"zuvEMNamingConvention", ZUVProjectAttribute::stringAttribute("News", 0)},
                {"zuvEMDestinationPreset", ZUVProjectAttribute::stringAttribute("Archive", 0)},
                {"zuvEMCapturePreset", ZUVProjectAttribute::stringAttribute("HD", 0)},
                {"Title", ZUVProjectAttribute::stringAttribute("Evening", 0)}};
    }
    // The convention the application would send for "News", the name given in the attributes. Of
    // its two entries only "Title" has a matching attribute, which lets a test look for "Evening"
    // in the update.
    static std::string convention() {
        auto convention = ZUVNamingConvention::create("News");
        convention->addEntry(ZUVNamingConventionEntry::entryWithObjectName("Title", "Title", "", true, 0));
        convention->addEntry(ZUVNamingConventionEntry::entryWithObjectName("Studio", "Studio", "A", true, 0));
        return convention->encodeToXML()->XMLString();
    }
    // Counts since the request list was last cleared, so tests that loop must clear it before each
    // round.
    size_t requestsNamed(const std::string &name) const { return ingest.requestsNamed(name).size(); }
    // Connected and locked; the presets and the convention are asked for (types 0 and 2).
    void connect(uint32_t type) {
        ASSERT_TRUE(ingest.started());
        recorder = ZUVEmvarRecorder::initWithAttributes(attributes(type));
        recorder->connect();
        // A stop event sends the lock request alone. The other types also ask for the capture
        // preset, the destination preset and the naming convention, which makes four. The wait
        // compares for equality, so requests left over from an earlier round would keep it from
        // being met.
        const size_t expected = type == ZUVEmvarRecorder::kStopRecording ? 1 : 4;
        ASSERT_TRUE(runMainUntil([&] { return ingest.requests.size() == expected; }));
    }
    // The convention comes back and its file name is asked for.
    void loadConvention() {
        // Needs a recorder that has already asked for its convention, so it is called after
        // connect and not for the stop type.
        ingest.reply("<loadedNamingConvention>" + convention() + "</loadedNamingConvention>");
        ASSERT_TRUE(runMainUntil([&] { return requestsNamed("updateNamingConvention") == 1; }));
    }

    // Declared before the recorder and so destroyed after it, since members go in reverse order.
    FakeIngestApplication ingest;
    ZUVEmvarRecorder::Ptr recorder;
};

} // namespace

// Follows one recording through its whole exchange: lock, presets and convention, a start that is
// held back for want of a file name, the name that releases it, and finally stop, unlock and
// disconnection.
TEST_F(EmvarRecorderTest, ATimedRecordingOnAirBeforeItsFileNameStartsWhenTheNameArrivesAndStopsAtItsEnd) {
    enginetest::LogCapture log;
    connect(ZUVEmvarRecorder::kTimedRecording);
    EXPECT_EQ(ingest.requests[0]->XMLString(), "<requestLock channel=\"cendro\"><lock>1</lock>"
                                               "<channelIdentifier>cendro</channelIdentifier></requestLock>");
    EXPECT_EQ(ingest.requests[1]->XMLString(), "<requestLoadCapturePreset channel=\"cendro\"><capturePresetName>HD"
                                               "</capturePresetName><capturePresetID>1</capturePresetID>"
                                               "</requestLoadCapturePreset>");
    EXPECT_EQ(ingest.requests[2]->XMLString(), "<requestLoadDestinationPreset channel=\"cendro\"><destinationPresetName>"
                                               "Archive</destinationPresetName><destinationPresetID>1"
                                               "</destinationPresetID></requestLoadDestinationPreset>");
    EXPECT_EQ(ingest.requests[3]->XMLString(), "<requestNamingConvention channel=\"cendro\"><name>News</name>"
                                               "</requestNamingConvention>");
    EXPECT_TRUE(log.contains("emvar event connecting to 127.0.0.1:" + std::to_string(ingest.port())));
    // The item goes on air (from the output stage) before the name has come.
    std::thread([&] { recorder->trigger(true); }).join();
    // The trigger's thread has been joined, so the recorder already knows that it should start
    // when the convention arrives.
    loadConvention();
    const zuv::XMLNodePtr update = ingest.requestsNamed("updateNamingConvention")[0];
    EXPECT_EQ(*update->attribute("resetCounter"), "0");
    // The item's "Title" attribute must have been written into the convention that goes back to
    // the application.
    EXPECT_NE(update->XMLString().find("Evening"), std::string::npos) << update->XMLString();
    // A missing request can be shown only by giving it time to arrive, so the main loop runs for a
    // while before the count of zero is checked.
    runMainFor(0.1);
    EXPECT_EQ(requestsNamed("requestRecordingWithMetadata"), 0u);
    // The name is the last thing the recorder lacks. It completes the configuration and sends the
    // held start, without another trigger, with this name as the proposed one.
    ingest.reply("<retRequestFilename>News_0001</retRequestFilename>");
    ASSERT_TRUE(runMainUntil([&] { return requestsNamed("requestRecordingWithMetadata") == 1; }));
    EXPECT_EQ(ingest.requestsNamed("requestRecordingWithMetadata")[0]->XMLString(),
              "<requestRecordingWithMetadata channel=\"cendro\"><proposedFilename>News_0001</proposedFilename>"
              "<metadata><ZUVEmvarAlternativeStartTimecodeFrames>0</ZUVEmvarAlternativeStartTimecodeFrames>"
              "<ZUVEmvarEngineAlternativeStartTimecodeActive>0</ZUVEmvarEngineAlternativeStartTimecodeActive>"
              "</metadata></requestRecordingWithMetadata>");
    EXPECT_TRUE(log.contains("emvar event is fully configured with file: News_0001"));
    EXPECT_TRUE(log.contains("emvar event starting"));

    // Stop and clean-up follow each other directly on a thread other than the main one; the stop
    // request must still go out before the connection is closed.
    std::thread([&] {
        recorder->trigger(false);
        recorder->cleanUp();
    }).join();
    // Once the application has seen the connection end, nothing more can arrive, so the requests
    // can be counted without a further wait.
    ASSERT_TRUE(runMainUntil([&] { return ingest.terminated == 1; }));
    ASSERT_EQ(requestsNamed("stopRecordingWithMetadata"), 1u);
    EXPECT_EQ(ingest.requestsNamed("stopRecordingWithMetadata")[0]->XMLString(),
              "<stopRecordingWithMetadata channel=\"cendro\"><metadata><ZUVEmvarAlternativeStopTimecodeActive>0"
              "</ZUVEmvarAlternativeStopTimecodeActive><ZUVEmvarAlternativeStopTimecodeFrames>0"
              "</ZUVEmvarAlternativeStopTimecodeFrames></metadata></stopRecordingWithMetadata>");
    // Unlocking uses the same request as locking, with 0 in place of 1, and has to be the last of
    // its kind.
    EXPECT_EQ(ingest.requestsNamed("requestLock").back()->textFromSingleChildElementWithName("lock"), "0");
    EXPECT_FALSE(recorder->configured() || recorder->shouldStart() || recorder->started());
    EXPECT_EQ(recorder->filename(), "");
}

// What each event type asks for: configured first, then the item starts and ends.
TEST_F(EmvarRecorderTest, EachEventTypeStartsAndStopsAsItSays) {
    // The counts cover the whole item, from connection to clean-up; they do not say which of the
    // two triggers sent the request.
    struct Case {
        uint32_t type;
        size_t starts, stops;
    } cases[] = {{ZUVEmvarRecorder::kStartRecording, 1, 0},
                 {ZUVEmvarRecorder::kStopRecording, 0, 1},
                 {ZUVEmvarRecorder::kTimedRecording, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // Both connect and the counts below rely on a list that holds this round's requests only.
        ingest.requests.clear();
        connect(c.type);
        // A stop event has asked for no convention and needs no file name, so there is nothing to
        // answer beyond the lock.
        if (c.type != ZUVEmvarRecorder::kStopRecording) {
            loadConvention();
            ingest.reply("<retRequestFilename>F</retRequestFilename>");
            ASSERT_TRUE(runMainUntil([&] { return recorder->configured(); }));
        } else {
            ASSERT_TRUE(runMainUntil([&] { return recorder->configured(); })); // at the lock
        }
        recorder->trigger(true);
        recorder->trigger(false);
        recorder->cleanUp();
        // The first lock request came from connect, the second is the unlock sent by the clean-up.
        ASSERT_TRUE(runMainUntil([&] { return requestsNamed("requestLock") == 2; }));
        // Leaves time for a surplus request to show up before the exact counts are compared.
        runMainFor(0.1);
        EXPECT_EQ(requestsNamed("requestRecordingWithMetadata"), c.starts);
        EXPECT_EQ(requestsNamed("stopRecordingWithMetadata"), c.stops);
        // The recorder is already cleaned up; dropping it here also keeps the fixture's destructor
        // from cleaning it up once more.
        recorder.reset();
    }
}

// Without a confirmed connection a recorder neither starts nor stops.
TEST_F(EmvarRecorderTest, MissingAttributesAndRefusedConnectionsRecordNothing) {
    enginetest::LogCapture log;
    // The order matters: it is the order in which the recorder checks its attributes, and each key
    // has its log line at the same index in the array below.
    const char *keys[] = {"zuvEMType", "zuvEMIP", "zuvEMPort", "zuvEMNamingConvention", "zuvEMDestinationPreset",
                          "zuvEMCapturePreset"};
    const char *lines[] = {"emvar event invalid, missing event type", "emvar event invalid, missing engine IP",
                           "emvar event invalid, missing engine port", "emvar event invalid, missing naming convention",
                           "emvar event invalid, missing destination preset",
                           "emvar event invalid, missing capture preset"};
    // Each round removes a key and all that follow it. With i = 2 the type and the IP remain,
    // while port, convention and both presets are gone, and only the missing port is reported.
    for (size_t i = 0; i < std::size(keys); ++i) {
        ZUVAttributeDictionary missing = attributes(ZUVEmvarRecorder::kTimedRecording);
        for (size_t j = i; j < std::size(keys); ++j) missing.erase(keys[j]); // the first missing one is named
        ZUVEmvarRecorder::initWithAttributes(missing)->connect();
        // The capture spans all rounds, so a count of exactly one also shows that no earlier round
        // logged this line.
        EXPECT_EQ(occurrences(log.text(), lines[i]), 1u) << lines[i];
    }
    // The application stays silent on lock requests, so that the test can send the refusal itself.
    ingest.answerLocks = false;
    recorder = ZUVEmvarRecorder::initWithAttributes(attributes(ZUVEmvarRecorder::kTimedRecording));
    recorder->connect();
    ASSERT_TRUE(runMainUntil([&] { return requestsNamed("requestLock") == 1; }));
    ingest.reply("<channelOccupied/>");
    ASSERT_TRUE(runMainUntil([&] { return log.contains("Could not connect to emvar engine 127.0.0.1:" +
                                                       std::to_string(ingest.port()) + ", channel occupied"); }));
    // Both triggers come after the refusal and must have no effect; the count below would reveal a
    // start, a stop or a preset request.
    recorder->trigger(true);
    recorder->trigger(false);
    runMainFor(0.1);
    EXPECT_EQ(ingest.requests.size(), 1u); // the lock only
    EXPECT_FALSE(recorder->configured());
    // Given up without an answer, the recorder and its connection wait for the
    // application, and go when it closes the connection.
    recorder->cleanUp();
    // The clean-up sends its unlock request even though the lock was refused, which makes two.
    ASSERT_TRUE(runMainUntil([&] { return requestsNamed("requestLock") == 2; }));
    // A weak pointer shows how long the recorder lives without keeping it alive. After the reset
    // the test owns no reference, so what remains is held elsewhere.
    const std::weak_ptr<ZUVEmvarRecorder> left = recorder;
    recorder.reset();
    runMainFor(0.1);
    EXPECT_FALSE(left.expired());
    ingest.stream->disconnect();
    EXPECT_TRUE(runMainUntil([&] { return left.expired(); }));
    // The extra time would let a reconnecting recorder lock the channel again; the count must stay
    // at two.
    runMainFor(0.2);
    EXPECT_EQ(requestsNamed("requestLock"), 2u) << "the channel is not locked again";
}

// The output stage's trigger and the ingest application's file name at the
// same moment: the recording is asked for once.
TEST_F(EmvarRecorderTest, ATriggerAndTheFileNameAtOnceRequestTheRecordingOnce) {
    // Which thread comes first differs from run to run, so the encounter is repeated with a new
    // recorder and connection each time.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        ingest.requests.clear();
        connect(ZUVEmvarRecorder::kTimedRecording);
        loadConvention();
        ingest.reply("<retRequestFilename>Race</retRequestFilename>");
        // The lambda copies the shared pointer, so the thread has a reference of its own and does
        // not touch the fixture's member.
        std::thread trigger([recorder = recorder] { recorder->trigger(true); });
        // The wait accepts more than one request, so that a doubled one ends it and is then caught
        // by the exact count, instead of letting the wait run out.
        ASSERT_TRUE(runMainUntil([&] { return requestsNamed("requestRecordingWithMetadata") >= 1; }));
        trigger.join();
        runMainFor(0.02);
        EXPECT_EQ(requestsNamed("requestRecordingWithMetadata"), 1u);
        recorder->cleanUp();
        // The unlock must have arrived before the next round clears the list; arriving later, it
        // would be counted among that round's four requests.
        ASSERT_TRUE(runMainUntil([&] { return requestsNamed("requestLock") == 2; }));
        recorder.reset();
    }
}

// ---- in the engine ----------------------------------------------------------------------------------------

namespace {

// Runs a complete engine without a network peer: commands enter through the callback for received
// strings, and playlists and resources through scheduled XML updates.
class EngineEventObjects : public enginetest::CardsTest {
  protected:
    // The defaults and the frame rate are in place before the engine is created and configured.
    // The configuration yields a value only on failure, and that value is the message shown.
    void SetUp() override {
        CardsTest::SetUp();
        enginetest::setUpEngineAt25fps();
        ZUVNetworkStream::setAppID("cendro");
        engine = std::make_unique<ZUVVantor>(&delegate);
        const auto failure = engine->configureWithArguments(enginetest::sdPalConfiguration());
        ASSERT_FALSE(failure) << *failure;
    }
    void TearDown() override {
        // The engine goes first, then the main loop gets a short run for work still queued there,
        // and only then does the base class take down its part.
        engine.reset();
        runMainFor(0.05);
        CardsTest::TearDown();
    }
    void command(const std::string &text) {
        // The text is handed over as if the engine's own network service had received it; there is
        // no stream behind it, hence the null pointer.
        engine->networkServiceNetworkStreamReceivedString(*engine->netService(), nullptr, text);
    }
    static std::string attribute(const std::string &key, const ZUVProjectAttribute::Ptr &value) {
        return value->encodeToXMLWithKey(key, 0)->XMLString();
    }
    // Builds one node for either use: with a null start it carries no timing, as for resources
    // loaded ahead; with a start it also gets a duration and can stand in a playlist. The start is
    // copied, so the caller keeps its own.
    static std::string node(const std::string &id, const ZUVProjectTimecode *start, const std::string &attributes,
                            int type, const std::string &resource) {
        // 25 * 600 = 15000 frames are ten minutes at 25 frames per second, long enough for the
        // item to stay on air throughout the test.
        ZUVProjectTimecode tenMinutes;
        tenMinutes.addFrames(25 * 600);
        const std::string timing =
            start ? attribute("zuvStart", ZUVProjectAttribute::timecodeAttribute(start->copy(), 0)) +
                        attribute("zuvDuration", ZUVProjectAttribute::timecodeAttribute(tenMinutes.copy(), 0))
                  : "";
        return "<node id=\"" + id + "\">" + timing + attributes + "<resource type=\"" + std::to_string(type) + "\">" +
               resource + "</resource></node>";
    }

    // Ignores the engine's request to terminate, so the test process goes on. The engine is given
    // a pointer to this object and is declared after it, so it is destroyed first.
    struct Quiet : ZUVVantorDelegate {
        void requestTerminateWithRestart(bool) override {}
    } delegate;
    std::unique_ptr<ZUVVantor> engine;
};

} // namespace

// Takes both kinds of event through the engine twice: loaded ahead of time under "W" and "L", then
// played from a playlist in which "W" is reused and "M" is new.
TEST_F(EngineEventObjects, WorkflowAndRecordingItemsLoadAndActAsTheirFramesGoOut) {
    enginetest::LogCapture log;
    zuv::test::TempFolder folder;
    const std::string project = folder.file("Rundown.omp");
    ASSERT_TRUE(zuv::test::writeFile(project, kProject));
    FakeIngestApplication ingest;
    ASSERT_TRUE(ingest.started());
    command("channel C");
    command("tracks e0T,e1T");

    // Loaded ahead: the workflow gets the node's attributes as defaults; a recording keeps its own copy.
    const std::string ocp0 = attribute("ocp0", ZUVProjectAttribute::integerAttribute(5, 0));
    // The same six entries as the recorder fixture uses, but without a "Title"; the convention
    // sent later has no entries that would need one.
    const std::string recording =
        attribute("zuvEMType", ZUVProjectAttribute::indexAttribute(ZUVEmvarRecorder::kTimedRecording, 2, std::nullopt, 0)) +
        attribute("zuvEMIP", ZUVProjectAttribute::stringAttribute("127.0.0.1", 0)) +
        attribute("zuvEMPort", ZUVProjectAttribute::integerAttribute(ingest.port(), 0)) +
        attribute("zuvEMNamingConvention", ZUVProjectAttribute::stringAttribute("News", 0)) +
        attribute("zuvEMDestinationPreset", ZUVProjectAttribute::stringAttribute("Archive", 0)) +
        attribute("zuvEMCapturePreset", ZUVProjectAttribute::stringAttribute("HD", 0));
    // Without a start time the nodes are only loaded. The resources are looked up right after the
    // call, without a run of the main loop in between.
    engine->scheduleUpdate(zuv::parseXML("<loadResources>" + node("W", nullptr, ocp0, 11, project) +
                                         node("L", nullptr, recording, 12, "recording") + "</loadResources>"));
    ASSERT_TRUE(engine->resourceForUID("W") && engine->resourceForUID("L"));
    // The cast gives null if the resource holds another kind of event, so the assertion also
    // checks that type 11 made a workflow.
    const auto workflow = std::dynamic_pointer_cast<ZUVOmdalWorkflow>(engine->resourceForUID("W")->event);
    ASSERT_TRUE(workflow);
    EXPECT_TRUE(log.contains("Loading WORKFLOW file " + project + " with ID W"));
    const auto loaded = std::dynamic_pointer_cast<ZUVEmvarRecorder>(engine->resourceForUID("L")->event);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->attributes().count("zuvEMCapturePreset"), 1u);
    ASSERT_TRUE(runMainUntil([&] { return workflow->projectStarted(); }, 60));
    const auto client = workflow->client();
    Watched last;
    client->registerWorkflow(client->workflowWithIndex(0), {"last"},
                             [&](const auto &, const auto &port) { last.add(port->stringValue()); });

    // A changed attribute of the loaded node while no track plays it goes to its workflow.
    engine->scheduleUpdate(zuv::parseXML("<nodeUpdateAttribute><node id=\"W\">" +
                                         attribute("ocp0", ZUVProjectAttribute::integerAttribute(8, 0)) +
                                         "</node></nodeUpdateAttribute>"));
    // The end event serves as a probe, since it prints the count alone: "ended 8" shows that the
    // update replaced the 5 from loading.
    workflow->trigger(false);
    ASSERT_TRUE(runMainUntil([&] { return last.has("ended 8"); }, 30)) << log.text();

    // On air: the workflow at the loaded node, a recording made at its start (none loaded under "M").
    ZUVProjectTimecode start = engine->masterClock()->currentTimecode();
    // 50 frames at 25 per second put the start two seconds ahead of the clock, so the playlist is
    // scheduled and playing before its items are due.
    start.addFrames(50);
    engine->scheduleUpdate(zuv::parseXML("<playlist action=\"replace\"><track id=\"e0\">" +
                                         node("W", &start, ocp0, 11, project) + "</track><track id=\"e1\">" +
                                         node("M", &start, recording, 12, "recording") + "</track></playlist>"));
    command("play");
    // The playlist's node carries "ocp0" = 5 again, and its start must write that over the 8 set
    // by the update.
    ASSERT_TRUE(runMainUntil([&] { return last.has("started 5  T 0"); }, 60)) << log.text();
    // One request only: "L" has the same address and port but is in no track, so just the recorder
    // made for "M" has connected.
    ASSERT_TRUE(runMainUntil([&] { return ingest.requestsNamed("requestNamingConvention").size() == 1; }, 60));
    const auto recorder = std::dynamic_pointer_cast<ZUVEmvarRecorder>(engine->resourceForUID("M")->event);
    ASSERT_TRUE(recorder);
    // Waits until the start has reached the recorder before the convention is answered, so the
    // recording has to wait for its file name here too.
    ASSERT_TRUE(runMainUntil([&] { return recorder->shouldStart(); }));
    ingest.reply("<loadedNamingConvention>" + ZUVNamingConvention::create("News")->encodeToXML()->XMLString() +
                 "</loadedNamingConvention>");
    ASSERT_TRUE(runMainUntil([&] { return ingest.requestsNamed("updateNamingConvention").size() == 1; }));
    ingest.reply("<retRequestFilename>News_0007</retRequestFilename>");
    ASSERT_TRUE(runMainUntil([&] { return ingest.requestsNamed("requestRecordingWithMetadata").size() == 1; }));
    EXPECT_EQ(ingest.requestsNamed("requestRecordingWithMetadata")[0]->textFromSingleChildElementWithName(
                  "proposedFilename"),
              "News_0007");
    // The engine is cleaned up first, so that it has finished with the events before they are
    // ended. The test's shared pointers keep them alive until then, including "L", which was
    // loaded but not played.
    engine->cleanUp();
    workflow->cleanUp();
    recorder->cleanUp();
    loaded->cleanUp();
}
