// What the road's end-to-end tests share: the programs of the build, a day
// far enough from midnight for a playlist of today, the virtual sound
// devices, and the check that the programs' output holds no sanitizer's report.
#pragma once

#include "ZUVFileIO.h"
#include "ZUVFolders.h"
#include "ZUVProjectTimecode.h"
#include "ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zuv::demo::test {

// A program of the build ("Dravik", "Cendro", or a path below bin/).
inline std::string binary(const std::string &name) {
    const char *folder = std::getenv("ZUV_TEST_BINARY_DIR");
    return std::string(folder ? folder : ".") + "/bin/" + name;
}

// Every line of the engine's log files under the user root.
inline std::string engineLog() {
    std::string lines;
    std::error_code error;
    const std::string folder = zuv::folders::mapLibraryPath("~/Library/Logs") + "/Quorvane/cendro";
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".log") && name.find("latest") == std::string::npos)
            lines += zuv::readFileBytes(entry.path().string()).value_or("");
    }
    return lines;
}

// Under ThreadSanitizer the software renderer behind the engine cannot keep
// up with the card's frame rate on a busy machine, and the engine sends black
// in place of every late picture: checks of what the card shows run in the
// plain and address-sanitizer builds, the reports and logs in all three.
#if defined(__SANITIZE_THREAD__)
constexpr bool kCardShowsPicturesInRealTime = false;
#else
constexpr bool kCardShowsPicturesInRealTime = true;
#endif

class RoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ZUVProjectTimecode::fps25();
        // Near midnight the playlist would belong to two days.
        if (ZUVProjectTimecode::now()->framesSinceMidnight() >
            ZUVProjectTimecode::framesPerDay() - 600 * ZUVProjectTimecode::framesPerSecond())
            GTEST_SKIP() << "too close to midnight for a playlist of today";
        setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
    }
    void TearDown() override { unsetenv("ZUV_AUDIO_DEVICES"); }

    // The programs ran clean: their output files in the folder hold no sanitizer's report.
    static void expectCleanOutputs(const zuv::test::TempFolder &folder, std::initializer_list<const char *> outputs) {
        for (const char *output : outputs) EXPECT_EQ(sanitizerReport(folder.file(output)), "") << output;
    }
    // A sanitizer's report in a program's output file, from its first line; "" when there is none.
    static std::string sanitizerReport(const std::string &output) {
        const std::string text = zuv::test::readFile(output);
        for (const char *mark : {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
            if (const size_t at = text.find(mark); at != std::string::npos) return text.substr(at, 16000);
        return {};
    }
};

} // namespace zuv::demo::test
