// The firmware loader over fake raw boxes, with firmware files and the
// driver's bundle in a temporary system root.
#include "apps/UsbGpioFirmwareLoader/FirmwareLoader.h"
#include "apps/UsbGpioFirmwareLoader/IntelHex.h"

#include "platform/base/RunLoop.h"
#include "platform/devices/testsupport/ZUVFakeUSB.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using zuv::devices::test::FakeBoxSetup;
using zuv::devices::test::FakeUSBBox;
using zuv::devices::test::FakeUSBHost;

namespace {

constexpr uint16_t kRawVendor = 0x0547;

// One record line with its checksum (plus delta, to spoil it).
std::string record(uint8_t type, uint16_t address, const std::vector<uint8_t> &data, int delta = 0,
                   const char *end = "\n") {
    std::string line = ":";
    std::vector<uint8_t> bytes = {uint8_t(data.size()), uint8_t(address >> 8), uint8_t(address & 0xFF), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    bytes.push_back(uint8_t(-int(sum) + delta));
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line + end;
}
const std::string kEnd = ":00000001FF\n";

std::vector<uint8_t> bytesFrom(uint8_t first, size_t count) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(uint8_t(first + i));
    return bytes;
}

std::shared_ptr<FakeUSBBox> rawBox(uint16_t product, uint8_t configurations = 1) {
    FakeBoxSetup setup;
    setup.vendorID = kRawVendor;
    setup.productID = product;
    setup.configurations = configurations;
    return FakeUSBBox::create(setup);
}

// What the loader wrote into the controller: (address, bytes), in order.
using Write = std::pair<uint16_t, std::vector<uint8_t>>;
std::vector<Write> anchorWrites(const FakeUSBBox &box) {
    std::vector<Write> writes;
    for (const auto &r : box.requests()) {
        EXPECT_EQ(r.requestType, 0x40);
        EXPECT_EQ(r.request, 0xA0);
        EXPECT_EQ(r.index, 0);
        EXPECT_EQ(r.length, r.data.size());
        EXPECT_EQ(r.noDataTimeoutMs, 1000u);
        EXPECT_EQ(r.completionTimeoutMs, 1000u);
        writes.emplace_back(r.value, r.data);
    }
    return writes;
}

class FirmwareLoaderTest : public ::testing::Test {
  protected:
    void writeFirmware(uint16_t product, const std::string &text) {
        ASSERT_TRUE(zuv::test::writeFile(UsbGpioFirmwarePath(product), text));
    }
    void writeSupportedDevices(const zuv::Value &devices) {
        zuv::Value info;
        info["CFBundleIdentifier"] = zuv::Value("com.quorvane.UsbGpioDriver");
        info["SupportedDevices"] = devices;
        ASSERT_TRUE(zuv::folders::makeFolders(UsbGpioDriverFrameworkPath() + "/Resources"));
        ASSERT_TRUE(zuv::writePropertyListFile(UsbGpioDriverFrameworkPath() + "/Resources/Info.plist", info));
    }
    // The status LoadFirmware ends with (0 when it ends well).
    int32_t load(const std::shared_ptr<FakeUSBBox> &box) {
        try {
            FirmwareLoader loader(box);
            loader.LoadFirmware();
        } catch (const MBExceptions &e) {
            return e.GetOSErr();
        }
        return 0;
    }

    zuv::test::TempRoots roots_;
};

} // namespace

TEST_F(FirmwareLoaderTest, HoldsTheControllerInResetWritesEveryDataRecordAndLetsItRun) {
    struct Case {
        uint16_t product, reset;
    };
    for (const Case c : {Case{9, 0x7F92}, Case{10, 0xE600}, Case{1, 0x7F92}, Case{0x8613, 0xE600}}) {
        SCOPED_TRACE(c.product);
        const auto sixteen = bytesFrom(0x10, 16);
        // Line ends of either kind, and a blank line between records.
        writeFirmware(c.product, record(0, 0x0000, {0x02, 0x00, 0x0E}) + record(0, 0x000E, sixteen, 0, "\r\n") + "\n" +
                                     record(0, 0x1F00, {0xAB}) + kEnd);
        auto box = rawBox(c.product);
        EXPECT_EQ(load(box), 0);
        const std::vector<Write> expected = {
            {c.reset, {1}}, {0x0000, {0x02, 0x00, 0x0E}}, {0x000E, sixteen}, {0x1F00, {0xAB}}, {c.reset, {0}}};
        EXPECT_EQ(anchorWrites(*box), expected);
        EXPECT_FALSE(box->isOpen()) << "the loader closes the box when it is done";
    }
}

