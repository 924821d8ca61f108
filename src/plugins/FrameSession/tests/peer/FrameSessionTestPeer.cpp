/*
 * Plays every neighbour of a frame session with one plug-in, so a test can create several
 * instances and give each a role just by how it is connected. Calls are answered by answerOwn,
 * which passes selectors it does not know on to rawInput. The instance's locals hold a single
 * pointer to a heap PeerLog, made by initInstance and deleted by freeInstance, and its mutex
 * guards the calls, configuration, workers and raw frames. A compress call starts a thread that
 * calls the session back, and freeInstance joins these threads before the log goes.
 */
#include "plugins/FrameSession/tests/peer/FrameSessionTestPeer.h"

#include "plugins/MovieInputPlugIn/MovieInputPlugIn.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstring>

using namespace zuv::plugin;

namespace {

// Gives null both when the entry has no locals and when freeInstance has already cleared the slot;
// callers check for it.
PeerLog *logOf(ZUVPlugInEntry *entry) {
    PeerLog **slot = localsOf<PeerLog *>(entry);
    return slot ? *slot : nullptr;
}

// A compressor delivers the compressed frame from a thread of its own.
void compress(ZUVPlugInEntry *self, PeerLog &log, ZUVPlugInEntry *session, ZUVPlugInParams *params) {
    // The parameters are read out before the thread starts, because the thread can outlive this
    // call and the caller's block with it.
    const auto p = readParam<FrameSessionCompressParams>(params, 0);
    // record() locks the mutex itself, and std::mutex cannot be locked twice by one thread, so the
    // call is recorded before the lock below is taken.
    log.record({kFrameSessionCompressFrame, p.m_pixelBuffer, p.m_frameRecord, 0});
    std::lock_guard<std::mutex> lock(log.mutex);
    // The number of earlier frames, taken under the lock so that no two share it. The first frame
    // has n = 0 and delivers size 100 and context 1, so the context is never null.
    const size_t n = log.workers.size();
    log.workers.emplace_back([self, session, record = p.m_frameRecord, n] {
        Block<FrameSessionCompressedFrameParams> b;
        // The data and release context are markers the test recognises: this
        // compressor's address, and the frame's number.
        b.p = {self, reinterpret_cast<uint8_t *>(self) + 1, int32_t(100 + n), reinterpret_cast<void *>(n + 1), record,
               self};
        callOn(self, session, kFrameSessionOutputFrameAvailable, b);
    });
}

// The raw-frame input, reached for selectors that answerOwn leaves over; what is unknown here too
// gets a parameter error.
ZUVErr rawInput(ZUVPlugInEntry *self, PeerLog &log, uint32_t selector, ZUVPlugInParams *params) {
    switch (selector) {
    case kMovieInputStartSession: log.record({selector, nullptr, nullptr, 0}); return ZUVPLUGIN_NOERR;
    case kMovieInputGetDescription: {
        void *memory = nullptr;
        // The description lives in engine memory and its pointer goes out in the parameters; the
        // peer keeps no reference to it.
        if (ZUVPlugInEnginePrv_memAlloc(self, sizeof(ZUVImageDescription), &memory, __FILE__, __LINE__))
            return ZUVPLUGIN_MEMALLOC_ERR;
        ZUVImageDescription d{};
        d.idSize = sizeof d;
        d.cType = ZUV_FOURCC('2', 'v', 'u', 'y');
        d.width = 8;
        // The one configurable field of the picture, which lets a test describe a frame of height
        // zero.
        d.height = int16_t(log.configuration.rawHeight);
        d.depth = 24;
        std::memcpy(memory, &d, sizeof d);
        MovieInputDescriptionParams p{static_cast<ZUVImageDescription *>(memory), 2500, 25, 1, 16,
                                      int32_t(ZUV_FOURCC('2', 'v', 'u', 'y'))};
        writeParam(params, 0, p);
        return ZUVPLUGIN_NOERR;
    }
    case kMovieInputGetVideoFrame: {
        auto p = readParam<MovieInputFrameParams>(params, 0);
        // Recorded before the checks, so refused requests show up in the log as well.
        log.record({selector, nullptr, nullptr, p.m_frameIndex});
        // Indices count from 0: with rawFrames 3, index 2 is the last one served and 3 is refused.
        if (p.m_frameIndex >= log.configuration.rawFrames || !p.m_frameData) return ZUVPLUGIN_PARAM_ERR;
        std::lock_guard<std::mutex> lock(log.mutex);
        // Each frame has a vector of its own, 64 bytes all equal to the index. When rawData grows,
        // the inner vectors are moved and their bytes stay in place, so pointers handed out
        // earlier remain valid.
        log.rawData.emplace_back(size_t(16 * 4), uint8_t(p.m_frameIndex));
        const MovieInputFrameData data{log.rawData.back().data(), uint32_t(log.rawData.back().size())};
        std::memcpy(p.m_frameData, &data, sizeof data);
        p.m_timecode = ZUVCSTimecodeValue(p.m_frameIndex);
        p.m_flags = 1;
        writeParam(params, 0, p);
        return ZUVPLUGIN_NOERR;
    }
    case kMovieInputFreeData: {
        const auto *record = readParam<MovieInputFreeDataParams>(params, 0).m_data;
        void *data = nullptr;
        std::memcpy(&data, &record->data, sizeof data);
        // Only the returned address is noted. The bytes stay in rawData until the log is deleted,
        // so a test can still compare addresses.
        log.record({selector, data, nullptr, 0});
        return ZUVPLUGIN_NOERR;
    }
    }
    return ZUVPLUGIN_PARAM_ERR;
}

ZUVPlugInParamDesc noParams[] = {ZUVPLUGIN_PARAMS_END};
// Each block as one run of bytes, of the size of the record it carries.
template <typename Record>
ZUVPlugInParamDesc blockParams[2] = {ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'l', 'o', 'k'), "m_block",
                                                     kZUVPlugInVarArray, paramsSize<Record>, 2, nullptr),
                                     ZUVPLUGIN_PARAMS_END};

