package com.quorvane.zwssock;

/**
 * The native methods of libwsbridge. Handles are the addresses of native
 * objects (0 for none); destroy, send, prepend and append take the object,
 * after which the handle is gone.
 */
public final class WsbridgeLibrary {
    private WsbridgeLibrary() {}

    public static native long ctxNew();
    public static native void ctxDestroy(long ctx);

    public static native long zwssockNewRouter(long ctx);
    public static native int zwssockBind(long router, String endpoint);
    public static native int zwssockUnbind(long router, String endpoint);
    public static native long zwssockRecv(long router);
    public static native long zwssockGetDataScoket(long router);
    public static native int zwssockSignal(long router);
    public static native int zwssockSend(long router, long msg);
    public static native void zwssockDestroy(long router);

    public static native int isInterrupted();

    public static native long zsockNew(int type);
    public static native void zsockDestroy(long socket);
    public static native long zsockNewPub(String endpoints);
    public static native long zsockNewSub(String endpoints, String subscribe);
    public static native long zsockNewReq(String endpoints);
    public static native long zsockNewRep(String endpoints);
    public static native long zsockNewDealer(String endpoints);
    public static native long zsockNewRouter(String endpoints);
    public static native long zsockNewPush(String endpoints);
    public static native long zsockNewPull(String endpoints);
    public static native long zsockNewXPub(String endpoints);
    public static native long zsockNewXSub(String endpoints);
    public static native long zsockNewPair(String endpoints);
    public static native long zsockNewStream(String endpoints);
    public static native int zsockBind(long socket, String endpoint);
    public static native int zsockUnbind(long socket, String endpoint);
    public static native int zsockConnect(long socket, String endpoint);
    public static native int zsockDisconnect(long socket, String endpoint);

    public static native long zmsgNew();
    public static native void zmsgDestroy(long msg);
    public static native long zmsgRecv(long socket);
    public static native int zmsgSend(long msg, long socket);
    public static native long zmsgPop(long msg);
    public static native int zmsgSize(long msg);
    public static native int zmsgPrepend(long msg, long frame);
    public static native int zmsgAppend(long msg, long frame);
    public static native int zmsgPushmem(long msg, byte[] data);
    public static native int zmsgAddmem(long msg, byte[] data);
    public static native int zmsgPushStr(long msg, String text);
    public static native int zmsgAddStr(long msg, String text);
    public static native boolean zmsgIs(long handle);

    public static native long zframeNew(byte[] data);
    public static native long zframeNewEmpty();
    public static native void zframeDestroy(long frame);
    public static native int zframeSend(long frame, long socket, int flags);
    public static native long zframeSize(long frame);
    public static native byte[] zframeData(long frame);
    public static native int zframeMore(long frame);
    public static native void zframeSetMore(long frame, int more);
    public static native boolean zframeIs(long handle);

    public static native long zpollerNewEmpty();
    public static native long zpollerNew(long reader);
    public static native void zpollerDestroy(long poller);
    public static native int zpollerAdd(long poller, long reader);
    public static native int zpollerRemove(long poller, long reader);
    public static native long zpollerWait(long poller, int timeout);
    public static native boolean zpollerExpired(long poller);
    public static native boolean zpollerTerminated(long poller);
}
