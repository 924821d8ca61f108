// Capture devices: the simulated ones declared beside the simulated cards,
// listed video first and muxed after, and their test pattern's pictures on
// the device's thread.
#include "platform/media/movie/ZUVCaptureDevice.h"

#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using zuv::Value;

// Googletest makes a new fixture object for each test, so each one starts with its own roots and
// without the devices another test declared.
class CaptureDevices : public ::testing::Test {
  protected:
    // Writes the given devices as the whole declaration. The ASSERT returns from this helper
    // alone; a test goes on after it fails.
    void declare(const Value::Array &devices) {
        const std::string file =
            zuv::folders::mapLibraryPath("~/Library/Application Support/Quorvane/SimulatedCaptureDevices.plist");
        zuv::test::writeFile(file, "");
        ASSERT_TRUE(zuv::writePropertyListFile(file, Value(Value::Dictionary{{"Devices", devices}})));
    }
    static Value device(const std::string &name, Value::Dictionary more = {}) {
        // Set last, so the name argument wins over a "Name" in the extra values.
        more["Name"] = name;
        return Value(std::move(more));
    }
    zuv::test::TempRoots roots;
};

std::vector<std::string> simulatedNames() {
    std::vector<std::string> names;
    // Cameras attached to the machine running the tests are left out, as they would make the
    // expected lists depend on the hardware.
    for (const auto &device : ZUVCaptureDevice::allVideoDevices())
        if (!device->uniqueID().starts_with("v4l2:")) names.push_back(device->localizedDescription());
    return names;
}

TEST_F(CaptureDevices, VideoFirstThenMuxedAndOnlyKnownValues) {
    EXPECT_TRUE(simulatedNames().empty()); // no declaration, no devices
    // Four entries must be dropped: a pattern outside the known ones, a width of 100000, a media
    // type that is neither video nor muxed, and an entry without a name. "Muxed" is declared first
    // to show that the listing reorders.
    declare({device("Muxed", {{"MediaType", "muxed"}}), device("Camera"),
             device("Filter", {{"Pattern", "movie=/etc/passwd"}}), device("Huge", {{"Width", int64_t(100000)}}),
             device("Odd", {{"MediaType", "audio"}}), Value(Value::Dictionary{{"UniqueID", "nameless"}}),
             device("Bars HD", {{"Pattern", "smptehdbars"}, {"UniqueID", "hd"}})});
    EXPECT_EQ(simulatedNames(), (std::vector<std::string>{"Camera", "Bars HD", "Muxed"}));
    const auto hd = ZUVCaptureDevice::deviceWithUniqueID("hd");
    ASSERT_TRUE(hd);
    EXPECT_EQ(hd->localizedDescription(), "Bars HD");
    EXPECT_EQ(hd->mediaType(), ZUVCaptureDevice::MediaType::Video);
    // The number is the zero-based place in the declaration, where "Camera" comes second, and not
    // the place in the listing, where it comes first.
    ASSERT_TRUE(ZUVCaptureDevice::deviceWithUniqueID("simulated-1")); // "Camera", by its place
    // Having an ID of its own does not help an entry that was dropped for lacking a name.
    EXPECT_FALSE(ZUVCaptureDevice::deviceWithUniqueID("nameless"));
}

TEST_F(CaptureDevices, PicturesArriveOnTheDevicesThreadUntilStopped) {
    // At 100 pictures a second the three awaited below take about 30 ms, far from the 5 second
    // limit.
    declare({device("Bars", {{"Width", int64_t(64)}, {"Height", int64_t(36)}, {"FrameRate", int64_t(100)}})});
    const auto bars = ZUVCaptureDevice::deviceWithUniqueID("simulated-0");
    ASSERT_TRUE(bars);
    std::string error;
    ASSERT_TRUE(bars->open(&error)) << error;
    // Guards the three values below, which the device's thread writes and the test reads. The
    // callback captures them by reference, so the device must stop before they go out of scope.
    std::mutex lock;
    std::condition_variable arrived;
    int pictures = 0;
    uint32_t format = 0;
    int width = 0;
    ASSERT_TRUE(bars->startRunning(
        [&](ZUVPixelBufferRef picture) {
            std::lock_guard guard(lock);
            ++pictures;
            format = ZUVPixelBufferGetPixelFormatType(picture);
            width = int(ZUVPixelBufferGetWidth(picture));
            arrived.notify_all();
        },
        &error))
        << error;
    {
        std::unique_lock guard(lock);
        // The predicate is tested before waiting, so pictures that arrived earlier count and a
        // spurious wake-up does not end the wait.
        EXPECT_TRUE(arrived.wait_for(guard, std::chrono::seconds(5), [&] { return pictures >= 3; }));
        EXPECT_EQ(format, ZUVPixelFormat_BGRA);
        EXPECT_EQ(width, 64);
    }
    // Called after the block above has given the lock back: a callback in progress may need it to
    // finish.
    bars->stopRunning();
    EXPECT_FALSE(bars->isRunning());
    int afterStop = 0;
    {
        // Taken right after stopping and compared again after close, so a late picture in between
        // would show as a higher count.
        std::lock_guard guard(lock);
        afterStop = pictures;
    }
    bars->close();
    EXPECT_FALSE(bars->isOpen());
    std::lock_guard guard(lock);
    EXPECT_EQ(pictures, afterStop); // nothing after stopRunning returned
}

} // namespace
