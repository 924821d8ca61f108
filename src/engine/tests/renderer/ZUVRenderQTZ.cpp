// The renderer program of the remote-composition tests. Arguments: the key of
// the 8-byte segment, the frame width and height, "Render QTZ", the
// composition file. It makes a shared surface of the frame size, publishes
// its id in bytes 0-3 of the segment and then answers every render request
// (1 in bytes 4-7) by filling the surface and writing 2.
//
// The composition file is a small text of lines that say how it behaves:
//   color R G B A      the colour of every picture (0-255 each)
//   answers N          answer only the first N requests, then stay silent
//   exit-after N       end with status 3 after N pictures
//   no-surface         never publish a surface
#include "core/cs/ZUVCSSharedMemory.h"
#include "platform/gl/ZUVGLSharedSurface.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct Behaviour {
    uint8_t bgra[4] = {0, 0, 255, 255};
    long answers = -1;
    long exitAfter = -1;
    bool publishSurface = true;
};

Behaviour readBehaviour(const char *path) {
    Behaviour behaviour;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "color") {
            int r = 0, g = 0, b = 0, a = 0;
            words >> r >> g >> b >> a;
            const int bgra[4] = {b, g, r, a};
            for (int i = 0; i < 4; ++i) behaviour.bgra[i] = uint8_t(bgra[i] & 0xff);
        } else if (word == "answers") {
            words >> behaviour.answers;
        } else if (word == "exit-after") {
            words >> behaviour.exitAfter;
        } else if (word == "no-surface") {
            behaviour.publishSurface = false;
        }
    }
    return behaviour;
}

int32_t *word(ZUVCSSharedMemory &segment, size_t offset) {
    return reinterpret_cast<int32_t *>(static_cast<uint8_t *>(segment.m_pointer) + offset);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 6 || std::strcmp(argv[4], "Render QTZ") != 0) {
        std::fprintf(stderr, "usage: %s key width height \"Render QTZ\" file\n", argv[0]);
        return 2;
    }
    const int32_t key = int32_t(std::strtol(argv[1], nullptr, 10));
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const Behaviour behaviour = readBehaviour(argv[5]);
    ZUVCSSharedMemory segment{};
    if (zuvCSSharedMemory_init(&segment, key, 8, 0) != 0) return 1;
    std::string error;
    auto surface = zuv::GLSharedSurface::create(width, height, &error);
    if (!surface) {
        std::fprintf(stderr, "no surface: %s\n", error.c_str());
        return 1;
    }
    if (behaviour.publishSurface) __atomic_store_n(word(segment, 0), int32_t(surface->globalID()), __ATOMIC_RELEASE);
    const pid_t parent = getppid();
    long pictures = 0;
    // Ends with its parent (the task server), at the latest.
    while (getppid() == parent) {
        if (__atomic_load_n(word(segment, 4), __ATOMIC_ACQUIRE) != 1 ||
            (behaviour.answers >= 0 && pictures >= behaviour.answers)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        for (int y = 0; y < height; ++y) {
            uint8_t *row = surface->baseAddress() + size_t(y) * surface->bytesPerRow();
            for (int x = 0; x < width; ++x) std::memcpy(row + 4 * x, behaviour.bgra, 4);
        }
        __atomic_store_n(word(segment, 4), 2, __ATOMIC_RELEASE);
        if (++pictures == behaviour.exitAfter) {
            zuvCSSharedMemory_free(&segment);
            return 3;
        }
    }
    zuvCSSharedMemory_free(&segment);
    return 0;
}
