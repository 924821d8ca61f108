// Named message ports between the processes of one user, in the manner of
// the system's message ports: a local port serves requests under a name, a
// remote port sends requests to the local port of that name and waits for
// each reply.
//
// A local port is a Unix-domain stream socket in "<user root>/Quorvane/
// MessagePorts" (ZUVFolders.h); the folder is made with mode 0700 and the
// socket with mode 0600. A folder that is not owned by this user or not 0700
// is refused, by servers and clients alike. The name is held through the port
// name server (ZUVPortNames.h): while a local port of a name lives, a second
// one, in this process or another, is refused; a socket file left behind by a
// server that died is replaced by the next server of its name. A server
// accepts only peers of its own user id (SO_PEERCRED), and a client only a
// server of its user id.
//
// Data objects are ZUVValueRefs of kind data. The server's callout gets the
// request data (valid during the call; retain it to keep it) and returns the
// reply data with a reference that the port releases after sending it, or
// null for none. A sender owns the reply data it receives and releases it.
//
// Threads: a local port serves its clients on the run loop its source was
// added to, and its callout runs there. A remote port watches its connection
// on the run loop of the thread that created it (common modes): when the
// server goes away, the port becomes invalid there and its invalidation
// callback runs there. A send runs the sender's run loop in the reply mode
// while it waits, so a port served on the sending thread still answers.
// Invalidating a port from another thread while one of its callouts runs waits
// until that callout has returned.
//
// Invalidation callbacks report only invalidations that come from outside:
// the server went away or its connection broke. ZUVMessagePortInvalidate calls
// none, and neither does a send that finds the server gone: that send answers
// kZUVMessagePortBecameInvalidError instead, so that every invalidation is
// reported exactly once.
#pragma once

#include "platform/base/ZUVValueRef.h"
#include "platform/base/zuv_export.h"

#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef struct ZUVMessagePort *ZUVMessagePortRef;

// The server's callout: the reply data for a request, or null.
typedef ZUVValueRef (*ZUVMessagePortCallBack)(ZUVMessagePortRef local, int32_t messageID, ZUVValueRef data,
                                              void *info);
typedef void (*ZUVMessagePortInvalidationCallBack)(ZUVMessagePortRef port, void *info);

// Results of ZUVMessagePortSendRequest.
enum {
    kZUVMessagePortSuccess = 0,
    kZUVMessagePortSendTimeout = -1,       // nothing of the request went out in time; the port stays valid
    kZUVMessagePortReceiveTimeout = -2,    // no reply in time; a late one is dropped; the port stays valid
    kZUVMessagePortIsInvalid = -3,         // the port was invalid (or was invalidated meanwhile by its owner or its watch)
    kZUVMessagePortTransportError = -4,    // not sent: a local port, data of another kind, or a send on this port already runs on this thread
    kZUVMessagePortBecameInvalidError = -5 // the server went away or broke the connection during this send
};

// A local port serving the name; null when the name is taken, not acceptable
// (empty, holding "/", starting with "."), too long for a socket path, or the
// folder is not private. info is handed to the callouts.
ZUV_EXPORT ZUVMessagePortRef ZUVMessagePortCreateLocal(const char *name, ZUVMessagePortCallBack callout, void *info);
// A remote port connected to the local port of that name; null when none serves it.
ZUV_EXPORT ZUVMessagePortRef ZUVMessagePortCreateRemote(const char *name, void *info);

ZUV_EXPORT ZUVMessagePortRef ZUVMessagePortRetain(ZUVMessagePortRef port);
// Releasing the last reference invalidates the port first. A callout holds a
// reference while it runs: an owner that goes away (with the info the
// callouts use) invalidates the port before it releases it.
ZUV_EXPORT void ZUVMessagePortRelease(ZUVMessagePortRef port);

ZUV_EXPORT int ZUVMessagePortIsValid(ZUVMessagePortRef port);
ZUV_EXPORT int ZUVMessagePortIsRemote(ZUVMessagePortRef port);
ZUV_EXPORT const char *ZUVMessagePortGetName(ZUVMessagePortRef port);
ZUV_EXPORT void *ZUVMessagePortGetInfo(ZUVMessagePortRef port);

ZUV_EXPORT void ZUVMessagePortSetInvalidationCallBack(ZUVMessagePortRef port,
                                                      ZUVMessagePortInvalidationCallBack callback);
// Ends the port for good: a local port gives its name up and closes its
// clients' connections; a remote port closes its connection. No callback.
ZUV_EXPORT void ZUVMessagePortInvalidate(ZUVMessagePortRef port);

// Sends a request and, with a reply mode, waits for the reply, running the
// calling thread's run loop in that mode meanwhile. sendTimeout bounds the
// sending, receiveTimeout the wait for the reply (seconds; negative counts as
// 0). Without a reply mode the request goes one way and its reply is dropped.
// *returnData (optional) gets the reply data or null. A request cut short
// when the time runs out leaves a broken connection: the port is invalidated
// and the send answers kZUVMessagePortBecameInvalidError.
ZUV_EXPORT int32_t ZUVMessagePortSendRequest(ZUVMessagePortRef remote, int32_t messageID, ZUVValueRef data,
                                             double sendTimeout, double receiveTimeout, const char *replyMode,
                                             ZUVValueRef *returnData);

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include "platform/base/RunLoop.h"

#include <memory>

namespace zuv {

// The run-loop source of a local port (the same one on every call): added to
// a run loop, the port serves its clients there. Null for a remote or
// invalidated port. The order of the system's call has no meaning here.
ZUV_EXPORT std::shared_ptr<RunLoopFdSource> createMessagePortRunLoopSource(ZUVMessagePortRef port, long order = 0);

// The folder of the local ports' sockets.
ZUV_EXPORT std::string messagePortFolder();

} // namespace zuv
#endif
