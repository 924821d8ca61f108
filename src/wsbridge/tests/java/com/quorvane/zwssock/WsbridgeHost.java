package com.quorvane.zwssock;

import static com.quorvane.zwssock.WsbridgeLibrary.*;

import java.io.ByteArrayOutputStream;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.WebSocket;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CompletionStage;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

/**
 * Drives libwsbridge from Java: each check prints "ok <name>" or
 * "fail <name>: <reason>", and the run ends with "done".
 * Usage: WsbridgeHost <path of libwsbridge>
 */
public final class WsbridgeHost {
    private static final int ZMQ_PAIR = 0, ZMQ_SUB = 2, ZMQ_PULL = 7;
    private static final int ZFRAME_MORE = 1;
    private static final long WAIT_SECONDS = 10;

    private interface Check {
        void run() throws Exception;
    }

    private static void check(String name, Check check) {
        try {
            check.run();
            System.out.println("ok " + name);
        } catch (Throwable failure) {
            System.out.println("fail " + name + ": " + failure);
        }
        System.out.flush();
    }

    private static void expect(boolean condition, String what) {
        if (!condition) throw new AssertionError(what);
    }

    private static byte[] bytes(String text) {
        return text.getBytes(StandardCharsets.UTF_8);
    }

    private static String popText(long msg) {
        long frame = zmsgPop(msg);
        expect(frame != 0, "a frame to pop");
        String text = new String(zframeData(frame), StandardCharsets.UTF_8);
        zframeDestroy(frame);
        return text;
    }

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        check("frameData", WsbridgeHost::frameData);
        check("inprocMessage", WsbridgeHost::inprocMessage);
        check("pollerExpires", WsbridgeHost::pollerExpires);
        check("pollerReaders", WsbridgeHost::pollerReaders);
        check("messageBuilding", WsbridgeHost::messageBuilding);
        check("socketConstructors", WsbridgeHost::socketConstructors);
        check("percentEndpoint", WsbridgeHost::percentEndpoint);
        check("routerEcho", WsbridgeHost::routerEcho);
        check("routerClosesViolators", WsbridgeHost::routerClosesViolators);
        check("routerSignalAndUnbind", WsbridgeHost::routerSignalAndUnbind);
        check("zeroHandles", WsbridgeHost::zeroHandles);
        System.out.println("done");
        System.out.flush();
    }

    private static void frameData() {
        long empty = zframeNewEmpty();
        byte[] none = zframeData(empty);
        expect(none != null && none.length == 0, "an empty array for an empty frame");
        expect(zframeSize(empty) == 0, "size 0");
        zframeDestroy(empty);

        byte[] source = {1, 2, 3, 4, 5};
        long frame = zframeNew(source);
        source[0] = 9; // the frame holds a copy
        byte[] data = zframeData(frame);
        expect(Arrays.equals(data, new byte[] {1, 2, 3, 4, 5}), "the frame's bytes: " + Arrays.toString(data));
        expect(zframeData(frame) != data, "a new array on every call");
        expect(zframeSize(frame) == 5, "size 5");
        expect(zframeIs(frame) && !zmsgIs(frame), "a frame is a frame only");
        zframeDestroy(frame);
    }

    private static void inprocMessage() {
        long bound = zsockNewPair("@inproc://host-pair");
        long connected = zsockNewPair(">inproc://host-pair");
        expect(bound != 0 && connected != 0, "two pair sockets");
        long msg = zmsgNew();
        expect(zmsgAddStr(msg, "hello") == 0 && zmsgAddStr(msg, "world") == 0, "two strings added");
        expect(zmsgSize(msg) == 2, "two frames before sending");
        expect(zmsgSend(msg, bound) == 0, "sent");
        long received = zmsgRecv(connected);
        expect(received != 0 && zmsgIs(received), "a message received");
        expect(zmsgSize(received) == 2, "two frames received");
        expect(popText(received).equals("hello") && popText(received).equals("world"), "the strings in order");
        expect(zmsgSize(received) == 0, "nothing left");
        zmsgDestroy(received);
        zsockDestroy(connected);
        zsockDestroy(bound);
    }

    private static void pollerExpires() {
        long reader = zsockNewPull("@inproc://host-quiet");
        long poller = zpollerNew(reader);
        long started = System.nanoTime();
        long which = zpollerWait(poller, 100);
        long waitedMs = (System.nanoTime() - started) / 1_000_000;
        expect(which == 0, "no reader");
        expect(zpollerExpired(poller), "expired");
        expect(!zpollerTerminated(poller), "not terminated");
        expect(waitedMs >= 50, "waited for the time-out, " + waitedMs + " ms");
        zpollerDestroy(poller);
        zsockDestroy(reader);
    }

    private static void pollerReaders() {
        long reader = zsockNewPair("@inproc://host-readers");
        long writer = zsockNewPair(">inproc://host-readers");
        long poller = zpollerNewEmpty();
        expect(zpollerAdd(poller, reader) == 0, "reader added");
        long frame = zframeNew(bytes("x"));
        expect(zframeSend(frame, writer, 0) == 0, "frame sent");
        expect(zpollerWait(poller, 5000) == reader, "the reader is ready");
        long msg = zmsgRecv(reader);
        expect(popText(msg).equals("x"), "the frame's text");
        zmsgDestroy(msg);
        expect(zpollerRemove(poller, reader) == 0, "reader removed");
        expect(zpollerWait(poller, 10) == 0 && zpollerExpired(poller), "nothing to wait for");
        zpollerDestroy(poller);
        zsockDestroy(writer);
        zsockDestroy(reader);
    }

    private static void messageBuilding() {
        long msg = zmsgNew();
        expect(zmsgAddStr(msg, "c") == 0, "addstr");
        expect(zmsgAddmem(msg, bytes("d")) == 0, "addmem");
        expect(zmsgPushStr(msg, "b") == 0, "pushstr");
        expect(zmsgPushmem(msg, bytes("a")) == 0, "pushmem");
        expect(zmsgAppend(msg, zframeNew(bytes("e"))) == 0, "append");
        expect(zmsgPrepend(msg, zframeNew(bytes("0"))) == 0, "prepend");
        StringBuilder order = new StringBuilder();
        while (zmsgSize(msg) > 0) order.append(popText(msg));
        expect(order.toString().equals("0abcde"), "frames in order: " + order);
        zmsgDestroy(msg);

        long frame = zframeNewEmpty();
        expect(zframeMore(frame) == 0, "no more flag on a new frame");
        zframeSetMore(frame, 1);
        expect(zframeMore(frame) == 1, "more flag set");
        zframeDestroy(frame);

        // A frame sent with ZFRAME_MORE arrives with the next one as one message.
        long a = zsockNewPair("@inproc://host-more");
        long b = zsockNewPair(">inproc://host-more");
        expect(zframeSend(zframeNew(bytes("first")), a, ZFRAME_MORE) == 0, "first part");
        expect(zframeSend(zframeNew(bytes("second")), a, 0) == 0, "last part");
        long received = zmsgRecv(b);
        expect(zmsgSize(received) == 2, "one message of two frames");
        zmsgDestroy(received);
        zsockDestroy(b);
        zsockDestroy(a);
    }

    private static void socketConstructors() {
        long[] sockets = {
            zsockNew(ZMQ_PAIR), zsockNewPub("@inproc://host-pub"), zsockNewSub(">inproc://host-pub", "topic"),
            zsockNewReq(null), zsockNewRep(null), zsockNewDealer(null), zsockNewRouter(null), zsockNewPush(null),
            zsockNewPull(null), zsockNewXPub(null), zsockNewXSub(null), zsockNewPair(null), zsockNewStream(null),
        };
        for (int i = 0; i < sockets.length; i++) expect(sockets[i] != 0, "socket " + i + " made");
        // A subscriber gets the subscribed topic only.
        long pub = sockets[1], sub = sockets[2];
        long poller = zpollerNew(sub);
        long received = 0;
        for (int attempt = 0; attempt < 100 && received == 0; attempt++) {
            long other = zmsgNew();
            zmsgAddStr(other, "other");
            zmsgSend(other, pub);
            long wanted = zmsgNew();
            zmsgAddStr(wanted, "topic text");
            zmsgSend(wanted, pub);
            if (zpollerWait(poller, 50) == sub) received = zmsgRecv(sub);
        }
        expect(received != 0, "the subscriber got a message");
        expect(popText(received).equals("topic text"), "the subscribed topic only");
        zmsgDestroy(received);
        zpollerDestroy(poller);
        long typed = zsockNew(ZMQ_SUB);
        expect(typed != 0, "a socket of a type number");
        zsockDestroy(typed);
        for (long socket : sockets) zsockDestroy(socket);
    }

    private static void percentEndpoint() {
        long socket = zsockNewPair(null);
        expect(zsockBind(socket, "tcp://127.0.0.1:%") == -1, "a malformed endpoint fails");
        expect(zsockConnect(socket, "tcp://127.0.0.1:%") == -1, "and cannot be connected to");
        // Percent signs reach ZeroMQ as written.
        expect(zsockBind(socket, "inproc://host%s%n%d") == 0, "an inproc name with percent signs binds");
        long peer = zsockNewPair(null);
        expect(zsockConnect(peer, "inproc://host%s%n%d") == 0, "and is connected to by the same name");
        long msg = zmsgNew();
        zmsgAddStr(msg, "through");
        expect(zmsgSend(msg, peer) == 0, "sent");
        long received = zmsgRecv(socket);
        expect(received != 0 && popText(received).equals("through"), "received");
        zmsgDestroy(received);
        expect(zsockDisconnect(peer, "inproc://host%s%n%d") == 0, "disconnected");
        expect(zsockUnbind(socket, "inproc://host%s%n%d") == 0, "unbound");
        zsockDestroy(peer);
        zsockDestroy(socket);

        long ctx = ctxNew();
        long router = zwssockNewRouter(ctx);
        expect(zwssockBind(router, "tcp://127.0.0.1:%") == -1, "the router refuses a single percent sign");
        expect(zwssockBind(router, "%") == -1, "and a bare one");
        zwssockDestroy(router);
        ctxDestroy(ctx);
    }

    /** A websocket client on the router that keeps what it receives. */
    private static final class Client implements WebSocket.Listener {
        final BlockingQueue<byte[]> received = new LinkedBlockingQueue<>();
        final CompletableFuture<Integer> closed = new CompletableFuture<>();
        private final ByteArrayOutputStream partial = new ByteArrayOutputStream();
        WebSocket socket;

        static Client connect(HttpClient http, int port) {
            Client client = new Client();
            client.socket = http.newWebSocketBuilder()
                                .subprotocols("ZWS1.0")
                                .buildAsync(URI.create("ws://127.0.0.1:" + port + "/"), client)
                                .join();
            return client;
        }

        void send(int lead, String text) {
            byte[] body = bytes(text);
            ByteBuffer message = ByteBuffer.allocate(body.length + 1);
            message.put((byte) lead).put(body).flip();
            socket.sendBinary(message, true).join();
        }

        byte[] next() throws InterruptedException {
            byte[] message = received.poll(WAIT_SECONDS, TimeUnit.SECONDS);
            expect(message != null, "a message from the router");
            return message;
        }

        boolean waitClosed() {
            try {
                closed.get(WAIT_SECONDS, TimeUnit.SECONDS);
                return true;
            } catch (Exception notClosed) {
                return false;
            }
        }

        @Override
        public CompletionStage<?> onBinary(WebSocket webSocket, ByteBuffer data, boolean last) {
            byte[] chunk = new byte[data.remaining()];
            data.get(chunk);
            partial.write(chunk, 0, chunk.length);
            if (last) {
                received.add(partial.toByteArray());
                partial.reset();
            }
            webSocket.request(1);
            return null;
        }

        @Override
        public CompletionStage<?> onClose(WebSocket webSocket, int statusCode, String reason) {
            closed.complete(statusCode);
            return null;
        }

        @Override
        public void onError(WebSocket webSocket, Throwable error) {
            closed.complete(-1);
        }
    }

    private static int freeLoopbackPort() throws Exception {
        try (ServerSocket probe = new ServerSocket(0, 1, InetAddress.getByName("127.0.0.1"))) {
            return probe.getLocalPort();
        }
    }

    /** The router answering every message with [identity, "echo"] until stopped. */
    private static final class Echo implements AutoCloseable {
        final long ctx = ctxNew();
        final long router = zwssockNewRouter(ctx);
        final int port;
        final BlockingQueue<String> seen = new LinkedBlockingQueue<>();
        private volatile boolean running = true;
        private final Thread thread;

        Echo() throws Exception {
            expect(ctx != 0 && router != 0, "a router");
            int wanted = freeLoopbackPort();
            port = zwssockBind(router, "tcp://127.0.0.1:" + wanted);
            expect(port == wanted, "bound to the port asked for: " + port);
            thread = new Thread(this::serve);
            thread.start();
        }

        private void serve() {
            long poller = zpollerNew(zwssockGetDataScoket(router));
            while (running) {
                if (zpollerWait(poller, 50) == 0) continue;
                long msg = zwssockRecv(router);
                if (msg == 0) continue;
                long identity = zmsgPop(msg);
                List<String> frames = new ArrayList<>();
                while (zmsgSize(msg) > 0) frames.add(popText(msg));
                zmsgDestroy(msg);
                seen.add(String.join(",", frames));
                long reply = zmsgNew();
                zmsgAppend(reply, identity);
                zmsgAddStr(reply, "echo");
                zwssockSend(router, reply);
            }
            zpollerDestroy(poller);
        }

        String nextSeen() throws InterruptedException {
            String frames = seen.poll(WAIT_SECONDS, TimeUnit.SECONDS);
            expect(frames != null, "a message at the router");
            return frames;
        }

        @Override
        public void close() {
            running = false;
            boolean interrupted = false;
            while (thread.isAlive()) {
                try {
                    thread.join();
                } catch (InterruptedException again) {
                    interrupted = true;
                }
            }
            if (interrupted) Thread.currentThread().interrupt();
            zwssockDestroy(router);
            ctxDestroy(ctx);
        }
    }

    private static final byte[] ECHO = {0, 'e', 'c', 'h', 'o'};

    private static void routerEcho() throws Exception {
        long ctx = ctxNew();
        long router = zwssockNewRouter(ctx);
        int wanted = freeLoopbackPort();
        expect(zwssockBind(router, "tcp://127.0.0.1:" + wanted) == wanted, "bound");
        HttpClient http = HttpClient.newHttpClient();
        Client client = Client.connect(http, wanted);
        expect("ZWS1.0".equals(client.socket.getSubprotocol()), "subprotocol " + client.socket.getSubprotocol());
        client.send(1, "a");
        client.send(0, "b");

        long poller = zpollerNew(zwssockGetDataScoket(router));
        expect(zpollerWait(poller, 10000) == zwssockGetDataScoket(router), "the router's pipe is readable");
        long msg = zwssockRecv(router);
        expect(msg != 0 && zmsgSize(msg) == 3, "[identity, a, b]");
        long identity = zmsgPop(msg);
        expect(zframeSize(identity) > 0, "an identity");
        expect(popText(msg).equals("a") && popText(msg).equals("b"), "the frames a and b");
        zmsgDestroy(msg);

        long reply = zmsgNew();
        zmsgAppend(reply, identity);
        zmsgAddStr(reply, "echo");
        expect(zwssockSend(router, reply) == 0, "reply sent");
        byte[] echoed = client.next();
        expect(Arrays.equals(echoed, ECHO), "\"echo\" led by 0: " + Arrays.toString(echoed));

        client.socket.sendClose(WebSocket.NORMAL_CLOSURE, "").join();
        zpollerDestroy(poller);
        zwssockDestroy(router);
        ctxDestroy(ctx);
    }

    private static void routerClosesViolators() throws Exception {
        try (Echo echo = new Echo()) {
            HttpClient http = HttpClient.newHttpClient();
            Client good = Client.connect(http, echo.port);
            good.send(0, "before");
            expect(echo.nextSeen().equals("before"), "the good client is heard");
            expect(Arrays.equals(good.next(), ECHO), "and answered");

            Client badLead = Client.connect(http, echo.port);
            badLead.send(2, "x");
            expect(badLead.waitClosed(), "a message led by 2 closes its client");

            Client tooMany = Client.connect(http, echo.port);
            for (int i = 0; i < 1001; i++) tooMany.send(1, "f");
            expect(tooMany.waitClosed(), "1,001 frames close their client");

            Client thousand = Client.connect(http, echo.port);
            for (int i = 0; i < 999; i++) thousand.send(1, "");
            thousand.send(0, "last");
            expect(echo.nextSeen().equals(",".repeat(999) + "last"), "1,000 frames pass");
            expect(Arrays.equals(thousand.next(), ECHO), "and are answered");

            good.send(0, "after");
            expect(echo.nextSeen().equals("after"), "the good client is still heard");
            expect(Arrays.equals(good.next(), ECHO), "and answered");
            expect(echo.seen.isEmpty(), "nothing of the closed clients reached the router");
        }
    }

    private static void routerSignalAndUnbind() throws Exception {
        long ctx = ctxNew();
        long router = zwssockNewRouter(ctx);
        ctxDestroy(ctx); // the router does not need its context record afterwards
        expect(zwssockBind(router, "tcp://127.0.0.1:*") > 0, "bound to a free port");
        int port = freeLoopbackPort();
        String endpoint = "tcp://127.0.0.1:" + port;
        expect(zwssockBind(router, endpoint) == port, "bound");
        expect(zwssockBind(router, endpoint) == -1, "not twice");

        expect(zwssockSignal(router) == 0, "signalled");
        long poller = zpollerNew(zwssockGetDataScoket(router));
        expect(zpollerWait(poller, 10000) != 0, "the signal wakes the poller");
        expect(zwssockRecv(router) == 0, "and is received as no message");
        zpollerDestroy(poller);

        HttpClient http = HttpClient.newHttpClient();
        Client client = Client.connect(http, port);
        expect(zwssockUnbind(router, endpoint) == 0, "unbound");
        expect(client.waitClosed(), "its client is closed");
        expect(zwssockUnbind(router, endpoint) == -1, "not bound any more");
        boolean refused = false;
        try {
            Client.connect(http, port);
        } catch (Exception expected) {
            refused = true;
        }
        expect(refused, "a new connection is refused");
        zwssockDestroy(router);
        expect(isInterrupted() == 0, "not interrupted");
    }

    private static void zeroHandles() {
        expect(zwssockNewRouter(0) == 0, "no router without a context");
        expect(zwssockBind(0, "tcp://127.0.0.1:*") == -1, "no bind without a router");
        expect(zwssockRecv(0) == 0 && zwssockSignal(0) == -1, "no receive or signal without a router");
        expect(zmsgSize(0) == 0 && zmsgPop(0) == 0 && !zmsgIs(0) && !zframeIs(0), "no message");
        expect(zframeData(0) == null && zframeSize(0) == 0, "no frame");
        expect(zsockBind(0, "inproc://none") == -1 && zmsgSend(0, 0) == -1, "no socket");
        long msg = zmsgNew();
        expect(zmsgAddStr(msg, null) == -1 && zmsgAddmem(msg, null) == -1, "no null text or bytes");
        zmsgDestroy(msg);
        zmsgDestroy(0);
        zframeDestroy(0);
        zsockDestroy(0);
        zpollerDestroy(0);
        zwssockDestroy(0);
        ctxDestroy(0);
    }
}
