// The channel server: loading bundles and legacy files, ports, the quit
// question, the channel thread's lifecycle and the bundle lock.
#include "server/ZUVAutomator.h"
#include "model/ZUVProjectContainer.h"
#include "platform/base/RunLoop.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/workflow/ZUVNKOmdalDaemonSpawner.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "server/tests/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <dirent.h>
#include <filesystem>
#include <netinet/in.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using servertest::FileSizeLimit;

namespace {

// Both ports are written out even when 0. With the default workflow port the document holds
// "<workflowPort>0</workflowPort>", not a missing element.
std::string channelConfig(int port, int workflowPort = 0) {
    return "<?xml version=\"1.0\"?><channel><tcpport>" + std::to_string(port) + "</tcpport><workflowPort>" +
           std::to_string(workflowPort) + "</workflowPort></channel>";
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Threads of this process with that name.
int threadsNamed(const std::string &name) {
    // Counts by the kernel's per-thread name, so it sees threads whoever created them. Callers
    // compare with a count taken earlier, as other threads with that name may exist.
    int count = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir)) {
            // Skips "." and ".."; the other entries are thread ids.
            if (entry->d_name[0] == '.') continue;
            std::string comm = zuv::test::readFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
            // The kernel ends comm with a line feed, so the comparison includes one and matches
            // the whole name, not a prefix. Linux cuts thread names to 15 characters; a longer
            // name passed here would match nothing.
            if (comm == name + "\n") count++;
        }
        closedir(dir);
    }
    return count;
}

// A listening socket on a free port of every IPv4 interface; the port in *port.
int occupyFreePort(uint16_t *port) {
    // The zeroed address means port 0 on every interface, so the system picks the port. It is
    // known only after bind, which is why getsockname reads it back. The caller owns the
    // descriptor and closes it; -1 means that nothing is listening.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(fd, 4) != 0) return -1;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// Fixture for tests that work on a settings folder on disk. A channel "A" lives in
// "<root>/Dravik/A.zuvchannel/config.xml", and an automator constructed on settings() picks up the
// bundles that are there at that moment, so bundles are made first.
class AutomatorTest : public ::testing::Test {
  protected:
    std::string settings() const { return roots.systemRoot() + "/Dravik"; }
    std::string bundle(const std::string &name) const { return settings() + "/" + name + ".zuvchannel"; }
    void makeBundle(const std::string &name, const std::string &config) {
        // A failed ASSERT here ends only this helper, not the calling test, which then goes on
        // without the bundle.
        ASSERT_TRUE(zuv::test::writeFile(bundle(name) + "/config.xml", config));
    }
    void writeSetting(const std::string &name, const std::string &text) {
        ASSERT_TRUE(zuv::test::writeFile(settings() + "/" + name, text));
    }
    // As a fixture member it outlives the automators local to a test body, so their destructors
    // still run while it exists.
    zuv::test::TempRoots roots;
};

// A channel whose quit answer is given and whose questions are counted.
class AnsweringChannel : public ZUVAutomatorChannel {
  public:
    AnsweringChannel(std::string path, ZUVAutomator *automator, uint32_t reply)
        : ZUVAutomatorChannel(std::move(path), automator), reply_(reply) {
        setPort(1);
    }
    uint32_t mayQuit() const override {
        // mayQuit is const, hence the mutable counter. It lets a test tell a channel that was
        // asked from one that was passed over.
        asked++;
        return reply_;
    }
    mutable int asked = 0;

  private:
    uint32_t reply_;
};

} // namespace

