// The routers and switchers of the simulated-cards file.
#include "ZUVFolders.h"
#include "ZUVSimulatedCards.h"
#include "ZUVTestSupport.h"

#include <gtest/gtest.h>

namespace {

void declare(const std::string &entries) {
    zuv::test::writeFile(zuv::folders::mapLibraryPath("/Library/Application Support/Quorvane/SimulatedCards.plist"),
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
                             "</dict></plist>\n");
}

TEST(SimulatedDevices, NoneWithoutTheFile) {
    zuv::test::TempRoots roots;
    EXPECT_TRUE(zuv::simulatedVideohubs().empty());
    EXPECT_TRUE(zuv::simulatedSwitchers().empty());
}

TEST(SimulatedDevices, RoutersWithDefaults) {
    zuv::test::TempRoots roots;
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
    EXPECT_EQ(routers[0].inputs, 16u);
    EXPECT_EQ(routers[0].outputs, 16u);
    EXPECT_EQ(routers[0].monitoringOutputs, 0u);
    EXPECT_EQ(routers[1].inputs, 0u) << "a negative count is none";
    EXPECT_EQ(routers[1].outputs, 72u);
    EXPECT_EQ(routers[1].monitoringOutputs, 2u);
    EXPECT_EQ(routers[1].serialPorts, 0u) << "an entry of the wrong type is left at its default";
}

TEST(SimulatedDevices, SwitchersWithInputsKeysAndPlayers) {
    zuv::test::TempRoots roots;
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
    EXPECT_EQ(s.inputs[0].portType, zuv::fourCharCode("extn"));
    EXPECT_EQ(s.inputs[1].id, 3010);
    EXPECT_EQ(s.inputs[1].portType, zuv::fourCharCode("mdpl"));
    EXPECT_EQ(s.keys, 4u);
    EXPECT_EQ(s.downstreamKeys, 1u);
    ASSERT_EQ(s.mediaPlayers.size(), 2u);
    EXPECT_FALSE(s.mediaPlayers[0].clip);
    EXPECT_TRUE(s.mediaPlayers[1].clip);
    EXPECT_EQ(s.mediaPlayers[1].sourceIndex, 2u);
}

} // namespace
