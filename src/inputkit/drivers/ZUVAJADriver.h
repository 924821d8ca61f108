// The narrow interface through which the AJA capture device reaches its card.
// It holds the calls of the card's driver that the device uses, with the
// driver's own numbers for video formats, frame-buffer formats, crosspoints,
// input sources and registers, so that the device's tables read as the
// vendor's documentation gives them.
//
// One object enumerates the cards and, once opened, drives one of them. No
// vendor driver exists on this platform: the only backend is the simulated
// card (ZUVSimulatedAJACard), declared in the simulated-cards file.
//
// Calls that can fail answer false (or an "unknown" value); none throws.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zuv::aja {

// Channels (frame stores) 0 to 7.
using Channel = uint32_t;
// Audio systems 0 to 7.
using AudioSystem = uint32_t;

// Video formats: the driver's numbers (only those the device names).
enum VideoFormat : uint32_t {
    VideoFormatUnknown = 0,
    VideoFormat1080i50 = 1,
    VideoFormat1080i5994 = 2,
    VideoFormat1080i60 = 3,
    VideoFormat720p5994 = 4,
    VideoFormat720p60 = 5,
    VideoFormat1080psf2398 = 6,
    VideoFormat1080psf24 = 7,
    VideoFormat1080p2997 = 8,
    VideoFormat1080p30 = 9,
    VideoFormat1080p25 = 10,
    VideoFormat1080p2398 = 11,
    VideoFormat1080p24 = 12,
    VideoFormat720p50 = 17,
    VideoFormat1080p50B = 18,
    VideoFormat1080p5994B = 19,
    VideoFormat1080p60B = 20,
    VideoFormat1080p50A = 23,
    VideoFormat1080p5994A = 24,
    VideoFormat1080p60A = 25,
    VideoFormat525i5994 = 32,
    VideoFormat625i50 = 33,
    VideoFormat525psf2997 = 36,
    VideoFormat625psf25 = 37,
    VideoFormat4x1080p2398 = 83,
    VideoFormat4x1080p24 = 84,
    VideoFormat4x1080p25 = 85,
    VideoFormat4x1080p2997 = 92,
    VideoFormat4x1080p30 = 93,
    VideoFormat4x1080p50 = 100,
    VideoFormat4x1080p5994 = 101,
    VideoFormat4x1080p60 = 102,
};

// Frame-buffer formats.
enum FrameBufferFormat : uint32_t {
    FrameBufferFormat10BitYCbCr = 0, // 'v210'
    FrameBufferFormat8BitYCbCr = 1,  // '2vuy'
};

// Input sources (the format query and the audio input take them).
enum InputSource : uint32_t {
    InputSourceAnalog = 0,
    InputSourceHDMI = 1,
    InputSourceSDI1 = 2, // SDI n is InputSourceSDI1 + n - 1, up to SDI 8 (9)
    InputSourceSDI8 = 9,
};

// Output crosspoints: the signal a connection takes (SDI in n, HDMI in,
// analog in). SDI inputs 1 to 8 are 1, 2, 48, 49, 69, 70, 73, 74.
enum OutputCrosspoint : uint32_t {
    XptBlack = 0,
    XptSDIIn1 = 1,
    XptSDIIn2 = 2,
    XptAnalogIn = 22,
    XptHDMIIn = 23,
    XptSDIIn3 = 48,
    XptSDIIn4 = 49,
    XptSDIIn5 = 69,
    XptSDIIn6 = 70,
    XptSDIIn7 = 73,
    XptSDIIn8 = 74,
};

// The output crosspoint of SDI input n (1 to 8); XptBlack for another n.
ZUV_EXPORT OutputCrosspoint sdiInputCrosspoint(uint32_t n);
// The input source of an output crosspoint; false for one that is no input.
ZUV_EXPORT bool inputSourceOfCrosspoint(uint32_t crosspoint, InputSource &source);

// The AutoCirculate crosspoints of the channel inputs (channel 0 to 7:
// 2, 3, 8, 9, 14, 15, 16, 17).
enum Crosspoint : uint32_t {
    CrosspointInput1 = 2,
    CrosspointInput2 = 3,
    CrosspointInput3 = 8,
    CrosspointInput4 = 9,
    CrosspointInput5 = 14,
    CrosspointInput6 = 15,
    CrosspointInput7 = 16,
    CrosspointInput8 = 17,
};

// What a routing connection feeds: the input of frame store n, of SDI
// output n, or of the HDMI output (index unused).
struct RouteDestination {
    enum Kind : uint32_t { FrameBuffer, SDIOut, HDMIOut };
    Kind kind = FrameBuffer;
    uint32_t index = 1; // 1-based frame store or SDI connector
    bool operator==(const RouteDestination &) const = default;
};

struct RouteConnection {
    RouteDestination destination;
    uint32_t source = XptBlack; // an OutputCrosspoint
    bool operator==(const RouteConnection &) const = default;
};

