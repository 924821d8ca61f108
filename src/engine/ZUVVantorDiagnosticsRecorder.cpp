/*
 * Turns output frames and system readings into diagnostic blocks and hands the finished blocks to
 * the send_ callback. outputFrame gathers timing, audio and streaming figures under recordsLock_,
 * sends a record once its window is full, and tells its caller by the result that a proxy picture
 * is due. takeProxyPicture then copies the pixels out of the frame and sendProxyPicture compresses
 * that copy, so the two steps can run on different threads. The proxy interval, quality and frame
 * counts are atomics, while the reconnect fields have no lock and must stay on one thread.
 */
#include "engine/ZUVVantorDiagnosticsRecorder.h"

#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSSystemInfo.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

// Interval and quality are stored before enabled_ turns true, so a thread that sees diagnostics
// come on also sees the new settings. A send of 5 with quality -3 stores 5 and 0; a send of 0 or
// less only switches off and keeps the old settings.
void ZUVVantorDiagnosticsRecorder::enableDiagnostics(int64_t send, int64_t quality) {
    if (send > 0) {
        frameProxySend_ = uint32_t(send);
        frameProxyQuality_ = uint32_t(std::max<int64_t>(quality, 0));
        frameProxyIndex_ = 0;
    }
    enabled_ = send > 0;
}

void ZUVVantorDiagnosticsRecorder::resetDiagnostics() {
    // The frame record reports these as running totals, so they count from here on. Samples
    // already in the open window stay.
    skippedFrames_ = 0;
    resyncFrames_ = 0;
    std::lock_guard lock(streamResetLock_);
    std::lock_guard records(recordsLock_);
    streamResetDiagnostics_ = streamDiagnostics_;
}

// Returns a copy taken under the lock, so the caller never sees a record that outputFrame is
// halfway through filling.
ZUVFrameDiagnostics ZUVVantorDiagnosticsRecorder::frameDiagnostics() const {
    std::lock_guard lock(recordsLock_);
    return frameDiagnostics_;
}

ZUVAudioDiagnostics ZUVVantorDiagnosticsRecorder::audioDiagnostics() const {
    std::lock_guard lock(recordsLock_);
    return audioDiagnostics_;
}

