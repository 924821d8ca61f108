// The routers and switchers of the simulated-cards file.
#include "platform/base/ZUVFolders.h"
#include "platform/media/ZUVSimulatedCards.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Wraps the given key and value pairs in a plist dictionary and writes it to the place the devices
// file is mapped to. The entries go in as raw XML, so each key must be followed by its value.
// Every test that calls this constructs TempRoots first.
void declare(const std::string &entries) {
    zuv::test::writeFile(zuv::folders::mapLibraryPath("/Library/Application Support/Quorvane/SimulatedCards.plist"),
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
                             "</dict></plist>\n");
}

TEST(SimulatedDevices, NoneWithoutTheFile) {
    // Nothing is declared here, so both lists must come back empty when there is no file to read.
    zuv::test::TempRoots roots;
    EXPECT_TRUE(zuv::simulatedVideohubs().empty());
    EXPECT_TRUE(zuv::simulatedSwitchers().empty());
}

TEST(SimulatedDevices, RoutersWithDefaults) {
    zuv::test::TempRoots roots;
    // Four entries, of which two have an address: the first and the last. The second lacks one and
    // the third is a string where a dictionary belongs, so routers[1] below is the fourth entry,
    // not the second.
    declare("<key>Videohubs</key><array>"
            "<dict><key>Address</key><string>10.0.0.1</string></dict>"
            "<dict><key>Inputs</key><integer>4</integer></dict>"
            "<string>not a router</string>"
            "<dict><key>Address</key><string>10.0.0.2</string><key>Inputs</key><integer>-3</integer>"
            "<key>Outputs</key><integer>72</integer><key>MonitoringOutputs</key><integer>2</integer>"
            "<key>SerialPorts</key><string>8</string></dict>"
            "</array>");
    const auto routers = zuv::simulatedVideohubs();
    ASSERT_EQ(routers.size(), 2u) << "a router without an address is skipped";
    EXPECT_EQ(routers[0].address, "10.0.0.1");
    // The first entry gives only an address, so these are the defaults: 16 inputs, 16 outputs and
    // no monitoring outputs.
    EXPECT_EQ(routers[0].inputs, 16u);
    EXPECT_EQ(routers[0].outputs, 16u);
    EXPECT_EQ(routers[0].monitoringOutputs, 0u);
    // A negative count differs from a missing one: -3 gives 0, while leaving the key out gives 16.
    EXPECT_EQ(routers[1].inputs, 0u) << "a negative count is none";
    EXPECT_EQ(routers[1].outputs, 72u);
    EXPECT_EQ(routers[1].monitoringOutputs, 2u);
    // SerialPorts is the string "8" here. Were strings converted to numbers, this would be 8.
    EXPECT_EQ(routers[1].serialPorts, 0u) << "an entry of the wrong type is left at its default";
}

TEST(SimulatedDevices, SwitchersWithInputsKeysAndPlayers) {
    zuv::test::TempRoots roots;
    // The first switcher sets every entry the checks read, and the second has only a product name
    // and must be dropped for want of an address.
    declare("<key>Switchers</key><array>"
            "<dict><key>Address</key><string>10.0.0.5</string><key>ProductName</key><string>ATEM</string>"
            "<key>Inputs</key><array>"
            "<dict><key>LongName</key><string>Camera 1</string><key>ShortName</key><string>CAM1</string>"
            "<key>ID</key><integer>1</integer></dict>"
            "<dict><key>LongName</key><string>Player</string><key>ID</key><integer>3010</integer>"
            "<key>PortType</key><string>mdpl</string></dict>"
            "</array>"
            "<key>Keys</key><integer>4</integer><key>DownstreamKeys</key><integer>1</integer>"
            "<key>MediaPlayers</key><array><dict/>"
            "<dict><key>SourceType</key><string>clip</string><key>SourceIndex</key><integer>2</integer></dict>"
            "</array></dict>"
            "<dict><key>ProductName</key><string>no address</string></dict>"
            "</array>");
    const auto switchers = zuv::simulatedSwitchers();
    ASSERT_EQ(switchers.size(), 1u);
    const auto &s = switchers[0];
    EXPECT_EQ(s.productName, "ATEM");
    ASSERT_EQ(s.inputs.size(), 2u);
    EXPECT_EQ(s.inputs[0].shortName, "CAM1");
    // Camera 1 names no PortType, so 'extn' is the default. The second input overrides it with
    // 'mdpl'.
    EXPECT_EQ(s.inputs[0].portType, zuv::fourCharCode("extn"));
    EXPECT_EQ(s.inputs[1].id, 3010);
    EXPECT_EQ(s.inputs[1].portType, zuv::fourCharCode("mdpl"));
    EXPECT_EQ(s.keys, 4u);
    EXPECT_EQ(s.downstreamKeys, 1u);
    // The empty dictionary still counts as a player. Dropping it would move the clip player from
    // index 1 to index 0.
    ASSERT_EQ(s.mediaPlayers.size(), 2u);
    EXPECT_FALSE(s.mediaPlayers[0].clip);
    EXPECT_TRUE(s.mediaPlayers[1].clip);
    EXPECT_EQ(s.mediaPlayers[1].sourceIndex, 2u);
}

} // namespace