ZUVErr initInstance(ZUVPlugInEntry *entry) {
    *localsOf<PeerLog *>(entry) = new PeerLog;
    return ZUVPLUGIN_NOERR;
}

ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    PeerLog *log = logOf(entry);
    if (!log) return ZUVPLUGIN_NOERR;
    // The threads are moved out under the lock but joined without it. A worker may still be
    // calling into the session, which can call this peer back, and recording that call needs the
    // mutex; joining with the lock held could deadlock.
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        workers.swap(log->workers);
    }
    for (auto &worker : workers)
        worker.join();
    // Safe only after the joins, when no worker can lead to another access to the log.
    delete log;
    *localsOf<PeerLog *>(entry) = nullptr;
    return ZUVPLUGIN_NOERR;
}

ZUVErr answerOwn(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    PeerLog *log = logOf(entry);
    if (!log) return ZUVPLUGIN_PARAM_ERR;
    switch (selector) {
    case kPeerGetLog: writeParam(params, 0, PeerLogParams{log}); return ZUVPLUGIN_NOERR;
    case kPeerConfigure: {
        const auto *configuration = readParam<const PeerConfiguration *>(params, 0);
        std::lock_guard<std::mutex> lock(log->mutex);
        // Copied by value, so the caller's configuration need not outlive the call.
        log->configuration = *configuration;
        return ZUVPLUGIN_NOERR;
    }
    // The caller of the compress request is the session, and the worker delivers the compressed
    // frame to it.
    case kFrameSessionCompressFrame: compress(entry, *log, params->m_caller, params); return ZUVPLUGIN_NOERR;
    case kFrameSessionOutputFrameAvailable: {
        const auto p = readParam<FrameSessionOutputFrameParams>(params, 0);
        // Recorded before the answer is chosen, so a frame refused as full still counts as
        // offered.
        log->record({selector, p.m_video_frame_data, p.m_audio_frame_data, int64_t(p.m_frame_timecode)});
        std::lock_guard<std::mutex> lock(log->mutex);
        return log->configuration.fullOutput ? ZUVPLUGIN_BUFFER_FULL_ERR_ERR : ZUVPLUGIN_NOERR;
    }
    case kFrameSessionFrameAvailable: {
        const auto p = readParam<FrameSessionFrameAvailableParams>(params, 0);
        log->record({selector, p.m_session, nullptr, int64_t(p.m_frame_timecode)});
        return ZUVPLUGIN_NOERR;
    }
    case kFrameSessionOutputFinished: log->record({selector, nullptr, nullptr, 0}); return ZUVPLUGIN_NOERR;
    // These four share one answer because each record begins with a single pointer: a release
    // context, or for kFrameSessionOutputFull the output that is full.
    case kFrameSessionReleaseCompressedFrame:
    case kFrameSessionReleaseVideoFrame:
    case kFrameSessionReleaseAudioFrame:
    case kFrameSessionOutputFull:
        log->record({selector, readParam<void *>(params, 0), nullptr, 0});
        return ZUVPLUGIN_NOERR;
    // Answered without being recorded, so callsOf finds no timecode requests.
    case kFrameSessionCurrentTimecode: {
        std::lock_guard<std::mutex> lock(log->mutex);
        writeParam(params, 0, FrameSessionTimecodeParams{log->configuration.timecode});
        return ZUVPLUGIN_NOERR;
    }
    }
    return rawInput(entry, *log, selector, params);
}