bool ZUVVantorDiagnosticsRecorder::outputFrame(ZUVFrame &frame, const FrameFacts &facts) {
    constexpr uint32_t kSkipped = 2, kResyncSkip = 8, kStreamingStatistics = 0x40;
    bool proxyDue = false;
    // The order of the tests matters: the index goes up only for a frame that was not skipped and
    // carries a proxy picture. With an interval of 5 the fifth such frame brings the index to 5,
    // sets it back to 0 and is due.
    if (!(frame.flags() & kSkipped) && frame.proxyPixelBufferOut() && ++frameProxyIndex_ >= frameProxySend_.load()) {
        frameProxyIndex_ = 0;
        proxyDue = true;
    }
    // A pre-rolling frame still counts towards the proxy interval above but leaves no trace in the
    // records.
    if (facts.preRolling) return proxyDue;

    // The lock is held across the send_ calls below, so the callback must not call
    // frameDiagnostics or audioDiagnostics, which take the same lock.
    std::lock_guard lock(recordsLock_);
    // Timing, one window of 25 frames.
    const uint32_t sample = frameDiagnostics_.frameSamples;
    // The bound keeps the copy within the slots of one window, 0 to 24.
    if (sample < kFrameRecordFrames) {
        ZUVFrameTimes times{frame.timeQuicktime(), frame.timeRender(), frame.timeCompressed(), frame.timeOut()};
        std::memcpy(&frameDiagnostics_.frameTimes[sample], &times, sizeof times);
    }
    // Flag value 2 alone counts as a skipped frame; 2 together with 8 does not, because that skip
    // belongs to a resync.
    if ((frame.flags() & kSkipped) && !(frame.flags() & kResyncSkip)) ++skippedFrames_;
    // The sign is dropped so that jumps in both directions add up: -2 and then 3 make 5, not 1.
    resyncFrames_ += uint32_t(std::abs(frame.resyncFrames()));
    frameDiagnostics_.frameSamples = sample + 1;
    if (frameDiagnostics_.frameSamples >= kFrameRecordFrames) {
        // Sending does not clear these totals; they run on until resetDiagnostics, so one window's
        // share is the difference between two records.
        frameDiagnostics_.skippedFrames = skippedFrames_.load();
        frameDiagnostics_.resyncFrames = resyncFrames_.load();
        frameDiagnostics_.pipelineStatus = facts.bufferStatus;
        const ZUVProjectTimecode::Ptr reference = frame.referenceTimecode();
        frameDiagnostics_.referenceTimecode = reference ? reference->ticks() : 0;
        frameDiagnostics_.referenceTimecodeDifference = frame.offsetTimecodeFrames();
        frameDiagnostics_.playlistBuffer = facts.playlistBuffer;
        // The callback gets a pointer to the live record, which is partly wiped right after, so it
        // has to copy what it needs later.
        if (send_) send_(&frameDiagnostics_, sizeof frameDiagnostics_, "framediagnostics", false);
        // Clears only the members laid out before skippedFrames. That member and those after it
        // keep their last values until the next full window overwrites them.
        std::memset(static_cast<void *>(&frameDiagnostics_), 0, offsetof(ZUVFrameDiagnostics, skippedFrames));
    }

    // Audio levels: the highest of each channel since the last send.
    float levels[16];
    std::memcpy(levels, audioDiagnostics_.audioLevels, sizeof levels);
    // The record starts from zeros after each send, so a channel's result is never below 0.
    for (int i = 0; i < 16; ++i) levels[i] = std::max(levels[i], frame.audioLevels()[i]);
    std::memcpy(audioDiagnostics_.audioLevels, levels, sizeof levels);
    audioDiagnostics_.frameSamples = audioDiagnostics_.frameSamples + 1;
    if (audioDiagnostics_.frameSamples >= kAudioRecordFrames) {
        if (send_) send_(&audioDiagnostics_, sizeof audioDiagnostics_, "audiodiagnostics", false);
        audioDiagnostics_ = {};
    }

    // Runs with recordsLock_ still held, which recordStreaming relies on.
    if (frame.flags() & kStreamingStatistics) recordStreaming(frame);
    return proxyDue;
}

// Fills streamDiagnostics_ from one frame, sends it at once and empties it again; there is no
// window as for timing and audio. The caller must hold recordsLock_.
void ZUVVantorDiagnosticsRecorder::recordStreaming(const ZUVFrame &frame) {
    ZUVStreamDiagnostics reset;
    {
        std::lock_guard lock(streamResetLock_);
        reset = streamResetDiagnostics_;
    }
    ZUVStreamDiagnostics &record = streamDiagnostics_;
    record.outputBytes = frame.streamOutputBytes();
    record.inputVideoFramesDropped = frame.streamInputVideoFramesDropped() - reset.inputVideoFramesDropped;
    record.muxerVideoPacketsDropped = frame.streamMuxerVideoPacketsDropped() - reset.muxerVideoPacketsDropped;
    record.inputAudioSamplesDropped = frame.streamInputAudioSamplesDropped() - reset.inputAudioSamplesDropped;
    record.muxerAudioPacketsDropped = frame.streamMuxerAudioPacketsDropped() - reset.muxerAudioPacketsDropped;
    record.inputBufferStatus = frame.streamInputBufferStatus();
    record.muxerBufferStatus = frame.streamMuxerBufferStatus();
    record.hardwareEncoding = frame.streamUsesHardwareEncoder() ? 1 : 0;
    if (send_) send_(&record, sizeof record, "streamdiagnostics", false);
    record = {};
}

// ---- proxy pictures -------------------------------------------------------------------------

