// The engine's diagnostics: records per output frame, proxy JPEG pictures,
// the reconnect rule and the periodic health entry.
#include "engine/tests/EngineTestLog.h"
#include "preview/tests/TestRenderContext.h"
#include "engine/ZUVVantorDiagnosticsRecorder.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstring>
#include <map>
#include <mutex>

using namespace enginetest;

namespace {

struct Sent {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> blocks;
    std::map<std::string, int> counts;
    ZUVVantorDiagnosticsRecorder::SendBlock sender() {
        return [this](const void *bytes, size_t length, const char *type, bool) {
            std::lock_guard lock(mutex);
            const auto *b = static_cast<const uint8_t *>(bytes);
            blocks.emplace_back(type, std::vector<uint8_t>(b, b + length));
            ++counts[type];
        };
    }
};

// The pipeline's frames have a small proxy picture.
ZUVFrame::Ptr frameWithProxy(TestRenderContext &context) {
    return ZUVFrame::create(64, 36, zuv::Value::Dictionary{}, &context);
}

TestRenderContext::Options proxyOptions() {
    TestRenderContext::Options options;
    options.proxyWidth = 32;
    options.proxyHeight = 18;
    return options;
}

// Width, height and components of a JPEG.
bool decodeHeader(const std::vector<uint8_t> &jpeg, int *width, int *height) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    *width = int(info.image_width);
    *height = int(info.image_height);
    jpeg_destroy_decompress(&info);
    return ok;
}

} // namespace

TEST(VantorDiagnostics, EveryFrameGivesAProxyAnd25FramesOneFrameRecordAnd12AudioRecords) {
    Sent sent;
    ZUVVantorDiagnosticsRecorder recorder(sent.sender());
    recorder.enableDiagnostics(1, 50);
    EXPECT_TRUE(recorder.enabled());
    TestRenderContext context(proxyOptions());
    auto frame = frameWithProxy(context);
    ASSERT_TRUE(frame->proxyPixelBufferOut());
    int proxies = 0;
    for (int i = 0; i < 25; ++i) {
        frame->setTimeRender(uint32_t(i));
        frame->audioLevels()[0] = float(i) / 100;
        if (recorder.outputFrame(*frame, {false, 0.5f, 0})) ++proxies;
    }
    EXPECT_EQ(proxies, 25);
    EXPECT_EQ(sent.counts["framediagnostics"], 1);
    EXPECT_EQ(sent.counts["audiodiagnostics"], 12);
    // the frame record: 25 timings, the buffer level; the counters start again
    const auto &record = sent.blocks[sent.blocks.size() - 1].first == "framediagnostics" ? sent.blocks.back()
                                                                                          : sent.blocks[sent.blocks.size() - 2];
    ASSERT_EQ(record.second.size(), sizeof(ZUVFrameDiagnostics));
    ZUVFrameDiagnostics frameRecord;
    std::memcpy(&frameRecord, record.second.data(), sizeof frameRecord);
    const uint32_t samples = frameRecord.frameSamples, lastRender = frameRecord.frameTimes[24].timeRender;
    const float level = frameRecord.pipelineStatus;
    EXPECT_EQ(samples, 25u);
    EXPECT_EQ(lastRender, 24u);
    EXPECT_FLOAT_EQ(level, 0.5f);
    const uint32_t restarted = recorder.frameDiagnostics().frameSamples;
    EXPECT_EQ(restarted, 0u);
    // the 26th frame completes the 13th audio record with the highest levels
    recorder.outputFrame(*frame, {false, 0.5f, 0});
    EXPECT_EQ(sent.counts["audiodiagnostics"], 13);
    ZUVAudioDiagnostics audio;
    std::memcpy(&audio, sent.blocks.back().second.data(), sizeof audio);
    const float highest = audio.audioLevels[0];
    EXPECT_FLOAT_EQ(highest, 0.24f);

    // a skipped frame gives no proxy and counts as skipped; every third frame with 3
    frame->setFlags(2);
    EXPECT_FALSE(recorder.outputFrame(*frame, {false, 0, 0}));
    EXPECT_EQ(recorder.skippedFrames(), 1u);
    frame->setFlags(0);
    recorder.enableDiagnostics(3, 80);
    EXPECT_FALSE(recorder.outputFrame(*frame, {false, 0, 0}));
    EXPECT_FALSE(recorder.outputFrame(*frame, {false, 0, 0}));
    EXPECT_TRUE(recorder.outputFrame(*frame, {false, 0, 0}));
    recorder.resetDiagnostics();
    EXPECT_EQ(recorder.skippedFrames(), 0u);
    recorder.enableDiagnostics(0, 0);
    EXPECT_FALSE(recorder.enabled());
    EXPECT_EQ(recorder.frameProxySend(), 3u); // the proxy settings stay
}

