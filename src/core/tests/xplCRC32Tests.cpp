/*
 * Holds the CRC-32 code to known values, for whole buffers, for pieces and through the host's
 * wrapper. The first two tests use tables of their own, while the last relies on the shared
 * g_crc_param, which zuvCS_initXPL must have filled before it runs.
 */
#include "core/cs/ZUVCoreServices.h"
#include "core/xpl/xplCRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(xplCRC32, StandardCheckValues) {
    xplCRC32Param param{};
    struct Case {
        const char *text;
        uint32_t crc;
    } cases[] = {
        {"", 0x00000000u},
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(xplCalcCRC32(&param, c.text, std::strlen(c.text)), c.crc) << c.text;
    EXPECT_EQ(param.m_ready, 1u); // built on first use
    EXPECT_EQ(param.m_table[1], 0x77073096u);
    EXPECT_EQ(param.m_table[255], 0x2D02EF8Du);
}

TEST(xplCRC32, PiecewiseUpdatesMatchTheWhole) {
    xplCRC32Param param{};
    xplInitCRC32Table(&param);
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data.push_back(char(i * 7));
    // xplUpdateCRC32 leaves the start value and the final inversion to its caller. The 1000 bytes
    // go in as three pieces of 333 and a last one of a single byte.
    uint32_t running = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size(); at += 333)
        running = xplUpdateCRC32(&param, running, data.data() + at, std::min<size_t>(333, data.size() - at));
    EXPECT_EQ(~running, xplCalcCRC32(&param, data.data(), data.size()));
}

TEST(xplCRC32, HostChecksumUsesTheProcessTable) {
    EXPECT_EQ(g_crc_param.m_ready, 1u); // built by zuvCS_initXPL
    uint32_t crc = 0;
    EXPECT_EQ(zuvCSUtils_calcCRC32("123456789", 9, &crc), ZUVPLUGIN_NOERR);
    EXPECT_EQ(crc, 0xCBF43926u);
    // Zero length is valid and gives 0, the same as the empty text above.
    EXPECT_EQ(zuvCSUtils_calcCRC32("x", 0, &crc), ZUVPLUGIN_NOERR);
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(zuvCSUtils_calcCRC32(nullptr, 1, &crc), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSUtils_calcCRC32("x", 1, nullptr), ZUVPLUGIN_PARAM_ERR);
}