enum EveryFrameServices : uint32_t {
    EveryFrameRetail = 0,
    EveryFrameStandard = 1,
    EveryFrameOEMTasks = 2,
};

enum ChannelMode : uint32_t { ModeDisplay = 0, ModeCapture = 1 };

enum VANCMode : uint32_t { VANCOff = 0, VANCTall = 1, VANCTaller = 2 };

enum ReferenceSource : uint32_t {
    ReferenceExternal = 0,
    ReferenceInput1 = 1,
    ReferenceInput2 = 2,
    ReferenceFreeRun = 3,
    ReferenceAnalogInput = 4,
    ReferenceHDMIInput = 5,
    ReferenceInput3 = 6,
    ReferenceInput4 = 7,
    ReferenceInput5 = 8,
    ReferenceInput6 = 9,
    ReferenceInput7 = 10,
    ReferenceInput8 = 11,
};

// The reference that belongs to an input source.
ZUV_EXPORT ReferenceSource referenceOfInputSource(InputSource source);

enum AudioInputSource : uint32_t {
    AudioInputEmbedded = 0,
    AudioInputAES = 1,
    AudioInputAnalog = 2,
    AudioInputHDMI = 3,
};

enum AudioRate : uint32_t { AudioRate48k = 0 };
enum AudioBufferSize : uint32_t { AudioBufferStandard = 0, AudioBufferBig = 1 }; // big: 4 MB
enum EmbeddedAudioClock : uint32_t { EmbeddedAudioClockReference = 0, EmbeddedAudioClockVideoInput = 1 };

enum AutoCirculateState : uint32_t {
    AutoCirculateDisabled = 0,
    AutoCirculateInitializing = 1,
    AutoCirculateStarting = 2,
    AutoCirculatePaused = 3,
    AutoCirculateStopping = 4,
    AutoCirculateRunning = 5,
};

// Frame geometries of the VANC-tall pictures (the rows before the picture
// hold ancillary data): 1920 x 1112 (32 rows) and 1280 x 740 (20 rows).
enum FrameGeometry : uint32_t {
    FrameGeometry1920x1080 = 0,
    FrameGeometry1920x1112 = 8,
    FrameGeometry1280x740 = 9,
};

// The register that selects the RP 188 source (bits 24 to 31).
constexpr uint32_t kRegisterRP188Source = 10165;

struct DeviceInfo {
    uint64_t serialNumber = 0; // eight characters, least significant byte first
    std::string description;
    uint32_t deviceID = 0;
    uint32_t videoInputs = 0;
    bool bidirectionalSDI = false;
    uint32_t maxAudioChannels = 0;
};

// RP 188 time code as three 32-bit words.
struct RP188 {
    uint32_t dbb = 0;
    uint32_t low = 0;
    uint32_t high = 0;
};

// The time of an RP 188 word pair (BCD: hours in bits 24-25 and 16-19 of
// the high word, minutes in 8-10 and 0-3 of it; seconds in bits 24-26 and
// 16-19 of the low word, frames in 8-9 and 0-3 of it).
struct RP188Time {
    uint32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool operator==(const RP188Time &) const = default;
};
ZUV_EXPORT RP188Time rp188Time(const RP188 &rp188);
// Whether a transferred RP 188 holds a time: bit 16 of its DBB word set and a low word other than 0.
ZUV_EXPORT bool rp188Present(const RP188 &rp188);

// The register value of a time-code source selector: 1 and 2 as they are,
// 3 as 254, any other as 0.
ZUV_EXPORT uint32_t rp188SourceValue(int32_t source);

struct AutoCirculateStatus {
    uint32_t crosspoint = 0;
    AutoCirculateState state = AutoCirculateDisabled;
    int32_t startFrame = 0, endFrame = 0, activeFrame = -1;
    uint32_t bufferLevel = 0;
};

// The transfer request of one frame: filled once per mode, reused per frame.
struct AutoCirculateTransfer {
    uint32_t crosspoint = 0;
    uint8_t *videoBuffer = nullptr;
    uint32_t videoBufferSize = 0;
    uint32_t videoDMAOffset = 0;
    uint8_t *audioBuffer = nullptr;
    uint32_t audioBufferSize = 0;
    uint32_t audioStartSample = 0;
    uint32_t audioNumChannels = 0;
    uint32_t frameRepeatCount = 1;
    int32_t desiredFrame = -1; // -1: the next available frame
    uint32_t transferFlags = 0;
    bool disableExtraAudioInfo = true;
};

// What one transfer delivered.
struct AutoCirculateTransferStatus {
    uint32_t audioBufferSize = 0; // bytes of audio written into the audio buffer
    int64_t frameStampCurrentTime = 0; // hardware clock, 100 ns units
    RP188 currentRP188;
    AutoCirculateState state = AutoCirculateDisabled;
    uint32_t bufferLevel = 0;
};