// Baseline for the port tests: with nothing in use, channels count from 5519 and clients from
// 5509. With no channel to object, the quit answer is 1, and the heartbeat timer does not exist.
TEST_F(AutomatorTest, AnEmptySettingsFolderHasNoChannelsNoHeartbeatAndTheFirstPort) {
    zuv::folders::makeFolders(settings());
    ZUVAutomator automator(settings());
    EXPECT_TRUE(automator.channels().empty());
    EXPECT_FALSE(automator.heartbeatTimer());
    EXPECT_EQ(automator.nextAvailableChannelPort(), 5519);
    EXPECT_EQ(automator.nextAvailableClientPort(), 5509);
    EXPECT_EQ(automator.mayQuit(), 1u);
    EXPECT_EQ(ZUVAutomator::sharedAutomator(), &automator);
}

// The expected port is the lowest one from 5519 up that no channel uses for either purpose. First
// case: 5519 and 5521 are channel ports and 5520 is a workflow port, so 5522 is next. The second
// swaps the load order with the same result. The third leaves 5519 free below the used ones. The
// last lists five ports in descending order, which a single pass that only steps past each match
// would get wrong.
TEST_F(AutomatorTest, ChannelPortsSkipEveryPortAndWorkflowPortInUse) {
    struct Case {
        std::vector<std::pair<int, int>> channels; // port, workflow port
        int expected;
    };
    const Case cases[] = {
        {{{5519, 0}, {5521, 5520}}, 5522},
        {{{5521, 0}, {5519, 5520}}, 5522},
        {{{5520, 0}, {5521, 0}}, 5519},
        {{{5523, 0}, {5522, 0}, {5521, 0}, {5520, 0}, {5519, 0}}, 5524},
    };
    for (const Case &c : cases) {
        int index = 0;
        for (auto [port, workflowPort] : c.channels)
            makeBundle("C" + std::to_string(index++), channelConfig(port, workflowPort));
        ZUVAutomator automator(settings());
        ASSERT_EQ(automator.channels().size(), c.channels.size());
        EXPECT_EQ(automator.nextAvailableChannelPort(), c.expected);
        // cleanUp writes the channels back to their bundles, so it has to come before the folder
        // is removed. Removing the folder keeps one case's bundles out of the next, whose channel
        // count is checked.
        automator.cleanUp();
        std::filesystem::remove_all(settings());
    }
}

// The bundle suffix must end the name: "notes.zuvchannel.txt" has it in the middle and is passed
// over. A holds 5519, so B, whose config is empty, gets 5520 and a fresh 36-character uid.
TEST_F(AutomatorTest, LoadingAddsOnlyChannelBundlesAndGivesAChannelWithoutPortTheNextFreeOne) {
    makeBundle("A", channelConfig(5519));
    makeBundle("B", "");              // no settings at all
    zuv::folders::makeFolders(settings() + "/Other.folder");
    writeSetting("notes.zuvchannel.txt", "x");
    ZUVAutomator automator(settings());
    ASSERT_EQ(automator.channels().size(), 2u);
    EXPECT_EQ(automator.channels()[0]->name(), "A");
    EXPECT_EQ(automator.channels()[0]->port(), 5519);
    EXPECT_EQ(automator.channels()[1]->port(), 5520);
    EXPECT_EQ(automator.channels()[1]->uid().size(), 36u);
    EXPECT_TRUE(automator.heartbeatTimer());
    EXPECT_EQ(automator.channelWithUID(automator.channels()[1]->uid()), automator.channels()[1]);
    EXPECT_FALSE(automator.channelWithUID("none"));
}

// Index -1 gives the same text as 9, so a negative index must be handled before any lookup.
TEST(AutomatorClass, FormatsForFrameRates) {
    EXPECT_EQ(ZUVAutomator::formatForFrameRate(0), "HD 1080p23.98");
    EXPECT_EQ(ZUVAutomator::formatForFrameRate(6), "HD 720p59.94");
    EXPECT_EQ(ZUVAutomator::formatForFrameRate(7), "HD 720p60");
    EXPECT_EQ(ZUVAutomator::formatForFrameRate(9), "HD 1080i25");
    EXPECT_EQ(ZUVAutomator::formatForFrameRate(-1), "HD 1080i25");
}

