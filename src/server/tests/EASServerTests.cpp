// The emergency alert listeners on loopback: data records and messages
// assembled into alerts, status bytes, evidence and backup files, caps, the
// "eas" element and the simulation.
#include "server/tests/support/ChannelPeers.h"
#include "server/ZUVEASServer.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Every EAS listener of the test programs listens on loopback only.
class LoopbackEAS : public ::testing::Environment {
  public:
    void SetUp() override { zuv::UserDefaults::standard().registerDefaults({{"easBindAddress", zuv::Value("127.0.0.1")}}); }
};
// The pointer is there to make the registration run during static initialisation, before main can
// run the tests. GoogleTest takes ownership of the environment and deletes it, so nothing here
// may.
[[maybe_unused]] ::testing::Environment *const loopbackEAS = ::testing::AddGlobalTestEnvironment(new LoopbackEAS);

// One name and payload as bytes. Callers join several with + to build a record, such as a "name"
// item followed by its "data" item.
std::string item(const std::string &name, const std::string &payload) {
    std::string bytes;
    ZUVEASAlert::addData(payload, name, bytes);
    return bytes;
}

// Collects the alerts in the order they arrive, which the tests rely on when they index them. The
// mutex lets the delegate call come from another thread than the one polling.
class Receiver : public ZUVEASServerDelegate {
  public:
    void serverDidReceiveAlert(ZUVEASServer &, const ZUVEASAlert::Ptr &alert) override {
        std::lock_guard guard(mutex);
        alerts.push_back(alert);
    }
    // Returns a copy made under the lock, so the caller can index it while further alerts are
    // being appended.
    std::vector<ZUVEASAlert::Ptr> received() {
        std::lock_guard guard(mutex);
        return alerts;
    }
    std::mutex mutex;
    std::vector<ZUVEASAlert::Ptr> alerts;
};

// Looks at the folder itself, not at its subfolders. The iteration order is unspecified, so
// callers check the count before they use the first entry.
std::vector<std::string> filesEndingWith(const std::string &folder, const std::string &suffix) {
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= suffix.size() && name.ends_with(suffix)) found.push_back(entry.path().string());
    }
    return found;
}

double secondsSince(std::chrono::steady_clock::time_point begin) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

class EASServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Port 0 leaves the choice to the system, so the real numbers have to be read from
        // boundDataPort() and boundMessagePort() after the start.
        server = ZUVEASServer::serverWithMessagePort(0, 0, folder.path());
        server->setBindAddress("127.0.0.1");
        server->setDelegate(&receiver);
    }
    // A bound port of 0 means "not listening yet". Waiting for both keeps the send helpers below
    // from reading a port too early.
    void start() {
        server->start();
        ASSERT_TRUE(zuv::test::waitUntil([&] { return server->boundDataPort() != 0 && server->boundMessagePort() != 0; }));
    }
    // The port is read at each call, so the helper still works after a restart on another port.
    // The result is the status: 0 for an accepted transmission, 3 for a rejected one.
    int sendToData(const std::string &bytes) { return sendData(bytes, "127.0.0.1", server->boundDataPort()); }
    int sendToMessage(const std::string &bytes) { return sendData(bytes, "127.0.0.1", server->boundMessagePort()); }

    // Members are destroyed in reverse order, so the fixture's reference to the server goes before
    // the receiver its delegate points to and before the folder its files are written to.
    zuv::test::TempFolder folder;
    Receiver receiver;
    ZUVEASServer::Ptr server;
};

} // namespace

