/*
 * Serves VDCP frames on a thread of its own: task reads one frame at a time through the
 * process-wide listener and dispatchCommand routes it by command type to a handler, which answers
 * through the listener's functions. The listener reaches back into the device through the
 * callbacks of installCallbacks, for the bytes of the line as well as for clips and times. Clip
 * work crosses to the main thread in onMain, while the listener thread waits. Cancellation runs
 * through all of it: each wait is bounded or woken, so the destructor can join the thread before
 * it frees the plug-ins that the thread uses.
 */
#include "preview/devices/PlayoutVDCPDevice.h"

#include "preview/devices/PlayoutKeyResponder.h"
#include "platform/base/RunLoop.h"
#include "core/plugin/interfaces/SerialPort.h"
#include "core/cs/ZUVCSLog.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectRTContainer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <pthread.h>

vdcpListener g_vdcp_listener;
std::atomic<bool> g_vdcp_ready{false};

namespace {

// A read waits this long for a byte before it looks at cancellation again.
constexpr uint32_t kReadWaitMs = 100;
// The pause before a failed read (a port that is gone) is tried again.
constexpr int kReadRetryPauseMs = 500;
// What the read callback answers once the device is being released.
constexpr int kReadCancelled = -1;

// The pointer must have been stored as a PlayoutVDCPDevice *, as installCallbacks does with this,
// because a cast from void * cannot adjust for another class.
PlayoutVDCPDevice *deviceOf(void *userData) { return static_cast<PlayoutVDCPDevice *>(userData); }

#pragma pack(push, 1)
// Packed so that p directly follows the two header fields: with 8-byte pointers it sits at 4 + 8 =
// 12, where normal alignment would move it to 16. The static_assert below holds this to the
// plug-in header size.
struct SerialOpenBlock {
    uint32_t m_stamp;
    void *m_caller;
    SerialPortOpenParams p;
};
#pragma pack(pop)
static_assert(offsetof(SerialOpenBlock, p) == ZUVPLUGIN_PARAMS_HEADER_SIZE);

} // namespace

PlayoutVDCPDevice::PlayoutVDCPDevice(PlayoutKeyResponderProtocol *responder, PlayoutKeyResponderDelegate *show)
    : show_(show), alive_(std::make_shared<PlayoutVDCPDevice *>(this)) {
    // alive_ refers to the device without owning it; blocks queued on the main loop hold weak
    // pointers to it, so releasing this one reference is enough to turn them off.
    setDelegate(responder);
}

PlayoutVDCPDevice::PlayoutVDCPDevice(const std::string &serialPort, int baudRate, int dataBits, int stopBits,
                                     bool parityEnabled, bool parityOdd, PlayoutKeyResponderProtocol *responder,
                                     PlayoutKeyResponderDelegate *show, ZUVPlugInEngine *plugIns)
    : PlayoutVDCPDevice(responder, show) {
    plugIns_ = plugIns;
    g_vdcp_ready.store(false);
    vdcpPluginInstance_ = createPlugIn("VDCP");
    // Without a serial plug-in or an open port g_vdcp_ready stays false; the thread still starts
    // but only idles until the device is released.
    if ((serialPluginInstance_ = createPlugIn("Serial Port"))) {
        SerialOpenBlock block{};
        block.p = {serialPort.c_str(), kSerialAccessReadWrite, baudRate, dataBits, stopBits, parityEnabled ? 1 : 0,
                   parityOdd ? 1 : 0};
        if (ZUVPlugInEngine_callPlugInSelector(plugIns_, serialPluginInstance_, kSerialPortOpen,
                                               reinterpret_cast<ZUVPlugInParams *>(&block)) != ZUVPLUGIN_NOERR) {
            ZUVCSLog("Failed to open serial port");
        } else {
            vdcpListener_init(&g_vdcp_listener, this);
            installCallbacks(&g_vdcp_listener);
            // Set last, so that a thread that sees true finds a listener with its user data and
            // callbacks in place.
            g_vdcp_ready.store(true);
        }
    }
    hostWatchPluginInstance_ = createPlugIn("HostWatchPlugIn");
    // Started after the plug-in instances exist, since the thread reads serialPluginInstance_
    // without a lock.
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "VDCP");
        task();
    });
}

