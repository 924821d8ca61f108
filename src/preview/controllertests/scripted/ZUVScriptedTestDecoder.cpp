// A decoder child for the controller tests, built on the pipe routines that
// every decoder program uses. The clip's file name picks its script:
//   "numbered"     2x2 '2vuy' pictures whose first byte is the frame number,
//                  a caption record carrying the number, a weave step of
//                  audio per frame; frame 5 is reported as the last one
//   "bad-audio"    one good frame, then an audio count above the header's
//   "bad-silence"  one good frame, then an empty frame of 48001 samples
//   "bad-header"   a header whose picture passes the reader's caps
//   "silent"       opens its pipes and never reads a command or answers
//   "stalls"       "numbered"'s first frame, then never answers again
#include "preview/ZUVRemoteDecoder.h"

#include <unistd.h>

#include <cstring>
#include <string>

namespace {

struct Script : RemoteDecoderCommandHandler {
    CommonDecoderParams params{};
    std::string name;
    uint32_t next = 0;
    ZUVAudioBufferList *audio = nullptr;

    // A 2x2 picture and a caption record carrying the frame's number, and the audio of the list.
    void sendNumbered(uint8_t status, ZUVAudioBufferList *list) {
        ZUVPixelBufferRef picture = nullptr;
        ZUVPixelBufferCreate(2, 2, ZUVPixelFormat_2vuy, &picture);
        {
            zuv::media::PixelBufferLock lock(picture);
            lock.bytes()[0] = uint8_t(next);
        }
        params.mediaHeader.hasClosedCaptions = 1;
        CCParams captions{};
        captions.bUseCC = true;
        captions.type = kCCParamsType608;
        captions.dataSize = 2;
        captions.data[0] = uint8_t(next);
        ZUVAudioBufferList *const lists[] = {list};
        sendFrameWithStatus(&params, status, picture, lists, list ? 1 : 0, &captions);
        ZUVPixelBufferRelease(picture);
    }

    void goodFrame(uint8_t status) {
        const uint32_t bytes = audioFramesForNextVideoFrame(&params.audioHelper) * params.audioDescription.bytesPerFrame;
        for (uint32_t i = 0; audio && i < audio->numberBuffers; ++i)
            audio->buffers[i].dataByteSize = bytes;
        sendNumbered(status, audio);
    }

    void nextFrame() override {
        const uint32_t frame = next++;
        if (name == "numbered") return goodFrame(next == 5 ? kRemoteDecoderLastFrameFollows : 0);
        if (name == "stalls") {
            goodFrame(0);
            for (;;)
                pause();
        }
        if (name == "bad-header") {
            const uint8_t status = 0;
            RemoteDecoderMediaHeader header{};
            header.bytesPerRow = 1 << 20;
            header.frameWidth = 1 << 18;
            header.frameHeight = 1 << 20;
            header.pixelFormat = ZUVPixelFormat_2vuy;
            blockWrite(params.output, &status, 1);
            blockWrite(params.output, &header, sizeof header);
            return;
        }
        if (frame == 0) return goodFrame(0);
        if (name == "bad-silence") {
            const uint8_t status = kRemoteDecoderNoFrame;
            const uint32_t samples = 48001;
            blockWrite(params.output, &status, 1);
            blockWrite(params.output, &samples, sizeof samples);
            return;
        }
        // A whole frame whose audio count breaks the header's limit.
        const uint32_t count = uint32_t(params.mediaHeader.maximumAudioBytesPerChannel) + 2;
        ZUVAudioBufferList *tooLong = ZUVAudioBufferListCreate(audio ? audio->numberBuffers : 1, count);
        for (uint32_t i = 0; tooLong && i < tooLong->numberBuffers; ++i)
            tooLong->buffers[i].dataByteSize = count;
        sendNumbered(kRemoteDecoderFrameFollows, tooLong);
        ZUVAudioBufferListFree(tooLong);
    }

    uint8_t prepareAtFrame(uint32_t frame) override {
        next = frame;
        return 0;
    }
};

} // namespace

int main(int argc, char **argv) {
    Script script;
    if (!setupCommonParams(argc, argv, &script.params)) return 0;
    const std::string path = script.params.path;
    script.name = path.substr(path.find_last_of('/') + 1);
    script.name = script.name.substr(0, script.name.find('.'));
    // Ended only from outside: by its parent closing the command pipe, or a signal.
    if (script.name == "silent")
        for (;;)
            pause();
    if (script.params.audioEnabled) {
        script.params.mediaHeader.audioChannels = int32_t(script.params.audioDescription.channelsPerFrame);
        script.audio = createAudioBufferList(&script.params.audioHelper, &script.params.audioDescription);
    }
    serveDecoderCommands(&script.params, script);
    freeAudioBufferList(script.audio);
    freeCommonParams(&script.params);
    return 0;
}
