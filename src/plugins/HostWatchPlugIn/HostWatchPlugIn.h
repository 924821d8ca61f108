// What hosts of the "HostWatchPlugIn" plug-in pass and receive: once a host
// has set its callback with 'socb', every selector other than 'socb' and the
// standard ones goes to that callback, which answers it as a plug-in would
// (stamping the block when it handles the selector).
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kHostWatchSetCallback = ZUV_FOURCC('s', 'o', 'c', 'b'),
};

// Runs on the thread of whoever performs the selector.
typedef ZUVErr (*HostWatchCallback)(uint32_t selector, ZUVPlugInParams *params, uint32_t userData);

#pragma pack(push, 1)
struct HostWatchSetCallbackParams {
    HostWatchCallback m_callback;
    uint32_t m_user_data;
};
#pragma pack(pop)

// The locals: set by 'socb' on one thread, read by selectors on others.
struct HostWatchLocals {
    std::atomic<HostWatchCallback> m_callback;
    std::atomic<uint32_t> m_userData;
};

static_assert(sizeof(HostWatchSetCallbackParams) == 12);
static_assert(sizeof(HostWatchLocals) == 16 && offsetof(HostWatchLocals, m_userData) == 8);