// Just the two lifecycle selectors are routed; answerOwn takes the others, and it needs the log
// that initInstance has made.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
};

} // namespace

extern "C" {

// The sizeof(PeerLog *) entry reserves the locals slot that logOf reads, so it must match the type
// used with localsOf.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('T', 'E', 'S', 'T'),
    ZUV_FOURCC('F', 'S', 'P', 'R'),
    0,
    0,
    sizeof(PeerLog *),
    {0x6A, 0x0C, 0x1E, 0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x01},
    "FrameSessionTestPeer",
    nullptr,
    nullptr,
};

// The record type sets both the row's size and that of its blockParams, so the two cannot drift
// apart.
#define ROW(selector, name, record) ZUVPLUGIN_ROW(selector, name, blockParams<record>, record, nullptr)
// The rows after the standard ones match the selectors handled in answerOwn and rawInput. The two
// calls without a record, outputFinished and startSession, use noParams instead of ROW.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ROW(kPeerGetLog, "getLog", PeerLogParams),
    ROW(kPeerConfigure, "configure", const PeerConfiguration *),
    ROW(kFrameSessionCompressFrame, "compressFrame", FrameSessionCompressParams),
    ROW(kFrameSessionReleaseCompressedFrame, "releaseCompressedFrame", FrameSessionContextParams),
    ROW(kFrameSessionOutputFrameAvailable, "outputFrameAvailable", FrameSessionOutputFrameParams),
    ZUVPLUGIN_SELECTOR_ROW(kFrameSessionOutputFinished, "outputFinished", noParams, ZUVPLUGIN_NO_PARAMS_SIZE,
                           nullptr),
    ROW(kFrameSessionOutputFull, "outputFull", FrameSessionInstanceParams),
    ROW(kFrameSessionFrameAvailable, "frameAvailable", FrameSessionFrameAvailableParams),
    ROW(kFrameSessionReleaseVideoFrame, "releaseVideoFrame", FrameSessionContextParams),
    ROW(kFrameSessionReleaseAudioFrame, "releaseAudioFrame", FrameSessionContextParams),
    ROW(kFrameSessionCurrentTimecode, "currentTimecode", FrameSessionTimecodeParams),
    ZUVPLUGIN_SELECTOR_ROW(kMovieInputStartSession, "startSession", noParams, ZUVPLUGIN_NO_PARAMS_SIZE,
                           nullptr),
    ROW(kMovieInputGetDescription, "getDescription", MovieInputDescriptionParams),
    ROW(kMovieInputGetVideoFrame, "getVideoFrame", MovieInputFrameParams),
    ROW(kMovieInputFreeData, "freeData", MovieInputFreeDataParams),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, answerOwn, entry, selector, params);
}

} // extern "C"