PlayoutVDCPDevice::~PlayoutVDCPDevice() {
    {
        // The flag changes under the mutex so that waitCancelled cannot test it, miss the
        // notification and then sleep out its full time.
        std::lock_guard lock(cancelMutex_);
        cancelled_.store(true);
    }
    cancelSignal_.notify_all();
    // Must come before the plug-ins are freed, as readBytes and writeBytes call into the serial
    // instance. A device built by the protected constructor has no thread to join.
    if (thread_.joinable()) thread_.join();
    alive_.reset();
    // A listener set up for this device must not be used any more.
    if (g_vdcp_listener.userData == this) g_vdcp_ready.store(false);
    for (ZUVPlugInEntry *instance : {vdcpPluginInstance_, serialPluginInstance_, hostWatchPluginInstance_})
        if (instance) ZUVPlugInEngine_freePlugInInstance(plugIns_, instance);
}

ZUVPlugInEntry *PlayoutVDCPDevice::createPlugIn(const char *name) {
    ZUVPlugInEntry *instance = nullptr;
    // Null stands for both a missing engine and a failed creation; the destructor skips null
    // instances.
    if (!plugIns_ || ZUVPlugInEngine_createPlugInInstanceByName(plugIns_, name, &instance) != ZUVPLUGIN_NOERR)
        return nullptr;
    return instance;
}

bool PlayoutVDCPDevice::waitCancelled(int ms) {
    std::unique_lock lock(cancelMutex_);
    // The predicate makes a wait that starts after cancellation return true at once, and it
    // ignores spurious wakeups.
    return cancelSignal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancelled(); });
}

// ---- the listener thread ----------------------------------------------------------------------------------

void PlayoutVDCPDevice::task() {
    ZUVCSLog("Starting VDCP");
    while (!cancelled()) {
        // With no open port there is nothing to read, so the loop pauses here instead of spinning;
        // a release cuts the pause short.
        if (!g_vdcp_ready.load()) {
            waitCancelled(int(kReadWaitMs));
            continue;
        }
        // A failed read is not answered from here. Going back to the loop condition is also how
        // the thread ends when readBytes gave up because of cancellation.
        if (vdcpListener_readFrame(&g_vdcp_listener) != kVDCPNoErr) continue;
        dispatchCommand(&g_vdcp_listener);
    }
    ZUVCSLog("Finishing VDCP");
}

void PlayoutVDCPDevice::dispatchCommand(vdcpListener *l) {
    // In the request buffer, byte 1 is the count, byte 2 carries the command type, byte 3 the
    // command code, and data starts at byte 4. Types without a handler are logged and get no reply
    // from here.
    switch (vdcp_commandType(l->request[2])) {
    case kVDCPTypeSystem: systemCommand(l); break;
    case kVDCPTypeImmediate: immediateCommand(l); break;
    case kVDCPTypePresetSelect: presetSelectCommand(l); break;
    case kVDCPTypeSenseRequest: senseRequestCommand(l); break;
    case kVDCPTypePresetSelectVarID: presetSelectCommandVarID(l); break;
    case kVDCPTypeSenseRequestVarID: senseRequestCommandVarID(l); break;
    default: ZUVCSLog("VDCP CMD: %d %d", vdcp_commandType(l->request[2]), l->request[3]); break;
    }
}

void PlayoutVDCPDevice::systemCommand(vdcpListener *l) { ZUVCSLog("VDCP SYSTEM: %d", l->request[3]); }

void PlayoutVDCPDevice::immediateCommand(vdcpListener *l) {
    switch (l->request[3]) {
    case 0x00: vdcpListener_ackCommand(l, 1); break;
    case 0x01:
        // The bit stays set until the next status request has been answered, so the controller
        // learns of the play even if it polls later.
        l->portStatus1 |= 0x04;
        // Acknowledged before the key is sent, so that the answer on the line does not wait for
        // the delegate to handle it. Still and continue keep the same order.
        vdcpListener_ackCommand(l, 1);
        commandPlay();
        break;
    case 0x04:
        vdcpListener_ackCommand(l, 1);
        commandStill();
        break;
    case 0x06:
        vdcpListener_ackCommand(l, 1);
        commandContinue();
        break;
    default: ZUVCSLog("VDCP IMMEDIATE: %d", l->request[3]); break;
    }
}

void PlayoutVDCPDevice::presetSelectCommand(vdcpListener *l) {
    switch (l->request[3]) {
    case 0x24: vdcpListener_respondPlayCueCommand(l, 0); break;
    case 0x22:
        // The count covers the two command bytes plus data, so only a count above 2 means that
        // request[4] belongs to this frame. A count of 3 with a data byte of 5 stores 5; a count
        // of 2 stores 0.
        l->portStatus2 = l->request[1] > 2 ? l->request[4] : 0;
        vdcpListener_ackCommand(l, 1);
        break;
    default: ZUVCSLog("VDCP PRESET SELECT: %d", l->request[3]); break;
    }
}

