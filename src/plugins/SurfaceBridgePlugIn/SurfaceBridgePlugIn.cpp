// The "SurfaceBridgePlugIn" bundle: frames and audio of a companion process
// brought into the host's OpenGL rendering.
//
// Threads: the host's (its selectors), the main run loop (the frame timer,
// whose requests get their answers, and so the frames, inside the call) and
// the message port's callouts (the observer selectors, under the engine
// lock). One recursive lock in the globals guards the roles, every instance's
// state and the rings, so intake and 'gtid' never overlap and a handover
// never meets a reader. Where both are taken, the engine lock comes first:
// the frame timer only tries it and skips its tick while another thread holds
// it, so that freeing an instance (under the engine lock) never waits for it.
#include "plugins/SurfaceBridgePlugIn/SurfaceBridgePlugIn.h"

#include "plugins/Deinterlacer/DeinterlacerPlugIn.h"
#include "plugins/MachPortPlugIn/MachPortPlugIn.h"
#include "plugins/TaskManager/TaskManager.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSPerformanceTimer.h"
#include "platform/gl/ZUVGL2vuy.h"
#include "platform/gl/ZUVGLSharedSurface.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/ZUVPlugInErrorReporting.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace zuv::plugin;

namespace {

// Keeps one companion process launched and connected, and turns its shared surfaces into an OpenGL
// texture. A timer sends frame requests; each answer is copied into a pixel buffer and put into
// the ring of the master instance, from which a texture request uploads one entry. The first
// instance becomes master and owns the connection; later ones, the ducklings, ask it for the
// texture, and the first duckling inherits its state when it goes. Port name, timeout and observer
// are best set before launching, since launch and the connection callouts read them.
enum { kFnNotify = 1031 };
// In seconds, for sends while no frame rate is set. With a rate, sendMessage waits at most half a
// frame instead: 25 fps gives 1 / (2 * 25) = 0.02, the same as this default.
constexpr double kDefaultSendTimeout = 0.02;
// In seconds between frame requests while no frame rate is set, which is 25 requests a second.
constexpr double kDefaultFramePeriod = 0.04;
// How long a frame waits for the companion to give its surface up.
constexpr auto kSurfaceLockWait = std::chrono::milliseconds(5);
// Limits just the paths that resolveExecutable finds in the bundle's resources; a path that exists
// as given is returned whatever its length.
constexpr size_t kMaxExecutablePath = 1024;

// Pixel formats of the upload table.
constexpr uint32_t fourCC(char a, char b, char c, char d) { return ZUV_FOURCC(a, b, c, d); }

SurfaceBridgeGlobals *globalsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::globalsOf<SurfaceBridgeGlobals>(entry);
}
// Null when the entry has no locals and also when its state was never made or is already freed, so
// callers take null as "nothing to do here". The state lies behind a pointer, which lets a
// handover swap whole states between two instances.
SurfaceBridgeState *stateOf(ZUVPlugInEntry *entry) {
    auto *l = localsOf<SurfaceBridgeLocals>(entry);
    return l ? l->m_state : nullptr;
}
// Does not check the locals, so the caller must know they exist: initInstance and freeInstance
// test m_locals first, and the handover calls run only on entries that had a state.
void setStateOf(ZUVPlugInEntry *entry, SurfaceBridgeState *state) {
    localsOf<SurfaceBridgeLocals>(entry)->m_state = state;
}

template <typename... A> void print(ZUVPlugInEntry *entry, const char *format, A... args) {
    ZUVPlugInEngine_logPlugInMessageF(entry, kZUVLogInfo, format, args...);
}

// The bundle's lock for a scope. A thread that holds it already does not
// take it again: a send holds it while its wait runs the run loop, and the
// port callouts that wait serves (an invalidation, a connection) come back
// into the bundle on the same thread. Taking the lock again there would put
// it behind the callout's own lock in the lock order.
class BundleLock {
  public:
    explicit BundleLock(SurfaceBridgeGlobals *g) : g_(g) {
        // A nested lock on the same thread returns here with owner_ still false, so its destructor
        // leaves the mutex alone and the outermost scope is the one that unlocks.
        for (size_t i = 0; i < heldCount_; ++i)
            if (held_[i] == g_) return;
        zuvCSMutex_lock(&g_->m_lock);
        owner_ = true;
        // The list has room for four bundles per thread. A lock beyond that is still taken and
        // released but not listed, so a nested scope would not find it and would lock the mutex a
        // second time, which works because it is recursive.
        if (heldCount_ < held_.size()) {
            held_[heldCount_++] = g_;
            listed_ = true;
        }
    }
    ~BundleLock() {
        if (!owner_) return;
        // Pops the last entry without looking at it. This holds because the objects live in
        // scopes, which end in the reverse order of their start.
        if (listed_) held_[--heldCount_] = nullptr;
        zuvCSMutex_unlock(&g_->m_lock);
    }
    // A copy would carry owner_ along and unlock the mutex twice.
    BundleLock(const BundleLock &) = delete;
    BundleLock &operator=(const BundleLock &) = delete;

  private:
    // The bundles' locks this thread holds, innermost last.
    static thread_local std::array<SurfaceBridgeGlobals *, 4> held_;
    static thread_local size_t heldCount_;
    SurfaceBridgeGlobals *g_;
    bool owner_ = false, listed_ = false;
};
thread_local std::array<SurfaceBridgeGlobals *, 4> BundleLock::held_{};
thread_local size_t BundleLock::heldCount_ = 0;

// The engine lock for a scope.
class EngineLock {
  public:
    // Must be constructed before any BundleLock in the same scope chain, to keep the engine lock
    // first in the lock order.
    explicit EngineLock(ZUVPlugInEngine *engine) : engine_(engine) { ZUVPlugInEngine_lock(engine_); }
    ~EngineLock() { ZUVPlugInEngine_unlock(engine_); }
    EngineLock(const EngineLock &) = delete;
    EngineLock &operator=(const EngineLock &) = delete;

  private:
    ZUVPlugInEngine *engine_;
};

// Entries kept as bare pointers, such as the observer and the master, may have been freed since
// they were stored. The answer stays true only as long as the engine lock is held, because freeing
// an instance needs that lock.
bool isLiveInstance(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry) {
    return entry && ZUVPlugInEngine_isPlugInInstance(engine, entry) == ZUVPLUGIN_NOERR;
}