TEST_F(FirmwareLoaderTest, TheFirstRecordThatIsNoDataRecordEndsTheDownload) {
    struct Case {
        const char *name;
        std::string file;
        size_t dataWrites;
    };
    const std::vector<Case> cases = {
        {"end of file first", kEnd + record(0, 0x0100, {1, 2}), 0},
        {"extended address first", record(4, 0x0000, {0x00, 0x00}) + record(0, 0x0100, {1, 2}) + kEnd, 0},
        {"extended address after data", record(0, 0x0100, {1, 2}) + record(2, 0x0000, {0x10, 0x00}) +
                                            record(0, 0x0200, {3}) + kEnd, 1},
        {"data record without data", record(0, 0x0100, {}) + record(0, 0x0200, {3}) + kEnd, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFirmware(9, c.file);
        auto box = rawBox(9);
        EXPECT_EQ(load(box), 0);
        const auto writes = anchorWrites(*box);
        ASSERT_EQ(writes.size(), c.dataWrites + 2);
        EXPECT_EQ(writes.front(), Write(0x7F92, {1}));
        EXPECT_EQ(writes.back(), Write(0x7F92, {0})) << "the controller runs again";
        if (c.dataWrites) {
            EXPECT_EQ(writes[1], Write(0x0100, {1, 2}));
        }
    }
}

TEST_F(FirmwareLoaderTest, ABadLineEndsTheDownloadAndLeavesTheControllerInReset) {
    const std::string good = record(0, 0x0100, {1, 2, 3});
    struct Case {
        const char *name;
        std::string file;
        size_t dataWrites;
    };
    const std::vector<Case> cases = {
        {"17 data bytes", record(0, 0x0000, bytesFrom(0, 17)) + kEnd, 0},
        {"17 data bytes after a good record", good + record(0, 0x0000, bytesFrom(0, 17)) + kEnd, 1},
        {"wrong checksum", good + record(0, 0x0200, {4, 5}, 1) + kEnd, 1},
        {"wrong checksum of the end record", good + ":00000001FE\n", 1},
        {"no colon", "00000001FF\n", 0},
        {"not hexadecimal", ":0100000G55AA\n" + kEnd, 0},
        {"fewer data bytes than counted", ":02000000AAFF56\n" + kEnd, 0},
        {"more data bytes than counted", ":01000000AAAA55AB\n" + kEnd, 0},
        {"a longer line than the largest record", ":10000000" + std::string(32, '0') + "F0" + "00\n" + kEnd, 0},
        {"a line without a checksum", ":00000001\n", 0},
        {"no end record", good, 1},
        {"an empty file", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFirmware(10, c.file);
        auto box = rawBox(10);
        EXPECT_EQ(load(box), int32_t(0xE00002D0));
        const auto writes = anchorWrites(*box);
        ASSERT_EQ(writes.size(), c.dataWrites + 1);
        EXPECT_EQ(writes.front(), Write(0xE600, {1}));
        for (size_t i = 1; i < writes.size(); ++i)
            EXPECT_NE(writes[i].first, 0xE600) << "the controller stays held in reset";
    }
}

TEST_F(FirmwareLoaderTest, FailuresBeforeTheResetLeaveTheBoxUntouched) {
    EXPECT_EQ(load(rawBox(11)), -43) << "no firmware file";
    auto box = rawBox(11);
    EXPECT_EQ(load(box), -43);
    EXPECT_TRUE(box->requests().empty());

    writeFirmware(12, kEnd);
    auto unconfigured = rawBox(12, 0);
    EXPECT_EQ(load(unconfigured), 10001) << "no configuration";
    EXPECT_TRUE(unconfigured->requests().empty());
    EXPECT_FALSE(unconfigured->isOpen());

    // A download from a file that cannot be opened.
    auto opened = rawBox(9);
    try {
        FirmwareLoader loader(opened);
        loader.DealWithDevice();
        loader.DownloadFirmware(UsbGpioFirmwarePath(9) + ".missing");
        ADD_FAILURE() << "downloaded from a missing file";
    } catch (const MBExceptions &e) {
        EXPECT_EQ(e.GetOSErr(), int32_t(0xE00002CD));
    }
    EXPECT_TRUE(opened->requests().empty());
}

TEST_F(FirmwareLoaderTest, AFailedWriteEndsTheLoadWithItsStatus) {
    writeFirmware(9, record(0, 0x0100, {1}) + kEnd);
    auto box = rawBox(9);
    box->setRequestStatus(zuv::devices::kUSBNotResponding);
    EXPECT_EQ(load(box), zuv::devices::kUSBNotResponding);
    EXPECT_EQ(box->requests().size(), 1u) << "nothing after the failed reset";
}

TEST_F(FirmwareLoaderTest, ReadsTheSupportedDevicesOfTheDriversBundle) {
    EXPECT_TRUE(UsbGpioSupportedDevices().empty()) << "no bundle";
    writeSupportedDevices(zuv::Value("not an array"));
    EXPECT_TRUE(UsbGpioSupportedDevices().empty());

    zuv::Value devices;
    auto entry = [](zuv::Value vendor, zuv::Value product) {
        zuv::Value e;
        if (!vendor.isNull()) e["USBVendorID"] = vendor;
        if (!product.isNull()) e["USBProductID"] = product;
        return e;
    };
    devices.append(entry(zuv::Value(int64_t(kRawVendor)), zuv::Value(int64_t(9))));
    devices.append(entry(zuv::Value(int64_t(kRawVendor)), zuv::Value()));
    devices.append(entry(zuv::Value("0547"), zuv::Value(int64_t(10))));
    devices.append(entry(zuv::Value(int64_t(0x10000)), zuv::Value(int64_t(10))));
    devices.append(zuv::Value("no dictionary"));
    devices.append(entry(zuv::Value(int64_t(0x04B4)), zuv::Value(int64_t(0x8613))));
    writeSupportedDevices(devices);
    const auto identities = UsbGpioSupportedDevices();
    ASSERT_EQ(identities.size(), 2u);
    EXPECT_EQ(identities[0].vendorID, kRawVendor);
    EXPECT_EQ(identities[0].productID, 9);
    EXPECT_EQ(identities[1].vendorID, 0x04B4);
    EXPECT_EQ(identities[1].productID, 0x8613);
}

TEST_F(FirmwareLoaderTest, LoadsTheSupportedBoxesAttachedNowAndThoseThatArriveLater) {
    zuv::Value devices;
    for (int product : {9, 10}) {
        zuv::Value e;
        e["USBVendorID"] = zuv::Value(int64_t(kRawVendor));
        e["USBProductID"] = zuv::Value(int64_t(product));
        devices.append(e);
    }
    writeSupportedDevices(devices);
    writeFirmware(9, record(0, 0x0100, {9}) + kEnd);
    writeFirmware(10, record(0, 0x0100, {10}) + kEnd);
    writeFirmware(11, record(0, 0x0100, {11}) + kEnd);

    auto host = std::make_shared<FakeUSBHost>();
    auto attachedBefore = rawBox(9);
    auto unlisted = rawBox(11);
    host->attach(attachedBefore);
    host->attach(unlisted);

    auto loop = zuv::RunLoop::current();
    auto watched = WatchUsbGpioRawDevices(loop, host);
    EXPECT_EQ(watched.size(), 2u);
    EXPECT_EQ(anchorWrites(*attachedBefore).size(), 3u) << "loaded at once";

    auto arriving = rawBox(10);
    host->attach(arriving);
    EXPECT_TRUE(zuv::test::waitUntil([&] {
        loop->run(zuv::RunLoop::DefaultMode, 0.01, true);
        return anchorWrites(*arriving).size() == 3;
    }));
    EXPECT_EQ(anchorWrites(*arriving)[1], Write(0x0100, {10}));
    host->detach(arriving);
    loop->run(zuv::RunLoop::DefaultMode, 0.05);
    EXPECT_TRUE(unlisted->requests().empty()) << "not a supported identity";
    for (const auto &notification : watched)
        notification->cancel();
}

TEST_F(FirmwareLoaderTest, ABoxThatFailsIsAbandonedAndTheNextIsStillLoaded) {
    writeFirmware(10, record(0, 0x0100, {10}) + kEnd);
    auto failing = rawBox(9); // no firmware for it
    auto loaded = rawBox(10);
    UsbGpioRawDeviceAdded({failing, nullptr, loaded});
    EXPECT_TRUE(failing->requests().empty());
    EXPECT_FALSE(failing->isOpen());
    EXPECT_EQ(anchorWrites(*loaded).size(), 3u);
}
