// The native methods of the Java class com.quorvane.zwssock.WsbridgeLibrary:
// thin bindings of CZMQ and the websocket router. Native objects travel to
// Java as handles (the object's address in a long; 0 for none); Java owns
// them and ends them with the matching destroy method. Destroy and send
// methods work on a copy of the handle: afterwards the Java side treats its
// handle as gone (a sent or added message or frame belongs to CZMQ).
//
// A 0 handle, a null string or a null array is answered as a failure (-1,
// 0, false or null) instead of reaching CZMQ, which would stop the process.
#include "wsbridge/zwssock.h"

#include <czmq.h>
#include <jni.h>

#include <climits>
#include <cstdint>

// Opens the definition of one native method; the body follows at the place of use. The JVM finds
// the function by its exported name, so the method part must match the Java declaration letter for
// letter, and extern "C" keeps C++ from altering it. An underscore in a Java method name would
// have to be written as _1 here.
#define WSBRIDGE_NATIVE(type, method) extern "C" JNIEXPORT type JNICALL Java_com_quorvane_zwssock_WsbridgeLibrary_##method

namespace {

// The step through intptr_t gives the number the width of a pointer before it becomes one. Nothing
// checks that the handle belongs to a T: the caller picks the type, and 0 becomes a null pointer.
template <typename T> T *object(jlong handle) { return reinterpret_cast<T *>(static_cast<intptr_t>(handle)); }

// A null pointer becomes 0, so a constructor that fails or a receive that yields nothing reaches
// Java as 0 with no test of its own.
jlong handle(const void *object) { return static_cast<jlong>(reinterpret_cast<intptr_t>(object)); }

// The modified UTF-8 form of a Java string for the length of one call.
class JavaText {
  public:
    // get() is null for a null string and also when the JVM cannot supply the characters. Modified
    // UTF-8 writes U+0000 as two non-zero bytes, so the text has no terminator in its middle.
    JavaText(JNIEnv *env, jstring text) : env_(env), text_(text), chars_(text ? env->GetStringUTFChars(text, nullptr) : nullptr) {}
    ~JavaText() {
        if (chars_) env_->ReleaseStringUTFChars(text_, chars_);
    }
    // A copy would release the same characters a second time.
    JavaText(const JavaText &) = delete;
    JavaText &operator=(const JavaText &) = delete;
    const char *get() const { return chars_; }

  private:
    JNIEnv *env_;
    jstring text_;
    const char *chars_;
};

// The elements of a Java byte array for the length of one call, released
// without copying back.
class JavaBytes {
  public:
    // The initialisers run in the order the members are declared, so bytes_ must stay declared
    // before size_, which reads it. A null array leaves the size at 0 and makes no JNI call.
    JavaBytes(JNIEnv *env, jbyteArray array)
        : env_(env), array_(array), bytes_(array ? env->GetByteArrayElements(array, nullptr) : nullptr),
          size_(bytes_ ? size_t(env->GetArrayLength(array)) : 0) {}
    ~JavaBytes() {
        if (bytes_) env_->ReleaseByteArrayElements(array_, bytes_, JNI_ABORT);
    }
    JavaBytes(const JavaBytes &) = delete;
    JavaBytes &operator=(const JavaBytes &) = delete;
    // Separates a missing array from an empty one: size() is 0 for both, but an empty array is
    // acceptable content for a frame.
    bool valid() const { return bytes_ != nullptr; }
    const void *data() const { return bytes_; }
    size_t size() const { return size_; }

  private:
    JNIEnv *env_;
    jbyteArray array_;
    jbyte *bytes_;
    size_t size_;
};

// Calls destroy(&copy) on a copy of the handle.
template <typename T> void destroyCopy(jlong h, void (*destroy)(T **)) {
    // CZMQ's destroy functions set the caller's pointer to null. Here that clears the local copy
    // alone, and the long in Java keeps its old value. T follows from the function passed:
    // zmsg_destroy makes it zmsg_t.
    T *copy = object<T>(h);
    if (copy) destroy(&copy);
}

// destroyCopy needs a plain function to point to, which a function-like macro cannot be.
void destroySocket(zsock_t **socket) { zsock_destroy(socket); } // the macro records this library's source location

} // namespace