void PlayoutVDCPDevice::presetSelectCommandVarID(vdcpListener *l) {
    if (l->request[3] == 0x24) vdcpListener_respondPlayCueCommand(l, 1);
    else ZUVCSLog("VDCP PRESET SELECT VAR ID: %d", l->request[3]);
}

void PlayoutVDCPDevice::senseRequestCommand(vdcpListener *l) {
    switch (l->request[3]) {
    case 0x01: vdcpListener_respondOpenPort(l); break;
    case 0x02: vdcpListener_respondIDList(l, 0, 0); break;
    case 0x05:
        // The reply must go out before the two resets, or the play bit gathered since the last
        // request would be lost. Afterwards portStatus2 rests at 1 until a 0x22 preset or the next
        // status request sets it.
        vdcpListener_respondStatus(l);
        l->portStatus1 = 0;
        l->portStatus2 = 1;
        break;
    case 0x06: vdcpListener_respondPositionRequest(l); break;
    case 0x11: vdcpListener_respondIDList(l, 1, 0); break;
    case 0x14: vdcpListener_respondIDSize(l, 0); break;
    case 0x16: vdcpListener_respondFixedSense16(l); break;
    default: ZUVCSLog("VDCP_CMD_TYPE_SENSE_REQUEST: %d", l->request[3]); break;
    }
}

// The same codes as in senseRequestCommand, but the ID list and size replies get 1 as their last
// argument, for IDs of variable length.
void PlayoutVDCPDevice::senseRequestCommandVarID(vdcpListener *l) {
    switch (l->request[3]) {
    case 0x02: vdcpListener_respondIDList(l, 0, 1); break;
    case 0x11: vdcpListener_respondIDList(l, 1, 1); break;
    case 0x14: vdcpListener_respondIDSize(l, 1); break;
    case 0x16: vdcpListener_respondFixedSense16(l); break;
    default: ZUVCSLog("VDCP_CMD_TYPE_SENSE_REQUEST: %d", l->request[3]); break;
    }
}

// ---- show actions -----------------------------------------------------------------------------------------

void PlayoutVDCPDevice::sendKey(uint32_t managerKey) {
    // Down and up are sent as a pair, so no key is left held. Both run on the calling thread,
    // which is the listener thread for line commands; without a delegate the command has no
    // effect.
    if (PlayoutKeyResponderProtocol *responder = delegate()) {
        responder->keyDown(this, managerKey);
        responder->keyUp(this, managerKey);
    }
}

void PlayoutVDCPDevice::commandPlay() { sendKey(kManagerKeyPlayVideo1); }
void PlayoutVDCPDevice::commandStill() { sendKey(kManagerKeySkipVideo1); }

// ---- clips --------------------------------------------------------------------------------------------------

