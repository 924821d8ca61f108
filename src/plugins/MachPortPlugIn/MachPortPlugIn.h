// What hosts of the "MachPortPlugIn" plug-in pass and receive: its selectors
// and their parameter records, the notifications it sends its observer, the
// selector it sends a task plug-in, and the instance locals.
//
// The plug-in serves a named message port (ZUVMessagePort.h) or connects to
// one, also by waiting for a task's process to come up, sends requests with
// data and returns the replies. Data objects are ZUVValueRefs of kind data:
// the caller of 'sndm' owns the reply data it gets; an observer answering
// 'omgr' hands its reply data (one reference) over to the plug-in.
#pragma once

#include "core/cs/ZUVCSPerformanceTimer.h"
#include "core/cs/ZUVCSTimer.h"
#include "platform/base/ZUVMessagePort.h"
#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kMachPortCreateServer = ZUV_FOURCC('c', 'r', 't', 's'),
    kMachPortConnect = ZUV_FOURCC('c', 'o', 'n', 'n'),
    kMachPortConnectWithTask = ZUV_FOURCC('c', 't', 's', 'k'),
    kMachPortConnectWithTaskAsync = ZUV_FOURCC('c', 't', 'a', 's'),
    kMachPortSend = ZUV_FOURCC('s', 'n', 'd', 'm'),
    kMachPortSetObserver = ZUV_FOURCC('s', 'e', 't', 'o'),
    kMachPortInvalidate = ZUV_FOURCC('p', 'i', 'n', 'v'),
    kMachPortStopConnectionLoop = ZUV_FOURCC('m', 'p', 's', 'a'),
};

// Sent to the observer, each with a cleared MachPortNotificationBlock whose
// first parameter is the sending instance.
enum : uint32_t {
    kMachPortObserveMessage = ZUV_FOURCC('o', 'm', 'g', 'r'),    // a message arrived on the served port
    kMachPortObserveInvalidate = ZUV_FOURCC('o', 'i', 'n', 'v'), // the port became invalid
    kMachPortObserveConnected = ZUV_FOURCC('o', 'a', 'c', 'o'),  // the asynchronous connect succeeded
    kMachPortObserveTimeout = ZUV_FOURCC('o', 'a', 't', 'o'),    // the asynchronous connect timed out
};

// Sent to the task plug-in: its process id, 0 or less while it has none.
constexpr uint32_t kMachPortTaskGetProcessID = ZUV_FOURCC('g', 'p', 'i', 'd');

// The port name a connect without a name uses, with the task's process id.
#define MACHPORT_DEFAULT_PORT_NAME "%d_zuv.plugin.link"

#pragma pack(push, 1)
// Parameter records, after the 12-byte block header.
struct MachPortCreateServerParams {
    const char *m_identifier;
    void *m_observer; // not used; the observer is set with 'seto'
};
struct MachPortConnectParams {
    const char *m_identifier;
    int32_t m_result; // out
};
struct MachPortConnectWithTaskParams {
    const char *m_identifier;
    ZUVPlugInEntry *m_taskplugin;
    int32_t m_timeout; // milliseconds
    int32_t m_result;  // out
};
struct MachPortConnectWithTaskAsyncParams {
    const char *m_identifier;
    ZUVPlugInEntry *m_taskplugin;
    int32_t m_timeout; // milliseconds
};
struct MachPortSendParams {
    int32_t m_messageType;
    float m_timeOut; // seconds for sending and for the reply; negative: 0.02
    ZUVValueRef m_sendData;
    ZUVValueRef m_returnData; // out, owned by the caller
    int32_t m_success;        // out, written only when a port is connected
};
struct MachPortSetObserverParams {
    ZUVPlugInEntry *m_observer;
};
struct MachPortInvalidateParams {
    int32_t m_result; // 1 when a port was invalidated
};
// The parameters of the notifications ('omgr' uses all, the others the first).
struct MachPortNotificationParams {
    ZUVPlugInEntry *m_msgPort;
    int32_t m_messageType;
    ZUVValueRef m_recvData;   // valid during the call
    ZUVValueRef m_returnData; // out: the reply data, handed over to the plug-in, or null
};
struct MachPortNotificationBlock {
    uint32_t m_stamp;
    ZUVPlugInEntry *m_caller;
    MachPortNotificationParams p;
};
struct MachPortTaskProcessIDParams {
    int32_t m_pid; // out
};
#pragma pack(pop)

// The instance's locals. The fields are shared between the host's threads,
// the port's run loop and the connection tick: they keep natural alignment.
struct MachPortLink;
struct MachPortLocals {
    char *m_identifier;              // the instance's copy of the name last given to 'conn', 'ctsk' or 'ctas'
    ZUVPlugInEntry *m_observer;
    ZUVMessagePortRef m_port;        // local after 'crts', remote after a connect
    uint8_t m_valid;                 // 1 while the connected port is usable
    ZUVCSTimer *m_connectionTimer;   // the tick of 'ctas'
    ZUVPlugInEntry *m_taskPlugin;    // the task of 'ctas'
    int32_t m_timeout;               // of 'ctas', in milliseconds
    ZUVCSPerformanceTimer m_performanceTimer; // measures the connect
    MachPortLink *m_link;            // what the port's and the timer's callouts reach
};

static_assert(sizeof(MachPortCreateServerParams) == 16);
static_assert(sizeof(MachPortConnectParams) == 12);
static_assert(sizeof(MachPortConnectWithTaskParams) == 24 && offsetof(MachPortConnectWithTaskParams, m_result) == 20);
static_assert(sizeof(MachPortConnectWithTaskAsyncParams) == 20);
static_assert(sizeof(MachPortSendParams) == 28 && offsetof(MachPortSendParams, m_sendData) == 8 &&
              offsetof(MachPortSendParams, m_success) == 24);
static_assert(sizeof(MachPortSetObserverParams) == 8 && sizeof(MachPortInvalidateParams) == 4);
static_assert(sizeof(MachPortNotificationParams) == 28 && offsetof(MachPortNotificationParams, m_recvData) == 12);
static_assert(sizeof(MachPortNotificationBlock) == 40);
static_assert(sizeof(MachPortTaskProcessIDParams) == 4);
static_assert(offsetof(MachPortLocals, m_valid) == 24 && offsetof(MachPortLocals, m_timeout) == 48 &&
              offsetof(MachPortLocals, m_performanceTimer) == 52 && offsetof(MachPortLocals, m_link) == 88 &&
              sizeof(MachPortLocals) == 96);
