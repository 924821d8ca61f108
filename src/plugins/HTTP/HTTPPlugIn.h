// The selectors of the "HTTP" bundle. Every block is four 8-byte slots:
// 'ssok' {socket instance}; 'creq' {method, version, URL, body};
// 'shfv' {field name, value}; 'send' and 'rcv ' take nothing; 'ccos' {out body}.
#pragma once

#include "plugins/common/http/ZUVHTTPResponseReader.h"
#include "core/plugin/ZUVPlugIn.h"

enum : uint32_t {
    kHTTPSetSocket = ZUV_FOURCC('s', 's', 'o', 'k'),
    kHTTPCreateRequest = ZUV_FOURCC('c', 'r', 'e', 'q'),
    kHTTPSetHeaderField = ZUV_FOURCC('s', 'h', 'f', 'v'),
    kHTTPSend = ZUV_FOURCC('s', 'e', 'n', 'd'),
    kHTTPReceive = ZUV_FOURCC('r', 'c', 'v', ' '),
    kHTTPCopyBodyString = ZUV_FOURCC('c', 'c', 'o', 's'),
};

#pragma pack(push, 1)
// Parameter records, after the 12-byte block header.
struct HTTPSocketParams {
    ZUVPlugInEntry *m_socket;
};
struct HTTPRequestParams {
    const char *m_method, *m_version, *m_url, *m_body;
};
struct HTTPHeaderFieldParams {
    const char *m_name, *m_value;
};
struct HTTPBodyParams {
    char *m_body; // out: managed memory of the instance
};
#pragma pack(pop)

static_assert(sizeof(HTTPSocketParams) == 8 && sizeof(HTTPRequestParams) == 32);
static_assert(sizeof(HTTPHeaderFieldParams) == 16 && sizeof(HTTPBodyParams) == 8);

constexpr size_t kHTTPMaxFieldBytes = 64 * 1024;      // request or response fields together
constexpr size_t kHTTPMaxBodyLength = 16 * 1024 * 1024; // request or response body

// The limits the bundle reads answers with.
inline zuv::HTTPResponseLimits HTTPClientLimits() {
    zuv::HTTPResponseLimits l;
    l.m_maxLineLength = kHTTPMaxFieldBytes;
    l.m_maxHeaderLines = 1000;
    l.m_maxHeaderBytes = kHTTPMaxFieldBytes;
    l.m_maxBodyLength = kHTTPMaxBodyLength;
    l.m_keptBodyLength = kHTTPMaxBodyLength;
    l.m_bodyUntilClose = true;
    l.m_skipInterim = true;
    return l;
}