bool PlayoutVDCPDevice::onMain(const std::function<void()> &work) {
    // Running the work directly is required here: the main thread would otherwise wait for a block
    // that only it can run.
    if (zuv::RunLoop::isMainThread()) {
        work();
        return true;
    }
    // Shared by the waiting thread and the queued block, either of which may finish last, hence
    // the shared_ptr. ran and abandoned are read and written only under the mutex.
    struct Handoff {
        std::mutex mutex;
        std::condition_variable done;
        bool ran = false;
        bool abandoned = false;
    };
    auto handoff = std::make_shared<Handoff>();
    std::weak_ptr<PlayoutVDCPDevice *> alive = alive_;
    // work lives on this thread's stack: the block runs it only while this thread still waits.
    zuv::RunLoop::main()->performAsync([handoff, alive, &work] {
        // Held while work runs, so the waiting thread cannot wake, give up and unwind the stack
        // that work refers to in the middle of it.
        std::lock_guard lock(handoff->mutex);
        if (handoff->abandoned || !alive.lock()) return;
        work();
        handoff->ran = true;
        handoff->done.notify_all();
    });
    std::unique_lock lock(handoff->mutex);
    while (!handoff->ran) {
        if (cancelled()) {
            // Setting this under the mutex guarantees that a block still in the queue will return
            // without touching work. It also lets the main thread destroy the device while this
            // thread waits for it, without a deadlock.
            handoff->abandoned = true;
            return false;
        }
        // The release signals cancelSignal_ and not done, so the wait is cut into 50 ms pieces to
        // notice cancellation.
        handoff->done.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

std::vector<std::string> PlayoutVDCPDevice::clipIDsOnMain() const {
    std::vector<std::string> ids;
    ZUVProjectClient *project = show_ ? show_->project() : nullptr;
    const auto live = project ? project->realTimeContainer() : nullptr;
    const auto contents = live ? live->contentsContainer() : nullptr;
    // Without a show, project, live container or contents the list is simply empty.
    if (!contents) return ids;
    for (auto folder = contents->firstChildNode(); folder; folder = folder->nextNode())
        for (auto child = folder->firstChildNode(); child; child = child->nextNode()) {
            auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(child);
            // A movie without a name still takes a place in the list, as an empty string, so the
            // positions follow the folders exactly.
            if (play && play->resourceType() == ZUVProjectResourceMovie) ids.push_back(play->name().value_or(""));
        }
    return ids;
}

ZUVProjectPlay::Ptr PlayoutVDCPDevice::clipWithIDOnMain(const std::string &clipID) const {
    ZUVProjectClient *project = show_ ? show_->project() : nullptr;
    const auto live = project ? project->realTimeContainer() : nullptr;
    const auto contents = live ? live->contentsContainer() : nullptr;
    if (!contents) return nullptr;
    for (auto folder = contents->firstChildNode(); folder; folder = folder->nextNode())
        for (auto child = folder->firstChildNode(); child; child = child->nextNode()) {
            auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(child);
            // The first match in list order wins when names repeat. A movie without a name matches
            // no ID, not even an empty one.
            if (play && play->resourceType() == ZUVProjectResourceMovie && play->name() == clipID) return play;
        }
    return nullptr;
}

std::vector<std::string> PlayoutVDCPDevice::clipIDs() {
    std::vector<std::string> ids;
    // If the device is released before the block runs, ids stays empty; the other lookups likewise
    // keep their initial null or false.
    onMain([&] { ids = clipIDsOnMain(); });
    return ids;
}

ZUVProjectPlay::Ptr PlayoutVDCPDevice::clipWithID(const char *clipID) {
    ZUVProjectPlay::Ptr play;
    if (clipID) onMain([&] { play = clipWithIDOnMain(clipID); });
    return play;
}

// The four outputs must not be null. They are written only when the result is true; an unknown
// clip or one without a duration leaves them untouched.
bool PlayoutVDCPDevice::getClipInfo(const char *clipID, int *hours, int *mins, int *secs, int *frames) {
    bool known = false;
    if (!clipID) return false;
    onMain([&] {
        const auto play = clipWithIDOnMain(clipID);
        const auto duration = play ? play->duration() : nullptr;
        if (!duration) return;
        *hours = int(duration->hours());
        *mins = int(duration->minutes());
        *secs = int(duration->seconds());
        *frames = int(duration->frames());
        known = true;
    });
    return known;
}

bool PlayoutVDCPDevice::requestClip(const char *clipID) {
    bool cued = false;
    if (!clipID) return false;
    onMain([&] {
        auto *responder = dynamic_cast<PlayoutKeyResponder *>(delegate());
        ZUVProjectClient *project = show_ ? show_->project() : nullptr;
        const auto live = project ? project->realTimeContainer() : nullptr;
        const auto play = clipWithIDOnMain(clipID);
        // Besides an unknown ID, a clip whose status is anything but not scheduled is refused, so
        // cueing the same clip again does not insert it twice once it is scheduled.
        if (!responder || !live || !play || live->statusForNode(*play) != ZUVLiveNodeStatusNotScheduled) return;
        PlayoutKeyResponder::NodeList entries;
        responder->loadNode(play, entries, std::nullopt, false, false, project);
        // Loading may yield no entries; then nothing is requested and the clip counts as not cued.
        cued = !entries.empty() &&
               project->requestInsertNodes(entries, live->scheduleContainer(), nullptr, false, false);
    });
    return cued;
}

ZUVProjectTimecode PlayoutVDCPDevice::remainingTime() const {
    // The whole timecode is copied under the lock, so the listener thread never mixes the frames
    // of one update with the seconds of another.
    std::lock_guard lock(timeMutex_);
    return remainingTime_;
}

void PlayoutVDCPDevice::setRemainingTime(const ZUVProjectTimecode &time) {
    std::lock_guard lock(timeMutex_);
    remainingTime_ = time;
}

// ---- the line and the listener callbacks ------------------------------------------------------------------

int PlayoutVDCPDevice::readBytes(uint8_t *buffer, int count) {
    // Bytes are fetched one at a time with a short wait, so cancellation is tested between them. A
    // timeout gives n = 0, leaves got as it is and reads the same position again; there is no
    // overall time limit.
    int got = 0;
    while (got < count) {
        if (cancelled()) return kReadCancelled;
        ZUVSerialIOBlock block{};
        block.p.read.m_buffer = buffer + got;
        block.p.read.m_size = 1;
        block.p.read.m_wait_ms = kReadWaitMs;
        const ZUVErr err = ZUVPlugInEngine_callPlugInSelector(plugIns_, serialPluginInstance_, kSerialPortRead,
                                                              reinterpret_cast<ZUVPlugInParams *>(&block));
        uint32_t n = 0;
        // Copied bytewise, which makes no assumption about the alignment of m_count inside the
        // block.
        std::memcpy(&n, &block.p.read.m_count, sizeof n);
        if (ZUV_FAILED(err)) {
            // The port is gone or failing: try again after a pause, not in a busy loop.
            if (waitCancelled(kReadRetryPauseMs)) return kReadCancelled;
            continue;
        }
        got += n > 0 ? 1 : 0;
    }
    return kVDCPNoErr;
}

int PlayoutVDCPDevice::writeBytes(const uint8_t *buffer, int count) {
    ZUVSerialIOBlock block{};
    block.p.write.m_data = buffer;
    block.p.write.m_count = uint32_t(count);
    return int(ZUVPlugInEngine_callPlugInSelector(plugIns_, serialPluginInstance_, kSerialPortWrite,
                                                  reinterpret_cast<ZUVPlugInParams *>(&block)));
}

void PlayoutVDCPDevice::installCallbacks(vdcpListener *l) {
    // Each callback below captures nothing and finds its device through this pointer.
    vdcpListener_setUserData(l, this);
    vdcpListener_setReadBytesCallback(l, [](uint8_t *buffer, int count, void *self, vdcpListener *) {
        return deviceOf(self)->readBytes(buffer, count);
    });
    vdcpListener_setWriteBytesCallback(l, [](const uint8_t *buffer, int count, void *self, vdcpListener *) {
        return deviceOf(self)->writeBytes(buffer, count);
    });
    vdcpListener_setIDRequestCallback(l, [](const char *clipID, void *self, vdcpListener *) {
        return deviceOf(self)->requestClip(clipID) ? int(kVDCPNoErr) : int(kVDCPIDNotFound);
    });
    // Count and index requests each collect the clips anew, so the list may change between them;
    // an index that is past the end by then gets kVDCPNoIDList. Counts are capped, as 70000 clips
    // would otherwise wrap to 4464 instead of reporting 65535.
    vdcpListener_setIDCountCallback(l, [](uint16_t *outCount, void *self, vdcpListener *) {
        const size_t count = deviceOf(self)->clipIDs().size();
        *outCount = uint16_t(std::min<size_t>(count, UINT16_MAX));
        return int(kVDCPNoErr);
    });
    vdcpListener_setIDAtIndexCallback(l, [](char *outID, size_t outSize, uint16_t index, void *self, vdcpListener *) {
        const std::vector<std::string> ids = deviceOf(self)->clipIDs();
        if (index >= ids.size() || outSize == 0) return int(kVDCPNoIDList);
        // One byte is kept for the terminator: with outSize 9, a name of 12 characters is cut to
        // 8. The test for outSize 0 above keeps the subtraction from wrapping.
        const size_t length = std::min(ids[index].size(), outSize - 1);
        std::memcpy(outID, ids[index].data(), length);
        outID[length] = 0;
        return int(kVDCPNoErr);
    });
    vdcpListener_setIDSizeCallback(l, [](const char *clipID, int *frames, int *seconds, int *minutes, int *hours,
                                         void *self, vdcpListener *) {
        // The callback receives frames first while getClipInfo takes hours first, so the order is
        // turned round here.
        return deviceOf(self)->getClipInfo(clipID, hours, minutes, seconds, frames) ? int(kVDCPNoErr)
                                                                                     : int(kVDCPIDNotFound);
    });
    vdcpListener_setPositionCallback(l, [](int *frames, int *seconds, int *minutes, int *hours, void *self,
                                           vdcpListener *) {
        const ZUVProjectTimecode remaining = deviceOf(self)->remainingTime();
        *frames = int(remaining.frames());
        *seconds = int(remaining.seconds());
        *minutes = int(remaining.minutes());
        *hours = int(remaining.hours());
        return int(kVDCPNoErr);
    });
}