TEST_F(EASServerTest, AnAlertIsAssembledAcrossBothPortsAndItsFilesSaved) {
    server->setSaveAlerts(true);
    start();
    // The explicit length of 8 keeps the four zero bytes. Without it the string would end after
    // "RIFF".
    const std::string wav("RIFF\0\0\0\0", 8);
    // This record ends with the data marker and the next one does not; both have to be accepted.
    EXPECT_EQ(sendToData(item("name", "alert.wav") + item("data", wav) + ZUVEASSocket::dataMarker()), 0);
    // The directories in the name must be dropped: the file is expected as escape.wav directly in
    // the data folder.
    EXPECT_EQ(sendToData(item("name", "../../escape.wav") + item("data", "E")), 0);
    EXPECT_EQ(sendToMessage("#BEGIN\nEAS.ID = 'A1'\nEAS.AUDIO.FILE=alert.wav\n#END\n"), 0);

    ASSERT_TRUE(zuv::test::waitUntil([&] { return receiver.received().size() == 1; }));
    const ZUVEASAlert::Ptr alert = receiver.received()[0];
    // Neither the spaces around the equals sign nor the quotes belong to the value.
    EXPECT_EQ(alert->messageValue("EAS.ID"), "A1");
    // Both records count, although the message names just alert.wav: an alert takes the data
    // received before its message, whether or not the message refers to it.
    EXPECT_EQ(alert->data().size(), 2u);
    EXPECT_EQ(alert->dataPath(), folder.path());
    EXPECT_EQ(zuv::test::readFile(folder.file("alert.wav")), wav);
    EXPECT_EQ(zuv::test::readFile(folder.file("escape.wav")), "E");
    const std::vector<std::string> backups = filesEndingWith(folder.path(), "_EASAlertBackup.bin");
    ASSERT_EQ(backups.size(), 1u);
    // The backup has to be readable as an alert again, with the same message text.
    ASSERT_TRUE(ZUVEASAlert::alertWithContentsOfFile(backups[0]));
    EXPECT_EQ(ZUVEASAlert::alertWithContentsOfFile(backups[0])->message(), alert->message());

    // data sent after a message belongs to the next alert
    EXPECT_EQ(sendToData(item("name", "second.wav") + item("data", "2")), 0);
    // The end marker is accepted without a newline after it, too.
    EXPECT_EQ(sendToMessage("#BEGIN\nEAS.ID=A2\n#END"), 0);
    ASSERT_TRUE(zuv::test::waitUntil([&] { return receiver.received().size() == 2; }));
    // One record, second.wav: the two earlier ones went with alert A1 and must not turn up again.
    EXPECT_EQ(receiver.received()[1]->data().size(), 1u);
    // a message refers to a file whose record never came: still handed on
    EXPECT_EQ(sendToMessage("#BEGIN\nEAS.ID=A3\nEAS.AUDIO.FILE=never.wav\n#END"), 0);
    ASSERT_TRUE(zuv::test::waitUntil([&] { return receiver.received().size() == 3; }));
    EXPECT_TRUE(receiver.received()[2]->data().empty());
}

TEST_F(EASServerTest, RejectedTransmissionsLeaveDatedEvidence) {
    start();
    EXPECT_EQ(sendToData("there is no item here"), 3);
    // There is no waiting here, so the evidence has to be on disk by the time the sender gets its
    // status.
    const std::vector<std::string> evidence = filesEndingWith(folder.path(), "_EASErrorData.bin");
    ASSERT_EQ(evidence.size(), 1u);
    EXPECT_EQ(zuv::test::readFile(evidence[0]), "there is no item here");

    // a record cut short keeps nothing: the message that follows has no data
    EXPECT_EQ(sendToData(item("name", "cut.wav") + std::string("<data>\0\0\0\x10", 10) + "short"), 3);
    EXPECT_EQ(sendToData(""), 0); // an empty record
    // Lines ending in \r\n are refused, where the same form with plain \n is accepted elsewhere.
    // The refused message gets an evidence file with its own suffix.
    EXPECT_EQ(sendToMessage("#BEGIN\r\nEAS.ID=1\r\n#END\r\n"), 3);
    EXPECT_EQ(filesEndingWith(folder.path(), "_EASErrorMessage.bin").size(), 1u);
    EXPECT_EQ(sendToMessage(""), 0); // empty: accepted and dropped
    EXPECT_TRUE(receiver.received().empty());
    EXPECT_FALSE(std::filesystem::exists(folder.file("cut.wav")));
}

