// A test bundle that stands in for the frame session's neighbours: capture
// sources, compressors (answering 'obfa' from a thread of their own),
// outputs, an event observer, a timecode source and a raw-frame input. It
// records every call; tests read the record through 'plog'.
#pragma once

#include "plugins/FrameSession/FrameSession.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

enum : uint32_t {
    kPeerGetLog = ZUV_FOURCC('p', 'l', 'o', 'g'),
    kPeerConfigure = ZUV_FOURCC('p', 'c', 'f', 'g'),
};

// How the peer answers.
struct PeerConfiguration {
    int32_t fullOutput = 0;      // 'obfa' answers ZUVPLUGIN_BUFFER_FULL_ERR_ERR
    int32_t rawFrames = 3;       // frames the raw input gives before it has no more
    int32_t rawHeight = 4;       // the raw input's picture height
    ZUVCSTimecodeValue timecode = 0; // what 'tcgc' answers
};

struct PeerCall {
    uint32_t selector;
    void *pointer;   // the data, pixel buffer, context or instance the call carried
    void *pointer2;  // 'obfa' on outputs: the audio data; 'cocf': the frame record
    int64_t value;   // a size, a frame index or a timecode
};

struct PeerLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PeerCall> calls;
    PeerConfiguration configuration;
    std::vector<std::thread> workers; // compressors' delivering threads
    std::vector<std::vector<uint8_t>> rawData;

    void record(const PeerCall &call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
        changed.notify_all();
    }
    std::vector<PeerCall> callsOf(uint32_t selector) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<PeerCall> out;
        for (const auto &c : calls)
            if (c.selector == selector) out.push_back(c);
        return out;
    }
    // Waits (up to a generous minute) until count calls of the selector came.
    bool waitFor(uint32_t selector, size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] {
            size_t n = 0;
            for (const auto &c : calls)
                n += c.selector == selector;
            return n >= count;
        });
    }
};

#pragma pack(push, 1)
struct PeerLogParams {
    PeerLog *m_log;
};
#pragma pack(pop)
