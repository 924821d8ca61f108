// What callers of "RouterFourPlugIn" pass: Evertz routers over TCP, one
// crosspoint command per switch (". S V", destination, ",", source, CR, the
// numbers as one character each after "0"). The router's answers are read on
// the instance's receive thread and logged when they are not good.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kRouterFourOpenDevice = ZUV_FOURCC('s', 'u', 'o', 'd'),
    kRouterFourCloseDevice = ZUV_FOURCC('s', 'u', 'c', 'd'),
    kRouterFourSetCrosspoint = ZUV_FOURCC('s', 'c', 'p', ' '),
};

#pragma pack(push, 1)
struct RouterFourOpenParams {
    const char *m_IPAddress; // dotted IPv4 text or a host name
    int32_t m_port;
};
struct RouterFourCrosspointParams {
    int32_t m_destinaton; // output, 1 … 78
    int32_t m_source;     // input, 1 … 78
};
#pragma pack(pop)

static_assert(sizeof(RouterFourOpenParams) == 12 && sizeof(RouterFourCrosspointParams) == 8);
