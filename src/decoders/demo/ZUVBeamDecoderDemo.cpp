// The demo's decoder step: makes a short MPEG-TS clip (test picture, two
// tone streams), runs it through ZUVBeamDecoder as the engine would (task
// server, three pipes, prepare and next-frame commands) and prints what came
// back.
// Usage: ZUVBeamDecoderDemo <ZUVBeamDecoder program> <folder for the clip>
#include "beam/testsupport/ClipMaker.h"
#include "core/cs/ZUVCSTask.h"
#include "core/cs/ZUVCoreServices.h"
#include "decoders/ZUVRemoteDecoderChild.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Takes the code from its top byte down, so 0x61766331 prints as avc1. A byte outside printable
// ASCII becomes a dot, which keeps the report on one readable line.
std::string fourCC(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(code >> shift);
        text += c >= 32 && c < 127 ? c : '.';
    }
    return text;
}

// The loudest sample of one channel buffer of 32-bit floats.
float peakOf(const std::vector<uint8_t> &bytes) {
    float peak = 0;
    // Only whole samples count: a tail shorter than four bytes is left out, and an empty buffer
    // gives a peak of 0.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float sample;
        // Copied rather than cast, since reading a byte buffer through a float pointer would be
        // undefined behaviour.
        std::memcpy(&sample, bytes.data() + i, 4);
        peak = std::fmax(peak, std::fabs(sample));
    }
    return peak;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <ZUVBeamDecoder> <folder>\n", argv[0]);
        return 2;
    }
    zuvCS_initXPL();
    if (zuvCSTaskServer_init() != 0) {
        std::fprintf(stderr, "decoder demo: the task server did not start\n");
        return 1;
    }
    const std::string clip = std::string(argv[2]) + "/demo-clip.ts";
    zuv::beam::test::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 50;
    spec.videoCodec = "mpeg2video";
    spec.audioCodec = "mp2";
    spec.audioStreams = 2;
    std::string error;
    if (!zuv::beam::test::makeClip(clip, spec, &error)) {
        std::fprintf(stderr, "decoder demo: could not make the clip: %s\n", error.c_str());
        return 1;
    }
    std::printf("decoder demo: made %s (320x180 MPEG-2 at 25 fps, two MP2 tone streams, 2 s)\n", clip.c_str());

    const ZUVAudioStreamDescription audio = ZUVRemoteDecoderChild::floatEngineAudio();
    // Index 2 stands for 25 frames per second, the rate of the clip made above.
    ZUVRemoteDecoderChild child(argv[1], clip, &audio, 2);
    if (!child.started()) {
        std::fprintf(stderr, "decoder demo: %s did not start\n%s", argv[1], child.log().c_str());
        return 1;
    }
    std::printf("decoder demo: started %s with pid %i\n", argv[1], child.pid());
    uint8_t status = 1;
    // False means that no reply came at all. A reply with a nonzero status is only printed, and
    // the frames are asked for all the same.
    if (!child.prepare(0, status)) {
        std::fprintf(stderr, "decoder demo: no reply to prepare\n%s", child.log().c_str());
        return 1;
    }
    std::printf("decoder demo: prepare at frame 0 answered %u (%s)\n", status, status == 0 ? "ready" : "not ready");
    ZUVRemoteDecoderRecordReader::Frame frame;
    int frames = 0;
    // Sixty requests for fifty frames: the spare ones let the loop reach the end-of-clip answer,
    // which leaves it early. A failed exchange ends it too.
    for (int i = 0; i < 60 && child.next(frame); ++i) {
        if (i == 0) {
            const RemoteDecoderMediaHeader &h = child.reader().header();
            std::printf("decoder demo: media header: %ix%i, %i bytes per row, pixels '%s', codec '%s', "
                        "%i audio channels of up to %i bytes, captions %s\n",
                        h.frameWidth, h.frameHeight, h.bytesPerRow, fourCC(h.pixelFormat).c_str(),
                        fourCC(h.codec).c_str(), h.audioChannels, h.maximumAudioBytesPerChannel,
                        h.hasClosedCaptions ? "on" : "off");
        }
        // Tested before the count goes up, so the total holds the frames served and not the
        // end-of-clip answer.
        if (frame.status == kRemoteDecoderNoFrame) {
            std::printf("decoder demo: frame %2i: no frame (end of clip), %u samples of silence\n", i,
                        frame.silenceSamples);
            break;
        }
        ++frames;
        // Reports frames 0, 10, 20, 30 and 40, and 49 as the last of the fifty.
        if (i % 10 == 0 || i == 49) {
            std::printf("decoder demo: frame %2i: status %u, %zu picture bytes, %u audio bytes x %zu channels, "
                        "peaks",
                        i, frame.status, frame.picture.size(), frame.audioBytesPerChannel, frame.audio.size());
            for (const auto &channel : frame.audio)
                std::printf(" %.2f", double(peakOf(channel)));
            std::printf("\n");
        }
    }
    child.send({kRemoteDecoderQuit});
    // This is the raw wait status: 0 is a normal exit with code 0, an exit code of 1 would show as
    // 256, and -1 means the child did not end in time.
    const int exit = child.waitForEnd();
    std::printf("decoder demo: %i frames came back; after quit the decoder ended with status %i\n", frames, exit);
    // The library's information lines are many: show the decoder's own lines and the warnings and errors.
    const std::string log = child.log();
    size_t lines = 0, shown = 0;
    for (size_t at = 0; at < log.size();) {
        // Without a final newline find gives npos, and min turns that into the log's size. For
        // "a\nb" the ends are 1 and 3; the step to 4 then ends the loop.
        const size_t end = std::min(log.find('\n', at), log.size());
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        ++lines;
        // Skipped after it was counted, so the total printed at the end includes the lines left
        // out here.
        if (line.starts_with("QJInputStream [0]")) continue;
        if (shown++ == 0) std::printf("decoder demo: from the decoder's log pipe (information lines left out):\n");
        std::printf("  %s\n", line.c_str());
    }
    std::printf("decoder demo: the decoder wrote %zu log lines\n", lines);
    // Success takes both at least one frame and a normal end of the child.
    return frames > 0 && exit == 0 ? 0 : 1;
}
