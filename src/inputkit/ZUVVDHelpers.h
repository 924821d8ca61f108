// The audio side of the simulated device's movie reading, under the kit's
// names. The units themselves are the clip reader's (library
// ZUVAVFoundationReader), which does the same work for the previews:
//
// ZUVVDAudioHelper               the audio weave: sample frames per video frame
//                                in a cycle of whole samples
// ZUVVDAudioFormat               48 kHz signed 16-bit non-interleaved PCM
// ZUVVDAudioBuffer               one ring per channel, which answers silence
//                                for missing audio and drops as much later
// ZUVVDAudioBufferProvider       what fills a ring
// ZUVVDAVFoundationAudioBuffer   one sound track cut into per-frame pieces
// ZUVVDHelpers                   allocation and the weave
#pragma once

#include "preview/ZUVAVFoundationAsset.h"
#include "preview/ZUVAudioBuffer.h"
#include "preview/ZUVRemoteDecoder.h"
#include "platform/base/zuv_export.h"

#include <cstddef>

using ZUVVDAudioHelper = AudioHelper;
using ZUVVDAudioFormat = ZUVAudioFormat;
using ZUVVDAudioBuffer = ZUVAudioBuffer;
using ZUVVDAudioBufferProvider = ZUVAudioBufferProvider;
using ZUVVDAVFoundationAudioBuffer = ZUVAVFoundationAudioBuffer;

class ZUV_EXPORT ZUVVDHelpers {
  public:
    // Zeroed memory, or null.
    static void *zalloc(size_t size);
    static void safefree(void *pointer);
    // One zeroed buffer per channel of the description, each the largest
    // weave entry's worth of sample frames; the first buffer's size goes to
    // maximumAudioBytesPerChannel. Null when memory runs out.
    static ZUVAudioBufferList *createAudioBufferList(ZUVVDAudioHelper *audioHelper,
                                                     const ZUVAudioStreamDescription *description);
    static void freeAudioBufferList(ZUVAudioBufferList *list);
    // The weave for the description's sample rate at timescale frames per
    // second. Without a weave array only the cycle length and the largest
    // entry are learnt; with one, it is filled when it is long enough (else
    // false and nothing changes).
    static bool audioPacketWeaveForVideoFrames(ZUVVDAudioHelper *audioHelper,
                                               const ZUVAudioStreamDescription *description, double timescale);
    // Both steps: learns the cycle, allocates a zeroed array of that length
    // and fills it. False (and no array) when the rates give no cycle.
    static bool makeAudioWeave(ZUVVDAudioHelper *audioHelper, const ZUVAudioStreamDescription *description,
                               double timescale);
    // Frees the weave array and clears the record.
    static void freeAudioWeave(ZUVVDAudioHelper *audioHelper);
};
