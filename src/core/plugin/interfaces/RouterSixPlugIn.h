// What hosts of the "Blackmagic Videohub" plug-in pass: the address of a
// Videohub router to connect to, and routes to set on it.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <cstdint>

enum : uint32_t {
    kRouterSixConnectTo = ZUV_FOURCC('c', 'o', 'n', 'n'),
    kRouterSixSetRoute = ZUV_FOURCC('s', 'e', 't', 'r'),
};

// Output port types of 'setr'.
enum : int32_t {
    kRouterSixPortVideoInput = 0,
    kRouterSixPortVideoOutput = 1,
    kRouterSixPortMonitoringOutput = 2,
    // any other value: the serial port
};

#pragma pack(push, 1)
struct RouterSixConnectToParams {
    const char *m_address; // UTF-8
    int32_t m_timeout;     // milliseconds
};
struct RouterSixSetRouteParams {
    int32_t m_output_port_type;
    int32_t m_output_port_index;
    int32_t m_input_port_index;
};
#pragma pack(pop)

static_assert(sizeof(RouterSixConnectToParams) == 12);
static_assert(sizeof(RouterSixSetRouteParams) == 12);