// AutoCirculate options of the initialisation.
enum AutoCirculateOption : uint32_t {
    AutoCirculateWithAudio = 1u << 0,
    AutoCirculateWithRP188 = 1u << 1,
};

class ZUV_EXPORT ZUVAJADriver {
public:
    virtual ~ZUVAJADriver() = default;

    // Enumeration and device information.
    virtual uint32_t deviceCount() = 0;
    virtual bool deviceInfo(uint32_t index, DeviceInfo &info) = 0;
    virtual bool canDoVideoFormat(uint32_t deviceID, uint32_t format) = 0;

    // Open, close and every-frame services.
    virtual bool open(uint32_t index) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool openedDeviceInfo(DeviceInfo &info) = 0;
    virtual bool everyFrameServices(uint32_t &mode) = 0;
    virtual bool setEveryFrameServices(uint32_t mode) = 0;
    virtual bool setMultiFormatMode(bool on) = 0;

    // Channel set-up.
    virtual bool setMode(Channel channel, ChannelMode mode) = 0;
    virtual bool setFrameBufferFormat(Channel channel, uint32_t format) = 0;
    virtual bool enableChannel(Channel channel) = 0;
    virtual bool setVideoFormat(uint32_t format, bool retail, bool keepVANC, Channel channel) = 0;
    virtual bool setInputFrame(Channel channel, uint32_t frame) = 0;
    virtual bool enableInputInterrupt(Channel channel) = 0;
    virtual bool enableOutputInterrupt(Channel channel) = 0;
    virtual bool subscribeInputVerticalEvent(Channel channel) = 0;
    virtual bool waitForInputVerticalInterrupt(Channel channel, uint32_t count = 1) = 0;
    virtual bool waitForOutputVerticalInterrupt(Channel channel, uint32_t count = 1) = 0;
    virtual uint32_t frameGeometry(Channel channel) = 0;
    // Bytes of one frame of the format with (or without) the VANC rows.
    virtual uint32_t videoWriteSize(uint32_t format, uint32_t frameBufferFormat, bool vanc, bool wideVANC) = 0;
    virtual void sleepMs(uint32_t ms) = 0;

    // Routing.
    virtual bool applySignalRoute(const std::vector<RouteConnection> &route, bool replace) = 0;
    virtual bool setSDITransmitEnable(Channel channel, bool transmit) = 0;
    virtual bool setVANCMode(VANCMode mode, bool wide, Channel channel) = 0;
    virtual bool setVANCShiftMode(Channel channel, bool shift) = 0;

    // Reference and the input's format.
    virtual bool reference(uint32_t &source) = 0;
    virtual bool setReference(uint32_t source) = 0;
    virtual uint32_t referenceVideoFormat() = 0;
    virtual uint32_t inputVideoFormat(uint32_t inputSource, bool progressive) = 0;

    // Audio system.
    virtual bool setAudioSystemInputSource(AudioSystem system, AudioInputSource source, uint32_t embeddedSDI) = 0;
    virtual bool setEmbeddedAudioInput(uint32_t embeddedSDI, AudioSystem system) = 0;
    virtual bool setNumberAudioChannels(uint32_t channels, AudioSystem system) = 0;
    virtual bool setAudioRate(AudioRate rate, AudioSystem system) = 0;
    virtual bool setAudioBufferSize(AudioBufferSize size, AudioSystem system) = 0;
    virtual bool setEmbeddedAudioClock(EmbeddedAudioClock clock, AudioSystem system) = 0;
    virtual bool setAudioLoopBack(bool on, AudioSystem system) = 0;

    // AutoCirculate.
    virtual bool autoCirculateStatus(uint32_t crosspoint, AutoCirculateStatus &status) = 0;
    virtual bool autoCirculateInit(uint32_t crosspoint, int32_t startFrame, int32_t endFrame, uint32_t channelCount,
                                   AudioSystem audioSystem, uint32_t options) = 0;
    virtual bool autoCirculateStart(uint32_t crosspoint, int64_t startTime) = 0;
    virtual bool autoCirculateStop(uint32_t crosspoint) = 0;
    virtual bool autoCirculateTransfer(const AutoCirculateTransfer &transfer, AutoCirculateTransferStatus &status) = 0;

    // RP 188 and registers.
    virtual bool setRP188Source(Channel channel, uint32_t source) = 0;
    virtual bool readRP188Registers(Channel channel, RP188 &rp188) = 0;
    virtual bool readRegister(uint32_t reg, uint32_t &value, uint32_t mask = 0xFFFFFFFFu, uint32_t shift = 0) = 0;
    virtual bool writeRegister(uint32_t reg, uint32_t value, uint32_t mask = 0xFFFFFFFFu, uint32_t shift = 0) = 0;
};

} // namespace zuv::aja