TEST_F(EASServerTest, AnAlertWhoseFilesCannotBeWrittenIsRejectedAndKept) {
    // A subfolder separate from the path given at creation, so finding the kept file in it also
    // shows that setDataPath() took effect.
    const std::string data = folder.file("data");
    std::filesystem::create_directories(data);
    server->setDataPath(data);
    start();
    std::filesystem::create_directories(data + "/taken.wav"); // a folder in the way
    // The record itself is still accepted. The write that cannot succeed shows in the answer to
    // the message that completes the alert.
    EXPECT_EQ(sendToData(item("name", "taken.wav") + item("data", "A")), 0);
    EXPECT_EQ(sendToMessage("#BEGIN\nEAS.ID=9\n#END\n"), 3);
    EXPECT_TRUE(receiver.received().empty());
    const std::vector<std::string> kept = filesEndingWith(data, "_EASAlertError.bin");
    ASSERT_EQ(kept.size(), 1u);
    // What is kept is a whole alert that can be loaded again, not the raw bytes of one
    // transmission.
    ASSERT_TRUE(ZUVEASAlert::alertWithContentsOfFile(kept[0]));
    EXPECT_EQ(ZUVEASAlert::alertWithContentsOfFile(kept[0])->messageValue("EAS.ID"), "9");
}

TEST_F(EASServerTest, OversizedTransmissionsAreRejected) {
    server->setMaxDataBytes(4096);
    server->setMaxMessageBytes(256);
    start();
    // 65536 payload bytes against a cap of 4096; the message below carries 4096 characters against
    // a cap of 256.
    EXPECT_EQ(sendToData(item("name", "big.wav") + item("data", std::string(64 * 1024, 'x'))), 3);
    EXPECT_EQ(sendToMessage("#BEGIN\nEAS.TRANSLATION=" + std::string(4096, 'y') + "\n#END\n"), 3);
    EXPECT_TRUE(receiver.received().empty());
    // the listeners go on serving
    EXPECT_EQ(sendToData(item("name", "small.wav") + item("data", "s")), 0);
    EXPECT_EQ(sendToMessage("#BEGIN\nEAS.ID=ok\n#END\n"), 0);
    ASSERT_TRUE(zuv::test::waitUntil([&] { return receiver.received().size() == 1; }));
    // One record, small.wav: nothing of the refused big.wav may remain in the alert being
    // assembled.
    EXPECT_EQ(receiver.received()[0]->data().size(), 1u);
}

TEST_F(EASServerTest, StoppingIsPromptEvenWithASilentPeerConnected) {
    start();
    const int peer = servertest::connectToLoopback(uint16_t(server->boundDataPort()));
    ASSERT_GE(peer, 0);
    // The beginning of an item tag leaves the listener in the middle of a record, waiting for
    // bytes that never come.
    ASSERT_EQ(send(peer, "<na", 3, 0), 3);
    const auto begin = std::chrono::steady_clock::now();
    server->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_FALSE(server->isRunning());
    // The port must return to 0, because start() waits for a non-zero port and would take a stale
    // number for a finished restart.
    EXPECT_EQ(server->boundDataPort(), 0);
    // Closed after the stop, so the peer hanging up cannot be what let the server finish.
    close(peer);
    // and it starts again
    start();
    EXPECT_EQ(sendToMessage("#BEGIN\nEAS.ID=again\n#END\n"), 0);
}