// ---- context and websocket router ----

WSBRIDGE_NATIVE(jlong, ctxNew)(JNIEnv *, jclass) { return handle(zctx_new()); }

WSBRIDGE_NATIVE(void, ctxDestroy)(JNIEnv *, jclass, jlong ctx) { destroyCopy(ctx, zctx_destroy); }

WSBRIDGE_NATIVE(jlong, zwssockNewRouter)(JNIEnv *, jclass, jlong ctx) { return handle(zwssock_new_router(object<zctx_t>(ctx))); }

WSBRIDGE_NATIVE(jint, zwssockBind)(JNIEnv *env, jclass, jlong router, jstring endpoint) {
    // The text lives until the method returns, so the characters stay valid for the whole call and
    // are released on each path, the failing one included.
    JavaText text(env, endpoint);
    return router && text.get() ? zwssock_bind(object<zwssock_t>(router), text.get()) : -1;
}

WSBRIDGE_NATIVE(jint, zwssockUnbind)(JNIEnv *env, jclass, jlong router, jstring endpoint) {
    JavaText text(env, endpoint);
    return router && text.get() ? zwssock_unbind(object<zwssock_t>(router), text.get()) : -1;
}

WSBRIDGE_NATIVE(jlong, zwssockRecv)(JNIEnv *, jclass, jlong router) {
    // Java sees 0 both for a missing router and for a receive that returned null.
    return router ? handle(zwssock_recv(object<zwssock_t>(router))) : 0;
}

// The spelling is part of the exported symbol, so it can change only together with the Java
// declaration.
WSBRIDGE_NATIVE(jlong, zwssockGetDataScoket)(JNIEnv *, jclass, jlong router) {
    return router ? handle(zwssock_handle(object<zwssock_t>(router))) : 0;
}

WSBRIDGE_NATIVE(jint, zwssockSignal)(JNIEnv *, jclass, jlong router) {
    return router ? zwssock_signal(object<zwssock_t>(router)) : -1;
}

WSBRIDGE_NATIVE(jint, zwssockSend)(JNIEnv *, jclass, jlong router, jlong msg) {
    zmsg_t *copy = object<zmsg_t>(msg);
    // The message is tested before the router: without a message there is nothing to send or to
    // free, whereas a missing router still leaves a message to destroy.
    if (!copy) return -1;
    if (!router) {
        zmsg_destroy(&copy); // the message is the library's once handed over
        return -1;
    }
    return zwssock_send(object<zwssock_t>(router), &copy);
}

WSBRIDGE_NATIVE(void, zwssockDestroy)(JNIEnv *, jclass, jlong router) { destroyCopy(router, zwssock_destroy); }

// CZMQ's global flag, which its signal handler sets on an interrupt or termination signal. A Java
// loop can poll it to learn that it should end.
WSBRIDGE_NATIVE(jint, isInterrupted)(JNIEnv *, jclass) { return zsys_interrupted; }

// ---- sockets ----

WSBRIDGE_NATIVE(jlong, zsockNew)(JNIEnv *, jclass, jint type) { return handle(zsock_new(type)); }

WSBRIDGE_NATIVE(void, zsockDestroy)(JNIEnv *, jclass, jlong socket) { destroyCopy(socket, destroySocket); }

// The constructors of one socket type each take the endpoint list ("@" binds,
// ">" connects; null for none) and record this library's source location.
#define WSBRIDGE_SOCKET_CONSTRUCTOR(method, constructor)                                                               \
    WSBRIDGE_NATIVE(jlong, method)(JNIEnv * env, jclass, jstring endpoints) {                                          \
        JavaText text(env, endpoints);                                                                                 \
        return handle(constructor(text.get()));                                                                        \
    }

