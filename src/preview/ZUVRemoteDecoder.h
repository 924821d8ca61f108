// The decoder pipes: the records that decoded clips carry between the decoder
// processes and the frames of the engine and the previews (the caption record
// of one frame and the fixed CEA-608 packets), and the child side of the pipe
// contract that every decoder program links: argument parsing, the audio
// weave, frame bodies, empty frames, caption samples and the log.
//
// A decoder child takes fifteen arguments after its program name (frame-rate
// index, media path, the engine's audio format in six numbers, the command,
// data and log pipe paths, read-ahead and decode-ahead seconds, wants video,
// growing file) and answers one-byte commands on the command pipe: 0 next
// frame, 1 prepare at a frame (32-bit frame number, one status byte back),
// 2 rewind (32-bit count, ignored, nothing back), 3 quit, 4 picture ring
// (32-bit slot count, 32-bit name length, the name; one status byte back, 0
// when the child took the ring). A parent asks for the ring after the first
// picture; from then on every picture travels in the ring's next slot and the
// frame record carries the 32-bit slot number in its place (see
// ZUVRemoteDecoderPictureRing). All integers are 32-bit in host byte order.
#pragma once

#include "platform/media/ZUVAudioBufferList.h"
#include "platform/media/ZUVAudioFormat.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "platform/base/zuv_export.h"

#include <pthread.h>
#include <stdio.h>

#include <cstddef>
#include <cstdint>

// The caption record of one frame; the same 268 bytes cross the decoder pipes.
struct CCParams {
    bool bUseCC;      // the record carries caption bytes
    uint32_t type;    // kCCParamsType608 or kCCParamsType708
    int32_t dataSize; // valid bytes in data
    uint8_t data[256];
};
static_assert(sizeof(CCParams) == 268 && offsetof(CCParams, type) == 4 && offsetof(CCParams, dataSize) == 8 &&
                  offsetof(CCParams, data) == 12,
              "the caption record is the 268 bytes of the decoder pipes");

inline constexpr uint32_t kCCParamsType608 = 0x63363038u; // 'c608': CEA-608 byte pairs
inline constexpr uint32_t kCCParamsType708 = 0x63373038u; // 'c708': one caption distribution packet

// Source of the fixed CEA-608 packets; the decoders' caption sources derive from it.
class ZUV_EXPORT ZUVClosedCaptionMedia {
  public:
    virtual ~ZUVClosedCaptionMedia() = default;
    // Two null pairs with odd parity: 80 80 80 80.
    static void default608Packet(CCParams *params);
    // "Erase displayed memory", sent twice: 94 2C 94 2C.
    static void clear608Packet(CCParams *params);
};

// ---- the pipe records -----------------------------------------------------------

// Sent once, before the first frame's picture.
struct RemoteDecoderMediaHeader {
    int32_t bytesPerRow;
    int32_t frameWidth;
    int32_t frameHeight;
    uint32_t pixelFormat;
    uint32_t codec;                      // four-character code, 0 when unknown
    int32_t audioChannels;               // channel buffers per frame
    int32_t maximumAudioBytesPerChannel; // largest byte count of one channel buffer
    int32_t hasClosedCaptions;           // a caption record follows every picture
};
static_assert(sizeof(RemoteDecoderMediaHeader) == 32 && offsetof(RemoteDecoderMediaHeader, codec) == 16 &&
                  offsetof(RemoteDecoderMediaHeader, hasClosedCaptions) == 28,
              "the media header is the 32 bytes of the decoder pipes");

enum RemoteDecoderCommand : uint8_t {
    kRemoteDecoderNextFrame = 0,
    kRemoteDecoderPrepare = 1,
    kRemoteDecoderRewind = 2,
    kRemoteDecoderQuit = 3,
    kRemoteDecoderPictureRing = 4,
};

enum RemoteDecoderFrameStatus : uint8_t {
    kRemoteDecoderFrameFollows = 0,
    kRemoteDecoderNoFrame = 1,
    kRemoteDecoderLastFrameFollows = 2,
};

// Samples per video frame, in a cycle whose entries add up to whole samples.
struct AudioHelper {
    uint32_t *audioWeave;
    int32_t audioWeaveCount;
    int32_t audioWeaveMaximumSize;
    int32_t audioWeaveCurrent;           // index of the next entry
    int32_t maximumAudioBytesPerChannel; // set by createAudioBufferList
};

// The child's parameters, filled by setupCommonParams.
struct CommonDecoderParams {
    int32_t inputPipe; // command pipe
    int32_t outputPipe;
    int32_t errorPipe;
    FILE *errorFile;
    int32_t input; // the pair every protocol read and write uses
    int32_t output;
    int32_t frameRateIndex;
    double frameRate;
    AudioHelper audioHelper;
    int32_t headerSent;
    int32_t audioEnabled;
    int32_t wantsVideo;
    ZUVAudioStreamDescription audioDescription; // one channel per buffer
    RemoteDecoderMediaHeader mediaHeader;
    float decodeSeconds;
    float readSeconds;
    char *path;
    pthread_mutex_t logLock; // recursive
    int32_t growing;
    void *pictureRing;        // the parent's ring (a ZUVRemoteDecoderPictureRing), null before command 4
    uint32_t pictureRingNext; // the slot the next picture goes into
    void *commandWatch;       // ends the process when the parent closes the command pipe
};