// Four records go in and three come out: clientType 3 is dropped, and the others keep their order.
// An element that occurs twice where one is expected counts as not given, so the first record gets
// a new uid instead of "a" or "b", and the last one becomes an engine instead of type 1 or 2.
TEST(AutomatorClass, LegacyClientRecords) {
    auto root = zuv::parseXML(
        "<clients>"
        "<client><uid>a</uid><uid>b</uid><clientType>2</clientType><name>Op</name><port>12</port>"
        "<sendHeartbeats>F</sendHeartbeats><videoRepository><folder>/v</folder><channel>C1</channel></videoRepository>"
        "<videoRepository><folder>/w</folder></videoRepository></client>"
        "<client><uid>e</uid><hostName>h</hostName><domain>local.</domain><type>_zuv._tcp</type></client>"
        "<client><uid>skip</uid><clientType>3</clientType></client>"
        "<client><uid>x</uid><clientType>1</clientType><clientType>2</clientType></client>"
        "</clients>");
    ASSERT_TRUE(root);
    const auto clients = ZUVAutomator::legacyClientsFromXML(*root);
    ASSERT_EQ(clients.size(), 3u);
    EXPECT_EQ(clients[0]->clientType, 2);
    EXPECT_NE(clients[0]->uid, "a");
    EXPECT_NE(clients[0]->uid, "b");
    EXPECT_EQ(clients[0]->uid.size(), 36u);
    EXPECT_EQ(clients[0]->name, "Op");
    EXPECT_EQ(clients[0]->port, 12u);
    // "F" reads as false. The second record has no such element and ends up true, so heartbeats
    // are on unless the file turns them off.
    EXPECT_FALSE(clients[0]->sendHeartbeats);
    ASSERT_EQ(clients[0]->videoRepositories.size(), 2u);
    EXPECT_EQ(clients[0]->videoRepositories[0].channel, "C1");
    // A repository without a channel element keeps its channel unset, which differs from an empty
    // name.
    EXPECT_FALSE(clients[0]->videoRepositories[1].channel);
    auto engine = std::dynamic_pointer_cast<ZUVAutomatorLegacyEngine>(clients[1]);
    // A record without clientType has type 0 and is built as the engine subclass, so the cast must
    // succeed before the Bonjour check can use it.
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->clientType, 0);
    EXPECT_TRUE(engine->sendHeartbeats);
    EXPECT_TRUE(engine->usesBonjour());
    // two "clientType" children: the default, an engine
    EXPECT_TRUE(std::dynamic_pointer_cast<ZUVAutomatorLegacyEngine>(clients[2]));
}

// Three files meet three fates. The blank mos.xml holds nothing to keep and is deleted. The
// users.xml has a name element closed by the wrong tag, so it is moved aside under ".unreadable"
// with its bytes unchanged. The clients.xml stays where it is.
TEST_F(AutomatorTest, LegacyFilesAreDeletedOnceTheChannelsAreSavedAndAnUnreadableOneIsKept) {
    makeBundle("A", channelConfig(5519));
    writeSetting("clients.xml", "<clients><client><clientType>1</clientType></client></clients>");
    writeSetting("users.xml", "<users><user><name>x</user></users>");
    writeSetting("mos.xml", " \n");
    {
        ZUVAutomator automator(settings());
        ASSERT_EQ(automator.channels().size(), 1u);
        EXPECT_TRUE(exists(settings() + "/clients.xml")); // its records are not taken over yet
        EXPECT_FALSE(exists(settings() + "/mos.xml"));
        EXPECT_FALSE(exists(settings() + "/users.xml"));
        EXPECT_EQ(zuv::test::readFile(settings() + "/users.xml.unreadable"), "<users><user><name>x</user></users>");
        // makeBundle wrote no uid, so finding the channel's uid in the file proves that the
        // channel was saved during loading.
        const std::string saved = zuv::test::readFile(bundle("A") + "/config.xml");
        EXPECT_NE(saved.find("<uid>" + automator.channels()[0]->uid() + "</uid>"), std::string::npos);
    }
}

