// What hosts of the "SurfaceBridgePlugIn" plug-in pass and receive: its
// selectors and their parameter records, the notifications it sends its
// observer, and the instance state.
//
// The plug-in launches a companion process (through "TaskManager"), talks to
// it over a message port (through "MachPortPlugIn"), asks it for a frame on
// every tick of a frame timer on the main run loop, copies each frame's
// shared surface into a ring with its audio and, on 'gtid', uploads the next
// frame into a texture of the host's OpenGL context (a zuv::GLContext).
//
// Instances of one process share one companion: the first is the master, the
// others (ducklings) get their textures through it; when the master is freed
// the first duckling takes its state over ('iosm').
#pragma once

#include "plugins/SurfaceBridgePlugIn/SurfaceBridgeWire.h"
#include "core/cs/ZUVCSMutex.h"
#include "core/cs/ZUVCSTimer.h"
#include "platform/gl/ZUVGLContext.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "core/plugin/ZUVPlugIn.h"
#include "platform/base/ZUVValueRef.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kSurfaceBridgeInit = ZUV_FOURCC('s', 'g', 'i', 'n'),
    kSurfaceBridgeGetTexture = ZUV_FOURCC('g', 't', 'i', 'd'),
    kSurfaceBridgeSend = ZUV_FOURCC('s', 'e', 'n', 'd'),
    kSurfaceBridgeLaunch = ZUV_FOURCC('l', 'n', 'c', 'h'),
    kSurfaceBridgeTerminate = ZUV_FOURCC('t', 'e', 'r', 'm'),
    kSurfaceBridgeSetPortName = ZUV_FOURCC('s', 't', 'p', 'n'),
    kSurfaceBridgeSetTimeout = ZUV_FOURCC('s', 't', 't', 'o'),
    kSurfaceBridgeSetBufferSize = ZUV_FOURCC('s', 'o', 'b', 's'),
    kSurfaceBridgeGetAudioFormat = ZUV_FOURCC('g', 'e', 'a', 'f'),
    kSurfaceBridgeSetObserver = ZUV_FOURCC('i', 'o', 's', 'o'),
    kSurfaceBridgeSetTerminationForce = ZUV_FOURCC('i', 'o', 't', 'f'),
    kSurfaceBridgeReset = ZUV_FOURCC('i', 'o', 'r', 's'),
    kSurfaceBridgeDoShader = ZUV_FOURCC('i', 'o', 'f', 's'),
    kSurfaceBridgeMipMapping = ZUV_FOURCC('i', 'o', 'f', 'm'),
    kSurfaceBridgeFieldOrder = ZUV_FOURCC('i', 'o', 'f', 'f'),
    kSurfaceBridgeSetMasterLocals = ZUV_FOURCC('i', 'o', 's', 'm'),
    kSurfaceBridgeObserveTaskFinished = ZUV_FOURCC('o', 't', 'k', 'f'),
    kSurfaceBridgeObserveMessage = ZUV_FOURCC('o', 'm', 'g', 'r'),
    kSurfaceBridgeObserveConnected = ZUV_FOURCC('o', 'a', 'c', 'o'),
    kSurfaceBridgeObserveTimeout = ZUV_FOURCC('o', 'a', 't', 'o'),
    kSurfaceBridgeObserveInvalidate = ZUV_FOURCC('o', 'i', 'n', 'v'),
};

// Sent to the observer ('ioso') with a cleared 12-byte block, under the engine lock.
enum : uint32_t {
    kSurfaceBridgeNotifyConnected = ZUV_FOURCC('i', 'o', 'm', 'c'),
    kSurfaceBridgeNotifyTimeout = ZUV_FOURCC('i', 'o', 'm', 't'),
    kSurfaceBridgeNotifyInvalidated = ZUV_FOURCC('i', 'o', 'm', 'i'),
};

constexpr uint32_t kSurfaceBridgeDefaultBufferSize = 50;
constexpr int32_t kSurfaceBridgeDefaultTimeout = 30000; // milliseconds
constexpr int32_t kSurfaceBridgeDefaultTerminationForce = 3;

#pragma pack(push, 1)
// Parameter records, after the 12-byte block header.
struct SurfaceBridgeInitParams {
    zuv::GLContext *m_context;
    int32_t m_width;
    int32_t m_height;
    int32_t m_fps;
    const char *m_path; // not used
};
struct SurfaceBridgeTextureParams {
    int32_t m_frame;
    int32_t m_field;
    int32_t m_tex_id;              // out
    int32_t m_tex_w;               // out
    int32_t m_tex_h;               // out
    const void *m_audioDataPtr;    // out, owned by the plug-in
    int32_t m_audioDataSize;       // out
};
struct SurfaceBridgeSendParams {
    const char *m_head;
    const char *m_body;
};
struct SurfaceBridgeLaunchParams {
    const char *m_processPath;
    ZUVValueRef m_arguments; // an array of strings, or null
    int32_t m_singleInstance;
    int32_t m_result; // out: 1 launched, 0 not
};
struct SurfaceBridgeStringParams { // 'stpn'
    const char *m_portName;
};
struct SurfaceBridgeValueParams { // 'stto', 'sobs', 'iotf', 'iofs', 'iofm', 'ioff'
    int32_t m_value;
};
struct SurfaceBridgeAudioFormatParams {
    float m_rate;
    int32_t m_bitrate;
    int32_t m_channels;
    int32_t m_format;
};
struct SurfaceBridgeObserverParams {
    ZUVPlugInEntry *m_observer;
};
struct SurfaceBridgeMasterLocalsParams {
    void *m_masterLocals;
    void *m_huskLocals; // out
};
struct SurfaceBridgeTaskFinishedParams {
    ZUVPlugInEntry *m_task;
    int32_t m_exitStatus;
};
struct SurfaceBridgeMessageParams { // 'omgr'
    ZUVPlugInEntry *m_msgPort;
    int32_t m_messageType;
    ZUVValueRef m_recvData;
    ZUVValueRef m_returnData; // out
};
struct SurfaceBridgePortParams { // 'oaco', 'oato', 'oinv'
    ZUVPlugInEntry *m_msgPort;
};
#pragma pack(pop)