TEST_F(EASServerTest, APeerHoldingHalfAnAlertDelaysNoOtherSender) {
    start();
    const int stalled = servertest::connectToLoopback(uint16_t(server->boundMessagePort()));
    ASSERT_GE(stalled, 0);
    // Without "#END" the message is incomplete, and its connection stays open until the checks are
    // done.
    const std::string half = "#BEGIN\nEAS.ID=half\n";
    ASSERT_EQ(send(stalled, half.data(), half.size(), 0), ssize_t(half.size()));
    const int idle = servertest::connectToLoopback(uint16_t(server->boundDataPort())); // and one that sends nothing at all
    ASSERT_GE(idle, 0);

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(sendToData(item("name", "whole.wav") + item("data", "W") + ZUVEASSocket::dataMarker()), 0);
    EXPECT_EQ(sendToMessage("#BEGIN\nEAS.ID=whole\n#END\n"), 0);
    EXPECT_LT(secondsSince(begin), 2.0);
    ASSERT_TRUE(zuv::test::waitUntil([&] { return receiver.received().size() == 1; }));
    EXPECT_EQ(receiver.received()[0]->messageValue("EAS.ID"), "whole");
    // The whole record and the whole message have met in one alert, with nothing taken from the
    // unfinished one.
    EXPECT_EQ(receiver.received()[0]->data().size(), 1u);
    close(stalled);
    close(idle);
}