// The legacy file may go only after the channels are safely on disk, otherwise a failed save would
// lose its records.
TEST_F(AutomatorTest, LegacyFilesStayWhenAChannelCannotBeSaved) {
    makeBundle("A", channelConfig(5519));
    writeSetting("users.xml", "<users><user><name>x</name></user></users>");
    {
        // Declared before the automator and so destroyed after it: loading, the explicit save,
        // cleanUp and the destructor all run under the limit.
        FileSizeLimit limit(16); // no document fits
        ZUVAutomator automator(settings());
        ASSERT_EQ(automator.channels().size(), 1u);
        EXPECT_TRUE(exists(settings() + "/users.xml"));
        EXPECT_FALSE(automator.saveIncludingChannels(true));
        automator.cleanUp();
    }
    // Read once the limit is gone. The old document must be there in full, so a failed save may
    // neither truncate nor partly overwrite it.
    EXPECT_EQ(zuv::test::readFile(bundle("A") + "/config.xml"), channelConfig(5519));
}

// Replies are 1, 2, 1. The first lets the quit go on, the second makes the overall answer 2, and
// the third channel is not asked at all. The automator keeps that 2 as its terminateReply.
TEST_F(AutomatorTest, MayQuitStopsAtTheFirstChannelThatAsksToWait) {
    ZUVAutomator automator;
    std::vector<std::shared_ptr<AnsweringChannel>> channels;
    for (uint32_t reply : {1u, 2u, 1u}) {
        channels.push_back(std::make_shared<AnsweringChannel>(settings() + "/x.zuvchannel", &automator, reply));
        automator.addChannel(channels.back());
    }
    EXPECT_EQ(automator.mayQuit(), 2u);
    EXPECT_EQ(channels[0]->asked, 1);
    EXPECT_EQ(channels[1]->asked, 1);
    EXPECT_EQ(channels[2]->asked, 0);
    EXPECT_EQ(automator.terminateReply(), 2u);

    // a deferred quit goes on once a workflow has loaded and nobody waits
    bool replied = false;
    automator.setApplicationTerminateReply([&](bool yes) { replied = yes; });
    // The second channel still answers 2, so this notice must not release the deferred quit.
    automator.channelWorkflowLoaded(channels[1], nullptr);
    EXPECT_FALSE(replied);
}

// The counterpart that does go through: one pending request turns the answer into 2, and with the
// count back at 0 the load notice sends the deferred yes. The count is cleared before the notice,
// because the channels are judged when it arrives.
TEST_F(AutomatorTest, AChannelWithPendingWorkflowRequestsAsksToQuitLater) {
    makeBundle("A", channelConfig(5519));
    ZUVAutomator automator(settings());
    const auto channel = automator.channels().at(0);
    channel->setWorkflowPending(1);
    EXPECT_EQ(automator.mayQuit(), 2u);
    bool replied = false;
    automator.setApplicationTerminateReply([&](bool yes) { replied = yes; });
    channel->setWorkflowPending(0);
    automator.channelWorkflowLoaded(channel, nullptr);
    EXPECT_TRUE(replied);
}

TEST_F(AutomatorTest, StartTwiceCreatesOneThreadAndCleanUpEndsIt) {
    makeBundle("A", channelConfig(0));
    ZUVAutomator automator(settings());
    const auto channel = automator.channels().at(0);
    channel->setPort(0); // any free port
    // The test compares against this count instead of expecting exactly one thread, so threads
    // left by anything else in the process do not matter.
    const int before = threadsNamed("zuv.channel");
    EXPECT_TRUE(channel->start());
    EXPECT_TRUE(channel->start());
    EXPECT_EQ(threadsNamed("zuv.channel"), before + 1);
    EXPECT_EQ(channel->threadsActive(), 1);
    ASSERT_TRUE(channel->netService());
    // The channel was set to port 0, so a nonzero value here is the port that was really bound.
    EXPECT_NE(channel->netService()->port(), 0);
    channel->cleanUp();
    EXPECT_EQ(channel->mode(), ZUVAutomatorChannel::ModeStopped);
    EXPECT_EQ(channel->threadsActive(), 0);
    EXPECT_FALSE(channel->hasScheduleThread());
    // The thread must be gone by the time cleanUp returns, not merely told to stop. Work posted
    // afterwards is refused with false.
    EXPECT_EQ(threadsNamed("zuv.channel"), before);
    EXPECT_FALSE(channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::SendStatus, [] {}));
    channel->cleanUp(); // a second run finds nothing left
}