// One frame of the ring: its picture and its audio.
struct SurfaceBridgeRingEntry {
    ZUVPixelBufferRef m_pixelBuffer;
    uint32_t m_audioSize;
    uint8_t *m_audioData;
};

// The upload format of the current pixel format.
struct SurfaceBridgeUploadFormat {
    uint32_t m_glFormat;
    uint32_t m_glInternalFormat;
    uint32_t m_glType;
    uint32_t m_pixelFormat;
};

// Everything an instance runs with; handed over from a freed master to a
// duckling whole. Guarded by the bundle's lock (see the globals).
struct SurfaceBridgeState {
    ZUVPlugInEntry *m_task;
    ZUVPlugInEntry *m_taskManager;
    ZUVPlugInEntry *m_messagePort;
    ZUVPlugInEntry *m_observer;
    ZUVPlugInEntry *m_filter;
    uint8_t m_connected, m_launched, m_reconnect, m_terminating, m_connecting;
    zuv::GLContext *m_glContext;
    uint32_t m_width, m_height, m_fps, m_displayWidth;
    uint32_t m_lastFrameNumber, m_textureID, m_frameWidth, m_frameHeight;
    int32_t m_firstField, m_currentField;
    uint8_t m_firstRead;
    SurfaceBridgeUploadFormat m_upload;
    SurfaceBridgeRingEntry *m_ring;
    uint32_t m_writeIndex, m_lowerBound, m_readIndex, m_oldestIndex, m_filledCount, m_readsSinceAlignment;
    uint8_t m_hasEnoughFrames;
    uint32_t m_ringSize;
    uint32_t m_bufferSize;
    char *m_portName;
    int32_t m_timeout; // milliseconds
    SurfaceBridgeAudioDescription *m_audioFormat;
    uint32_t m_framesReceived;
    uint32_t m_framesRequested; // frame requests sent
    int32_t m_terminationForce;
    ZUVCSTimer *m_frameTimer;
    ZUVCSMutex *m_mutex;
    uint8_t m_readResetDone, m_setUpDone, m_alignmentLatched;
    const void *m_lastAudioPtr;
    uint32_t m_lastAudioSize;
};

struct SurfaceBridgeLocals {
    SurfaceBridgeState *m_state;
};

// A duckling in the globals' list.
struct SurfaceBridgeDuckling {
    SurfaceBridgeDuckling *m_next;
    ZUVPlugInEntry *m_instance;
};

struct SurfaceBridgeGlobals {
    ZUVPlugInEntry *m_master;
    SurfaceBridgeDuckling *m_ducklings;
    uint32_t m_ducklingCount;
    uint32_t m_masterFrame;
    ZUVPlugInEngine *m_engine;
    ZUVCSMutex m_lock; // recursive: the bundle's lock over roles, states and rings
    uint8_t m_lockValid;
};

static_assert(sizeof(SurfaceBridgeInitParams) == 28 && offsetof(SurfaceBridgeInitParams, m_path) == 20);
static_assert(sizeof(SurfaceBridgeTextureParams) == 32 && offsetof(SurfaceBridgeTextureParams, m_audioDataPtr) == 20);
static_assert(sizeof(SurfaceBridgeSendParams) == 16);
static_assert(sizeof(SurfaceBridgeLaunchParams) == 24 && offsetof(SurfaceBridgeLaunchParams, m_result) == 20);
static_assert(sizeof(SurfaceBridgeStringParams) == 8 && sizeof(SurfaceBridgeValueParams) == 4);
static_assert(sizeof(SurfaceBridgeAudioFormatParams) == 16);
static_assert(sizeof(SurfaceBridgeObserverParams) == 8 && sizeof(SurfaceBridgePortParams) == 8);
static_assert(sizeof(SurfaceBridgeMasterLocalsParams) == 16);
static_assert(sizeof(SurfaceBridgeTaskFinishedParams) == 12);
static_assert(sizeof(SurfaceBridgeMessageParams) == 28 && offsetof(SurfaceBridgeMessageParams, m_returnData) == 20);
static_assert(sizeof(SurfaceBridgeRingEntry) == 24 && sizeof(SurfaceBridgeUploadFormat) == 16);
static_assert(sizeof(SurfaceBridgeLocals) == 8);
static_assert(offsetof(SurfaceBridgeGlobals, m_lock) == 32 && sizeof(SurfaceBridgeGlobals) == 88);