TEST(SimulatedDevices, CaptureCardsWithInputs) {
    zuv::test::TempRoots roots;
    // Three cards: one with a full Capture dictionary, one with none and one with a sparse one.
    // Unlike routers without an address, a card without Capture stays in the list.
    declare("<key>Cards</key><array>"
            "<dict><key>Name</key><string>Kona</string><key>Capture</key><dict>"
            "<key>SerialNumber</key><string>5LB1234567</string><key>DeviceID</key><integer>272461824</integer>"
            "<key>BidirectionalSDI</key><true/><key>AudioChannels</key><integer>8</integer>"
            "<key>ReferenceFormat</key><integer>2</integer><key>Inputs</key><array>"
            "<dict><key>Movies</key><string>/m/a</string></dict>"
            "<dict><key>Movies</key><string>/m/b</string><key>Plugged</key><false/></dict>"
            "</array></dict></dict>"
            "<dict><key>Name</key><string>Output only</string></dict>"
            "<dict><key>Name</key><string>Defaults</string><key>Capture</key><dict>"
            "<key>VideoInputs</key><integer>4</integer><key>BidirectionalSDI</key><string>yes</string></dict></dict>"
            "</array>");
    const auto cards = zuv::simulatedCards();
    ASSERT_EQ(cards.size(), 3u);
    // The presence of the Capture dictionary sets this flag, so it is checked before the capture
    // fields are read.
    ASSERT_TRUE(cards[0].captures);
    const zuv::SimulatedCaptureCard &kona = cards[0].capture;
    // The declared serial number has ten characters, 5LB1234567, and the last two are cut.
    EXPECT_EQ(kona.serialNumber, "5LB12345") << "a serial number holds eight characters";
    EXPECT_EQ(kona.deviceID, 272461824u);
    // This card has no VideoInputs entry, so the two dictionaries under Inputs give the count. The
    // third card shows the other way round: VideoInputs is 4 with no Inputs at all.
    EXPECT_EQ(kona.videoInputs, 2u) << "the inputs count by default";
    EXPECT_TRUE(kona.bidirectionalSDI);
    EXPECT_EQ(kona.audioChannels, 8u);
    EXPECT_EQ(kona.referenceFormat, 2u);
    ASSERT_EQ(kona.inputs.size(), 2u);
    EXPECT_EQ(kona.inputs[0].movies, "/m/a");
    // An input counts as plugged unless its entry says otherwise, as the second one does.
    EXPECT_TRUE(kona.inputs[0].plugged);
    EXPECT_EQ(kona.inputs[1].movies, "/m/b");
    EXPECT_FALSE(kona.inputs[1].plugged);
    EXPECT_FALSE(cards[1].captures);
    ASSERT_TRUE(cards[2].captures);
    EXPECT_EQ(cards[2].capture.videoInputs, 4u);
    // BidirectionalSDI is the string "yes", which is not read as a boolean.
    EXPECT_FALSE(cards[2].capture.bidirectionalSDI) << "an entry of the wrong type is left at its default";
    // With neither key declared, a capturing card has 16 audio channels and reference format 0.
    EXPECT_EQ(cards[2].capture.audioChannels, 16u);
    EXPECT_EQ(cards[2].capture.referenceFormat, 0u);
}
