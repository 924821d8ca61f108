// zwssock: a ZeroMQ router whose peers are websocket clients (browsers)
// speaking ZWS 1.0: RFC 6455 with the subprotocol "ZWS1.0", each ZeroMQ
// frame one websocket message led by a byte, 1 when more frames follow and
// 0 for the last.
//
// Each router runs one agent thread that serves its websocket connections
// and a ZeroMQ pair pipe to the caller in one poll loop. A message received
// from a client reaches the caller as [client identity, frames...]; a
// message the caller sends as [identity, frames...] goes to that client (to
// nobody when the client has gone). Clients that break the protocol (a
// websocket message not led by 0 or 1, a ZeroMQ message of more than 1,000
// frames or 64 MiB) are disconnected; the router and its other clients go on.
//
// The calls on one router follow ZeroMQ's rule for sockets: one thread at a
// time sends and receives; bind, unbind and signal may come from any thread.
#pragma once

#include <czmq.h>

// The router's C interface is exported from libwsbridge beside its Java
// methods, so that C callers use the router as it stands here.
#define ZWSSOCK_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// The context a router is made in. CZMQ 4 keeps one ZeroMQ context per
// process (zsys); this record stands for it. A router does not keep it:
// the context may be destroyed while routers made in it live on.
typedef struct _zctx_t zctx_t;

// A new context record over CZMQ's process context; NULL when ZeroMQ
// cannot be set up.
ZWSSOCK_EXPORT zctx_t *zctx_new(void);
// Frees the record and clears the caller's reference.
ZWSSOCK_EXPORT void zctx_destroy(zctx_t **self_p);

typedef struct _zwssock_t zwssock_t;

// A new router with its agent thread; NULL for a null context or when the
// router cannot be set up.
ZWSSOCK_EXPORT zwssock_t *zwssock_new_router(zctx_t *ctx);
// Disconnects every client, ends the agent and frees the router.
ZWSSOCK_EXPORT void zwssock_destroy(zwssock_t **self_p);

// Listens on "tcp://<address>:<port>": the address is an IPv4 or IPv6
// address (IPv6 in brackets) or "*" for every interface; the port "*" or
// "0" takes a free port. Answers the port, or -1 for an endpoint of
// another form or one that cannot be bound.
ZWSSOCK_EXPORT int zwssock_bind(zwssock_t *self, const char *endpoint);
// Stops listening on an endpoint as bound (or as resolved, for "*" ports);
// its clients are disconnected. 0, or -1 when it is not bound.
ZWSSOCK_EXPORT int zwssock_unbind(zwssock_t *self, const char *endpoint);

// Sends [identity, frames...] to a client; takes the message and clears the
// caller's reference. 0, or -1 when the message could not be passed on.
ZWSSOCK_EXPORT int zwssock_send(zwssock_t *self, zmsg_t **msg_p);
// The next [identity, frames...] from a client, waiting for it; NULL when
// interrupted or woken by zwssock_signal.
ZWSSOCK_EXPORT zmsg_t *zwssock_recv(zwssock_t *self);
// The caller's end of the pipe (a zsock_t), readable when zwssock_recv has
// something: for zpoller.
ZWSSOCK_EXPORT void *zwssock_handle(zwssock_t *self);
// Wakes the reader of the router's handle: the next zwssock_recv answers
// NULL. 0, or -1 when the agent is gone.
ZWSSOCK_EXPORT int zwssock_signal(zwssock_t *self);

#ifdef __cplusplus
}
#endif