TEST_F(EASServerTest, APeerThatStopsSendingIsRejectedAtTheReadTimeoutAndTouchesNoAlert) {
    server->setReadTimeout(0.5);
    start();
    EXPECT_EQ(sendToData(item("name", "kept.wav") + item("data", "K")), 0);
    const int stalled = servertest::connectToLoopback(uint16_t(server->boundMessagePort()));
    ASSERT_GE(stalled, 0);
    const std::string half = "#BEGIN\nEAS.ID=half\n";
    ASSERT_EQ(send(stalled, half.data(), half.size(), 0), ssize_t(half.size()));
    const auto begin = std::chrono::steady_clock::now();
    // A limit on the test's own read: if the server never answers, recv fails after five seconds
    // instead of hanging.
    timeval wait{5, 0};
    setsockopt(stalled, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    uint8_t status = 0;
    ASSERT_EQ(recv(stalled, &status, 1, 0), 1);
    EXPECT_EQ(status, ZUVEASSocket::kRejected);
    // The clock starts after the half message was sent, so slightly less than the 0.5 second
    // timeout may be measured. The bound of 0.4 allows for that.
    EXPECT_GE(secondsSince(begin), 0.4);
    // A recv result of 0 is the orderly close by the other side, so the single status byte is the
    // entire answer.
    EXPECT_EQ(recv(stalled, &status, 1, 0), 0) << "closed after the answer";
    close(stalled);
    // A message that timed out leaves no evidence file, unlike one that arrived and was refused.
    EXPECT_TRUE(filesEndingWith(folder.path(), "_EASErrorMessage.bin").empty());
    // The record that came before still belongs to the alert being assembled.
    EXPECT_EQ(sendToMessage("#BEGIN\nEAS.ID=next\n#END\n"), 0);
    ASSERT_TRUE(zuv::test::waitUntil([&] { return receiver.received().size() == 1; }));
    EXPECT_EQ(receiver.received()[0]->data().size(), 1u);
}

TEST_F(EASServerTest, TheSimulationReplaysASavedAlert) {
    start();
    ZUVEASAlert::Ptr saved = ZUVEASAlert::alertWithDataPath("");
    ASSERT_TRUE(saved->parseData(item("name", "sim.wav") + item("type", "2") + item("data", "SIM")));
    ASSERT_TRUE(saved->parseMessage("#BEGIN\nEAS.ID=S1\nEAS.DURATION=20\n#END"));
    const std::string file = folder.file("saved.bin");
    ASSERT_TRUE(saved->writeToFile(file, true));

    EXPECT_TRUE(server->simulateMessageWithFile(file));
    ASSERT_TRUE(zuv::test::waitUntil([&] { return receiver.received().size() == 1; }));
    const ZUVEASAlert::Ptr alert = receiver.received()[0];
    EXPECT_EQ(alert->messageValue("EAS.ID"), "S1");
    // The saved message gives no start time. The replayed alert is due about ten seconds after the
    // simulation; the tolerance accepts 5 to 15 seconds ahead.
    EXPECT_NEAR(alert->startTime(), ZUVAbsoluteTimeGetCurrent() + 10, 5);
    ASSERT_EQ(alert->data().size(), 1u);
    // The type went in as the text "2" and has to survive saving and loading as a value that reads
    // as the integer 2.
    EXPECT_EQ(alert->data()[0].at("type").toInteger(), 2);
    EXPECT_EQ(zuv::test::readFile(folder.file("sim.wav")), "SIM");
    EXPECT_FALSE(server->simulateMessageWithFile(folder.file("none.bin")));
}

TEST(EASServerSettings, TheEASElementRoundTrips) {
    // "yes" and "T" both read as true, while encoding writes T. The masterVolume element is not a
    // setting of the server and is missing from the encoded result.
    const zuv::XMLNodePtr element = zuv::parseXML("<eas><messagePort>4099</messagePort><dataPort>4100</dataPort>"
                                                  "<dataPath>/srv/eas</dataPath><verboseLogging>yes</verboseLogging>"
                                                  "<saveAlerts>T</saveAlerts><masterVolume>1</masterVolume></eas>");
    ASSERT_TRUE(element);
    ZUVEASServer::Ptr server = ZUVEASServer::initWithXML(*element);
    EXPECT_EQ(server->messagePort(), 4099);
    EXPECT_EQ(server->dataPort(), 4100);
    EXPECT_EQ(server->dataPath(), "/srv/eas");
    EXPECT_TRUE(server->verboseLogging());
    EXPECT_TRUE(server->saveAlerts());
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(server->encodeToXML()->XMLString(),
              "<eas><messagePort>4099</messagePort><dataPort>4100</dataPort><dataPath>/srv/eas</dataPath>"
              "<verboseLogging>T</verboseLogging><saveAlerts>T</saveAlerts></eas>");

    ZUVEASServer::Ptr empty = ZUVEASServer::initWithXML(*zuv::parseXML("<eas><dataPort>1</dataPort><dataPort>2</dataPort></eas>"));
    EXPECT_EQ(empty->dataPort(), 0); // a setting counts only when it is there once
    // Ports and flags are written even at their defaults, but dataPath is left out when none was
    // given.
    EXPECT_EQ(empty->encodeToXML()->XMLString(),
              "<eas><messagePort>0</messagePort><dataPort>0</dataPort><verboseLogging>F</verboseLogging>"
              "<saveAlerts>F</saveAlerts></eas>");

    EXPECT_EQ(ZUVEASSocket::socketErrorStrings(),
              (std::vector<std::string>{"descriptor", "configure", "bind", "listen", "accept", "receive"}));
    // Eight characters of tag and four zero bytes make 12. The count is needed to keep the zeros
    // in the comparison.
    EXPECT_EQ(ZUVEASSocket::dataMarker(), std::string("<status>\0\0\0\0", 12));
    EXPECT_EQ(ZUVEASSocket::messageMarker(), "#END\n");
}

TEST(EASServerSettings, APortInUseEndsItsListener) {
    const int blocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the initialiser, so the system picks a free one, which getsockname()
    // reads back below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(blocker, 1), 0);
    socklen_t length = sizeof address;
    getsockname(blocker, reinterpret_cast<sockaddr *>(&address), &length);

    zuv::test::TempFolder folder;
    ZUVEASServer::Ptr server = ZUVEASServer::serverWithMessagePort(ntohs(address.sin_port), 0, folder.path());
    server->setBindAddress("127.0.0.1");
    server->start();
    // The data listener has to come up although its neighbour cannot: one occupied port does not
    // take the other listener down.
    ASSERT_TRUE(zuv::test::waitUntil([&] { return server->boundDataPort() != 0; }));
    EXPECT_EQ(server->boundMessagePort(), 0); // the bind failed: the message port stays closed
    server->stop();
    // The blocker holds the port until the server has stopped, so the port cannot become free
    // during the checks.
    close(blocker);
}
