// Feeds arbitrary bytes to the VDCP device as the serial line: the frame
// reader must stay inside its buffers, and every reply the dispatch writes
// must be a well-formed frame (byte count 2 to 97, matching checksum) that
// fits the response buffer. The show has movie clips with short and very long
// names in its live folder; play and still may only send their two keys.
#include "preview/devices/PlayoutKeyResponder.h"
#include "preview/devices/PlayoutVDCPDevice.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectRTContainer.h"

#include <cstdlib>
#include <string>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

struct CheckingResponder : PlayoutKeyResponderProtocol {
    void keyDown(PlayoutKeySender *, uint32_t key) override {
        check(key == kManagerKeyPlayVideo1 || key == kManagerKeySkipVideo1);
    }
    void keyUp(PlayoutKeySender *, uint32_t key) override {
        check(key == kManagerKeyPlayVideo1 || key == kManagerKeySkipVideo1);
    }
    void jogFrames(PlayoutKeySender *, int32_t) override { check(false); }
    void shuttleSpeed(PlayoutKeySender *, int32_t) override { check(false); }
};

struct FuzzShow : PlayoutKeyResponderDelegate {
    FuzzShow() {
        auto live = ZUVProjectRTContainer::realTimeContainerWithContents();
        client->setRealTimeContainer(live);
        auto folder = live->contentsContainer()->firstChildNode();
        for (const std::string &name : {std::string("alpha"), std::string(120, 'n'), std::string("news at ten")}) {
            auto play = ZUVProjectPlay::create();
            play->setName(name);
            play->setResource(name + ".mov", ZUVProjectResourceMovie);
            folder->insertChildNode(play);
        }
    }
    ZUVProjectClient *project() override { return client.get(); }
    ZUVNetworkClient *netClient() override { return nullptr; }
    ZUVProjectClient::Ptr client = ZUVProjectClient::create();
};

struct FuzzDevice : PlayoutVDCPDevice {
    FuzzDevice(PlayoutKeyResponderProtocol *keys, PlayoutKeyResponderDelegate *show) : PlayoutVDCPDevice(keys, show) {}
};

// The bytes of the current input, read by the line's read callback.
struct Line {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t at = 0;
} g_line;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FuzzShow show;
    static CheckingResponder keys;
    static FuzzDevice device(&keys, &show);
    g_line = Line{data, size, 0};
    vdcpListener listener;
    vdcpListener_init(&listener, &device);
    device.installCallbacks(&listener);
    // The line is the input; the clip callbacks stay the device's own.
    listener.readBytes = [](uint8_t *buffer, int count, void *, vdcpListener *) {
        check(count > 0 && size_t(count) <= kVDCPFrameBufferSize - 3);
        if (g_line.size - g_line.at < size_t(count)) return -1;
        for (int i = 0; i < count; ++i) buffer[i] = g_line.data[g_line.at++];
        return 0;
    };
    listener.writeBytes = [](const uint8_t *buffer, int count, void *, vdcpListener *) {
        check(count >= 5 && size_t(count) <= kVDCPFrameBufferSize);
        check(buffer[0] == kVDCPSTX && vdcp_isValidByteCount(buffer[1]) == 0 && count == buffer[1] + 3);
        check(vdcp_verifyChecksum(buffer) == 0);
        return 0;
    };
    while (vdcpListener_readFrame(&listener) == 0) device.dispatchCommand(&listener);
    return 0;
}
