// The engine's audio format as the decoder tests hand it to a child:
// 48 kHz, two channels of 32-bit float.
#pragma once

#include "platform/media/ZUVAudioFormat.h"

inline ZUVAudioStreamDescription engineAudio() {
    ZUVAudioStreamDescription audio{};
    audio.sampleRate = 48000;
    audio.formatID = ZUVAudioFormat_LinearPCM;
    audio.formatFlags = ZUVAudioFormatFlag_IsFloat | ZUVAudioFormatFlag_IsPacked;
    audio.bitsPerChannel = 32;
    audio.framesPerPacket = 1;
    audio.channelsPerFrame = 2;
    return audio;
}
