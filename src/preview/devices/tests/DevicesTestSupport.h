// Recording fakes of the preview and the workbench list, and a delegate that
// records the device reports as text.
#pragma once

#include "preview/devices/PlayoutKeyResponder.h"

#include <mutex>
#include <string>
#include <vector>

namespace devicestest {

// Every call of the responder on the preview, as "speed 2", "jog -1", "markIn", ...
struct RecordingPreview : PlayoutPreviewTransport {
    std::vector<std::string> calls;
    double speed = 0;
    double previewSpeed() const override { return speed; }
    void setPreviewSpeed(double s) override {
        speed = s;
        calls.push_back("speed " + std::to_string(int(s)));
    }
    void jogFrames(int32_t frames) override { calls.push_back("jog " + std::to_string(frames)); }
    void markInPoint() override { calls.push_back("markIn"); }
    void markOutPoint() override { calls.push_back("markOut"); }
    void jumpToInPoint() override { calls.push_back("gotoIn"); }
    void jumpToOutPoint() override { calls.push_back("gotoOut"); }
};

struct RecordingList : PlayoutListNavigation {
    std::vector<std::string> calls;
    void selectUp() override { calls.push_back("up"); }
    void selectDown() override { calls.push_back("down"); }
};

// The device reports as "down 0", "up 0", "jog -1", "shuttle 3"; from any thread.
struct RecordingKeys : PlayoutKeyResponderProtocol {
    std::mutex mutex;
    std::vector<std::string> reports;
    void add(std::string text) {
        std::lock_guard lock(mutex);
        reports.push_back(std::move(text));
    }
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return std::exchange(reports, {});
    }
    void keyDown(PlayoutKeySender *, uint32_t key) override { add("down " + std::to_string(key)); }
    void keyUp(PlayoutKeySender *, uint32_t key) override { add("up " + std::to_string(key)); }
    void jogFrames(PlayoutKeySender *, int32_t frames) override { add("jog " + std::to_string(frames)); }
    void shuttleSpeed(PlayoutKeySender *, int32_t speed) override { add("shuttle " + std::to_string(speed)); }
    void heldKeyUsedElsewhere(PlayoutKeySender *) override { add("used"); }
};

} // namespace devicestest
