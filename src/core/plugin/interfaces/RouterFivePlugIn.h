// What callers of "AJA KUMO" (RouterFivePlugIn) pass: the router's address,
// connect and disconnect, and crosspoints, each answered by a succeeded flag.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <cstdint>

enum : uint32_t {
    kKUMOSetIPAddress = ZUV_FOURCC('s', 'i', 'p', 'a'),
    kKUMOConnect = ZUV_FOURCC('c', 'o', 'n', 'n'),
    kKUMODisconnect = ZUV_FOURCC('d', 'i', 's', 'c'),
    kKUMOSetCrosspoint = ZUV_FOURCC('s', 'c', 'p', ' '),
};

#pragma pack(push, 1)
struct KUMOAddressParams {
    const char *m_ip_address; // dotted IPv4 text, optionally with ":port" (80 otherwise)
};
struct KUMOSuccessParams {
    int32_t m_success; // out: 1 succeeded, 0 failed
};
struct KUMOCrosspointParams {
    int32_t m_destinaton;
    int32_t m_source;
    int32_t m_success; // out
};
#pragma pack(pop)

static_assert(sizeof(KUMOAddressParams) == 8 && sizeof(KUMOCrosspointParams) == 12);