// The copy comes from malloc and is released with free by its owner, the state's m_portName. Null
// text gives null, and so does a failed allocation; launch then passes a null port name on to the
// connection request.
char *copyText(const char *text) {
    if (!text) return nullptr;
    const size_t size = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(std::malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

// Calls a selector that takes no arguments of its own; the zeroed block is still passed since the
// engine call wants one.
ZUVErr callPad(ZUVPlugInEntry *self, ZUVPlugInEntry *target, uint32_t selector) {
    ZUVPlugInParams params;
    ZUVPlugInParams_reset(&params);
    return ZUVPlugInEngine_callPlugInSelectorFromPlugIn(self->m_engine, self, target, selector, &params);
}

// Tells the observer with a cleared block; the caller holds the engine lock.
void notifyObserver(ZUVPlugInEntry *entry, SurfaceBridgeState &s, uint32_t selector) {
    if (!s.m_observer) return;
    // An observer that has gone is reported but stays stored, so each later notification reports
    // it again until a new observer is set.
    if (!isLiveInstance(entry->m_engine, s.m_observer)) {
        ZUVPlugInEnginePrv_reportError(entry->m_engine, entry, ZUVPLUGIN_NOT_AN_INSTANCE_ERR, kFnNotify, __FILE__,
                                       __LINE__);
        return;
    }
    const ZUVErr err = callPad(entry, s.m_observer, selector);
    if (err != ZUVPLUGIN_NOERR) ZUVPlugInEnginePrv_reportError(entry->m_engine, entry, err, kFnNotify, __FILE__, __LINE__);
}

// ---- the ring -----------------------------------------------------------------------------------

void freeRingEntry(SurfaceBridgeRingEntry &e) {
    if (e.m_pixelBuffer) ZUVPixelBufferRelease(e.m_pixelBuffer);
    std::free(e.m_audioData);
    e = {};
}

// Drops all buffered frames and puts the indexes and counters back to the start. Reading answers
// "not enough frames" until addToRing has filled a new ring far enough.
void freeRing(SurfaceBridgeState &s) {
    if (!s.m_ring) return;
    for (uint32_t i = 0; i < s.m_ringSize; ++i) freeRingEntry(s.m_ring[i]);
    std::free(s.m_ring);
    s.m_ring = nullptr;
    s.m_ringSize = 0;
    s.m_writeIndex = s.m_lowerBound = s.m_readIndex = s.m_oldestIndex = 0;
    s.m_filledCount = s.m_readsSinceAlignment = 0;
    s.m_hasEnoughFrames = 0;
}

void createRing(SurfaceBridgeState &s) {
    if (s.m_ring) return;
    // The ring is three times the buffer size plus 10 slots: a buffer size of 5 gives 25. The sum
    // is done in 64 bits because the size arrives as a signed value cast to unsigned; -1 becomes
    // 4294967295, whose product exceeds the limit, and no ring is made.
    const uint64_t size = uint64_t(s.m_bufferSize) * 3 + 10;
    if (size > UINT32_MAX) return;
    s.m_ring = static_cast<SurfaceBridgeRingEntry *>(std::calloc(size_t(size), sizeof(SurfaceBridgeRingEntry)));
    if (!s.m_ring) return;
    s.m_ringSize = uint32_t(size);
    s.m_writeIndex = s.m_lowerBound = s.m_readIndex = s.m_oldestIndex = 0;
    s.m_filledCount = s.m_readsSinceAlignment = 0;
    s.m_hasEnoughFrames = 0;
}

// Steps one slot and wraps at the end: with 25 slots, 24 goes to 0. Needs an existing ring, as
// m_ringSize is the divisor.
uint32_t advance(const SurfaceBridgeState &s, uint32_t index) { return (index + 1) % s.m_ringSize; }

// A frame arrived: it goes to the write index, taking the pixel buffer's reference.
void addToRing(SurfaceBridgeState &s, ZUVPixelBufferRef pixelBuffer, const uint8_t *audio, uint32_t audioSize) {
    createRing(s);
    // The reference was handed over with the call, so it has to be released here when there is no
    // ring to keep it.
    if (!s.m_ring) {
        ZUVPixelBufferRelease(pixelBuffer);
        return;
    }
    SurfaceBridgeRingEntry &e = s.m_ring[s.m_writeIndex];
    // Slots that were read keep their frame for backward jumps and are not emptied by reading; the
    // old content goes only now, when the slot is written again.
    freeRingEntry(e);
    e.m_pixelBuffer = pixelBuffer;
    // The audio is copied because the source bytes belong to the answer, which is released after
    // sendMessage has handled it. When the copy fails, the frame is still kept, without audio.
    if (audio && audioSize) {
        e.m_audioData = static_cast<uint8_t *>(std::malloc(audioSize));
        if (e.m_audioData) {
            std::memcpy(e.m_audioData, audio, audioSize);
            e.m_audioSize = audioSize;
        }
    }
    s.m_writeIndex = advance(s, s.m_writeIndex);
    ++s.m_filledCount;
    // Reading may start once buffer size plus 10 frames have come in. With a buffer size of 5 the
    // 15th frame sets the flag and moves the lower bound to slot 1; from then on the bound moves
    // with each arrival and stays 14 slots behind the write index, which is where a reader is
    // aligned.
    if (s.m_filledCount >= s.m_bufferSize + 10) {
        s.m_lowerBound = advance(s, s.m_lowerBound);
        if (!s.m_hasEnoughFrames) s.m_hasEnoughFrames = 1;
    }
    // The writer has caught up with the oldest slot still kept. That slot is emptied and the read
    // and oldest indexes move on by one, so the write slot is free again and the write index never
    // rests on the oldest entry. With 25 slots and no reads, this first happens at the 25th frame,
    // when the write index wraps to 0, and leaves 24 frames.
    if (s.m_writeIndex == s.m_oldestIndex) {
        freeRingEntry(s.m_ring[s.m_oldestIndex]);
        const uint32_t filledBefore = s.m_filledCount;
        --s.m_filledCount;
        s.m_readIndex = advance(s, s.m_readIndex);
        s.m_oldestIndex = advance(s, s.m_oldestIndex);
        if (filledBefore == 1 && s.m_hasEnoughFrames) s.m_hasEnoughFrames = 0;
    }
    ++s.m_framesReceived;
}

// ---- upload formats -----------------------------------------------------------------------------

void chooseUploadFormat(SurfaceBridgeUploadFormat &f, uint32_t pixelFormat) {
    // Remembered so that callers choose again only when the format changes. A case sets just the
    // fields it names; the others keep their earlier values, which at first are those from
    // resetReadingState.
    f.m_pixelFormat = pixelFormat;
    switch (pixelFormat) {
    case fourCC('2', 'v', 'u', 'y'):
        // the packed 4:2:2 texture of the platform's GL stands for the platform's RGB 4:2:2 texture
        f.m_glInternalFormat = zuv::kGLTextureFormat2vuy;
        f.m_glFormat = zuv::kGLFormatYCbCr422;
        f.m_glType = zuv::kGLTypeUnsignedShort88;
        return;
    case 24: f.m_glInternalFormat = GL_RGB; f.m_glFormat = GL_RGB; return;
    case fourCC('2', '4', 'B', 'G'): f.m_glInternalFormat = GL_RGB; f.m_glFormat = GL_BGR; return;
    case 32:
    case fourCC('R', 'G', 'B', 'A'):
    case fourCC('b', '6', '4', 'a'):
        f.m_glInternalFormat = GL_RGBA;
        f.m_glFormat = GL_RGBA;
        f.m_glType = GL_UNSIGNED_BYTE;
        return;
    case fourCC('b', '3', '2', 'a'):
        f.m_glInternalFormat = GL_LUMINANCE_ALPHA;
        f.m_glFormat = GL_LUMINANCE_ALPHA;
        f.m_glType = GL_UNSIGNED_BYTE;
        return;
    case fourCC('b', '4', '8', 'r'):
        f.m_glInternalFormat = GL_RGB;
        f.m_glFormat = GL_RGB;
        f.m_glType = GL_UNSIGNED_BYTE;
        return;
    case 1: case 2: case 4: case 8: case 16: case 33: case 34: case 36: case 40:
    case fourCC('L', '5', '5', '5'): case fourCC('L', '5', '6', '5'): case fourCC('5', '5', '5', '1'):
    case fourCC('B', '5', '6', '5'): case fourCC('b', '1', '6', 'g'):
        f.m_glInternalFormat = GL_RGB;
        return;
    case fourCC('a', '2', 'v', 'y'): case fourCC('r', '4', '0', '8'): case fourCC('v', '2', '1', '0'):
    case fourCC('v', '2', '1', '6'): case fourCC('v', '3', '0', '8'): case fourCC('v', '4', '0', '8'):
    case fourCC('v', '4', '1', '0'): case fourCC('y', '4', '2', '0'):
        return;
    default:
        // Formats that are not listed are uploaded as four-byte BGRA.
        f.m_glInternalFormat = GL_RGBA;
        f.m_glFormat = GL_BGRA;
        f.m_glType = GL_UNSIGNED_INT_8_8_8_8_REV;
    }
}

// Bytes a pixel takes in an upload format (for the unpack row length); 0 when not known.
size_t bytesPerPixel(const SurfaceBridgeUploadFormat &f) {
    // Tested before the type check below, since the packed 4:2:2 format has a type of its own that
    // the check would turn down.
    if (f.m_glFormat == zuv::kGLFormatYCbCr422) return 2;
    // For other types the size of a pixel is not worked out; upload then leaves the row length
    // alone, and GL takes the rows as following each other at the texture's width.
    if (f.m_glType != GL_UNSIGNED_BYTE && f.m_glType != GL_UNSIGNED_INT_8_8_8_8_REV) return 0;
    switch (f.m_glFormat) {
    case GL_RGBA:
    case GL_BGRA: return 4;
    case GL_RGB:
    case GL_BGR: return 3;
    case GL_LUMINANCE_ALPHA: return 2;
    }
    return 0;
}

// ---- frame intake -------------------------------------------------------------------------------

void freeBytes(void *, void *baseAddress) { std::free(baseAddress); }

// Copies the surface of an answer into a pixel buffer and adds it to the ring.
void takeFrame(ZUVPlugInEntry *entry, SurfaceBridgeState &s, uint32_t surfaceID, const uint8_t *audio,
               uint32_t audioSize) {
    // An answer names its surface by number only, and the companion may have dropped it by now, so
    // a failed lookup skips this frame and leaves the connection as it is.
    auto surface = zuv::GLSharedSurface::lookup(surfaceID);
    if (!surface) {
        print(entry, "could not find surface %u", unsigned(surfaceID));
        return;
    }
    // The wait is short because the bundle lock is held, and a texture request would wait behind
    // it. When the companion still has the surface after that time, the frame is skipped.
    if (!surface->lock(kSurfaceLockWait)) {
        print(entry, "kIOReturnCannotLock on locking");
        return;
    }
    uint32_t pixelFormat = surface->pixelFormat();
    // The surface's own RGBA constant is mapped to the number 32, which chooseUploadFormat and the
    // pixel buffer are given from here on. The geometry check below still asks the surface for its
    // own format.
    if (pixelFormat == zuv::GLSharedSurface::kPixelFormatRGBA) pixelFormat = 32;
    // the geometry was read once and checked against the mapping: the copy stays inside it
    const size_t size = surface->allocationSize();
    const size_t bytesPerRow = surface->bytesPerRow();
    const int32_t width = surface->width(), height = surface->height();
    // Two conditions must hold: all rows fit in the allocation, and one row holds the full width.
    // For 720 x 576 at 4 bytes a pixel, a row needs at least 2880 bytes and the surface at least
    // 1658880.
    if (size < bytesPerRow * size_t(height) || bytesPerRow < size_t(width) * zuv::GLSharedSurface::bytesPerPixel(surface->pixelFormat())) {
        surface->unlock();
        print(entry, "surface %u: its geometry does not fit its size", unsigned(surfaceID));
        return;
    }
    if (pixelFormat != s.m_upload.m_pixelFormat) chooseUploadFormat(s.m_upload, pixelFormat);
    // A private copy lets the surface go back to the companion at once, instead of keeping it
    // locked while the frame waits in the ring. The unlock comes before the null check so that a
    // failed allocation does not leave the surface locked.
    void *bytes = std::malloc(size);
    if (bytes) std::memcpy(bytes, surface->baseAddress(), size);
    surface->unlock();
    if (!bytes) return;
    ZUVPixelBufferRef pixelBuffer = nullptr;
    if (ZUVPixelBufferCreateWithBytes(width, height, pixelFormat, bytes, bytesPerRow, freeBytes, nullptr,
                                      &pixelBuffer) != ZUVPixelBufferSuccess) {
        // The release callback belongs to a pixel buffer, and none was made, so the copy is freed
        // by hand.
        std::free(bytes);
        print(entry, "could not make a pixel buffer of surface %u", unsigned(surfaceID));
        return;
    }
    addToRing(s, pixelBuffer, audio, audioSize);
}

// Runs inside sendMessage, still under the bundle lock, which is why it may write the state and
// the ring directly. The bytes stay valid only for this call, so what is kept is copied.
void handleAnswer(ZUVPlugInEntry *entry, SurfaceBridgeState &s, const uint8_t *bytes, size_t size) {
    const SurfaceBridgeAnswer answer = readSurfaceBridgeAnswer(bytes, size);
    switch (answer.status) {
    case SurfaceBridgeAnswer::Status::Empty:
    case SurfaceBridgeAnswer::Status::Ignored: return;
    case SurfaceBridgeAnswer::Status::Refused:
        print(entry, "answer of %lu bytes (kind %u) refused: we only accept generic message types...",
              (unsigned long)size, unsigned(answer.kind));
        return;
    case SurfaceBridgeAnswer::Status::Taken: break;
    }
    switch (answer.kind) {
    case kSurfaceBridgeKindAudioFormat:
        if (!s.m_audioFormat)
            s.m_audioFormat = static_cast<SurfaceBridgeAudioDescription *>(std::calloc(1, sizeof *s.m_audioFormat));
        // Later audio formats overwrite the first one in place; the block is allocated once and
        // freed with the state.
        if (s.m_audioFormat) *s.m_audioFormat = answer.audioFormat;
        return;
    case kSurfaceBridgeKindTerminated: print(entry, "the companion acknowledges termination"); return;
    case kSurfaceBridgeKindProcessID: print(entry, "the companion's process id: %u", unsigned(answer.processID)); return;
    case kSurfaceBridgeKindFrame: takeFrame(entry, s, answer.surfaceID, nullptr, 0); return;
    case kSurfaceBridgeKindHeadAndBody:
        print(entry, "message: %s: %s", answer.head.c_str(), answer.text.c_str());
        return;
    case kSurfaceBridgeKindText: print(entry, "message: %.*s", int(answer.text.size()), answer.text.data()); return;
    case kSurfaceBridgeKindFrameWithAudio:
        // A frame of this kind is taken only when it brings audio bytes; with an audio length of 0
        // it is passed over, surface included.
        if (answer.audioLength) takeFrame(entry, s, answer.surfaceID, answer.audio, answer.audioLength);
        return;
    }
}

// ---- sending ----------------------------------------------------------------------------------------

// Sends under way on this thread: their waits run the run loop, where the frame timer must not send.
thread_local int sendsUnderWay = 0;

// Sends a message to the companion and handles its answer; the bundle lock is held.
void sendMessage(ZUVPlugInEntry *entry, SurfaceBridgeState &s, int32_t type, const void *data, size_t size) {
    // While a connection is being made, messages are dropped with a log line and not queued, so
    // the sender has to send again later.
    if (!s.m_connected || !s.m_messagePort) {
        if (s.m_connecting) print(entry, "connection in progress: message %d not sent", int(type));
        return;
    }
    const double timeout = s.m_fps ? 1.0 / (2.0 * s.m_fps) : kDefaultSendTimeout;
    const auto *begin = static_cast<const uint8_t *>(data);
    // The bytes are copied into the value, so callers may pass a block from their stack. A null
    // pointer with size 0, as for the terminate message, gives empty data.
    ZUVValueRef sendData = zuv::createValueRef(zuv::Value(zuv::Value::Data(begin, begin + size)));
    Block<MachPortSendParams> block;
    // The last two fields are results. They start as null and 0, so a port that fills in nothing
    // counts as a failed send below.
    block.p = {type, float(timeout), sendData, nullptr, 0};
    if (type == kSurfaceBridgeMessageFrameRequest) ++s.m_framesRequested;
    ZUVCSPerformanceTimer timer;
    zuvCSPerformanceTimer_init(&timer);
    // The count spans exactly the call whose wait can run the run loop. A timer tick that fires in
    // there finds it above 0 and sends nothing; otherwise ticks could nest sends in sends while
    // the companion is slow.
    ++sendsUnderWay;
    const ZUVErr err = callOn(entry, s.m_messagePort, kMachPortSend, block);
    --sendsUnderWay;
    float elapsed = 0;
    zuvCSPerformanceTimer_getElapsedSeconds(&timer, &elapsed);
    ZUVValueRelease(sendData);
    if (elapsed > timeout) print(entry, "sending message %d took %.3f s", int(type), double(elapsed));
    const ZUVValueRef reply = block.p.m_returnData;
    // Both the selector's own error and the success flag must be good. The reply is released on
    // this path too, so a reply that came with a failure is not leaked.
    if (err != ZUVPLUGIN_NOERR || !block.p.m_success) {
        ZUVValueRelease(reply);
        print(entry, "sending data was not successfull");
        return;
    }
    if (reply) {
        if (const zuv::Value::Data *bytes = zuv::valueOf(reply) ? zuv::valueOf(reply)->data() : nullptr)
            handleAnswer(entry, s, bytes->data(), bytes->size());
        ZUVValueRelease(reply);
    }
}

// Builds the fixed-size block for the companion: the kind, then the words one after another in the
// host's byte order, the rest zero. For {1024, 576} the first takes bytes 0 to 3 of m_data and the
// second bytes 4 to 7. The words must fit into m_data; the calls here pass two at most.
void sendPayload(ZUVPlugInEntry *entry, SurfaceBridgeState &s, int32_t type, uint32_t kind,
                 std::initializer_list<uint32_t> words = {}) {
    SurfaceBridgeGenericPayload payload{};
    payload.m_kind = kind;
    size_t offset = 0;
    for (uint32_t word : words) {
        std::memcpy(payload.m_data + offset, &word, sizeof word);
        offset += sizeof word;
    }
    sendMessage(entry, s, type, &payload, sizeof payload);
}

// ---- the frame timer ----------------------------------------------------------------------------

int32_t frameTick(void *context) {
    auto *g = static_cast<SurfaceBridgeGlobals *>(context);
    // never waits for the engine lock: a thread freeing an instance holds it and cancels this timer
    if (ZUVPlugInEngine_tryLock(g->m_engine) != ZUVPLUGIN_NOERR) return 0;
    {
        // The inner scope ends before the engine lock is released, so the two locks are given back
        // in the reverse order of taking them.
        BundleLock lock(g);
        ZUVPlugInEntry *master = g->m_master;
        SurfaceBridgeState *s = master && isLiveInstance(g->m_engine, master) ? stateOf(master) : nullptr;
        // a tick inside a send's wait sends nothing
        if (s && s->m_connected && sendsUnderWay == 0)
            sendPayload(master, *s, kSurfaceBridgeMessageFrameRequest, 0, {0});
    }
    ZUVPlugInEngine_unlock(g->m_engine);
    return 0;
}

// Cancels before freeing, and clears the pointer so that a second call does nothing. The caller
// may hold the engine lock, since a running tick gives up when it cannot get it.
void stopFrameTimer(SurfaceBridgeState &s) {
    if (!s.m_frameTimer) return;
    zuvCSTimer_cancel(s.m_frameTimer);
    zuvCSTimer_free(s.m_frameTimer);
    s.m_frameTimer = nullptr;
}

// ---- instance set-up and reading state ----------------------------------------------------------

void resetReadingState(ZUVPlugInEntry *entry, SurfaceBridgeState &s) {
    SurfaceBridgeGlobals *g = globalsOf(entry);
    s.m_framesReceived = 0;
    s.m_lastFrameNumber = 0;
    // The master's frame number is shared with the ducklings, so an instance that is not master
    // must not clear it.
    if (g->m_master == entry) g->m_masterFrame = 0;
    s.m_firstRead = 0;
    s.m_upload = {GL_BGRA, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    s.m_readResetDone = 0;
}

bool isDuckling(SurfaceBridgeGlobals *g, ZUVPlugInEntry *entry) {
    for (SurfaceBridgeDuckling *d = g->m_ducklings; d; d = d->m_next)
        if (d->m_instance == entry) return true;
    return false;
}

// Runs when the instance is made and again on kSurfaceBridgeInit, so it has to bear repeating:
// timeout, buffer size, mutex, ring and role are set only when still missing. The reading state,
// the reconnect flag and the termination force do go back to their defaults on each call.
ZUVErr setUpInstance(ZUVPlugInEntry *entry, SurfaceBridgeState &s) {
    SurfaceBridgeGlobals *g = globalsOf(entry);
    if (!s.m_timeout) s.m_timeout = kSurfaceBridgeDefaultTimeout;
    if (!s.m_bufferSize) s.m_bufferSize = kSurfaceBridgeDefaultBufferSize;
    if (!s.m_mutex) {
        auto *mutex = static_cast<ZUVCSMutex *>(std::calloc(1, sizeof(ZUVCSMutex)));
        if (!mutex) return ZUVPLUGIN_MEMALLOC_ERR;
        const ZUVErr err = zuvCSMutex_init(mutex, ZUVCS_MUTEX_RECURSIVE);
        if (err != ZUVPLUGIN_NOERR) {
            std::free(mutex);
            return err;
        }
        s.m_mutex = mutex;
    }
    resetReadingState(entry, s);
    s.m_reconnect = 1;
    s.m_terminationForce = kSurfaceBridgeDefaultTerminationForce;
    createRing(s);
    if (!g->m_master) {
        // The role goes to whoever comes first and stays until that instance is freed.
        g->m_master = entry;
        print(entry, "this is master");
    } else if (g->m_master != entry && !isDuckling(g, entry)) {
        // The record is added at the end of the list, and handOver takes from the front, so the
        // duckling that has waited longest becomes the next master. The check above keeps a
        // repeated set-up from adding the same instance twice.
        auto *record = static_cast<SurfaceBridgeDuckling *>(std::calloc(1, sizeof(SurfaceBridgeDuckling)));
        if (!record) return ZUVPLUGIN_MEMALLOC_ERR;
        record->m_instance = entry;
        SurfaceBridgeDuckling **end = &g->m_ducklings;
        while (*end) end = &(*end)->m_next;
        *end = record;
        ++g->m_ducklingCount;
        print(entry, "this is duckling number: %ld", long(g->m_ducklingCount));
    }
    return ZUVPLUGIN_NOERR;
}

// ---- read and upload ('gtid') -------------------------------------------------------------------

void upload(ZUVPlugInEntry *entry, SurfaceBridgeState &s, ZUVPixelBufferRef pixelBuffer) {
    zuv::media::PixelBufferLock pixels(pixelBuffer, ZUVPixelBufferLock_ReadOnly);
    if (!pixels.locked()) return;
    uint32_t pixelFormat = ZUVPixelBufferGetPixelFormatType(pixelBuffer);
    const int32_t width = ZUVPixelBufferGetWidth(pixelBuffer), height = ZUVPixelBufferGetHeight(pixelBuffer);
    // The upload record follows the newest frame taken in, while the frame uploaded here may have
    // waited in the ring since before a format change. So the format is checked again against this
    // very buffer.
    if (pixelFormat != s.m_upload.m_pixelFormat) chooseUploadFormat(s.m_upload, pixelFormat);
    // The context must be current for all GL calls below. This lock is made after the pixel lock
    // and so is released before it, also on the early return.
    zuv::GLContext::Lock lock(*s.m_glContext);
    glEnable(GL_TEXTURE_2D);
    // The texture name is made once and kept for the life of the state; each frame redefines its
    // storage, so a change of size needs no new name.
    if (!s.m_textureID) {
        GLuint name = 0;
        glGenTextures(1, &name);
        if (!name) {
            print(entry, "could not create texid");
            return;
        }
        s.m_textureID = name;
    }
    glBindTexture(GL_TEXTURE_2D, s.m_textureID);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const size_t pixelBytes = bytesPerPixel(s.m_upload);
    const size_t bytesPerRow = ZUVPixelBufferGetBytesPerRow(pixelBuffer);
    // GL counts the row length in pixels, and rows may be padded: 3072 bytes a row at 4 bytes a
    // pixel gives 768, even when the picture is just 720 wide. Without it, padded rows would shear
    // the picture.
    if (pixelBytes) glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(bytesPerRow / pixelBytes));
    if (s.m_upload.m_glFormat == zuv::kGLFormatYCbCr422) {
        zuv::texImage2DEmpty(GL_TEXTURE_2D, GLint(s.m_upload.m_glInternalFormat), width, height);
        zuv::texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, s.m_upload.m_glFormat, s.m_upload.m_glType,
                           pixels.bytes());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(s.m_upload.m_glInternalFormat), width, height, 0, s.m_upload.m_glFormat,
                     s.m_upload.m_glType, pixels.bytes());
    }
    // The row length is state of the context, which the host shares, so it goes back to GL's
    // default of 0 before other uploads can meet it.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    s.m_frameWidth = uint32_t(width);
    s.m_frameHeight = uint32_t(height);
}