namespace {

// The destination: a staging buffer from the library's image pool, emptied
// into the output buffer whenever it is full and at the end.
struct ProxyDestination {
    // Must stay the first member: the library knows only the address of the manager, and the
    // callbacks cast it back to the whole struct.
    jpeg_destination_mgr manager;
    std::vector<uint8_t> *output;
    size_t capacity;
    JOCTET *staging;
    bool overflow;
};

// The library's errors end the picture, not the process.
struct ProxyErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The library requires that error_exit does not return, so this jumps back to the setjmp in
// encodeJPEG. The cast works because the manager is the first member of ProxyErrors.
void proxyErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<ProxyErrors *>(info->err)->jump, 1); }

// A chunk that would pass the capacity is dropped whole and marks the picture as failed. Encoding
// carries on, and encodeJPEG reports the failure at the end.
void appendStaging(ProxyDestination &destination, size_t bytes) {
    if (destination.output->size() + bytes > destination.capacity) {
        destination.overflow = true;
        return;
    }
    destination.output->insert(destination.output->end(), destination.staging, destination.staging + bytes);
}

void initDestination(j_compress_ptr info) {
    auto *destination = reinterpret_cast<ProxyDestination *>(info->dest);
    // The staging memory belongs to the library's image pool, which releases it with the picture,
    // on the error path as well; nothing here frees it.
    destination->staging = static_cast<JOCTET *>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                  ZUVVantorDiagnosticsRecorder::kJPEGStagingBytes));
    destination->manager.next_output_byte = destination->staging;
    destination->manager.free_in_buffer = ZUVVantorDiagnosticsRecorder::kJPEGStagingBytes;
}

boolean emptyOutputBuffer(j_compress_ptr info) {
    auto *destination = reinterpret_cast<ProxyDestination *>(info->dest);
    // The library calls this with the staging buffer full and expects all 4096 bytes to be taken,
    // whatever free_in_buffer says at that moment.
    appendStaging(*destination, ZUVVantorDiagnosticsRecorder::kJPEGStagingBytes);
    destination->manager.next_output_byte = destination->staging;
    destination->manager.free_in_buffer = ZUVVantorDiagnosticsRecorder::kJPEGStagingBytes;
    // TRUE means the buffer is ready again; FALSE would suspend the compressor.
    return TRUE;
}

void termDestination(j_compress_ptr info) {
    auto *destination = reinterpret_cast<ProxyDestination *>(info->dest);
    // Only the used part is left to write: with 3000 bytes free, 1096 are appended.
    appendStaging(*destination, ZUVVantorDiagnosticsRecorder::kJPEGStagingBytes - destination->manager.free_in_buffer);
}

} // namespace

// On false, jpeg may hold part of a picture and must not be used. Each row is read at rowBytes
// intervals, so padding after the width × 3 colour bytes is passed over.
bool ZUVVantorDiagnosticsRecorder::encodeJPEG(const uint8_t *rgb, int32_t width, int32_t height, size_t rowBytes,
                                              int32_t quality, std::vector<uint8_t> &jpeg) {
    if (!rgb || width <= 0 || height <= 0) return false;
    jpeg.clear();
    jpeg.reserve(size_t(width) * size_t(height) * 6);
    jpeg_compress_struct info{};
    ProxyErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = proxyErrorExit;
    // Errors raised by the library calls below come back here with a nonzero value. The jump skips
    // the rest of the function, so the compressor has to be released in this branch too.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    ProxyDestination destination{};
    destination.manager.init_destination = initDestination;
    destination.manager.empty_output_buffer = emptyOutputBuffer;
    destination.manager.term_destination = termDestination;
    destination.output = &jpeg;
    // The same figure as the reserve above, so appending never reallocates. A 320 by 180 picture
    // gets 345600 bytes.
    destination.capacity = size_t(width) * size_t(height) * 6;
    info.dest = &destination.manager;
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(info.next_scanline) * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return !destination.overflow;
}