inline constexpr int kRemoteDecoderArgumentCount = 15;
// The most channel buffers a frame may carry.
inline constexpr int32_t kRemoteDecoderMaximumAudioChannels = 64;

ZUV_EXTERN_C_BEGIN

// 0 (nothing opened) unless fifteen arguments follow the program name. A pipe
// that cannot be opened, or that is not a FIFO of this user, ends the process
// with status 0. Ignores SIGPIPE, so writes to a closed pipe fail instead.
// The parent holds its ends of the command and data pipes open before it
// starts the child (ZUVRemoteDecoderPipes::openParentEnds), so the child opens
// its ends without waiting: a parent that has let go of them already ends it
// too. From then until freeCommonParams, the parent closing the command pipe
// (or having closed it before the child opened it) ends the process with
// status 0 whatever it is doing: blocked writing a reply nobody will read, or
// busy in its back end.
ZUV_EXPORT int setupCommonParams(int argc, const char *const *argv, CommonDecoderParams *params);
ZUV_EXPORT void freeCommonParams(CommonDecoderParams *params);

// Writes one frame body after the status byte: the header once, the picture
// (when video is wanted), the caption record (when given, after a picture),
// the audio byte count and the channel buffers. Returns 1.
ZUV_EXPORT int sendFrame(CommonDecoderParams *params, ZUVPixelBufferRef picture, ZUVAudioBufferList *const *lists,
                         int32_t listCount, const CCParams *captions);
// The status byte and the frame body in one gathered write, as the pipe takes them.
ZUV_EXPORT int sendFrameWithStatus(CommonDecoderParams *params, uint8_t status, ZUVPixelBufferRef picture,
                                   ZUVAudioBufferList *const *lists, int32_t listCount,
                                   const CCParams *captions);
// The next weave step as the sample count of a status-1 frame; returns it.
ZUV_EXPORT uint32_t sendEmptyFrameAudio(CommonDecoderParams *params);

ZUV_EXPORT uint32_t audioFramesForNextVideoFrame(AudioHelper *helper);
// Without a table only the count and maximum are learnt; 0 when the table is
// too short or the rates give no cycle of whole samples.
ZUV_EXPORT int audioPacketWeaveForVideoFrames(AudioHelper *helper, double sampleRate, double frameRate);
// One zeroed buffer per channel of audioWeaveMaximumSize x bytesPerFrame bytes.
ZUV_EXPORT ZUVAudioBufferList *createAudioBufferList(AudioHelper *helper,
                                                     const ZUVAudioStreamDescription *description);
ZUV_EXPORT void freeAudioBufferList(ZUVAudioBufferList *list);
ZUV_EXPORT void setMediaInfoFromPixelBuffer(RemoteDecoderMediaHeader *header, ZUVPixelBufferRef picture);

// Fills the record from one caption sample of 'cdat', 'cdt2' and 'ccdp' atoms.
ZUV_EXPORT void outputCCpacket(const uint8_t *data, uint32_t length, CCParams *record, uint32_t index);
// How a caption distribution packet of a 'ccdp' atom goes into the record.
enum CCPacketForm {
    kCCPacketBare = 0,            // the packet alone (the decoder pipes)
    kCCPacketWithAtomHeader = 1,  // the 8 bytes before it (the atom header for the first packet) and the
                                  // packet, which may be 248 bytes at most
};
ZUV_EXPORT void outputCCpacketInForm(const uint8_t *data, uint32_t length, CCParams *record, uint32_t index,
                                     int form);
// Which of a caption sample's byte pairs (or packets) goes with a picture: one
// per frame from the sample's start, the picture's distance from it in frames
// (all times in one time scale); -1 when the picture lies outside the sample.
ZUV_EXPORT int64_t captionPairIndex(int64_t pictureTime, int64_t frameDuration, int64_t sampleTime,
                                    int64_t sampleDuration);
ZUV_EXPORT uint8_t oddParityByte(uint8_t byte);

// 1 when all bytes went, 0 when a call returned zero or an error.
ZUV_EXPORT int blockWrite(int fd, const void *data, size_t length);
ZUV_EXPORT int blockRead(int fd, void *data, size_t length);
ZUV_EXPORT int tryRead(int fd, void *data, size_t *length, int blocking);

ZUV_EXPORT void logFormat(CommonDecoderParams *params, const char *format, ...) __attribute__((format(printf, 2, 3)));

ZUV_EXPORT void *zalloc(size_t size);
ZUV_EXPORT void safefree(void *pointer);
ZUV_EXPORT double timescaleForFramerate(int32_t index);

ZUV_EXTERN_C_END

// What a decoder program does for the two commands that reach its back end.
class ZUV_EXPORT RemoteDecoderCommandHandler {
  public:
    virtual ~RemoteDecoderCommandHandler() = default;
    // Positions at the frame; answers the status byte (0 ready, 1 not ready).
    virtual uint8_t prepareAtFrame(uint32_t frame) = 0;
    // Writes one frame record.
    virtual void nextFrame() = 0;
};

// Answers commands until quit or a closed command pipe: the prepare status
// byte is written here; rewind's operand is read and ignored; a picture ring
// is taken when the media header was sent and the ring fits its pictures;
// other bytes are skipped.
ZUV_EXPORT void serveDecoderCommands(CommonDecoderParams *params, RemoteDecoderCommandHandler &handler);
