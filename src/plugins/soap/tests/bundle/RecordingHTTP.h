// The selectors of the recording "HTTP" test bundle.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

enum : uint32_t {
    kRecordingHTTPCreateRequest = ZUV_FOURCC('c', 'r', 'e', 'q'),
    kRecordingHTTPSetHeaderField = ZUV_FOURCC('s', 'h', 'f', 'v'),
    kRecordingHTTPSend = ZUV_FOURCC('s', 'e', 'n', 'd'),
    kRecordingHTTPReceive = ZUV_FOURCC('r', 'c', 'v', ' '),
    kRecordingHTTPCopyBodyString = ZUV_FOURCC('c', 'c', 'o', 's'),
    // Sets the failure and the answer and clears the log.
    kRecordingHTTPControl = ZUV_FOURCC('r', 'c', 't', 'l'),
    // Slot 1: the log, one line per call ("shfv host=example").
    kRecordingHTTPReadLog = ZUV_FOURCC('r', 'l', 'o', 'g'),
};

#pragma pack(push, 1)
struct RecordingHTTPControl {
    uint32_t m_failSelector; // 0: none fails
    uint32_t m_failCall;     // which call of it fails, from 1
    ZUVErr m_failCode;
    const char *m_answer;    // the body 'ccos' hands back
    uint32_t m_noText;       // non-zero: 'ccos' succeeds without handing a text back
};
#pragma pack(pop)
