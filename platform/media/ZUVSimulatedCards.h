// Simulated playout cards: the capture/playout cards this machine pretends to
// have. The video side (platform/devices, OutputDevice) and the audio device
// list (ZUVAudioDevices.h) both read them from one property-list file:
//   "~/Library/Application Support/Quorvane/SimulatedCards.plist", else the
//   same under "/Library" (both mapped by ZUVFolders.h).
// Without the file there are no cards.
//
// The file is a dictionary whose "Cards" array holds one dictionary per card:
//   Name              "AJA", "Blackmagic DeckLink 8K" ...
//   Manufacturer      four characters: "AjaV", "BMAG" (others are listed too)
//   Subtype           four characters (default "vout" with the card's index)
//   Clock             dictionary: Kind "monotonic" (64-bit counter over the
//                     monotonic clock, the default), "counter32" (the same,
//                     wrapping at 2^32) or "manual" (stands until a test moves
//                     it) or "none" (the card has no clock of its own);
//                     TicksPerSecond (default 27000000); Start (ticks added
//                     to the counter, to put a wrap near)
//   FrameDestination  path of a file or named pipe that takes the frames
//   FrameDestinationLimit  bytes a file (not a pipe) takes before the card
//                     stops recording frames into it (default 1 GiB; 0 no limit),
//                     so that an output left running cannot fill the disk
//   FrameTimes        path of a file that takes, for every frame written to
//                     the frame destination, its index and the time it went
//                     on air: the start of the card's frame period (on its
//                     clock's grid from 0) in which it arrived (see
//                     ZUVOutputDevice.h)
//   DisplayModes      array of dictionaries: Name, ID, Width, Height,
//                     RefreshRate (frames per second; 16.16 truncated), HorizontalResolution and
//                     VerticalResolution (dots per inch, default 72), Codecs
//                     (array of four-character codes, default ["2vuy"])
//   AudioDevices      array of dictionaries: Name, OutputChannels (default 2),
//                     InputChannels (default 0), SampleRate (default 48000),
//                     SystemDefault (boolean, default false: the machine's
//                     sound goes to this device; see ZUVAudioObject.h),
//                     BufferFrames (frames the device asks for at a time,
//                     default 512), Destination (path of a file that takes
//                     the sound the device plays, as its audio output unit
//                     records it: see ZUVAudioOutputUnit.h)
//   Capture           dictionary, for a card that captures (the input kit's
//                     card drivers serve it):
//                     SerialNumber (up to eight characters), DeviceID
//                     (integer, the driver's number of the model),
//                     VideoInputs (default: the number of Inputs),
//                     BidirectionalSDI (boolean, default false),
//                     AudioChannels (default 16), ReferenceFormat (the
//                     driver's video format of the reference signal; 0, the
//                     default, for none), Inputs (array of dictionaries, one
//                     per input: Movies, the folder whose movies are the
//                     input's signal, played in name order and looped;
//                     Plugged, boolean, default true)
// Entries of the wrong type are skipped; a card without a name is skipped.
//
// Beside the cards, the same file declares the routers and production
// switchers that the simulated device kits (platform/devices/simulated) serve:
// "Videohubs"        array of dictionaries: Address (the text a connection
//                    names), Inputs, Outputs, MonitoringOutputs, SerialPorts
//                    (port counts; defaults 16, 16, 0, 0), Status (a file
//                    that takes the router's routing status as the router
//                    reports it on its control port: the "VIDEO OUTPUT
//                    ROUTING:" block, one "output input" line per video
//                    output, zero-based, rewritten on every change)
// "Switchers"        array of dictionaries: Address, ProductName,
//                    Inputs (array of dictionaries: LongName, ShortName,
//                    ID (integer), PortType (four characters, default "extn")),
//                    Keys (upstream keys of the first mix-effect block,
//                    default 2), DownstreamKeys (default 2),
//                    MediaPlayers (array of dictionaries: SourceType "still"
//                    or "clip", SourceIndex)
// A router or switcher without an address is skipped.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zuv {

struct SimulatedDisplayMode {
    std::string name;
    int32_t id = 0;
    int32_t width = 0, height = 0;
    double refreshRate = 0;
    int32_t horizontalResolution = 72, verticalResolution = 72;
    std::vector<uint32_t> codecs;
};

struct SimulatedAudioDevice {
    std::string name;
    uint32_t outputChannels = 2;
    uint32_t inputChannels = 0;
    double sampleRate = 48000;
    bool systemDefault = false;
    uint32_t bufferFrames = 0; // 0: the virtual devices' default
    std::string destination;
};

struct SimulatedCaptureInput {
    std::string movies; // folder of the movies that are the input's signal
    bool plugged = true;
};

struct SimulatedCaptureCard {
    std::string serialNumber;
    uint32_t deviceID = 0;
    uint32_t videoInputs = 0;
    bool bidirectionalSDI = false;
    uint32_t audioChannels = 16;
    uint32_t referenceFormat = 0;
    std::vector<SimulatedCaptureInput> inputs;
};

enum class SimulatedClockKind { Monotonic64, Counter32, Manual, None };

struct SimulatedCard {
    std::string name;
    uint32_t manufacturer = 0;
    uint32_t subtype = 0;
    SimulatedClockKind clockKind = SimulatedClockKind::Monotonic64;
    uint32_t ticksPerSecond = 27000000;
    uint64_t clockStart = 0;
    std::string frameDestination;
    uint64_t frameDestinationLimit = uint64_t(1) << 30;
    std::string frameTimes;
    std::vector<SimulatedDisplayMode> displayModes;
    std::vector<SimulatedAudioDevice> audioDevices;
    bool captures = false; // declares a Capture dictionary
    SimulatedCaptureCard capture;
};

struct SimulatedVideohub {
    std::string address;
    uint32_t inputs = 16, outputs = 16, monitoringOutputs = 0, serialPorts = 0;
    std::string status;
};

struct SimulatedSwitcherInput {
    std::string longName, shortName;
    int64_t id = 0;
    uint32_t portType = 0;
};

struct SimulatedMediaPlayer {
    bool clip = false; // source type: still, or clip
    uint32_t sourceIndex = 0;
};

struct SimulatedSwitcher {
    std::string address;
    std::string productName;
    std::vector<SimulatedSwitcherInput> inputs;
    uint32_t keys = 2;
    uint32_t downstreamKeys = 2;
    std::vector<SimulatedMediaPlayer> mediaPlayers;
};

// The path of the declaration in use ("" when neither file exists).
ZUV_EXPORT std::string simulatedCardsFile();
// The declared cards, read now; an unreadable file gives none and the reason.
ZUV_EXPORT std::vector<SimulatedCard> simulatedCards(std::string *error = nullptr);

// The declared routers and switchers, read now (none without the file).
ZUV_EXPORT std::vector<SimulatedVideohub> simulatedVideohubs(std::string *error = nullptr);
ZUV_EXPORT std::vector<SimulatedSwitcher> simulatedSwitchers(std::string *error = nullptr);

// "abcd" as a four-character code (first character in the high byte); 0 for
// a text of another length.
ZUV_EXPORT uint32_t fourCharCode(const std::string &text);

} // namespace zuv
