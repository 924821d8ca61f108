// The selectors of the "HTTP" bundle. Every block is four 8-byte slots:
// 'ssok' {socket instance}; 'creq' {method, version, URL, body};
// 'shfv' {field name, value}; 'send' and 'rcv ' take nothing; 'ccos' {out body}.
#pragma once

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
