/*
 * Tests sensor readings turned into a table of controller keys, and the request record through
 * which that table is read. The first half lays out a sensor folder in a temporary place, runs
 * readHwmonKeys on it and compares the encoded bytes. The second half puts a fixed table in place
 * with setSMCKeySource, so it needs no sensors, and then opens a connection, asks for a key by
 * index, its info and its bytes, and closes. The source has to be set before the service is
 * opened.
 */
#include "platform/devices/ZUVSMCService.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

using namespace zuv::devices;

namespace {

// Keys with the same name would collapse into one here, the last one winning.
std::map<std::string, SMCKey> byName(const SMCKeyTable &table)
{
    std::map<std::string, SMCKey> keys;
    for (const auto &key : table)
        keys[key.name] = key;
    return keys;
}

} // namespace

TEST(ZUVSMCService, HwmonSensorsBecomeControllerKeys)
{
    zuv::test::TempFolder sys;
    // The added newline mimics the one that ends a sysfs value, so the reader has to cope with it.
    const auto put = [&](const std::string &file, const std::string &text) {
        ASSERT_TRUE(zuv::test::writeFile(sys.file(file), text + "\n"));
    };
    put("hwmon0/name", "coretemp");
    put("hwmon0/temp1_label", "Package id 0");
    put("hwmon0/temp1_input", "50000");
    put("hwmon0/temp2_label", "Core 0");
    put("hwmon0/temp2_input", "45500");
    put("hwmon0/temp3_label", "Core 1");
    put("hwmon0/temp3_input", "-1000");
    put("hwmon2/name", "thinkpad");
    put("hwmon2/fan1_input", "2000");
    put("hwmon2/fan1_min", "500");
    put("hwmon2/pwm1_enable", "1");
    put("hwmon2/temp1_input", "70000"); // not a sensor the controller has
    put("hwmon10/name", "amdgpu");
    put("hwmon10/temp1_label", "edge");
    put("hwmon10/temp1_input", "60000");
    put("hwmon10/fan1_input", "1000");

    const auto table = readHwmonKeys(sys.path());
    ASSERT_TRUE(table);
    auto keys = byName(*table);
    // The ten include #KEY itself. This check must come before the lookups, since operator[] adds
    // an empty entry for a name that is missing.
    EXPECT_EQ(keys.size(), 10u);
    // Millidegrees become a signed number with 8 fraction bits: 45500 is 45.5 degrees, times 256
    // is 0x2D80. The -1000 below gives -1 degree, 0xFF00.
    EXPECT_EQ(keys["TC0c"].bytes, (std::vector<uint8_t>{0x2D, 0x80}));
    EXPECT_EQ(keys["TC0c"].type, "sp78");
    EXPECT_EQ(keys["TC1c"].bytes, (std::vector<uint8_t>{0xFF, 0x00}));
    EXPECT_EQ(keys["TC0P"].bytes, (std::vector<uint8_t>{0x32, 0x00}));
    EXPECT_EQ(keys["TG0D"].bytes, (std::vector<uint8_t>{0x3C, 0x00}));
    // Fan speeds are stored times four: 2000 * 4 = 8000 = 0x1F40.
    EXPECT_EQ(keys["F0Ac"].bytes, (std::vector<uint8_t>{0x1F, 0x40}));
    EXPECT_EQ(keys["F0Mn"].bytes, (std::vector<uint8_t>{0x07, 0xD0}));
    // Folders are ordered by number; ordered as text, hwmon10 would come first and take fan 0.
    EXPECT_EQ(keys["F1Ac"].bytes, (std::vector<uint8_t>{0x0F, 0xA0})); // hwmon2 comes before hwmon10
    EXPECT_EQ(keys["FNum"].bytes, (std::vector<uint8_t>{2}));
    EXPECT_EQ(keys["FS! "].bytes, (std::vector<uint8_t>{0x00, 0x01}));
    EXPECT_EQ(keys["#KEY"].bytes, (std::vector<uint8_t>{0, 0, 0, 10}));
    EXPECT_EQ(table->front().name, "#KEY");
}

TEST(ZUVSMCService, NoSensorsMeansNoController)
{
    zuv::test::TempFolder sys;
    ASSERT_TRUE(zuv::test::writeFile(sys.file("hwmon0/name"), "acpitz\n"));
    // A temperature alone is not enough: with no sensor that maps to a key the result is empty,
    // not a table with a count of zero.
    ASSERT_TRUE(zuv::test::writeFile(sys.file("hwmon0/temp1_input"), "27800\n"));
    EXPECT_FALSE(readHwmonKeys(sys.path()));
    EXPECT_FALSE(readHwmonKeys(sys.file("missing")));
}

TEST(ZUVSMCService, AnswersTheKeyDataRecord)
{
    setSMCKeySource([] {
        return std::optional<SMCKeyTable>(SMCKeyTable{{"#KEY", "ui32", {0, 0, 0, 2}}, {"TC0c", "sp78", {0x2D, 0x80}}});
    });
    uint32_t connection = 0;
    ASSERT_EQ(smcOpenService("AppleSMC", &connection), SMCOpen::ok);
    EXPECT_NE(connection, 0u);
    EXPECT_EQ(smcOpenService("OtherService", &connection), SMCOpen::notFound);
    ASSERT_EQ(smcOpenService("AppleSMC", &connection), SMCOpen::ok);

    SMCKeyData in{}, out{};
    in.data8 = kSMCReadIndex;
    // Indexes count from 0, so 1 is the last of the two keys and 2 is past the end.
    in.data32 = 1;
    ASSERT_TRUE(smcCallStructMethod(connection, kSMCUserClientMethod, in, out));
    EXPECT_EQ(out.key, smcCode("TC0c"));
    in.data32 = 2;
    EXPECT_FALSE(smcCallStructMethod(connection, kSMCUserClientMethod, in, out));

    in = {};
    in.key = smcCode("TC0c");
    in.data8 = kSMCReadKeyInfo;
    ASSERT_TRUE(smcCallStructMethod(connection, kSMCUserClientMethod, in, out));
    EXPECT_EQ(out.keyInfo.dataSize, 2u);
    EXPECT_EQ(out.keyInfo.dataType, smcCode("sp78"));
    in.data8 = kSMCReadBytes;
    in.keyInfo.dataSize = 2;
    ASSERT_TRUE(smcCallStructMethod(connection, kSMCUserClientMethod, in, out));
    EXPECT_EQ(out.bytes[0], 0x2D);
    EXPECT_EQ(out.bytes[1], 0x80);
    EXPECT_FALSE(smcCallStructMethod(connection, 3, in, out));
    in.key = smcCode("XXXX");
    EXPECT_FALSE(smcCallStructMethod(connection, kSMCUserClientMethod, in, out));
    smcCloseService(connection);
    // The valid key is put back so that the closed connection is the one reason left for the call
    // to fail.
    in.key = smcCode("TC0c");
    EXPECT_FALSE(smcCallStructMethod(connection, kSMCUserClientMethod, in, out));
    // Takes the test's table out again, so that it doesn't reach later tests in the same process.
    setSMCKeySource(nullptr);
}