// For these constructors a null string is no failure: get() passes the null on, and the socket
// starts without endpoints. An endpoint that cannot be attached makes the constructor return null,
// hence 0 in Java.
WSBRIDGE_SOCKET_CONSTRUCTOR(zsockNewPub, zsock_new_pub)
WSBRIDGE_SOCKET_CONSTRUCTOR(zsockNewReq, zsock_new_req)
WSBRIDGE_SOCKET_CONSTRUCTOR(zsockNewRep, zsock_new_rep)
WSBRIDGE_SOCKET_CONSTRUCTOR(zsockNewDealer, zsock_new_dealer)
WSBRIDGE_SOCKET_CONSTRUCTOR(zsockNewRouter, zsock_new_router)
WSBRIDGE_SOCKET_CONSTRUCTOR(zsockNewPush, zsock_new_push)
WSBRIDGE_SOCKET_CONSTRUCTOR(zsockNewPull, zsock_new_pull)
WSBRIDGE_SOCKET_CONSTRUCTOR(zsockNewXPub, zsock_new_xpub)
WSBRIDGE_SOCKET_CONSTRUCTOR(zsockNewXSub, zsock_new_xsub)
WSBRIDGE_SOCKET_CONSTRUCTOR(zsockNewPair, zsock_new_pair)
WSBRIDGE_SOCKET_CONSTRUCTOR(zsockNewStream, zsock_new_stream)

WSBRIDGE_NATIVE(jlong, zsockNewSub)(JNIEnv *env, jclass, jstring endpoints, jstring subscribe) {
    // SUB has a function of its own because it takes a second string, the prefix that wanted
    // messages start with. Both strings are held until the constructor returns.
    JavaText text(env, endpoints);
    JavaText topic(env, subscribe);
    return handle(zsock_new_sub(text.get(), topic.get()));
}

// The endpoint reaches ZeroMQ as written: it is the argument of "%s", never
// a format of its own.
#define WSBRIDGE_SOCKET_ENDPOINT_CALL(method, call)                                                                    \
    WSBRIDGE_NATIVE(jint, method)(JNIEnv * env, jclass, jlong socket, jstring endpoint) {                              \
        JavaText text(env, endpoint);                                                                                  \
        return socket && text.get() ? call(object<zsock_t>(socket), "%s", text.get()) : -1;                            \
    }

// For a tcp endpoint zsock_bind returns the port it bound, which tells Java the number when the
// endpoint left the choice open. Success is therefore any result other than -1, not just 0.
WSBRIDGE_SOCKET_ENDPOINT_CALL(zsockBind, zsock_bind)
WSBRIDGE_SOCKET_ENDPOINT_CALL(zsockUnbind, zsock_unbind)
WSBRIDGE_SOCKET_ENDPOINT_CALL(zsockConnect, zsock_connect)
WSBRIDGE_SOCKET_ENDPOINT_CALL(zsockDisconnect, zsock_disconnect)

// ---- messages ----

WSBRIDGE_NATIVE(jlong, zmsgNew)(JNIEnv *, jclass) { return handle(zmsg_new()); }

// Frames still in the message are destroyed with it; a frame taken out by zmsgPop is not.
WSBRIDGE_NATIVE(void, zmsgDestroy)(JNIEnv *, jclass, jlong msg) { destroyCopy(msg, zmsg_destroy); }

// Waits until a message arrives; 0 also stands for a receive that was interrupted. The socket goes
// on as void * because CZMQ accepts several kinds of socket object here.
WSBRIDGE_NATIVE(jlong, zmsgRecv)(JNIEnv *, jclass, jlong socket) { return socket ? handle(zmsg_recv(object<void>(socket))) : 0; }

WSBRIDGE_NATIVE(jint, zmsgSend)(JNIEnv *, jclass, jlong msg, jlong socket) {
    zmsg_t *copy = object<zmsg_t>(msg);
    if (!copy || !socket) return -1;
    return zmsg_send(&copy, object<void>(socket));
}

// The popped frame leaves the message and belongs to Java, which has to send, add or destroy it.
// An empty message gives 0.
WSBRIDGE_NATIVE(jlong, zmsgPop)(JNIEnv *, jclass, jlong msg) { return msg ? handle(zmsg_pop(object<zmsg_t>(msg))) : 0; }

