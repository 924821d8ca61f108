/*
 * Feeds hand-made key tables to the controller layer through a replaceable key source and checks
 * what the public calls make of them. A test installs its table with FakeSource, runs
 * zuvCSSMC_init on a fresh record, queries keys, fans, CPU and GPU, then frees the record. The
 * source has to be in place before init, and the table's order matters because keys are also
 * looked up by index. The decoder test works on raw bytes and needs neither a source nor a record.
 */
#include "core/cs/ZUVCSSMC.h"
#include "platform/devices/ZUVSMCService.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace zuv::devices;

namespace {

// Takes the table by value, so the caller's list stays untouched. The count includes the inserted
// entry itself: 16 keys go in and the table reports 17.
SMCKeyTable withKeyCount(SMCKeyTable keys)
{
    // Inserting at the front moves the other keys up by one, which is why TC0c, seventh in
    // fakeController's list, is found at index 7.
    keys.insert(keys.begin(), {"#KEY", "ui32", {}});
    keys[0].bytes = smcEncodeUnsigned((uint32_t)keys.size(), 4);
    return keys;
}

// A controller like a small machine's: four cores, two fans (fan 1 forced), a GPU.
SMCKeyTable fakeController()
{
    // Values are stored high byte first. An fpe2 has two fraction bits: 0x1F40 is 8000, and 8000 /
    // 4 = 2000. An sp78 has eight: 0x2D80 is 11648, and 11648 / 256 = 45.5. Bit 1 of FS! marks fan
    // 1 as forced. Fan 0 has no target key and fan 1 no minimum key, so their status flags must
    // differ.
    return withKeyCount({
        {"FNum", "ui8 ", {2}},
        {"F0Ac", "fpe2", {0x1F, 0x40}},
        {"F0Mn", "fpe2", {0x07, 0xD0}},
        {"F1Ac", "fpe2", {0x2E, 0xE0}},
        {"F1Tg", "fpe2", {0x1F, 0x40}},
        {"FS! ", "ui16", {0x00, 0x02}},
        {"TC0c", "sp78", {0x2D, 0x80}},
        {"TC1c", "sp78", {0x2E, 0x00}},
        {"TC2c", "sp78", {0xFF, 0x00}},
        {"TC3c", "sp78", {0x30, 0x40}},
        {"TC0P", "sp78", {0x31, 0x00}},
        {"MSPC", "si8 ", {0xFE}},
        {"MSAc", "sp78", {0x02, 0x80}},
        {"TG0D", "sp78", {0x3C, 0x00}},
        {"MSTg", "si8 ", {0x05}},
        {"MSAg", "fp88", {0xFF, 0x40}},
    });
}

// Scopes the replaced key source to one test. The lambda holds its own copy of the table, so it
// can be called after the constructor returns, and the destructor removes it before the next test
// runs.
struct FakeSource {
    explicit FakeSource(std::optional<SMCKeyTable> table)
    {
        setSMCKeySource([table] { return table; });
    }
    ~FakeSource() { setSMCKeySource(nullptr); }
};

} // namespace

TEST(ZUVCSSMC, KeyValueDecoders)
{
    struct Case {
        uint8_t bytes[2];
        double temperature, fraction;
    } cases[] = {
        {{0x2D, 0x80}, 45.5, 45.5},
        {{0xFF, 0x00}, -1.0, -1.0},
        {{0x00, 0x03}, 0.0, 3 / 256.0}, // the two lowest bits of a temperature are dropped
        {{0x80, 0x00}, -128.0, -128.0},
    };
    for (const auto &c : cases) {
        double t = 0, f = 0;
        EXPECT_EQ(zuvCSSMC_interpretDataAsTemperature(nullptr, c.bytes, 2, &t), ZUVPLUGIN_NOERR);
        EXPECT_EQ(zuvCSSMC_interpretDataAsFloatingPoint(nullptr, c.bytes, 2, &f), ZUVPLUGIN_NOERR);
        EXPECT_DOUBLE_EQ(t, c.temperature);
        EXPECT_DOUBLE_EQ(f, c.fraction);
    }
    // Five bytes, so that one array serves both the longest accepted length, 4, and the refused
    // length, 5.
    const uint8_t four[] = {0xFF, 0xFF, 0xFF, 0xFE, 0x01};
    uint32_t u = 0;
    int32_t i = 0;
    double d = 0;
    EXPECT_EQ(zuvCSSMC_interpretDataAsUnsignedInteger(nullptr, four, 4, &u), ZUVPLUGIN_NOERR);
    EXPECT_EQ(u, 0xFFFFFFFEu);
    EXPECT_EQ(zuvCSSMC_interpretDataAsInteger(nullptr, four + 2, 2, &i), ZUVPLUGIN_NOERR);
    EXPECT_EQ(i, 0xFFFE); // no sign extension
    EXPECT_EQ(zuvCSSMC_interpretDataAsUnsignedInteger(nullptr, four, 5, &u), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSSMC_interpretDataAsTemperature(nullptr, four, 1, &d), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSSMC_interpretDataAsFloatingPoint(nullptr, four, 1, &d), ZUVPLUGIN_PARAM_ERR);
}

