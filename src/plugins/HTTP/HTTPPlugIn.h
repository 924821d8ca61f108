// The selectors of the "HTTP" bundle. Every block is four 8-byte slots:
// 'ssok' {socket instance}; 'creq' {method, version, URL, body};
// 'shfv' {field name, value}; 'send' and 'rcv ' take nothing; 'ccos' {out body}.
#pragma once

#include "ZUVHTTPResponseReader.h"
#include "ZUVPlugIn.h"

enum : uint32_t {
    kHTTPSetSocket = ZUV_FOURCC('s', 's', 'o', 'k'),
    kHTTPCreateRequest = ZUV_FOURCC('c', 'r', 'e', 'q'),
    kHTTPSetHeaderField = ZUV_FOURCC('s', 'h', 'f', 'v'),
    kHTTPSend = ZUV_FOURCC('s', 'e', 'n', 'd'),
    kHTTPReceive = ZUV_FOURCC('r', 'c', 'v', ' '),
    kHTTPCopyBodyString = ZUV_FOURCC('c', 'c', 'o', 's'),
};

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