// The audio pointer is lent, not copied: it points into the ring entry last read and holds only
// until that slot is written again or the ring is freed.
void handOut(const SurfaceBridgeState &s, SurfaceBridgeTextureParams &p) {
    p.m_tex_id = int32_t(s.m_textureID);
    p.m_tex_w = int32_t(s.m_frameWidth);
    p.m_tex_h = int32_t(s.m_frameHeight);
    p.m_audioDataPtr = s.m_lastAudioPtr;
    p.m_audioDataSize = int32_t(s.m_lastAudioSize);
}

void readAndUpload(ZUVPlugInEntry *entry, SurfaceBridgeState &s, SurfaceBridgeTextureParams &p) {
    SurfaceBridgeGlobals *g = globalsOf(entry);
    if (g->m_master != entry) {
        ZUVPlugInEntry *master = g->m_master;
        if (!master) return;
        Block<SurfaceBridgeTextureParams> block;
        // A duckling's frame number counts from the master's current frame. With the master at
        // 100, a duckling asking for 0 gets frame 100, already uploaded, while asking for 1 makes
        // the master read on to 101.
        block.p.m_frame = int32_t(uint32_t(p.m_frame) + g->m_masterFrame);
        block.p.m_field = p.m_field;
        // The master answers through its own getTexture, with its own context and state, so just
        // one texture is filled. When the call fails, the zeros that getTexture put into p stay as
        // the answer.
        if (callOn(entry, master, kSurfaceBridgeGetTexture, block) != ZUVPLUGIN_NOERR) return;
        p.m_tex_id = block.p.m_tex_id;
        p.m_tex_w = block.p.m_tex_w;
        p.m_tex_h = block.p.m_tex_h;
        p.m_audioDataPtr = block.p.m_audioDataPtr;
        p.m_audioDataSize = block.p.m_audioDataSize;
        return;
    }
    if (!s.m_hasEnoughFrames) {
        print(entry, "not enough frames");
        return;
    }
    // Equal indexes mean that the reader has used up everything written, so there is nothing new
    // to show.
    if (!s.m_ring || s.m_readIndex == s.m_writeIndex) {
        print(entry, "buffer empty???");
        return;
    }
    if (!s.m_setUpDone || s.m_alignmentLatched) {
        s.m_readIndex = s.m_oldestIndex = s.m_lowerBound;
        s.m_readsSinceAlignment = 0;
        if (s.m_readResetDone) s.m_alignmentLatched = 1;
    } else if (!s.m_readResetDone) {
        // The first read after a set-up starts at the lower bound and not at the oldest slot,
        // which puts the reader a fixed distance behind the writer. The flag makes this happen
        // once; later reads go on from where the last one stopped.
        s.m_readIndex = s.m_oldestIndex = s.m_lowerBound;
        s.m_readsSinceAlignment = 0;
        s.m_readResetDone = 1;
    }
    const uint32_t frame = uint32_t(p.m_frame);
    // A repeated request for the same frame, for instance for its other field, gets the same
    // texture and audio again without using up another ring entry.
    if (s.m_firstRead && frame == s.m_lastFrameNumber) {
        handOut(s, p);
        return;
    }
    if (s.m_firstRead && frame < s.m_lastFrameNumber) {
        const uint32_t d = s.m_lastFrameNumber - frame;
        print(entry, "framejump: difference: %lu", (unsigned long)d);
        // Reads that the jump takes back no longer count, so the oldest slot waits again before it
        // moves on. With 4 reads counted and a jump of 3, 1 remains; larger jumps stop at 0.
        s.m_readsSinceAlignment = s.m_readsSinceAlignment > d ? s.m_readsSinceAlignment - d : 0;
        // The read index already stands one past the last frame shown, hence d + 1 steps back.
        // With 25 slots, read index 10 and d = 3 this gives (10 + 25 - 4) % 25 = 6: the last frame
        // came from slot 9, and three before it is 6. Adding the ring size first keeps the
        // unsigned sum from going below zero.
        s.m_readIndex = uint32_t((uint64_t(s.m_readIndex) + s.m_ringSize - (uint64_t(d) + 1) % s.m_ringSize) % s.m_ringSize);
    }
    s.m_firstRead = 1;
    s.m_lastFrameNumber = frame;
    // Published for the ducklings, whose own frame numbers are added to it.
    g->m_masterFrame = frame;
    const SurfaceBridgeRingEntry &e = s.m_ring[s.m_readIndex];
    if (e.m_pixelBuffer) upload(entry, s, e.m_pixelBuffer);
    s.m_lastAudioPtr = e.m_audioData;
    s.m_lastAudioSize = e.m_audioSize;
    // One entry per new frame number, however far that number has moved: going from frame 10 to 15
    // also reads just the next slot.
    s.m_readIndex = advance(s, s.m_readIndex);
    // The oldest slot stays put for the first m_bufferSize reads and then follows the reader,
    // which keeps that many shown frames for a backward jump. With a buffer size of 5, the sixth
    // read is the first to move it.
    if (s.m_readsSinceAlignment < s.m_bufferSize)
        ++s.m_readsSinceAlignment;
    else
        s.m_oldestIndex = advance(s, s.m_oldestIndex);
    if (s.m_hasEnoughFrames && s.m_filledCount == 0) s.m_hasEnoughFrames = 0;
    handOut(s, p);
}