bool ZUVVantorDiagnosticsRecorder::takeProxyPicture(ZUVFrame &frame, ProxyPicture &picture) {
    if (!frame.proxyPixelBufferOut()) return false;
    // The conversion has to come first, as the RGB buffer is read on the next line.
    frame.convertProxyToRGB();
    ZUVPixelBufferRef rgb = frame.proxyPixelBufferRGB();
    if (!rgb) return false;
    picture.width = int32_t(ZUVPixelBufferGetWidth(rgb));
    picture.height = int32_t(ZUVPixelBufferGetHeight(rgb));
    picture.rowBytes = ZUVPixelBufferGetBytesPerRow(rgb);
    const auto *bytes = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(rgb));
    // Copies whole rows with their padding, so rowBytes has to travel with the picture for the
    // encoder to find each row.
    picture.rgb.assign(bytes, bytes + picture.rowBytes * size_t(picture.height));
    return true;
}

// True means the picture was encoded, even when no callback is set to receive it.
bool ZUVVantorDiagnosticsRecorder::sendProxyPicture(const ProxyPicture &picture) {
    std::vector<uint8_t> jpeg;
    if (picture.rgb.empty() || !encodeJPEG(picture.rgb.data(), picture.width, picture.height, picture.rowBytes,
                                           int32_t(frameProxyQuality_.load()), jpeg))
        return false;
    if (send_) send_(jpeg.data(), jpeg.size(), "proxyframe", true);
    return true;
}

bool ZUVVantorDiagnosticsRecorder::sendProxyFrame(ZUVFrame &frame) {
    ProxyPicture picture;
    return takeProxyPicture(frame, picture) && sendProxyPicture(picture);
}

// ---- the reconnect rule ---------------------------------------------------------------------

bool ZUVVantorDiagnosticsRecorder::connectionIsReady(double now, int32_t limit) {
    if (!sawFirstConnection_) {
        sawFirstConnection_ = true;
        lastReconnect_ = now;
        return false;
    }
    if (limit <= 0) return false;
    if (now - lastReconnect_ < kReconnectWindowSeconds) {
        // Equality makes this true once per window; a fourth reconnect under a limit of 3 returns
        // false again.
        if (++reconnects_ == limit) {
            ZUVCSLog("Hit re-connect limit of %i in the past minute, will re-start cendro", limit);
            return true;
        }
        return false;
    }
    // A reconnect after the window opens a new one but is not counted in it.
    lastReconnect_ = now;
    reconnects_ = 0;
    return false;
}

// ---- the health entry -----------------------------------------------------------------------

namespace {

// "[a,b,c]" of the values, each "%i".
std::string bracketList(const std::vector<int32_t> &values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        char item[24];
        std::snprintf(item, sizeof item, "%c%i", i == 0 ? '[' : ',', values[i]);
        text += item;
    }
    return text + "]";
}

} // namespace

