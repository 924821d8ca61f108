// libSwitcherBridge over the simulated switcher kit installed under the
// test's system root.
#include "switcherbridge/SwitcherBridge.h"

#include "platform/devices/testsupport/ZUVSimulatedDeviceKits.h"
#include "platform/devices/ZUVSwitcherKit.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace zuv::devices;
using namespace zuv::devices::test;

namespace {

// Inputs: a long name beyond the record's 256 bytes and a short name beyond
// its 16; the third input's short name "CAM3" appears again as a long name.
const std::string kLongName(300, 'L');
const std::string kSwitchers =
    "<key>Switchers</key><array>"
    "<dict><key>Address</key><string>127.0.0.1</string>"
    "<key>ProductName</key><string>ATEM Test Studio</string>"
    "<key>Inputs</key><array>"
    "<dict><key>LongName</key><string>Black</string><key>ShortName</key><string>BLK</string>"
    "<key>ID</key><integer>0</integer><key>PortType</key><string>blkb</string></dict>"
    "<dict><key>LongName</key><string>" + kLongName + "</string><key>ShortName</key>"
    "<string>ShortNameTooLong!</string><key>ID</key><integer>1</integer></dict>"
    "<dict><key>LongName</key><string>Kamera \xC3\xBC" "ber Kopf</string><key>ShortName</key><string>CAM3</string>"
    "<key>ID</key><integer>3</integer></dict>"
    "<dict><key>LongName</key><string>CAM3</string><key>ShortName</key><string>MP1</string>"
    "<key>ID</key><integer>3010</integer><key>PortType</key><string>mdpl</string></dict>"
    "</array>"
    "<key>MediaPlayers</key><array>"
    "<dict><key>SourceType</key><string>still</string><key>SourceIndex</key><integer>4</integer></dict>"
    "<dict><key>SourceType</key><string>clip</string><key>SourceIndex</key><integer>1</integer></dict>"
    "</array></dict>"
    "<dict><key>Address</key><string>127.0.0.2</string><key>Inputs</key><array>"
    "<dict><key>LongName</key><string>Other</string><key>ShortName</key><string>OTH</string>"
    "<key>ID</key><integer>7</integer></dict></array></dict>"
    "</array>";

// Each test gets its own fixture object, hence a zeroed record and an initialised bridge. Tests
// compare only the journal text written since their own SetUp.
class SwitcherBridgeTest : public ::testing::Test {
  protected:
    // The kit has to be installed and its devices declared before initAtem looks for it. The
    // journal's length is taken last, so whatever it already held stays out of journal().
    void SetUp() override {
        installSwitcherKit();
        declareSimulatedDevices(kSwitchers);
        ASSERT_EQ(initAtem(), kAtemNoErr);
        journalStart_ = switcherJournal().size();
    }
    // This also runs after tests that never connected or have already disconnected, so disconnect
    // must accept such a record. The connection goes before the library is freed.
    void TearDown() override {
        disconnect(&record);
        freeAtem();
    }
    // A failed ASSERT returns only from this helper, so the calling test carries on with its next
    // line.
    void connect(const char *address = "127.0.0.1") { ASSERT_EQ(connectTo(address, &record), kAtemNoErr); }
    std::string journal() { return switcherJournal().substr(journalStart_); }