ZUVErr getTexture(ZUVPlugInEntry *entry, SurfaceBridgeState &s, ZUVPlugInParams *params) {
    // Works on a copy of the parameters; the host sees the results only through writeParam at the
    // end. All outputs are cleared first, so each path that stops early hands out texture 0 and no
    // audio, together with ZUVPLUGIN_NOERR. The host must look at the texture id, not at the
    // return value.
    auto p = readParam<SurfaceBridgeTextureParams>(params, 0);
    s.m_currentField = p.m_field;
    p.m_tex_id = p.m_tex_w = p.m_tex_h = 0;
    p.m_audioDataPtr = nullptr;
    p.m_audioDataSize = 0;
    if (!s.m_glContext) {
        print(entry, "error: no OpenGL context ('sgin' first)");
    } else {
        // Follows the requested field until the first frame has been read, and keeps that field
        // from then on.
        if (!s.m_firstRead) s.m_firstField = p.m_field;
        zuvCSMutex_lock(s.m_mutex);
        readAndUpload(entry, s, p);
        zuvCSMutex_unlock(s.m_mutex);
    }
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

// ---- launch -------------------------------------------------------------------------------------

bool sameName(const std::string &a, const std::string &b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// The program to start: the path itself when something is there, else an
// item of the bundle's resources named like its last component.
std::string resolveExecutable(ZUVPlugInEntry *entry, const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    // The bundle is asked of the entry's own m_master when it has one. This is a field of the
    // plug-in entry and has nothing to do with the master role in the globals.
    ZUVBundleRef ref = nullptr;
    if (ZUVPlugInEngine_getPlugInBundle(entry->m_master ? entry->m_master : entry, &ref) != ZUVPLUGIN_NOERR || !ref)
        return "";
    const auto *bundle = reinterpret_cast<zuv::Bundle *>(ref);
    const std::string wanted = fs::path(path).filename().string();
    // With the error code given, a resource folder that cannot be read yields no items and the
    // search ends empty, without an exception. The first match in the folder's order is taken.
    for (const auto &item : fs::directory_iterator(bundle->resourcePath(), ec)) {
        const fs::path name = item.path().filename();
        // The stem is compared too, so a request for "Viewer" finds "Viewer.app".
        if (!sameName(name.string(), wanted) && !sameName(name.stem().string(), wanted)) continue;
        std::string found = item.path().string();
        if (item.is_directory(ec)) {
            // an application bundle: its executable
            auto app = zuv::Bundle::open(found);
            const zuv::Value *executable = app ? app->objectForInfoDictionaryKey("CFBundleExecutable") : nullptr;
            // Without the property-list key, the executable is assumed to carry the folder's name
            // without its extension. A folder that does not open as a bundle gives an empty path,
            // which the check below turns into "not found".
            const std::string exe = executable ? executable->toString() : name.stem().string();
            found = app ? app->contentsPath() + "/Linux/" + exe : "";
        }
        if (found.empty() || found.size() >= kMaxExecutablePath) return "";
        return found;
    }
    return "";
}

// Creates the helper plug-ins on first use, starts the program and begins to connect without
// waiting for it; kSurfaceBridgeObserveConnected later tells that the connection stands. Each
// failure is logged and returned as m_result 0 with ZUVPLUGIN_NOERR, so callers must read
// m_result. The engine lock is already held, taken by answerOwn.
ZUVErr launch(ZUVPlugInEntry *entry, SurfaceBridgeState &s, ZUVPlugInParams *params) {
    auto p = readParam<SurfaceBridgeLaunchParams>(params, 0);
    p.m_result = 0;
    auto done = [&] {
        writeParam(params, 0, p);
        return ZUVPLUGIN_NOERR;
    };
    if (globalsOf(entry)->m_master != entry) {
        p.m_result = 1; // the master's companion serves the ducklings
        return done();
    }
    if (s.m_task) {
        print(entry, "m_task in use... should we force-quit it?? or start another one?");
        return done();
    }
    // The task manager and the port are kept in the state and used again, so a launch that fails
    // further down need not make them anew the next time.
    if (!s.m_taskManager &&
        ZUVPlugInEngine_createPlugInInstanceByName(entry->m_engine, "TaskManager", &s.m_taskManager) != ZUVPLUGIN_NOERR) {
        print(entry, "could not create the TaskManager plug-in");
        return done();
    }
    if (!s.m_messagePort) {
        if (ZUVPlugInEngine_createPlugInInstanceByName(entry->m_engine, "MachPortPlugIn", &s.m_messagePort) !=
            ZUVPLUGIN_NOERR) {
            print(entry, "could not create the MachPortPlugIn plug-in");
            return done();
        }
        // The port reports connection, timeout and invalidation to its observer. Without this
        // call, connected() would never run and the frame timer would never start.
        Block<MachPortSetObserverParams> observe;
        observe.p.m_observer = entry;
        callOn(entry, s.m_messagePort, kMachPortSetObserver, observe);
    }
    const std::string executable = resolveExecutable(entry, p.m_processPath ? p.m_processPath : "");
    if (executable.empty()) {
        print(entry, "could not find process");
        return done();
    }
    std::vector<std::string> arguments;
    if (const zuv::Value *list = p.m_arguments ? zuv::valueOf(p.m_arguments) : nullptr)
        if (const zuv::Value::Array *array = list->array())
            for (const zuv::Value &item : *array) arguments.push_back(item.toString());
    // These pointers point into the strings of `arguments`, so the list is filled completely first
    // and not changed after that; a growing vector would move the strings and leave the pointers
    // behind.
    std::vector<const char *> argv;
    for (const std::string &argument : arguments) argv.push_back(argument.c_str());
    Block<TaskManagerLaunchParams> block;
    block.p = {executable.c_str(), argv.empty() ? nullptr : argv.data(), int32_t(argv.size()),
               p.m_singleInstance ? 1 : 0, nullptr};
    if (callOn(entry, s.m_taskManager, kTaskManagerLaunchTask, block) != ZUVPLUGIN_NOERR || !block.p.m_task) {
        print(entry, "could not launch %s", executable.c_str());
        return done();
    }
    // From here the state owns the task instance, and freeState ends and frees it.
    s.m_task = block.p.m_task;
    s.m_launched = 1;
    Block<MachPortConnectWithTaskAsyncParams> connect;
    connect.p = {s.m_portName, s.m_task, s.m_timeout};
    callOn(entry, s.m_messagePort, kMachPortConnectWithTaskAsync, connect);
    s.m_connecting = 1;
    p.m_result = 1;
    return done();
}

// ---- freeing ------------------------------------------------------------------------------------

// Ends and frees everything a state holds; the engine lock and the bundle lock are held.
void freeState(ZUVPlugInEntry *entry, SurfaceBridgeState *s) {
    if (!s) return;
    stopFrameTimer(*s);
    if (s->m_task) {
        sendMessage(entry, *s, kSurfaceBridgeMessageTerminate, nullptr, 0);
        // Set before the task and the port are freed: an invalidation that arrives meanwhile then
        // returns early in invalidated() and neither reconnects nor tells the observer.
        s->m_terminating = 1;
        Block<TaskManagerEndForceParams> end;
        // A connected companion has been sent the terminate message and may end by itself, and so
        // may one that is not marked as launched. The configured force is for a companion that was
        // launched but has no connection and so could not be asked.
        end.p.m_force = s->m_connected || !s->m_launched ? kTaskEndByItself : s->m_terminationForce;
        callOn(entry, s->m_task, kTaskManagerSetEndForce, end);
        ZUVPlugInEngine_freePlugInInstance(entry->m_engine, s->m_task);
        s->m_task = nullptr;
    }
    if (s->m_messagePort) ZUVPlugInEngine_freePlugInInstance(entry->m_engine, s->m_messagePort);
    if (s->m_taskManager) ZUVPlugInEngine_freePlugInInstance(entry->m_engine, s->m_taskManager);
    // Deleting the texture needs its context current, so this is done only when both exist.
    if (s->m_textureID && s->m_glContext) {
        zuv::GLContext::Lock lock(*s->m_glContext);
        const GLuint name = s->m_textureID;
        glDeleteTextures(1, &name);
    }
    freeRing(*s);
    std::free(s->m_portName);
    std::free(s->m_audioFormat);
    if (s->m_mutex) {
        zuvCSMutex_free(s->m_mutex);
        std::free(s->m_mutex);
    }
    std::free(s);
}

// The master's state goes to the first duckling; this instance keeps the duckling's former one.
void handOver(ZUVPlugInEntry *entry, SurfaceBridgeGlobals *g) {
    // The caller has checked that the list is not empty. The record is removed and freed first,
    // because its instance stops being a duckling; the duckling makes itself master in
    // takeMasterState.
    SurfaceBridgeDuckling *first = g->m_ducklings;
    g->m_ducklings = first->m_next;
    --g->m_ducklingCount;
    ZUVPlugInEntry *duckling = first->m_instance;
    std::free(first);
    Block<SurfaceBridgeMasterLocalsParams> block;
    block.p.m_masterLocals = stateOf(entry);
    if (callOn(entry, duckling, kSurfaceBridgeSetMasterLocals, block) != ZUVPLUGIN_NOERR || !block.p.m_huskLocals) {
        print(entry, "error ducklingLocals are NULL");
        setStateOf(entry, nullptr); // the state lives on in the duckling
        return;
    }
    // This instance now holds the duckling's former state, which has no companion, and
    // freeInstance frees that one. The connection, the ring and the texture go on living in the
    // new master.
    setStateOf(entry, static_cast<SurfaceBridgeState *>(block.p.m_huskLocals));
}

// 'iosm' on a duckling: it takes the master's state and hands its own back.
ZUVErr takeMasterState(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    auto p = readParam<SurfaceBridgeMasterLocalsParams>(params, 0);
    auto *master = static_cast<SurfaceBridgeState *>(p.m_masterLocals);
    if (!master) return ZUVPLUGIN_PARAM_ERR;
    // The former state is given back to the caller, which becomes its owner. Nothing is copied or
    // freed here; the two instances just exchange pointers.
    p.m_huskLocals = stateOf(entry);
    setStateOf(entry, master);
    // The port still names the old master as its observer, and that instance is about to be freed,
    // so its callouts have to be turned to this one.
    if (master->m_messagePort) {
        Block<MachPortSetObserverParams> observe;
        observe.p.m_observer = entry;
        callOn(entry, master->m_messagePort, kMachPortSetObserver, observe);
    }
    globalsOf(entry)->m_master = entry;
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

// 'tpfi' and 'term'; the engine lock is held.
void freeInstance(ZUVPlugInEntry *entry) {
    SurfaceBridgeGlobals *g = globalsOf(entry);
    if (!g || !g->m_lockValid || !entry->m_locals) return;
    BundleLock lock(g);
    // Reached by terminate and again when the instance itself is freed; the second time there is
    // no state left and nothing happens.
    if (!stateOf(entry)) return;
    if (g->m_master == entry) {
        if (g->m_ducklings) {
            handOver(entry, g);
        } else {
            g->m_master = nullptr;
            g->m_masterFrame = 0;
        }
    } else {
        // Walks the links themselves and not the records, so that removing the first one needs no
        // special case.
        for (SurfaceBridgeDuckling **d = &g->m_ducklings; *d; d = &(*d)->m_next) {
            if ((*d)->m_instance != entry) continue;
            SurfaceBridgeDuckling *gone = *d;
            *d = gone->m_next;
            std::free(gone);
            --g->m_ducklingCount;
            break;
        }
    }
    // The state is read again here because handOver may have exchanged it; a pointer fetched
    // before would be the state that now belongs to the new master.
    freeState(entry, stateOf(entry));
    setStateOf(entry, nullptr);
}

// ---- observer selectors -------------------------------------------------------------------------

void connected(ZUVPlugInEntry *entry, SurfaceBridgeState &s) {
    s.m_connected = 1;
    s.m_connecting = 0;
    sendPayload(entry, s, kSurfaceBridgeMessageSetUp, kSurfaceBridgeKindDisplaySize, {s.m_displayWidth, s.m_height});
    sendPayload(entry, s, kSurfaceBridgeMessageSetUp, kSurfaceBridgeKindAudioFormat);
    double period = kDefaultFramePeriod;
    if (s.m_fps)
        period = 1.0 / s.m_fps;
    else
        print(entry, "no valid fps: 0");
    // After a reconnect the timer of the earlier connection is still there; without stopping it,
    // two timers would ask for frames. The new one first fires one period from now, for instance
    // after 0.04 s at 25 fps.
    stopFrameTimer(s);
    if (zuvCSTimer_create(&s.m_frameTimer, frameTick, globalsOf(entry), ZUVCS_TIMER_MAIN_RUNLOOP, period,
                          ZUVAbsoluteTimeGetCurrent() + period) != ZUVPLUGIN_NOERR)
        s.m_frameTimer = nullptr;
    notifyObserver(entry, s, kSurfaceBridgeNotifyConnected);
}

void invalidated(ZUVPlugInEntry *entry, SurfaceBridgeState &s) {
    // The frame timer is left alone: its ticks see the cleared flag and send nothing until
    // connected() replaces it.
    s.m_connected = 0;
    if (s.m_terminating) return;
    // Reconnecting makes sense only while the program is taken to be running; once it has
    // finished, m_launched is 0 and just the observer is told.
    if (s.m_launched && s.m_reconnect && s.m_messagePort && s.m_task) {
        print(entry, "trying to reconnect to: %s", s.m_portName ? s.m_portName : "(the task's port)");
        Block<MachPortConnectWithTaskAsyncParams> connect;
        connect.p = {s.m_portName, s.m_task, s.m_timeout};
        callOn(entry, s.m_messagePort, kMachPortConnectWithTaskAsync, connect);
        s.m_connecting = 1;
    }
    notifyObserver(entry, s, kSurfaceBridgeNotifyInvalidated);
}

ZUVErr callFilter(ZUVPlugInEntry *entry, SurfaceBridgeState &s, uint32_t selector, int32_t value) {
    Block<SurfaceBridgeValueParams> block;
    block.p.m_value = value;
    // An unset filter and a failed call give the same error to the caller.
    if (!s.m_filter || callOn(entry, s.m_filter, selector, block) != ZUVPLUGIN_NOERR) {
        print(entry, "error: could not call selector");
        return ZUVPLUGIN_FAILED_ERR;
    }
    return ZUVPLUGIN_NOERR;
}

// Everything that prevents sending is only logged; the caller gets ZUVPLUGIN_NOERR either way and
// cannot tell from it whether the text went out.
ZUVErr sendText(ZUVPlugInEntry *entry, SurfaceBridgeState &s, ZUVPlugInParams *params) {
    const auto p = readParam<SurfaceBridgeSendParams>(params, 0);
    const char *why = nullptr;
    if (!s.m_connected)
        why = "we are not connected";
    else if (!p.m_head || !p.m_body)
        why = "either head or tail == NULL";
    else if (!*p.m_head || !*p.m_body)
        why = "either head or tail == 0";
    else if (!s.m_messagePort)
        why = "machMessagePlugin does not exist..";
    if (why) {
        print(entry, "%s (0x%08X)", why, unsigned(ZUVPLUGIN_FAILED_ERR));
        return ZUVPLUGIN_NOERR;
    }
    // The message starts zeroed and each copy stops one byte before the end of its field, so both
    // texts stay terminated. Longer texts are cut off.
    SurfaceBridgeTextMessage message{};
    std::strncpy(message.m_head, p.m_head, sizeof message.m_head - 1);
    std::strncpy(message.m_body, p.m_body, sizeof message.m_body - 1);
    sendMessage(entry, s, kSurfaceBridgeMessageText, &message, sizeof message);
    return ZUVPLUGIN_NOERR;
}

void getAudioFormat(const SurfaceBridgeState &s, ZUVPlugInParams *params) {
    auto p = readParam<SurfaceBridgeAudioFormatParams>(params, 0);
    if (!s.m_audioFormat) {
        // The mark for "no format received yet"; the other fields keep what the caller passed in.
        p.m_rate = -1.0f;
    } else {
        const SurfaceBridgeAudioDescription &d = *s.m_audioFormat;
        p.m_rate = float(d.m_sampleRate);
        p.m_bitrate = int32_t(d.m_bitsPerChannel);
        p.m_channels = int32_t(d.m_channelsPerFrame);
        // The companion's format flags are mapped to the host's numbers, for instance 4 to 2 and 6
        // to 1. Flags without a case leave m_format as the caller passed it.
        switch (d.m_formatFlags) {
        case 0: p.m_format = 4; break;
        case 1: p.m_format = 0; break;
        case 2: p.m_format = 3; break;
        case 4: p.m_format = 2; break;
        case 6: p.m_format = 1; break;
        }
    }
    writeParam(params, 0, p);
}

// Runs with the bundle lock held and a state that exists, both seen to by answerOwn. A selector
// without a case is accepted and does nothing.
ZUVErr dispatchOwn(ZUVPlugInEntry *entry, SurfaceBridgeState &s, uint32_t selector, ZUVPlugInParams *params) {
    auto value = [&] { return readParam<SurfaceBridgeValueParams>(params, 0).m_value; };
    switch (selector) {
    case kSurfaceBridgeInit: {
        const auto p = readParam<SurfaceBridgeInitParams>(params, 0);
        s.m_glContext = p.m_context;
        s.m_width = uint32_t(p.m_width);
        s.m_height = uint32_t(p.m_height);
        s.m_fps = uint32_t(p.m_fps);
        s.m_displayWidth = s.m_width;
        // The companion is told the width at 16:9 for these two sizes: 576 * 16 / 9 = 1024, and
        // 480 * 16 / 9 = 853.3, cut to 853. Other sizes pass unchanged, and m_width keeps the
        // host's value.
        if (p.m_width == 720 && p.m_height == 576) s.m_displayWidth = 1024;
        if (p.m_width == 720 && p.m_height == 480) s.m_displayWidth = 853;
        s.m_setUpDone = 1;
        if (setUpInstance(entry, s) != ZUVPLUGIN_NOERR) print(entry, "could not set the instance up");
        return ZUVPLUGIN_NOERR;
    }
    case kSurfaceBridgeGetTexture: return getTexture(entry, s, params);
    case kSurfaceBridgeSend: return sendText(entry, s, params);
    case kSurfaceBridgeLaunch: return launch(entry, s, params);
    case kSurfaceBridgeSetPortName:
        // A null name clears the stored one. The new name is used at the next connection attempt;
        // a connection that already stands is not touched.
        std::free(s.m_portName);
        s.m_portName = copyText(readParam<SurfaceBridgeStringParams>(params, 0).m_portName);
        return ZUVPLUGIN_NOERR;
    // Given in seconds and stored times 1000: 5 becomes 5000. A stored 0 is replaced by the
    // default at the next set-up.
    case kSurfaceBridgeSetTimeout: s.m_timeout = value() * 1000; return ZUVPLUGIN_NOERR;
    case kSurfaceBridgeSetBufferSize:
        // Setting the same size again keeps the ring and its frames. A new size throws them away,
        // because the ring's length depends on it, and reading has to wait until enough frames
        // have come in again.
        if (uint32_t(value()) != s.m_bufferSize) {
            freeRing(s);
            s.m_bufferSize = uint32_t(value());
        }
        createRing(s);
        return ZUVPLUGIN_NOERR;
    case kSurfaceBridgeGetAudioFormat: getAudioFormat(s, params); return ZUVPLUGIN_NOERR;
    case kSurfaceBridgeSetObserver: s.m_observer = readParam<SurfaceBridgeObserverParams>(params, 0).m_observer; return ZUVPLUGIN_NOERR;
    case kSurfaceBridgeSetTerminationForce: s.m_terminationForce = std::clamp(value(), 0, 5); return ZUVPLUGIN_NOERR;
    case kSurfaceBridgeReset:
        s.m_setUpDone = s.m_alignmentLatched = 0;
        zuvCSMutex_lock(s.m_mutex);
        resetReadingState(entry, s);
        zuvCSMutex_unlock(s.m_mutex);
        return ZUVPLUGIN_NOERR;
    case kSurfaceBridgeDoShader: return callFilter(entry, s, kDeinterlacerDoShader, value());
    case kSurfaceBridgeMipMapping: return callFilter(entry, s, kDeinterlacerMipMapping, value());
    case kSurfaceBridgeFieldOrder: return callFilter(entry, s, kDeinterlacerFieldOrder, value());
    case kSurfaceBridgeSetMasterLocals: return takeMasterState(entry, params);
    case kSurfaceBridgeObserveTaskFinished:
        // The cleared m_launched keeps invalidated() from trying to reconnect to a program that
        // has ended, and the port is told to stop its own attempts.
        s.m_connected = s.m_launched = 0;
        if (s.m_messagePort) callPad(entry, s.m_messagePort, kMachPortStopConnectionLoop);
        return ZUVPLUGIN_NOERR;
    case kSurfaceBridgeObserveMessage: {
        auto p = readParam<SurfaceBridgeMessageParams>(params, 0);
        static const char kAnswer[] = "a test";
        // The size of the array counts the closing zero, so the answer is 7 bytes long. The value
        // is created here and passed out in m_returnData.
        p.m_returnData = zuv::createValueRef(zuv::Value(zuv::Value::Data(kAnswer, kAnswer + sizeof kAnswer)));
        writeParam(params, 0, p);
        return ZUVPLUGIN_NOERR;
    }
    case kSurfaceBridgeObserveConnected: connected(entry, s); return ZUVPLUGIN_NOERR;
    case kSurfaceBridgeObserveTimeout:
        // Clearing m_connecting ends the "connection in progress" state; no new attempt is made
        // here, and the observer is left to react.
        s.m_connected = s.m_connecting = 0;
        notifyObserver(entry, s, kSurfaceBridgeNotifyTimeout);
        return ZUVPLUGIN_NOERR;
    case kSurfaceBridgeObserveInvalidate: invalidated(entry, s); return ZUVPLUGIN_NOERR;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr initInstance(ZUVPlugInEntry *entry) {
    SurfaceBridgeGlobals *g = globalsOf(entry);
    if (!g || !g->m_lockValid || !entry->m_locals) return ZUVPLUGIN_PARAM_ERR;
    BundleLock lock(g);
    // Zeroed memory is a valid starting state: pointers null, flags off, and the 0 in timeout and
    // buffer size tells setUpInstance to put in the defaults.
    auto *s = static_cast<SurfaceBridgeState *>(std::calloc(1, sizeof(SurfaceBridgeState)));
    if (!s) return ZUVPLUGIN_MEMALLOC_ERR;
    setStateOf(entry, s);
    const ZUVErr err = setUpInstance(entry, *s);
    if (err != ZUVPLUGIN_NOERR) {
        // A failed instance must not stay behind as master, or later instances would become
        // ducklings of a state that is freed on the next line.
        if (g->m_master == entry) g->m_master = nullptr;
        freeState(entry, s);
        setStateOf(entry, nullptr);
    }
    return err;
}

#define PARAM ZUVPLUGIN_PARAM
#define FOURCC ZUV_FOURCC

// In these tables the number after the type is the size in bytes, 8 for pointers and 4 for the
// rest, and the one after it is 1 for fields that the plug-in writes back.
ZUVPlugInParamDesc initParams[] = {
    PARAM(FOURCC('c', 'o', 'n', 't'), "m_context", kZUVPlugInVarUser, 8, 0, "OpenGL context"),
    PARAM(FOURCC('w', 'i', 'd', 't'), "m_width", kZUVPlugInVarInt32, 4, 0, "width"),
    PARAM(FOURCC('h', 'e', 'i', 'g'), "m_height", kZUVPlugInVarInt32, 4, 0, "height"),
    PARAM(FOURCC('f', 'p', 's', ' '), "m_fps", kZUVPlugInVarInt32, 4, 0, "fps"),
    PARAM(FOURCC('p', 'a', 't', 'h'), "m_path", kZUVPlugInVarString, 8, 0, "path"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc textureParams[] = {
    PARAM(FOURCC('f', 'r', 'a', 'm'), "m_frame", kZUVPlugInVarInt32, 4, 0, "current frame number"),
    PARAM(FOURCC('f', 'i', 'e', 'l'), "m_field", kZUVPlugInVarInt32, 4, 0, "current field"),
    PARAM(FOURCC('t', 'e', 'x', 'i'), "m_tex_id", kZUVPlugInVarInt32, 4, 1, "texture id"),
    PARAM(FOURCC('t', 'e', 'x', 'w'), "m_tex_w", kZUVPlugInVarInt32, 4, 1, "texture width"),
    PARAM(FOURCC('t', 'e', 'x', 'h'), "m_tex_h", kZUVPlugInVarInt32, 4, 1, "texture height"),
    PARAM(FOURCC('a', 'p', 't', 'r'), "m_audioDataPtr", kZUVPlugInVarUser, 8, 1, "audiodata pointer"),
    PARAM(FOURCC('a', 's', 'z', 'e'), "m_audioDataSize", kZUVPlugInVarInt32, 4, 1, "audiodata size"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc sendParams[] = {
    PARAM(FOURCC('h', 'e', 'a', 'd'), "m_head", kZUVPlugInVarString, 8, 0, "message head"),
    PARAM(FOURCC('b', 'o', 'd', 'y'), "m_body", kZUVPlugInVarString, 8, 0, "message body"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc launchParams[] = {
    PARAM(FOURCC('p', 'p', 'a', 't'), "m_processPath", kZUVPlugInVarString, 8, 0, "process name, or path to process"),
    PARAM(FOURCC('a', 'r', 'g', 's'), "m_arguments", kZUVPlugInVarDictionary, 8, 0, "arguments"),
    PARAM(FOURCC('s', 'i', 'g', 'l'), "m_singleInstance", kZUVPlugInVarBool, 4, 0, "start process as single-instance"),
    PARAM(FOURCC('r', 'e', 'l', 't'), "m_result", kZUVPlugInVarInt32, 4, 1, "result"),
    ZUVPLUGIN_PARAMS_END,
};
// Shared by the selectors without arguments, terminate and reset.
ZUVPlugInParamDesc padParams[] = {ZUVPLUGIN_PAD_PARAM, ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc portNameParams[] = {
    PARAM(FOURCC('p', 'o', 'n', 'a'), "m_portName", kZUVPlugInVarString, 8, 0, "set port Identifier"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc timeoutParams[] = {
    PARAM(FOURCC('t', 'i', 'm', 'e'), "m_timeout", kZUVPlugInVarInt32, 4, 0, "set connection timeout [s]"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc bufferSizeParams[] = {
    PARAM(FOURCC('b', 'f', 's', 'z'), "m_buffersize", kZUVPlugInVarInt32, 4, 0, "buffersize in frames"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc audioFormatParams[] = {
    PARAM(FOURCC('r', 'a', 't', 'e'), "m_rate", kZUVPlugInVarFloat, 4, 1, "sampling rate"),
    PARAM(FOURCC('b', 'i', 't', 's'), "m_bitrate", kZUVPlugInVarInt32, 4, 1, "bitrate"),
    PARAM(FOURCC('c', 'h', 'n', 'l'), "m_channels", kZUVPlugInVarInt32, 4, 1, "num of channels"),
    PARAM(FOURCC('f', 'r', 'm', 't'), "m_format", kZUVPlugInVarInt32, 4, 1, "sampling rate"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc observerParams[] = {
    PARAM(FOURCC('o', 'b', 's', 'v'), "m_observer", kZUVPlugInVarPlugIn, 8, 0, "observer plugin"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc forceParams[] = {
    PARAM(FOURCC('t', 'e', 'f', 'o'), "m_termforce", kZUVPlugInVarInt32, 4, 0, "termination force"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc shaderParams[] = {
    PARAM(FOURCC('s', 'h', 'd', 'r'), "m_bDoShader", kZUVPlugInVarInt32, 4, 0, "padding"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc mipMapParams[] = {
    PARAM(FOURCC('m', 'i', 'm', 'a'), "m_bDoMipMapping", kZUVPlugInVarInt32, 4, 0, "padding"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc fieldParams[] = {
    PARAM(FOURCC('f', 'i', 'l', 'd'), "m_fieldIsOdd", kZUVPlugInVarInt32, 4, 0, "padding"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc masterLocalsParams[] = {
    PARAM(FOURCC('m', 'a', 'l', 'o'), "m_masterLocals", kZUVPlugInVarPointer, 8, 0, "masterlocals"),
    PARAM(FOURCC('h', 'u', 'l', 'o'), "m_huskLocals", kZUVPlugInVarPointer, 8, 1, "husklocals"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc taskFinishedParams[] = {
    PARAM(FOURCC('t', 'a', 's', 'k'), "m_task", kZUVPlugInVarPlugIn, 8, 0, "The calling Task plugin instance"),
    PARAM(FOURCC('e', 'x', 'i', 't'), "m_exitStatus", kZUVPlugInVarInt32, 4, 0, "Exit status returned by external process"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc messageParams[] = {
    PARAM(FOURCC('m', 'p', 'r', 't'), "m_msgPort", kZUVPlugInVarPlugIn, 8, 0, "The calling MachMessage plugin instance"),
    PARAM(FOURCC('m', 's', 'g', 't'), "m_messageType", kZUVPlugInVarInt32, 4, 0, "type of message"),
    PARAM(FOURCC('d', 'a', 't', 's'), "m_recvData", kZUVPlugInVarPointer, 8, 0, "data received"),
    PARAM(FOURCC('d', 'a', 't', 'r'), "m_returnData", kZUVPlugInVarPointer, 8, 1, "return data"),
    ZUVPLUGIN_PARAMS_END,
};
// Shared by the three observer selectors for connection, timeout and invalidation, which name just
// the calling port.
ZUVPlugInParamDesc portParams[] = {
    PARAM(FOURCC('m', 'p', 'r', 't'), "m_msgPort", kZUVPlugInVarPlugIn, 8, 0, "The calling MachMessage plugin instance"),
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr initGlobals(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    SurfaceBridgeGlobals *g = globalsOf(entry);
    const ZUVErr err = ZUVPlugIn_init(params);
    if (!g) return err;
    // The mutex is made only once, also when this runs again. If it cannot be made, m_lockValid
    // stays 0 and the handlers of instances and selectors turn back before they touch the lock.
    if (!g->m_lockValid)
        g->m_lockValid = zuvCSMutex_init(&g->m_lock, ZUVCS_MUTEX_RECURSIVE) == ZUVPLUGIN_NOERR;
    g->m_engine = entry->m_engine;
    g->m_ducklings = nullptr;
    g->m_ducklingCount = 0;
    g->m_masterFrame = 0;
    return err;
}

ZUVErr freeGlobals(ZUVPlugInEntry *entry) {
    SurfaceBridgeGlobals *g = globalsOf(entry);
    // The lock stays as long as a master is set, since its state may still be in use under it.
    if (g && g->m_lockValid && !g->m_master) {
        zuvCSMutex_free(&g->m_lock);
        g->m_lockValid = 0;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr answerFreeInstance(ZUVPlugInEntry *entry) {
    freeInstance(entry);
    return ZUVPLUGIN_NOERR;
}

// Takes the locks in their fixed order and then passes the selector on. Without globals or a valid
// lock, or with an instance whose state is gone, it answers ZUVPLUGIN_NOERR and does nothing.
ZUVErr answerOwn(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    SurfaceBridgeGlobals *g = globalsOf(entry);
    if (!g || !g->m_lockValid) return ZUVPLUGIN_NOERR;
    // Handled apart from dispatchOwn because it frees the state that dispatchOwn works on, and
    // because freeing needs the engine lock before the bundle lock.
    if (selector == kSurfaceBridgeTerminate) {
        print(entry, "terminate");
        EngineLock engine(entry->m_engine);
        freeInstance(entry);
        return ZUVPLUGIN_NOERR;
    }
    // launching makes instances, which takes the engine lock: it comes first
    const bool engineFirst = selector == kSurfaceBridgeLaunch;
    if (engineFirst) ZUVPlugInEngine_lock(entry->m_engine);
    ZUVErr err = ZUVPLUGIN_NOERR;
    {
        BundleLock lock(g);
        if (SurfaceBridgeState *s = stateOf(entry)) err = dispatchOwn(entry, *s, selector, params);
    }
    // Comes after the inner scope, so the bundle lock is already released.
    if (engineFirst) ZUVPlugInEngine_unlock(entry->m_engine);
    return err;
}

// Life-cycle selectors go to handlers of their own, because they must work when an instance has no
// state yet or no longer; answerOwn needs one to do anything.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInit, initGlobals},
    {kZUVPlugInSelectorFree, onEntry<freeGlobals>},
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onEntry<answerFreeInstance>},
};

} // namespace

extern "C" {

// Gives the engine the sizes of the globals, shared by all instances, and of the locals, one per
// instance. The large per-instance state is not part of these sizes, as initInstance allocates it.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('S', 'C', 'G', 'R'),
    ZUV_FOURCC('I', 'O', 'S', 'U'),
    0,
    sizeof(SurfaceBridgeGlobals),
    sizeof(SurfaceBridgeLocals),
    {0},
    "SurfaceBridgePlugIn",
    "SurfaceBridgePlugIn PlugIn - receive frame via ZUVGLSharedSurface",
    nullptr,
};

// Each row ties a selector to its parameter table and to the struct its handler reads, so a
// changed struct needs its table above changed with it.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kSurfaceBridgeInit, "sgInit", initParams, SurfaceBridgeInitParams, "init"),
    ZUVPLUGIN_ROW(kSurfaceBridgeGetTexture, "getTextureData", textureParams, SurfaceBridgeTextureParams,
                  "get texture id"),
    ZUVPLUGIN_ROW(kSurfaceBridgeSend, "send", sendParams, SurfaceBridgeSendParams, "send something"),
    ZUVPLUGIN_ROW(kSurfaceBridgeLaunch, "launch", launchParams, SurfaceBridgeLaunchParams,
                  "launch a process"),
    ZUVPLUGIN_SELECTOR_ROW(kSurfaceBridgeTerminate, "terminate", padParams, ZUVPLUGIN_PAD_PARAMS_SIZE,
                           "terminate external process"),
    ZUVPLUGIN_ROW(kSurfaceBridgeSetPortName, "setPortName", portNameParams, SurfaceBridgeStringParams,
                  "launch a process"),
    ZUVPLUGIN_ROW(kSurfaceBridgeSetTimeout, "setTimeout", timeoutParams, SurfaceBridgeValueParams,
                  "set timeout in seconds"),
    ZUVPLUGIN_ROW(kSurfaceBridgeSetBufferSize, "setBufferSize", bufferSizeParams, SurfaceBridgeValueParams,
                  "set output buffer size in frames"),
    ZUVPLUGIN_ROW(kSurfaceBridgeGetAudioFormat, "getAudioFormat", audioFormatParams,
                  SurfaceBridgeAudioFormatParams, "get audio format desriptions"),
    ZUVPLUGIN_ROW(kSurfaceBridgeSetObserver, "setObserver", observerParams, SurfaceBridgeObserverParams,
                  "set observer plugin"),
    ZUVPLUGIN_ROW(kSurfaceBridgeSetTerminationForce, "setTerminationForce", forceParams,
                  SurfaceBridgeValueParams, "set termination force"),
    ZUVPLUGIN_SELECTOR_ROW(kSurfaceBridgeReset, "reset", padParams, ZUVPLUGIN_PAD_PARAMS_SIZE,
                           "reset some things"),
    ZUVPLUGIN_ROW(kSurfaceBridgeDoShader, "doShader", shaderParams, SurfaceBridgeValueParams, "doShader"),
    ZUVPLUGIN_ROW(kSurfaceBridgeMipMapping, "mipMapping", mipMapParams, SurfaceBridgeValueParams,
                  "mipMapping"),
    ZUVPLUGIN_ROW(kSurfaceBridgeFieldOrder, "fieldOrder", fieldParams, SurfaceBridgeValueParams,
                  "fieldOrder"),
    ZUVPLUGIN_ROW(kSurfaceBridgeSetMasterLocals, "setMasterLocals", masterLocalsParams,
                  SurfaceBridgeMasterLocalsParams, "set master locals"),
    ZUVPLUGIN_ROW(kSurfaceBridgeObserveTaskFinished, "observeAsyncTaskFinished", taskFinishedParams,
                  SurfaceBridgeTaskFinishedParams,
                  "Called when an external process started from a background thread returns"),
    ZUVPLUGIN_ROW(kSurfaceBridgeObserveMessage, "observeMessageReceive", messageParams,
                  SurfaceBridgeMessageParams, "Called when a message was received"),
    ZUVPLUGIN_ROW(kSurfaceBridgeObserveConnected, "observeASyncConnected", portParams,
                  SurfaceBridgePortParams, "Called when async connected"),
    ZUVPLUGIN_ROW(kSurfaceBridgeObserveTimeout, "observeASyncTimeout", portParams, SurfaceBridgePortParams,
                  "Called when async timeout"),
    ZUVPLUGIN_ROW(kSurfaceBridgeObserveInvalidate, "observeInvalidate", portParams, SurfaceBridgePortParams,
                  "Called when MachPortPlugIn is invalidates"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, answerOwn, entry, selector, params);
}

} // extern "C"
