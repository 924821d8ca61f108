// The observer plug-in of the message-port plug-in's tests: it counts the
// notifications it receives and answers each message with reply data
// "observed <message type>:<request data>".
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <atomic>
#include <cstdint>

// The observer's locals, read by the tests. The counts are raised after the
// fields they stand for are written.
struct MachPortTestObserverLocals {
    std::atomic<int32_t> connected;   // 'oaco'
    std::atomic<int32_t> timedOut;    // 'oato'
    std::atomic<int32_t> invalidated; // 'oinv'
    std::atomic<int32_t> messages;    // 'omgr'
    std::atomic<ZUVPlugInEntry *> lastSender;
    int32_t lastMessageType;
    char lastRequest[64];
};
