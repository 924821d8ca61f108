/* A C caller of the websocket router through libwsbridge's exported C
 * interface alone: it binds a router on loopback, says its port ("port N"),
 * checks that a signal wakes its reader, answers the first message of a
 * websocket client with "echo " and its text, and on the client's second
 * message unbinds and ends. Each step is reported on a line of its own;
 * the exit status is 0 when every step went as the interface says. */
#include "wsbridge/zwssock.h"

#include <stdio.h>
#include <string.h>

static int fail(const char *what) {
    printf("fail %s\n", what);
    fflush(stdout);
    return 1;
}

int main(void) {
    zctx_t *ctx = zctx_new();
    if (!ctx) return fail("zctx_new");
    zwssock_t *router = zwssock_new_router(ctx);
    if (!router) return fail("zwssock_new_router");
    const int port = zwssock_bind(router, "tcp://127.0.0.1:*");
    if (port <= 0) return fail("zwssock_bind");
    char endpoint[64];
    snprintf(endpoint, sizeof endpoint, "tcp://127.0.0.1:%d", port);

    if (zwssock_signal(router) != 0) return fail("zwssock_signal");
    if (zwssock_recv(router) != NULL) return fail("a signalled zwssock_recv");
    printf("port %d\n", port);
    fflush(stdout);

    zpoller_t *poller = zpoller_new(zwssock_handle(router), NULL);
    if (!poller || zpoller_wait(poller, 60000) != zwssock_handle(router)) return fail("zwssock_handle");
    zpoller_destroy(&poller);
    zmsg_t *message = zwssock_recv(router);
    if (!message || zmsg_size(message) != 2) return fail("zwssock_recv");
    zframe_t *identity = zmsg_pop(message);
    char *text = zmsg_popstr(message);
    zmsg_destroy(&message);
    zmsg_t *reply = zmsg_new();
    zmsg_append(reply, &identity);
    zmsg_addstrf(reply, "echo %s", text ? text : "");
    zstr_free(&text);
    if (zwssock_send(router, &reply) != 0 || reply != NULL) return fail("zwssock_send");

    message = zwssock_recv(router);
    if (!message) return fail("the second zwssock_recv");
    zmsg_destroy(&message);
    if (zwssock_unbind(router, endpoint) != 0) return fail("zwssock_unbind");
    if (zwssock_unbind(router, endpoint) != -1) return fail("a second zwssock_unbind");
    zwssock_destroy(&router);
    if (router != NULL) return fail("zwssock_destroy");
    zctx_destroy(&ctx);
    printf("done\n");
    fflush(stdout);
    return 0;
}