// A false from start reports only the failed listening socket. The schedule thread and the
// 30-second placeholder timer are running by then, so the channel needs cleanUp just like one that
// started fully.
TEST_F(AutomatorTest, StartWithItsPortTakenFailsWhileTheThreadAndPlaceholderTimerRun) {
    uint16_t port = 0;
    const int blocker = occupyFreePort(&port);
    ASSERT_GE(blocker, 0);
    makeBundle("A", channelConfig(port));
    ZUVAutomator automator(settings());
    const auto channel = automator.channels().at(0);
    EXPECT_FALSE(channel->start());
    EXPECT_TRUE(channel->hasScheduleThread());
    EXPECT_EQ(channel->threadsActive(), 1);
    ASSERT_TRUE(channel->placeHolderTimer());
    EXPECT_TRUE(channel->placeHolderTimer()->isValid());
    EXPECT_EQ(channel->placeHolderTimer()->interval(), 30.0);
    // True here means that the channel was already started; it says nothing about the port, which
    // the blocker still holds.
    EXPECT_TRUE(channel->start()); // never retried
    std::atomic<bool> ran{false};
    // This kind of item makes the poster wait in every mode, so ran can be checked on the next
    // line without polling.
    EXPECT_TRUE(channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleWorkflowRequest, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    automator.cleanUp();
    close(blocker);
}

TEST_F(AutomatorTest, CleanUpLetsTheRunningItemFinishAndDropsTheQueuedOnes) {
    // The outcome depends on thread timing, hence several rounds. Each round loads the same
    // bundle, and at(0) throws if the previous round still held it.
    for (int round = 0; round < 5; round++) {
        makeBundle("A", channelConfig(0));
        ZUVAutomator automator(settings());
        const auto channel = automator.channels().at(0);
        channel->start();
        std::atomic<bool> running{false}, release{false}, finished{false}, queuedRan{false};
        using Item = ZUVAutomatorChannel::WorkItem;
        // Relies on this item not making the poster wait: release is set further down, so a
        // waiting poster would block here.
        channel->performOnScheduleThread(Item::ScheduleCheckPlaceholders, [&] {
            running = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            finished = true;
        });
        // The first item must be running before the others are posted; otherwise it could itself
        // still be queued when the stop begins and be dropped.
        ASSERT_TRUE(zuv::test::waitUntil([&] { return running.load(); }));
        for (Item item : {Item::ScheduleResend, Item::SendStatus, Item::ScheduleWatchFolder})
            channel->performOnScheduleThread(item, [&] { queuedRan = true; });
        // cleanUp blocks this thread until the running item ends, so another thread has to release
        // it. It does so only once the mode has reached ModeStopping, so the three queued items
        // cannot slip through before the stop.
        std::thread releaser([&] {
            zuv::test::waitUntil([&] { return channel->mode() >= ZUVAutomatorChannel::ModeStopping; });
            release = true;
        });
        channel->cleanUp();
        // Joined inside the round, as the thread uses the round's local flags and channel by
        // reference.
        releaser.join();
        EXPECT_TRUE(finished);
        EXPECT_FALSE(queuedRan);
        EXPECT_FALSE(channel->hasScheduleThread());
    }
}

TEST_F(AutomatorTest, CleanUpLetsGoOfTheWatchFolderGapPlaylistAndScriptWhileTheSavedConfigurationKeepsThem) {
    // The folder and the gap playlist are really created, since the channel has to watch one and
    // load the other. The script file is not; only its path is compared.
    const std::string watch = roots.systemRoot() + "/watch", gap = roots.systemRoot() + "/gap.xml",
                      script = roots.systemRoot() + "/custom.js";
    ASSERT_TRUE(std::filesystem::create_directories(watch));
    ASSERT_TRUE(zuv::test::writeFile(gap, ZUVProjectContainer::create()->encodeToXML()->XMLString()));
    const std::string paths[] = {"<watchFolder>" + watch + "</watchFolder>",
                                 "<defaultGapPlaylist>" + gap + "</defaultGapPlaylist>",
                                 "<customScript>" + script + "</customScript>"};
    makeBundle("A", "<channel><tcpport>0</tcpport>" + paths[0] + paths[1] + paths[2] + "</channel>");
    ZUVAutomator automator(settings());
    const auto channel = automator.channels().at(0);
    channel->setPort(0);
    ASSERT_TRUE(channel->start());
    ASSERT_TRUE(channel->isWatching());
    ASSERT_TRUE(channel->placeholders().defaultGapPlaylist());
    ASSERT_EQ(channel->customScriptPath(), script);

    // A save asked for on the main loop while the channel stops (its thread
    // holds the stop until the save was tried) writes nothing.
    std::atomic<bool> tried{false};
    std::optional<bool> savedWhileStopping;
    // Posts itself again on the main loop until the channel reaches ModeStopping, then tries the
    // save once. The result is stored before tried is set, so whoever sees tried also finds the
    // result.
    std::function<void()> saveWhileStopping = [&] {
        if (channel->mode() < ZUVAutomatorChannel::ModeStopping)
            return zuv::RunLoop::main()->performAsync(saveWhileStopping, zuv::RunLoop::DefaultMode);
        savedWhileStopping = channel->save();
        tried = true;
    };
    zuv::RunLoop::main()->performAsync(saveWhileStopping, zuv::RunLoop::DefaultMode);
    // Keeps the schedule thread busy so that the channel stays in its stopping phase. For the save
    // to get its turn, cleanUp must keep the main loop running while it waits for this thread.
    channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleCheckPlaceholders,
                                     [&] { zuv::test::waitUntil([&] { return tried.load(); }); });

    automator.cleanUp(); // saves every channel, then stops them
    EXPECT_TRUE(tried);
    // The optional tells a refused save from one that was not tried: an empty optional does not
    // equal false, so this fails in both wrong cases.
    EXPECT_EQ(savedWhileStopping, false);
    EXPECT_FALSE(channel->watchFolder());
    EXPECT_FALSE(channel->isWatching());
    EXPECT_FALSE(channel->defaultGapPlaylistPath());
    EXPECT_FALSE(channel->placeholders().defaultGapPlaylist());
    EXPECT_FALSE(channel->customScriptPath());
    // The channel has let go of its three paths by now. A save made during or after the stop would
    // have written the configuration without them, so the file must come from the save before it.
    const std::string saved = zuv::test::readFile(bundle("A") + "/config.xml");
    for (const std::string &path : paths) EXPECT_NE(saved.find(path), std::string::npos) << path;
}

