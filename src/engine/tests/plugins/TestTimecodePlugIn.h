// The test selectors of the timecode plug-in stand-ins, shared with the tests.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <cstdint>

enum : uint32_t {
    // Sets what 'tcgc' answers: its timecode value, or a failure.
    kTestTimecodeSet = ZUV_FOURCC('t', 's', 'e', 't'),
    // Reads back what the set-up selector received.
    kTestTimecodeGet = ZUV_FOURCC('t', 'g', 'e', 't'),
};

// Set: 'tcgc' fails in every instance, also in those a test cannot reach.
constexpr const char *kTestTimecodeFailEnvironment = "ZUV_TEST_TIMECODE_FAIL";

#pragma pack(push, 1)
struct TestTimecodeSetParams {
    uint64_t value;
    int32_t fail;
};
struct TestTimecodeGetParams {
    uint32_t setUpCalls;    // 'suod' or 'tes1' calls that succeeded
    uint32_t deviceID;      // 'suod': the audio device id
    int32_t callbackAnswer; // 'suod': what the host callback answered (-1 before)
    uint32_t queries;       // 'tcgc' calls
};
#pragma pack(pop)
