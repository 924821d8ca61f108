// The companion process of the surface bridge tests: serves the message port
// named by "--port NAME", or "<its process id>_zuv.plugin.link", on its main
// run loop and answers as a frame source:
//   set-up (type 8) kind 2: kind 2 with a 48 kHz stereo 16-bit description;
//     kind 10 {width, height}: the size of later surfaces, no answer data;
//   frame request (type 5): kind 9 with a surface whose every pixel carries
//     the frame's counter (B = low byte, G = high byte, R = 0x80, A = 0xFF)
//     and 7680 bytes of audio, each the counter's low byte; the counter
//     starts at 1;
//   termination (type 3): kind 3, then it exits.
// Ended by SIGTERM or SIGINT, it gives its surfaces' names up.
// Options: "--lock-frame N" keeps the surface of frame N locked until the
// next request; "--exit-after N" exits after answering N frames;
// "--format 2vuy" makes '2vuy' surfaces (every pixel pair Cb = low byte,
// Y0 = high byte, Cr = 0x80, Y1 = 0x40).
#include "platform/base/RunLoop.h"
#include "plugins/SurfaceBridgePlugIn/SurfaceBridgeWire.h"
#include "platform/gl/ZUVGLSharedSurface.h"
#include "platform/base/ZUVMessagePort.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace zuv;

namespace {

constexpr uint32_t kAudioBytes = 7680;

struct Options {
    uint32_t lockFrame = 0;
    uint32_t exitAfter = 0;
    uint32_t format = GLSharedSurface::kPixelFormatBGRA;
};
Options options;
uint32_t width = 16, height = 8;
uint32_t counter = 0;
// surfaces stay alive a few frames: the plug-in looks them up after the answer
std::array<std::shared_ptr<GLSharedSurface>, 4> surfaces;
std::shared_ptr<GLSharedSurface> locked;

// The segment names of the live surfaces, for a termination signal to give up.
std::array<char[64], 4> names{};

void endBySignal(int) {
    for (const char *name : names)
        if (name[0]) shm_unlink(name);
    _exit(0);
}

// Ends the process, giving the surfaces' names up first.
void end() {
    locked.reset();
    for (auto &surface : surfaces) surface.reset();
    std::_Exit(0);
}

ZUVValueRef reply(const std::vector<uint8_t> &bytes) { return createValueRef(Value(Value::Data(bytes))); }

std::vector<uint8_t> payload(uint32_t kind, size_t extra = 0) {
    std::vector<uint8_t> bytes(std::max(sizeof(SurfaceBridgeGenericPayload), 4 + extra), 0);
    std::memcpy(bytes.data(), &kind, 4);
    return bytes;
}

void paint(GLSharedSurface &surface, uint32_t frame) {
    for (int y = 0; y < surface.height(); ++y) {
        uint8_t *row = surface.baseAddress() + size_t(y) * surface.bytesPerRow();
        if (surface.pixelFormat() == GLSharedSurface::kPixelFormat2vuy) {
            for (int x = 0; x + 1 < surface.width(); x += 2) {
                const uint8_t pair[4] = {uint8_t(frame), uint8_t(frame >> 8), 0x80, 0x40};
                std::memcpy(row + 2 * x, pair, 4);
            }
        } else {
            for (int x = 0; x < surface.width(); ++x) {
                const uint8_t pixel[4] = {uint8_t(frame), uint8_t(frame >> 8), 0x80, 0xFF};
                std::memcpy(row + 4 * x, pixel, 4);
            }
        }
    }
}

ZUVValueRef frame() {
    if (locked) {
        locked->unlock();
        locked.reset();
    }
    const uint32_t frame = ++counter;
    auto &surface = surfaces[frame % surfaces.size()];
    if (!surface || uint32_t(surface->width()) != width || uint32_t(surface->height()) != height) {
        surface = GLSharedSurface::create(int32_t(width), int32_t(height), nullptr, options.format);
        char *name = names[frame % surfaces.size()];
        name[0] = 0;
        if (surface) std::snprintf(name, sizeof names[0], "%s", GLSharedSurface::segmentName(surface->globalID()).c_str());
    }
    if (!surface) return nullptr;
    if (!surface->lock()) return nullptr;
    paint(*surface, frame);
    if (frame == options.lockFrame)
        locked = surface;
    else
        surface->unlock();
    std::vector<uint8_t> bytes = payload(kSurfaceBridgeKindFrameWithAudio, sizeof(SurfaceBridgeFrameWithAudio) + kAudioBytes);
    SurfaceBridgeFrameWithAudio head{surface->globalID(), {0, 0, 0}, kAudioBytes};
    std::memcpy(bytes.data() + 4, &head, sizeof head);
    std::memset(bytes.data() + 4 + sizeof head, uint8_t(frame), kAudioBytes);
    if (options.exitAfter && frame >= options.exitAfter) RunLoop::main()->performAsync(end);
    return reply(bytes);
}

ZUVValueRef answer(ZUVMessagePortRef, int32_t messageID, ZUVValueRef data, void *) {
    const Value::Data *request = valueOf(data) ? valueOf(data)->data() : nullptr;
    uint32_t kind = 0;
    if (request && request->size() >= 4) std::memcpy(&kind, request->data(), 4);
    switch (messageID) {
    case kSurfaceBridgeMessageSetUp:
        if (kind == kSurfaceBridgeKindDisplaySize && request->size() >= 12) {
            std::memcpy(&width, request->data() + 4, 4);
            std::memcpy(&height, request->data() + 8, 4);
            if (width < 2 || width > 2048) width = 16;
            if (height < 1 || height > 2048) height = 8;
            return nullptr;
        }
        if (kind == kSurfaceBridgeKindAudioFormat) {
            std::vector<uint8_t> bytes = payload(kSurfaceBridgeKindAudioFormat);
            const SurfaceBridgeAudioDescription description{48000.0, 0x6C70636Du /* 'lpcm' */, 4, 4, 1, 4, 2, 16, 0};
            std::memcpy(bytes.data() + 4, &description, sizeof description);
            return reply(bytes);
        }
        return nullptr;
    case kSurfaceBridgeMessageFrameRequest: return frame();
    case kSurfaceBridgeMessageTerminate:
        RunLoop::main()->performAsync(end);
        return reply(payload(kSurfaceBridgeKindTerminated));
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv) {
    std::string name = std::to_string(getpid()) + "_zuv.plugin.link";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--port") name = value;
        if (option == "--lock-frame") options.lockFrame = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
        if (option == "--exit-after") options.exitAfter = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
        if (option == "--format" && value == "2vuy") options.format = GLSharedSurface::kPixelFormat2vuy;
    }
    // ended by a signal (the task plug-in's harder forces), it still gives its surfaces up
    std::signal(SIGTERM, endBySignal);
    std::signal(SIGINT, endBySignal);
    ZUVMessagePortRef port = ZUVMessagePortCreateLocal(name.c_str(), answer, nullptr);
    if (!port) {
        std::fprintf(stderr, "surface bridge companion: cannot serve %s\n", name.c_str());
        return 2;
    }
    RunLoop::main()->addFdSource(createMessagePortRunLoopSource(port), RunLoop::CommonModes);
    RunLoop::main()->run(RunLoop::DefaultMode, RunLoop::Forever);
    ZUVMessagePortRelease(port);
    return 0;
}