// Counts frames, not bytes; 0 means an empty message or none.
WSBRIDGE_NATIVE(jint, zmsgSize)(JNIEnv *, jclass, jlong msg) { return msg ? jint(zmsg_size(object<zmsg_t>(msg))) : 0; }

#define WSBRIDGE_MESSAGE_FRAME_CALL(method, call)                                                                      \
    WSBRIDGE_NATIVE(jint, method)(JNIEnv *, jclass, jlong msg, jlong frame) {                                          \
        zframe_t *copy = object<zframe_t>(frame);                                                                      \
        return msg && copy ? call(object<zmsg_t>(msg), &copy) : -1;                                                    \
    }

// On success the message takes over the frame and CZMQ clears the local copy, so Java must not
// destroy that frame itself. With either handle 0 the call is skipped and a given frame stays with
// Java.
WSBRIDGE_MESSAGE_FRAME_CALL(zmsgPrepend, zmsg_prepend)
WSBRIDGE_MESSAGE_FRAME_CALL(zmsgAppend, zmsg_append)

#define WSBRIDGE_MESSAGE_BYTES_CALL(method, call)                                                                      \
    WSBRIDGE_NATIVE(jint, method)(JNIEnv * env, jclass, jlong msg, jbyteArray data) {                                  \
        JavaBytes bytes(env, data);                                                                                    \
        return msg && bytes.valid() ? call(object<zmsg_t>(msg), bytes.data(), bytes.size()) : -1;                      \
    }

WSBRIDGE_MESSAGE_BYTES_CALL(zmsgPushmem, zmsg_pushmem)
WSBRIDGE_MESSAGE_BYTES_CALL(zmsgAddmem, zmsg_addmem)

#define WSBRIDGE_MESSAGE_TEXT_CALL(method, call)                                                                       \
    WSBRIDGE_NATIVE(jint, method)(JNIEnv * env, jclass, jlong msg, jstring string) {                                   \
        JavaText text(env, string);                                                                                    \
        return msg && text.get() ? call(object<zmsg_t>(msg), text.get()) : -1;                                         \
    }

WSBRIDGE_MESSAGE_TEXT_CALL(zmsgPushStr, zmsg_pushstr)
WSBRIDGE_MESSAGE_TEXT_CALL(zmsgAddStr, zmsg_addstr)

WSBRIDGE_NATIVE(jboolean, zmsgIs)(JNIEnv *, jclass, jlong h) { return h && zmsg_is(object<void>(h)) ? JNI_TRUE : JNI_FALSE; }

// ---- frames ----

WSBRIDGE_NATIVE(jlong, zframeNew)(JNIEnv *env, jclass, jbyteArray data) {
    // zframe_new copies the bytes, so the JVM's buffer can be released on return. An empty array
    // gives a frame of size 0, a null array no frame.
    JavaBytes bytes(env, data);
    return bytes.valid() ? handle(zframe_new(bytes.data(), bytes.size())) : 0;
}

WSBRIDGE_NATIVE(jlong, zframeNewEmpty)(JNIEnv *, jclass) { return handle(zframe_new_empty()); }

WSBRIDGE_NATIVE(void, zframeDestroy)(JNIEnv *, jclass, jlong frame) { destroyCopy(frame, zframe_destroy); }

WSBRIDGE_NATIVE(jint, zframeSend)(JNIEnv *, jclass, jlong frame, jlong socket, jint flags) {
    zframe_t *copy = object<zframe_t>(frame);
    if (!copy || !socket) return -1;
    // The flags reach CZMQ unchanged. With ZFRAME_REUSE among them the frame is not consumed, and
    // Java still has to destroy it.
    return zframe_send(&copy, object<void>(socket), flags);
}

WSBRIDGE_NATIVE(jlong, zframeSize)(JNIEnv *, jclass, jlong frame) { return frame ? jlong(zframe_size(object<zframe_t>(frame))) : 0; }