    // A member, so that the temporary roots exist before SetUp installs the kit and last until
    // after TearDown.
    zuv::test::TempRoots roots;
    AtemSwitcher record{};
    size_t journalStart_ = 0;
};

// First in the program: the kit's module is loaded once per process.
TEST(SwitcherBridgeWithoutKit, AnswersNotInitialised) {
    // Fresh roots with no kit installed, which is why initAtem has nothing to load.
    zuv::test::TempRoots roots;
    AtemSwitcher record{};
    EXPECT_EQ(connectTo("127.0.0.1", &record), kAtemNotReadyErr);
    EXPECT_EQ(initAtem(), kAtemNotReadyErr);
    EXPECT_EQ(connectTo("127.0.0.1", &record), kAtemNotReadyErr);
    // Here 0 means "not connected" and not success: isConnected answers a flag, even when the kit
    // is absent.
    EXPECT_EQ(isConnected(&record), 0);
}

TEST_F(SwitcherBridgeTest, ConnectFillsTheRecord) {
    EXPECT_EQ(connectTo("127.0.0.1", nullptr), kAtemParamErr);
    // No declared switcher has this address. The kit's code reaches the host unchanged instead of
    // being turned into one of the bridge's own.
    EXPECT_EQ(connectTo("127.0.0.9", &record), kSwitcherFail) << "the kit's own result";
    EXPECT_EQ(record.switcherMonitor, nullptr) << "a failed connection keeps nothing";
    connect();
    EXPECT_EQ(isConnected(&record), 1);
    ASSERT_EQ(record.inputCount, 4);
    EXPECT_STREQ(record.inputs[0].longName, "Black");
    // 300 letters are cut to 255, which with the terminating zero fill the 256 bytes. Likewise the
    // 17 characters of the short name are cut to 15 plus the zero.
    EXPECT_EQ(record.inputs[1].longName, kLongName.substr(0, 255)) << "cut to the field, terminated";
    EXPECT_STREQ(record.inputs[1].shortName, "ShortNameTooLon");
    // The two UTF-8 bytes C3 BC become the single Mac Roman byte 9F.
    EXPECT_STREQ(record.inputs[2].longName, "Kamera \x9F" "ber Kopf") << "Mac Roman";
    EXPECT_EQ(record.inputs[3].inputId, 3010);
    ASSERT_EQ(record.mediaPlayerCount, 2);
    EXPECT_EQ(record.mediaPlayers[0].sourceType, int32_t(kSwitcherMediaPlayerSourceStill));
    EXPECT_EQ(record.mediaPlayers[0].sourceIndex, 4);
    EXPECT_EQ(record.mediaPlayers[1].sourceType, int32_t(kSwitcherMediaPlayerSourceClip));
}

// An index is a position in the record's inputs and is translated to that input's id: index 2
// selects id 3, and index 3 selects id 3010.
TEST_F(SwitcherBridgeTest, SelectsByIndexAndId) {
    connect();
    EXPECT_EQ(setIndCurrentProgram(&record, 4), kAtemParamErr) << "index equal to the input count";
    EXPECT_EQ(setIndCurrentProgram(&record, -1), kAtemParamErr);
    EXPECT_EQ(setIndCurrentProgram(nullptr, 0), kAtemParamErr);
    EXPECT_EQ(setIndCurrentProgram(&record, 2), kAtemNoErr);
    EXPECT_EQ(setIndCurrentPreview(&record, 3), kAtemNoErr);
    int64_t id = -1;
    EXPECT_EQ(getCurrentProgramId(&record, &id), kAtemNoErr);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(getCurrentPreviewId(&record, &id), kAtemNoErr);
    EXPECT_EQ(id, 3010);
    EXPECT_EQ(setCurrentProgramId(&record, 1), kAtemNoErr);
    EXPECT_EQ(getCurrentProgramId(&record, nullptr), kAtemParamErr);
    // Only the three accepted selections appear after the connect. The refused indexes and the
    // getters leave no line.
    EXPECT_EQ(journal(), "connect 127.0.0.1\n127.0.0.1 int pgip 3\n127.0.0.1 int pvip 3010\n127.0.0.1 int pgip 1\n");
}

// Each function searches its own kind of name only, so the same text "CAM3" leads to id 3 as a
// short name and to id 3010 as a long one.
TEST_F(SwitcherBridgeTest, SelectsByName) {
    connect();
    // "CAM3" is the third input's short name and the fourth input's long name.
    EXPECT_EQ(setCurrentPreviewByShortName(&record, "CAM3"), kAtemNoErr);
    int64_t id = -1;
    getCurrentPreviewId(&record, &id);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(setCurrentPreviewByName(&record, "CAM3"), kAtemNoErr);
    getCurrentPreviewId(&record, &id);
    EXPECT_EQ(id, 3010);
    EXPECT_EQ(setCurrentProgramByShortName(&record, "BLK"), kAtemNoErr);
    getCurrentProgramId(&record, &id);
    EXPECT_EQ(id, 0);
    // "CAM" is merely the beginning of "CAM3". A name that matches no input answers the not-ready
    // code, while a null name is a parameter error.
    EXPECT_EQ(setCurrentProgramByShortName(&record, "CAM"), kAtemNotReadyErr) << "names compare whole";
    EXPECT_EQ(setCurrentProgramByShortName(&record, nullptr), kAtemParamErr);
}

TEST_F(SwitcherBridgeTest, NamesFitTheHostsBuffer) {
    connect();
    char buffer[8];
    // The buffer is filled with a visible character so that a missing terminator would show in the
    // comparison. Of its 8 bytes, 7 hold "Kamera " and the last holds the zero.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(getProgramName(&record, 3, buffer, sizeof buffer), kAtemNoErr);
    EXPECT_STREQ(buffer, "Kamera ") << "cut and terminated inside the buffer";
    char name[400];
    // All 300 letters arrive although the record holds only 255 of them, so this name cannot come
    // from the record's shortened copy.
    EXPECT_EQ(getProgramName(&record, 1, name, sizeof name), kAtemNoErr);
    EXPECT_EQ(std::string(name), kLongName);
    EXPECT_EQ(getProgramShortName(&record, 3010, name, sizeof name), kAtemNoErr);
    EXPECT_STREQ(name, "MP1");
    // An unknown id counts as success with an empty text, so a host has to look at the text and
    // not only at the result.
    EXPECT_EQ(getProgramName(&record, 99, name, sizeof name), kAtemNoErr);
    EXPECT_STREQ(name, "") << "no input has that id";
    // A size of 0 leaves no room even for the terminator and is refused.
    EXPECT_EQ(getProgramName(&record, 3, name, 0), kAtemParamErr);
    ASSERT_EQ(setIndCurrentProgram(&record, 2), kAtemNoErr);
    EXPECT_EQ(getCurrentProgramShortName(&record, name, sizeof name), kAtemNoErr);
    EXPECT_STREQ(name, "CAM3");
    EXPECT_EQ(getCurrentProgramName(&record, name, 2), kAtemNoErr);
    EXPECT_STREQ(name, "K");
}

TEST_F(SwitcherBridgeTest, TransitionsAndMediaPlayers) {
    // A record that was never connected gives a parameter error, unlike one whose switcher has
    // gone away, which gives the not-ready code.
    EXPECT_EQ(performCut(&record), kAtemParamErr) << "not connected";
    EXPECT_EQ(setMediaPlayerPlaying(&record, 0, 1), kAtemParamErr);
    connect();
    EXPECT_EQ(performCut(&record), kAtemNoErr);
    EXPECT_EQ(performAutoTransition(&record), kAtemNoErr);
    EXPECT_EQ(performFadeToBlack(&record), kAtemNoErr);
    // 3 has its low bit set and means on; the 2 passed for the loop below has it clear and means
    // off.
    EXPECT_EQ(setMediaPlayerPlaying(&record, 0, 3), kAtemNoErr);
    EXPECT_EQ(setMediaPlayerLoop(&record, 1, 2), kAtemNoErr) << "only the low bit counts";
    EXPECT_EQ(setMediaPlayerSource(&record, 1, int32_t(kSwitcherMediaPlayerSourceStill), 9), kAtemNoErr);
    EXPECT_EQ(setMediaPlayerAtBeginning(&record, 0), kAtemNoErr);
    EXPECT_EQ(setMediaPlayerClipFrame(&record, 1, 25), kAtemNoErr);
    EXPECT_EQ(setMediaPlayerPlaying(&record, 2, 1), kAtemParamErr);
    EXPECT_EQ(setMediaPlayerClipFrame(&record, -1, 1), kAtemParamErr);
    // The journal counts media players from 1 while the bridge counts from 0, so player 0 appears
    // as "media player 1". The two calls with a bad index leave no line.
    EXPECT_EQ(journal(), "connect 127.0.0.1\n127.0.0.1 cut\n127.0.0.1 auto\n127.0.0.1 fade to black\n"
                         "127.0.0.1 media player 1 playing on\n127.0.0.1 media player 2 loop off\n"
                         "127.0.0.1 media player 2 source smps 9\n127.0.0.1 media player 1 at beginning\n"
                         "127.0.0.1 media player 2 clip frame 25\n");
}

TEST_F(SwitcherBridgeTest, ReportsChangesFromTheSwitcher) {
    connect();
    // The change is made on the switcher's side, not through the bridge. The flag is read at once,
    // so the test relies on the report having arrived before this call returns.
    ASSERT_TRUE(changeSwitcherBlockProperty("127.0.0.1", kSwitcherPropertyProgramInput, 3));
    EXPECT_EQ(record.programChanged, 1);
    EXPECT_EQ(record.previewChanged, 0);
    ASSERT_TRUE(changeSwitcherBlockProperty("127.0.0.1", kSwitcherPropertyPreviewInput, 0));
    EXPECT_EQ(record.previewChanged, 1);
    int64_t id = -1;
    getCurrentProgramId(&record, &id);
    EXPECT_EQ(id, 3);
}

TEST_F(SwitcherBridgeTest, TheSwitchersDisconnectEndsTheConnection) {
    connect();
    ASSERT_TRUE(disconnectSwitcher("127.0.0.1"));
    EXPECT_EQ(isConnected(&record), 0);
    EXPECT_EQ(setIndCurrentProgram(&record, 0), kAtemNotReadyErr);
    EXPECT_EQ(setIndCurrentPreview(&record, 0), kAtemNotReadyErr);
    EXPECT_EQ(setMediaPlayerPlaying(&record, 0, 1), kAtemNotReadyErr);
    // Index 5 is out of range too, yet the answer is not-ready: the lost connection takes
    // precedence over the index.
    EXPECT_EQ(setMediaPlayerPlaying(&record, 5, 1), kAtemNotReadyErr);
}

TEST_F(SwitcherBridgeTest, DisconnectLetsEverythingGo) {
    connect();
    EXPECT_EQ(disconnect(&record), kAtemNoErr);
    EXPECT_EQ(record.inputs, nullptr);
    EXPECT_EQ(record.mediaPlayers, nullptr);
    EXPECT_EQ(record.mediaPlayerCount, 0);
    EXPECT_EQ(record.switcher, nullptr);
    EXPECT_EQ(isConnected(&record), 0);
    EXPECT_FALSE(changeSwitcherBlockProperty("127.0.0.1", kSwitcherPropertyProgramInput, 3))
        << "the kit holds no object of the connection";
    EXPECT_EQ(record.programChanged, 0);
    // A null record is accepted as nothing to do, unlike in the other calls.
    EXPECT_EQ(disconnect(nullptr), kAtemNoErr);
}

// The second connect comes without a disconnect. The record must then describe only the new
// switcher, with one input instead of four, and changes at the old address must find no listener.
TEST_F(SwitcherBridgeTest, ConnectingAConnectedRecordDropsTheFirstConnection) {
    connect();
    connect("127.0.0.2");
    EXPECT_EQ(record.inputCount, 1);
    EXPECT_FALSE(changeSwitcherBlockProperty("127.0.0.1", kSwitcherPropertyProgramInput, 3));
    ASSERT_TRUE(changeSwitcherBlockProperty("127.0.0.2", kSwitcherPropertyProgramInput, 7));
    EXPECT_EQ(record.programChanged, 1);
}

// Reports from the kit's threads while the host connects and disconnects.
TEST_F(SwitcherBridgeTest, ReportsRaceDisconnects) {
    std::atomic<bool> stop{false};
    // The results are ignored because the main thread may have no connection open at that moment.
    std::thread panel([&] {
        while (!stop) {
            changeSwitcherBlockProperty("127.0.0.1", kSwitcherPropertyProgramInput, 1);
            disconnectSwitcher("127.0.0.1");
        }
    });
    for (int i = 0; i < 200; ++i) {
        // The ASSERT sits inside the helper, so a failure cannot leave this test early while the
        // thread is still unjoined, which would terminate the program.
        connect();
        disconnect(&record);
    }
    // This has to precede the join, since the panel thread loops until it sees the flag.
    stop = true;
    panel.join();
    EXPECT_EQ(isConnected(&record), 0);
    // The record still serves a connection afterwards.
    record.programChanged = 0;
    connect();
    ASSERT_TRUE(changeSwitcherBlockProperty("127.0.0.1", kSwitcherPropertyProgramInput, 3));
    EXPECT_EQ(record.programChanged, 1);
}

} // namespace
