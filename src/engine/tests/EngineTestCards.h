// Simulated cards for the engine tests: a declaration written into the test's
// temporary user root, audio devices without ALSA (the null device and the
// cards' own).
#pragma once

#include "platform/media/ZUVAudioDevices.h"
#include "core/cs/ZUVCoreServices.h"
#include "preview/ZUVRemoteDecoder.h"
#include "platform/base/ZUVFolders.h"
#include "platform/devices/ZUVOutputDevice.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVValue.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace enginetest {

using zuv::Value;

inline Value mode(const std::string &name, int id, int width, int height, double rate,
                  std::vector<std::string> codecs = {"2vuy"}) {
    Value::Array list;
    for (auto &c : codecs) list.emplace_back(c);
    return Value::Dictionary{{"Name", name},   {"ID", id},           {"Width", width},
                             {"Height", height}, {"RefreshRate", rate}, {"Codecs", Value(list)}};
}

inline Value audio(const std::string &name, int outputs, int inputs = 0) {
    return Value::Dictionary{{"Name", name}, {"OutputChannels", outputs}, {"InputChannels", inputs}};
}

inline Value card(const std::string &name, const std::string &maker, Value::Array modes, Value::Array audioDevices = {},
                  Value::Dictionary extra = {}) {
    Value::Dictionary d{{"Name", name},
                        {"Manufacturer", maker},
                        {"DisplayModes", Value(std::move(modes))},
                        {"AudioDevices", Value(std::move(audioDevices))}};
    for (auto &[k, v] : extra) d[k] = v;
    return d;
}

inline std::string declarationPath() {
    return zuv::folders::mapLibraryPath("~/Library/Application Support/Quorvane/SimulatedCards.plist");
}

inline void declareCards(Value::Array cards) {
    zuv::folders::makeFolders(zuv::folders::mapLibraryPath("~/Library/Application Support/Quorvane"));
    std::string error;
    ASSERT_TRUE(zuv::writePropertyListFile(declarationPath(), Value::Dictionary{{"Cards", Value(std::move(cards))}},
                                           &error))
        << error;
}

// A frame as a simulated card wrote it into its frame file ("FrameDestination").
struct SentFrame {
    zuv::devices::OutputFrameHeader header{};
    CCParams captions{};
    std::vector<uint8_t> pixels;
};

inline std::vector<SentFrame> readFrames(const std::string &path) {
    const std::string bytes = zuv::test::readFile(path);
    std::vector<SentFrame> frames;
    size_t at = 0;
    while (at + sizeof(zuv::devices::OutputFrameHeader) + sizeof(CCParams) <= bytes.size()) {
        SentFrame frame;
        std::memcpy(&frame.header, bytes.data() + at, sizeof frame.header);
        at += sizeof frame.header;
        std::memcpy(&frame.captions, bytes.data() + at, sizeof frame.captions);
        at += sizeof frame.captions;
        if (at + frame.header.length > bytes.size()) break; // still being written
        frame.pixels.assign(bytes.begin() + long(at), bytes.begin() + long(at + frame.header.length));
        at += frame.header.length;
        frames.push_back(std::move(frame));
    }
    return frames;
}

// The headers of the frames in a card's frame file, as far as it was written
// when asked (the file may be growing: the pixels are never read).
inline std::vector<zuv::devices::OutputFrameHeader> frameHeadersWritten(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(0, std::ios::end);
    const auto size = size_t(std::max<std::streamoff>(file.tellg(), 0));
    std::vector<zuv::devices::OutputFrameHeader> headers;
    for (size_t at = 0;;) {
        zuv::devices::OutputFrameHeader header{};
        file.seekg(std::streamoff(at));
        if (!file.read(reinterpret_cast<char *>(&header), sizeof header)) break;
        at += sizeof header + sizeof(CCParams) + header.length;
        if (at > size) break;
        headers.push_back(header);
    }
    return headers;
}
inline size_t framesWritten(const std::string &path) { return frameHeadersWritten(path).size(); }

// Temporary roots and the audio list without ALSA, for one test.
class CardsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        zuvCS_initXPL();
        setenv(zuv::kAudioDevicesEnvironment, "virtual", 1);
    }
    void TearDown() override { unsetenv(zuv::kAudioDevicesEnvironment); }
    zuv::test::TempRoots roots;
};

} // namespace enginetest
