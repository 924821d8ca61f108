// The state of one controlled VDCP port: the frame being answered, the reply
// being built, the two port status bytes, the walk through the clip list, and
// the callbacks through which the owner reads and writes the line and answers
// for its clips. Every callback gets the user data and the listener last.
//
// One listener is used by one thread at a time.
#pragma once

#include "preview/devices/VDCP/vdcp.h"

struct vdcpListener;

typedef int (*vdcpReadBytesCallback)(uint8_t *buffer, int count, void *userData, vdcpListener *listener);
typedef int (*vdcpWriteBytesCallback)(const uint8_t *buffer, int count, void *userData, vdcpListener *listener);
typedef int (*vdcpIDRequestCallback)(const char *clipID, void *userData, vdcpListener *listener);
typedef int (*vdcpIDCountCallback)(uint16_t *outCount, void *userData, vdcpListener *listener);
// outID holds outSize bytes; the text is cut to fit and terminated.
typedef int (*vdcpIDAtIndexCallback)(char *outID, size_t outSize, uint16_t index, void *userData,
                                     vdcpListener *listener);
typedef int (*vdcpIDSizeCallback)(const char *clipID, int *outFrames, int *outSeconds, int *outMinutes,
                                  int *outHours, void *userData, vdcpListener *listener);
typedef int (*vdcpPositionCallback)(int *outFrames, int *outSeconds, int *outMinutes, int *outHours, void *userData,
                                    vdcpListener *listener);

struct vdcpListener {
    uint8_t *request;  // the frame being answered, STX first
    uint8_t *response; // where replies are built
    uint8_t requestBuffer[kVDCPFrameBufferSize];
    uint8_t responseBuffer[kVDCPFrameBufferSize];
    uint8_t portStatus1; // 0x01 after initialisation
    uint8_t portStatus2;
    int16_t idListRemaining; // clips that follow the one last sent; negative past the end
    uint16_t idListIndex;
    void *userData;
    vdcpReadBytesCallback readBytes;
    vdcpWriteBytesCallback writeBytes;
    vdcpIDRequestCallback idRequest;
    vdcpIDCountCallback idCount;
    vdcpIDAtIndexCallback idAtIndex;
    vdcpIDSizeCallback idSize;
    vdcpPositionCallback position;
};

ZUV_EXPORT int vdcpListener_init(vdcpListener *listener, void *userData);
ZUV_EXPORT int vdcpListener_setUserData(vdcpListener *listener, void *userData);
ZUV_EXPORT int vdcpListener_setReadBytesCallback(vdcpListener *listener, vdcpReadBytesCallback callback);
ZUV_EXPORT int vdcpListener_setWriteBytesCallback(vdcpListener *listener, vdcpWriteBytesCallback callback);
ZUV_EXPORT int vdcpListener_setIDRequestCallback(vdcpListener *listener, vdcpIDRequestCallback callback);
ZUV_EXPORT int vdcpListener_setIDCountCallback(vdcpListener *listener, vdcpIDCountCallback callback);
ZUV_EXPORT int vdcpListener_setIDAtIndexCallback(vdcpListener *listener, vdcpIDAtIndexCallback callback);
ZUV_EXPORT int vdcpListener_setIDSizeCallback(vdcpListener *listener, vdcpIDSizeCallback callback);
ZUV_EXPORT int vdcpListener_setPositionCallback(vdcpListener *listener, vdcpPositionCallback callback);

// Reads frames through the read callback until one passes the checks (bad
// frames are logged and dropped); 0 with the frame in the request buffer, or
// the read callback's failure, which ends the wait.
ZUV_EXPORT int vdcpListener_readFrame(vdcpListener *listener);

// Passes the reply in the response buffer (BC + 3 bytes) to the write callback.
ZUV_EXPORT int vdcpListener_writeResponse(vdcpListener *listener);
ZUV_EXPORT int vdcpListener_ackCommand(vdcpListener *listener, int ackFlag);
ZUV_EXPORT int vdcpListener_initOpenPortResponse(vdcpListener *listener);
ZUV_EXPORT int vdcpListener_respondOpenPort(vdcpListener *listener);
ZUV_EXPORT int vdcpListener_initPositionRequestResponse(vdcpListener *listener);
ZUV_EXPORT int vdcpListener_respondPositionRequest(vdcpListener *listener);
// Cues the clip named in the request (a variable ID with the flag, else a
// short ID) and acknowledges the request whether or not it was cued.
ZUV_EXPORT int vdcpListener_respondPlayCueCommand(vdcpListener *listener, int varIDFlag);

// The sense replies of the device, each answering the current request:
// the first (CMD-2 0x11) or next (0x02) clip of the list, the status (0x05),
// a clip's duration (0x14) and the fixed reply to 0x16.
ZUV_EXPORT int vdcpListener_respondIDList(vdcpListener *listener, int first, int varIDFlag);
ZUV_EXPORT int vdcpListener_respondStatus(vdcpListener *listener);
ZUV_EXPORT int vdcpListener_respondIDSize(vdcpListener *listener, int varIDFlag);
ZUV_EXPORT int vdcpListener_respondFixedSense16(vdcpListener *listener);