WSBRIDGE_NATIVE(jbyteArray, zframeData)(JNIEnv *env, jclass, jlong frame) {
    if (!frame) return nullptr;
    zframe_t *self = object<zframe_t>(frame);
    const size_t size = zframe_size(self);
    // A Java array's length is a signed 32-bit number. A frame above 2147483647 bytes would no
    // longer fit jsize in the casts below, so it gives null.
    if (size > size_t(INT32_MAX)) return nullptr;
    jbyteArray array = env->NewByteArray(jsize(size));
    // NewByteArray returns null with an exception pending, and no further array call may be made
    // then. The bytes are copied, so the array outlives the frame; an empty frame gives an empty
    // array, not null.
    if (array && size > 0) env->SetByteArrayRegion(array, 0, jsize(size), reinterpret_cast<const jbyte *>(zframe_data(self)));
    return array;
}

WSBRIDGE_NATIVE(jint, zframeMore)(JNIEnv *, jclass, jlong frame) { return frame ? zframe_more(object<zframe_t>(frame)) : 0; }

WSBRIDGE_NATIVE(void, zframeSetMore)(JNIEnv *, jclass, jlong frame, jint more) {
    // This changes the frame's own indicator only. zframeSend does not look at it: more frames to
    // follow must be announced in its flags.
    if (frame) zframe_set_more(object<zframe_t>(frame), more);
}

// zframe_is reads a tag inside the object, so the handle must still point to a live object, of
// whatever kind.
WSBRIDGE_NATIVE(jboolean, zframeIs)(JNIEnv *, jclass, jlong h) { return h && zframe_is(object<void>(h)) ? JNI_TRUE : JNI_FALSE; }

// ---- pollers ----

WSBRIDGE_NATIVE(jlong, zpollerNewEmpty)(JNIEnv *, jclass) { return handle(zpoller_new(nullptr)); }

WSBRIDGE_NATIVE(jlong, zpollerNew)(JNIEnv *, jclass, jlong reader) {
    // zpoller_new takes a variable list of readers, and the closing null marks its end; without it
    // the call would read on past its arguments.
    return reader ? handle(zpoller_new(object<void>(reader), nullptr)) : 0;
}

// The readers are not destroyed with the poller; Java ends them separately.
WSBRIDGE_NATIVE(void, zpollerDestroy)(JNIEnv *, jclass, jlong poller) { destroyCopy(poller, zpoller_destroy); }

WSBRIDGE_NATIVE(jint, zpollerAdd)(JNIEnv *, jclass, jlong poller, jlong reader) {
    return poller && reader ? zpoller_add(object<zpoller_t>(poller), object<void>(reader)) : -1;
}

WSBRIDGE_NATIVE(jint, zpollerRemove)(JNIEnv *, jclass, jlong poller, jlong reader) {
    return poller && reader ? zpoller_remove(object<zpoller_t>(poller), object<void>(reader)) : -1;
}

WSBRIDGE_NATIVE(jlong, zpollerWait)(JNIEnv *, jclass, jlong poller, jint timeout) {
    // The result is the address of the reader that is ready, the same number Java passed in as its
    // handle, so the two can be compared. The timeout is in milliseconds, and -1 waits without
    // limit. After a 0, zpollerExpired and zpollerTerminated tell why.
    return poller ? handle(zpoller_wait(object<zpoller_t>(poller), timeout)) : 0;
}

WSBRIDGE_NATIVE(jboolean, zpollerExpired)(JNIEnv *, jclass, jlong poller) {
    // Speaks of the latest wait: true when it ran out of time with no reader ready.
    return poller && zpoller_expired(object<zpoller_t>(poller)) ? JNI_TRUE : JNI_FALSE;
}

WSBRIDGE_NATIVE(jboolean, zpollerTerminated)(JNIEnv *, jclass, jlong poller) {
    // True when the latest wait ended through an interrupt or the end of the context, so a loop
    // should stop instead of waiting again.
    return poller && zpoller_terminated(object<zpoller_t>(poller)) ? JNI_TRUE : JNI_FALSE;
}