// Covers the three waiting policies, then checks ScheduleRequest, whose policy depends on the
// channel's synchronous flag at the time of posting.
TEST_F(AutomatorTest, WaitingItemsWaitOnlyWhileTheScheduleIsSynchronous) {
    makeBundle("A", channelConfig(0));
    ZUVAutomator automator(settings());
    const auto channel = automator.channels().at(0);
    channel->start();
    using Item = ZUVAutomatorChannel::WorkItem;
    EXPECT_EQ(ZUVAutomatorChannel::waitFor(Item::ScheduleRequest), ZUVAutomatorChannel::Wait::WhileSynchronous);
    EXPECT_EQ(ZUVAutomatorChannel::waitFor(Item::ScheduleWorkflowRequest), ZUVAutomatorChannel::Wait::Always);
    EXPECT_EQ(ZUVAutomatorChannel::waitFor(Item::ScheduleEASAlert), ZUVAutomatorChannel::Wait::Never);
    channel->setSynchronousSchedule(true);
    std::atomic<int> order{0};
    int seen = -1;
    // The item sleeps for 20 ms, so a poster that did not wait would still read -1. It is also the
    // wait that allows seen to be a plain int written on another thread.
    channel->performOnScheduleThread(Item::ScheduleRequest, [&] {
        EXPECT_TRUE(channel->isOnScheduleThread());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seen = order++;
    });
    EXPECT_EQ(seen, 0); // ran before the poster went on
    channel->setSynchronousSchedule(false);
    std::atomic<bool> gate{false}, ran{false};
    // The item cannot finish until the gate opens, which happens only after the post returns. A
    // poster that waited would hang here instead of failing the check.
    channel->performOnScheduleThread(Item::ScheduleRequest, [&] {
        while (!gate) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ran = true;
    });
    EXPECT_FALSE(ran); // the poster did not wait
    gate = true;
    // Also keeps gate and ran alive until the item, which holds them by reference, has finished
    // with them.
    EXPECT_TRUE(zuv::test::waitUntil([&] { return ran.load(); }));
}