TEST(ZUVCSSMC, ReadsKeysFansAndTemperatures)
{
    FakeSource source(fakeController());
    ZUVCSSMC smc;
    ASSERT_EQ(zuvCSSMC_init(&smc), ZUVPLUGIN_NOERR);
    uint32_t keys = 0;
    ASSERT_EQ(zuvCSSMC_getNumberOfKeys(&smc, &keys), ZUVPLUGIN_NOERR);
    EXPECT_EQ(keys, 17u);
    char name[8], type[8];
    uint32_t size = 0;
    // ASSERT guards calls whose output is read next, because a failed call may leave name or type
    // unset.
    ASSERT_EQ(zuvCSSMC_getKeyName(&smc, 7, name, sizeof(name)), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(name, "TC0c");
    ASSERT_EQ(zuvCSSMC_getKeyDataInfo(&smc, 7, type, sizeof(type), &size), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(type, "sp78");
    EXPECT_EQ(size, 2u);
    uint8_t bytes[2] = {};
    ASSERT_EQ(zuvCSSMC_getKeyData(&smc, 7, bytes, 2), ZUVPLUGIN_NOERR);
    EXPECT_EQ(bytes[0], 0x2D);
    EXPECT_EQ(bytes[1], 0x80);
    // Valid indexes run from 0 to 16, so the count itself is the first one refused.
    EXPECT_EQ(zuvCSSMC_getKeyName(&smc, 17, name, sizeof(name)), ZUVPLUGIN_PARAM_ERR);
    // Four characters and a terminator need five bytes; a buffer of four is refused.
    EXPECT_EQ(zuvCSSMC_getKeyName(&smc, 0, name, 4), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSSMC_getKeyData(&smc, 17, bytes, 2), ZUVPLUGIN_PARAM_ERR);

    uint32_t fans = 0;
    ASSERT_EQ(zuvCSSMC_getNumberOfFans(&smc, &fans), ZUVPLUGIN_NOERR);
    EXPECT_EQ(fans, 2u);
    ZUVCSSMCFanStatus fan0, fan1;
    ASSERT_EQ(zuvCSSMC_getFanStatus(&smc, 0, &fan0), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSSMC_getFanStatus(&smc, 1, &fan1), ZUVPLUGIN_NOERR);
    // The forced flag says that the forced state is known, not that it is on: it is set here while
    // m_forced is 0.
    EXPECT_EQ(fan0.m_flags, (uint32_t)(ZUVCS_SMC_FAN_ACTUAL | ZUVCS_SMC_FAN_MINIMUM | ZUVCS_SMC_FAN_FORCED));
    EXPECT_FLOAT_EQ(fan0.m_actual, 2000.0f);
    EXPECT_FLOAT_EQ(fan0.m_minimum, 500.0f);
    EXPECT_EQ(fan0.m_forced, 0);
    EXPECT_EQ(fan1.m_flags, (uint32_t)(ZUVCS_SMC_FAN_ACTUAL | ZUVCS_SMC_FAN_TARGET | ZUVCS_SMC_FAN_FORCED));
    EXPECT_FLOAT_EQ(fan1.m_actual, 3000.0f);
    EXPECT_EQ(fan1.m_forced, 1);
    // Cleared so that the 3000 checked below can only come from the new reading.
    fan1.m_actual = 0;
    EXPECT_EQ(zuvCSSMC_getFanCurrentSpeed(&smc, 1, &fan1), ZUVPLUGIN_NOERR);
    EXPECT_FLOAT_EQ(fan1.m_actual, 3000.0f);
    // fan1 still carries the actual-speed flag from the call before; a failed reading must remove
    // it, or a stale speed would look current.
    EXPECT_EQ(zuvCSSMC_getFanCurrentSpeed(&smc, 5, &fan1), ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(fan1.m_flags & ZUVCS_SMC_FAN_ACTUAL, 0u);

    ZUVCSSMCCPUStatus cpu;
    ASSERT_EQ(zuvCSSMC_getCPUStatus(&smc, &cpu), ZUVPLUGIN_NOERR);
    EXPECT_EQ(cpu.m_flags, (uint32_t)(ZUVCS_SMC_CPU_TEMPERATURES | ZUVCS_SMC_CPU_MSPC | ZUVCS_SMC_CPU_MSAC));
    ASSERT_EQ(cpu.m_temperatureCount, 4u); // no TM1P: the four-core set of TC0c..TC3c
    EXPECT_DOUBLE_EQ(cpu.m_temperatures[0], 45.5);
    EXPECT_DOUBLE_EQ(cpu.m_temperatures[2], -1.0);
    EXPECT_EQ(cpu.m_MSPC, -2);
    EXPECT_DOUBLE_EQ(cpu.m_MSAc, 2.5);

    ZUVCSSMCGPUStatus gpu;
    ASSERT_EQ(zuvCSSMC_getGPUStatus(&smc, &gpu), ZUVPLUGIN_NOERR);
    EXPECT_EQ(gpu.m_flags, (uint32_t)(ZUVCS_SMC_GPU_MSTG | ZUVCS_SMC_GPU_MSAG | ZUVCS_SMC_GPU_TG0D));
    EXPECT_DOUBLE_EQ(gpu.m_TG0D, 60.0);
    EXPECT_EQ(gpu.m_MSTg, 5);
    // The high byte 0xFF counts as -1 and the low byte adds 0x40 / 256 = 0.25, giving -0.75.
    EXPECT_DOUBLE_EQ(gpu.m_MSAg, -1.0 + 0.25);
    EXPECT_EQ(zuvCSSMC_free(&smc), ZUVPLUGIN_NOERR);
    EXPECT_EQ(smc.m_connection, 0u);
}

TEST(ZUVCSSMC, AMachineWithoutATemperatureSetReportsNoCoreTemperatures)
{
    // TC0c without TC1c fits no set; a temperature key of another type is refused.
    FakeSource source(withKeyCount({{"TC0c", "sp78", {0x2D, 0x80}}, {"TG0D", "ui16", {0x3C, 0x00}}}));
    ZUVCSSMC smc;
    ASSERT_EQ(zuvCSSMC_init(&smc), ZUVPLUGIN_NOERR);
    EXPECT_EQ(smc.m_cpuTemperatures, nullptr);
    ZUVCSSMCCPUStatus cpu;
    // The call succeeds even with nothing to report, so callers have to look at the flags, not
    // only at the result.
    ASSERT_EQ(zuvCSSMC_getCPUStatus(&smc, &cpu), ZUVPLUGIN_NOERR);
    EXPECT_EQ(cpu.m_temperatureCount, 0u);
    EXPECT_EQ(cpu.m_flags, 0u);
    ZUVCSSMCGPUStatus gpu;
    ASSERT_EQ(zuvCSSMC_getGPUStatus(&smc, &gpu), ZUVPLUGIN_NOERR);
    EXPECT_EQ(gpu.m_flags, 0u);
    uint32_t fans = 7;
    // A missing fan count key is an error, not a count of zero.
    EXPECT_EQ(zuvCSSMC_getNumberOfFans(&smc, &fans), ZUVPLUGIN_NOT_FOUND_ERR);
    zuvCSSMC_free(&smc);
}

TEST(ZUVCSSMC, AMachineWithoutAControllerReportsDeviceNotFound)
{
    FakeSource source(std::nullopt);
    ZUVCSSMC smc;
    // Capturing has to start before init, which writes the message itself.
    testing::internal::CaptureStderr();
    EXPECT_EQ(zuvCSSMC_init(&smc), ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ZUVSMC: device not found\n");
    EXPECT_EQ(smc.m_connection, 0u);
    EXPECT_EQ(smc.m_keys, nullptr);
    // Freeing after a failed init is allowed, so callers need no separate clean-up path.
    EXPECT_EQ(zuvCSSMC_free(&smc), ZUVPLUGIN_NOERR);
}
