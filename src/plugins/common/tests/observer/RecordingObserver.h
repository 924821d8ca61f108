// A test bundle that stands for the observer plug-in instance of the service
// plug-ins: it answers every selector that is not one of the standard ones,
// records what each call carried and answers the status it was told to.
// Tests read the record through 'rlog'.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

enum : uint32_t {
    kRecordingObserverGetLog = ZUV_FOURCC('r', 'l', 'o', 'g'),    // out: the RecordingLog
    kRecordingObserverSetAnswer = ZUV_FOURCC('r', 'a', 'n', 's'), // in: the status later calls answer
    // Adds one to its in-and-out int32, so that a block handed from one
    // observer to the next shows who saw it when.
    kRecordingObserverCount = ZUV_FOURCC('r', 'c', 'n', 't'),
};

struct RecordedCall {
    uint32_t selector;
    ZUVPlugInEntry *caller;     // the block's caller word
    std::vector<uint8_t> params; // the parameters as the observer's selector row sizes them
    std::vector<std::string> texts; // copies of the row's 'vstr' parameters, in order

    template <typename T> T param(size_t offset) const {
        T value{};
        if (offset + sizeof value <= params.size()) std::memcpy(&value, params.data() + offset, sizeof value);
        return value;
    }
};

struct RecordingLog {
    ZUVPlugInEntry *instance = nullptr; // the observer itself
    ZUVErr answer = 0;
    std::vector<RecordedCall> calls;
};

#pragma pack(push, 1)
struct RecordingLogParams {
    RecordingLog *m_log;
};
#pragma pack(pop)