// The hold on a bundle works between automators of one process too. The second one finds both
// bundles taken and loads nothing, and its cleanUp must not release what the first holds, as the
// third shows. Once the first is cleaned up, the fourth loads B, the only bundle left after A was
// removed along with its folder.
TEST_F(AutomatorTest, ABundleIsLoadedByOneServerOnly) {
    makeBundle("A", channelConfig(5519));
    makeBundle("B", channelConfig(5520));
    ZUVAutomator first(settings());
    ASSERT_EQ(first.channels().size(), 2u);
    ZUVAutomator second(settings());
    EXPECT_TRUE(second.channels().empty());
    second.cleanUp();
    first.removeChannelsAtIndexes({0});
    EXPECT_FALSE(exists(bundle("A")));
    ZUVAutomator third(settings());
    EXPECT_TRUE(third.channels().empty()); // B is still held by the first
    first.cleanUp();
    ZUVAutomator fourth(settings());
    EXPECT_EQ(fourth.channels().size(), 1u);
}

// The bundle starts without port and uid. The save on cleanUp writes the ones given at loading
// (5519 as first free port) and carries over the unknown keep element.
TEST_F(AutomatorTest, CleanUpSavesEveryChannelAndStopsTheDaemonsAgainOnASecondRun) {
    makeBundle("A", "<channel><keep>x</keep></channel>");
    ZUVAutomator automator(settings());
    // Taken before cleanUp, which leaves the channel list empty.
    const std::string uid = automator.channels().at(0)->uid();
    // Only the increase is checked, so stop requests made while the automator was being set up do
    // not count.
    const int stops = automator.omdalDaemons().stopRequests();
    automator.cleanUp();
    EXPECT_EQ(automator.omdalDaemons().stopRequests(), stops + 1);
    EXPECT_FALSE(automator.heartbeatTimer());
    EXPECT_TRUE(automator.channels().empty());
    const std::string saved = zuv::test::readFile(bundle("A") + "/config.xml");
    EXPECT_NE(saved.find("<keep>x</keep>"), std::string::npos);
    EXPECT_NE(saved.find("<tcpport>5519</tcpport>"), std::string::npos);
    EXPECT_NE(saved.find("<uid>" + uid + "</uid>"), std::string::npos);
    // No channels are left to save, yet the daemons are asked to stop once more, so the count goes
    // from stops + 1 to stops + 2.
    automator.cleanUp();
    EXPECT_EQ(automator.omdalDaemons().stopRequests(), stops + 2);
}