// Each reading that succeeds adds a piece to the text, and the memory, fan and temperature
// readings also set a bit in record.flags: 1 memory, 2 fans, 4 CPU temperature, 8 GPU temperature.
// A failed reading is left out. The power figures go to the text only.
std::string ZUVVantorDiagnosticsRecorder::logDiagnostics(ZUVCSSMC *smc, uint32_t fanCount) {
    SystemDiagnosticsRecord record{};
    std::string text = "SYSDIAG";
    char piece[160];
    uint64_t memory[6] = {};
    if (!ZUV_FAILED(zuvCSSystemInfo_getRAMUsage(&memory[0], &memory[1], &memory[2], &memory[3], &memory[4], &memory[5]))) {
        record.flags |= 1;
        std::memcpy(record.memory, memory, sizeof memory);
        // The text shows each figure divided by 1048576, while the record keeps the undivided
        // ones.
        std::snprintf(piece, sizeof piece, " MEM:[%llu,%llu,%llu,%llu,%llu,%llu]", (unsigned long long)(memory[0] >> 20),
                      (unsigned long long)(memory[1] >> 20), (unsigned long long)(memory[2] >> 20),
                      (unsigned long long)(memory[3] >> 20), (unsigned long long)(memory[4] >> 20),
                      (unsigned long long)(memory[5] >> 20));
        text += piece;
    }
    ZUVCSSMCCPUStatus cpu{};
    if (smc && !ZUV_FAILED(zuvCSSMC_getCPUStatus(smc, &cpu))) {
        const uint32_t power = ZUVCS_SMC_CPU_MSPC | ZUVCS_SMC_CPU_MSTC | ZUVCS_SMC_CPU_MSAC;
        // All three bits must be set, since the piece prints the three values together.
        if ((cpu.m_flags & power) == power) {
            std::snprintf(piece, sizeof piece, " CPUP:[%i,%i,%0.1f]", cpu.m_MSPC, cpu.m_MSTc, cpu.m_MSAc);
            text += piece;
        }
        if ((cpu.m_flags & ZUVCS_SMC_CPU_TEMPERATURES) && cpu.m_temperatureCount > 0) {
            std::vector<int32_t> temperatures;
            int32_t sum = 0;
            for (uint32_t i = 0; i < cpu.m_temperatureCount && i < 32; ++i) {
                temperatures.push_back(int32_t(cpu.m_temperatures[i]));
                sum += temperatures.back();
            }
            text += " CPUT:" + bracketList(temperatures);
            // The count test above ensures at least one entry, so this cannot divide by zero. The
            // division drops the remainder: 50, 53 and 54 give 52.
            record.cpuTemperature = uint32_t(sum / int32_t(temperatures.size()));
            record.flags |= 4;
        }
    }
    ZUVCSSMCGPUStatus gpu{};
    if (smc && !ZUV_FAILED(zuvCSSMC_getGPUStatus(smc, &gpu))) {
        if ((gpu.m_flags & (ZUVCS_SMC_GPU_MSTG | ZUVCS_SMC_GPU_MSAG)) == (ZUVCS_SMC_GPU_MSTG | ZUVCS_SMC_GPU_MSAG)) {
            std::snprintf(piece, sizeof piece, " GPUP:[%i,%0.1f]", gpu.m_MSTg, gpu.m_MSAg);
            text += piece;
        }
        // Takes the first reading present in this order; null when the status carries none of
        // them.
        const double *temperature = (gpu.m_flags & ZUVCS_SMC_GPU_TG0D)   ? &gpu.m_TG0D
                                    : (gpu.m_flags & ZUVCS_SMC_GPU_TG0H) ? &gpu.m_TG0H
                                    : (gpu.m_flags & ZUVCS_SMC_GPU_TG0P) ? &gpu.m_TG0P
                                                                         : nullptr;
        if (temperature) {
            std::snprintf(piece, sizeof piece, " GPUT:[%i]", int32_t(*temperature));
            text += piece;
            record.gpuTemperature = uint32_t(int32_t(*temperature));
            record.flags |= 8;
        }
    }
    if (smc && fanCount > 0) {
        std::vector<int32_t> speeds;
        uint32_t speedSum = 0;
        float loadSum = 0;
        for (uint32_t fan = 0; fan < fanCount; ++fan) {
            ZUVCSSMCFanStatus status{};
            if (ZUV_FAILED(zuvCSSMC_getFanStatus(smc, int32_t(fan), &status))) {
                // A fan that cannot be read keeps its place in the list as 0 and still counts in
                // the averages: 1200 and one failure give a fanSpeed of 600.
                speeds.push_back(0);
                continue;
            }
            speeds.push_back(int32_t(status.m_actual));
            speedSum += uint32_t(int32_t(status.m_actual));
            const float range = status.m_maximum - status.m_minimum;
            // A fan without a usable range adds no load. Otherwise the load is the share of the
            // range above the minimum: 2000 between 1000 and 5000 adds 25, and a speed below the
            // minimum adds 0.
            if (range > 0)
                loadSum = float(int32_t(loadSum + (std::max(status.m_actual, status.m_minimum) - status.m_minimum) * 100.0f / range));
        }
        text += " FANS:" + bracketList(speeds);
        record.fanSpeed = speedSum / fanCount;
        record.fanLoad = uint32_t(loadSum) / fanCount;
        record.flags |= 2;
    }
    ZUVCSLog("%s", text.c_str());
    // The text is logged in any case; the record goes out only with at least one valid figure and
    // diagnostics on.
    if (record.flags != 0 && enabled_.load() && send_) send_(&record, sizeof record, "sysdiagnostics", false);
    return text;
}