TEST(VantorDiagnostics, TheProxyPictureIsABaselineJPEGOfTheProxySize) {
    Sent sent;
    ZUVVantorDiagnosticsRecorder recorder(sent.sender());
    recorder.enableDiagnostics(1, 50);
    TestRenderContext context(proxyOptions());
    auto frame = frameWithProxy(context);
    ASSERT_TRUE(recorder.sendProxyFrame(*frame));
    ASSERT_EQ(sent.blocks.size(), 1u);
    EXPECT_EQ(sent.blocks[0].first, "proxyframe");
    int width = 0, height = 0;
    ASSERT_TRUE(decodeHeader(sent.blocks[0].second, &width, &height));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 18);

    // A picture larger than the staging buffer goes through it in pieces.
    std::vector<uint8_t> noise(size_t(256) * 256 * 3);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 24);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(ZUVVantorDiagnosticsRecorder::encodeJPEG(noise.data(), 256, 256, 256 * 3, 90, jpeg));
    EXPECT_GT(jpeg.size(), ZUVVantorDiagnosticsRecorder::kJPEGStagingBytes);
    ASSERT_TRUE(decodeHeader(jpeg, &width, &height));
    EXPECT_EQ(width, 256);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF); // ends with the end-of-image marker
    EXPECT_EQ(jpeg.back(), 0xD9);
}

TEST(VantorDiagnostics, ReconnectsWithinAMinuteRestartAtTheLimit) {
    LogCapture log;
    struct Case {
        std::vector<double> connections;
        int restartAt; // index of the connection that restarts, -1 none
    };
    const Case cases[] = {{{0, 10, 20, 30}, 3}, {{0, 70}, -1}, {{0, 10, 70, 80, 90, 100}, 5}};
    for (const Case &c : cases) {
        ZUVVantorDiagnosticsRecorder recorder(nullptr);
        int restarted = -1;
        for (size_t i = 0; i < c.connections.size(); ++i)
            if (recorder.connectionIsReady(c.connections[i], 3) && restarted < 0) restarted = int(i);
        EXPECT_EQ(restarted, c.restartAt);
    }
    EXPECT_TRUE(log.contains("Hit re-connect limit of 3 in the past minute, will re-start cendro"));
    ZUVVantorDiagnosticsRecorder off(nullptr);
    for (double t : {0.0, 1.0, 2.0, 3.0, 4.0}) EXPECT_FALSE(off.connectionIsReady(t, 0));
}

TEST(VantorDiagnostics, TheHealthEntryLogsMemoryAndSendsItsRecordOnlyWhileOn) {
    LogCapture log;
    Sent sent;
    ZUVVantorDiagnosticsRecorder recorder(sent.sender());
    const std::string text = recorder.logDiagnostics(nullptr, 0);
    EXPECT_EQ(text.rfind("SYSDIAG MEM:[", 0), 0u) << text;
    EXPECT_TRUE(log.contains(text));
    EXPECT_TRUE(sent.blocks.empty());
    recorder.enableDiagnostics(5, 50);
    recorder.logDiagnostics(nullptr, 0);
    ASSERT_EQ(sent.blocks.size(), 1u);
    EXPECT_EQ(sent.blocks[0].first, "sysdiagnostics");
    SystemDiagnosticsRecord record;
    std::memcpy(&record, sent.blocks[0].second.data(), sizeof record);
    const uint32_t flags = record.flags; // the packed record's fields are read by value
    const uint64_t resident = record.memory[4];
    EXPECT_EQ(flags, 1u);
    EXPECT_GT(resident, 0u); // this process's resident bytes
}
