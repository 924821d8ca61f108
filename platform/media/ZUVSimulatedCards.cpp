#include "platform/media/ZUVSimulatedCards.h"

#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>

namespace zuv {

namespace {

constexpr const char *kDeclaration = "Library/Application Support/Quorvane/SimulatedCards.plist";

bool exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string text(const Value &dict, std::string_view key, std::string fallback = {}) {
    const Value *v = dict.find(key);
    return v && v->isString() ? v->toString() : fallback;
}

int64_t integer(const Value &dict, std::string_view key, int64_t fallback) {
    const Value *v = dict.find(key);
    return v && v->isNumber() ? v->toInteger(fallback) : fallback;
}

double real(const Value &dict, std::string_view key, double fallback) {
    const Value *v = dict.find(key);
    return v && v->isNumber() ? v->toReal(fallback) : fallback;
}

// The dictionaries of an array entry (others skipped).
std::vector<const Value *> dictionaries(const Value &dict, std::string_view key) {
    std::vector<const Value *> out;
    const Value *v = dict.find(key);
    if (!v || !v->isArray()) return out;
    for (const Value &entry : *v->array())
        if (entry.isDictionary()) out.push_back(&entry);
    return out;
}

SimulatedDisplayMode readMode(const Value &d) {
    SimulatedDisplayMode mode;
    mode.name = text(d, "Name");
    mode.id = int32_t(integer(d, "ID", 0));
    mode.width = int32_t(integer(d, "Width", 0));
    mode.height = int32_t(integer(d, "Height", 0));
    mode.refreshRate = real(d, "RefreshRate", 0);
    mode.horizontalResolution = int32_t(integer(d, "HorizontalResolution", 72));
    mode.verticalResolution = int32_t(integer(d, "VerticalResolution", 72));
    if (const Value *codecs = d.find("Codecs"); codecs && codecs->isArray()) {
        for (const Value &c : *codecs->array())
            if (c.isString())
                if (uint32_t code = fourCharCode(c.toString())) mode.codecs.push_back(code);
    } else {
        mode.codecs.push_back(fourCharCode("2vuy"));
    }
    return mode;
}

SimulatedClockKind clockKind(const std::string &name) {
    if (name == "counter32") return SimulatedClockKind::Counter32;
    if (name == "manual") return SimulatedClockKind::Manual;
    if (name == "none") return SimulatedClockKind::None;
    return SimulatedClockKind::Monotonic64;
}

} // namespace

uint32_t fourCharCode(const std::string &text) {
    if (text.size() != 4) return 0;
    uint32_t code = 0;
    for (unsigned char c : text) code = (code << 8) | c;
    return code;
}

std::string simulatedCardsFile() {
    for (const char *root : {"~/", "/"}) {
        std::string path = folders::mapLibraryPath(root + std::string(kDeclaration));
        if (exists(path)) return path;
    }
    return {};
}

namespace {

// The declaration's dictionary; nullopt without a file or when unreadable.
std::optional<Value> declaration(std::string *error) {
    const std::string path = simulatedCardsFile();
    if (path.empty()) return std::nullopt;
    std::optional<Value> root = readPropertyListFile(path, error);
    if (!root || !root->isDictionary()) {
        if (error && error->empty()) *error = path + ": not a dictionary";
        return std::nullopt;
    }
    return root;
}

uint32_t count(const Value &dict, std::string_view key, uint32_t fallback) {
    return uint32_t(std::clamp<int64_t>(integer(dict, key, fallback), 0, 4096));
}

bool boolean(const Value &dict, std::string_view key, bool fallback) {
    const Value *v = dict.find(key);
    return v && v->isBool() ? v->toBool(fallback) : fallback;
}

SimulatedCaptureCard readCapture(const Value &d) {
    SimulatedCaptureCard capture;
    capture.serialNumber = text(d, "SerialNumber").substr(0, 8);
    capture.deviceID = uint32_t(integer(d, "DeviceID", 0));
    for (const Value *i : dictionaries(d, "Inputs")) {
        SimulatedCaptureInput input;
        input.movies = text(*i, "Movies");
        input.plugged = boolean(*i, "Plugged", true);
        capture.inputs.push_back(std::move(input));
    }
    capture.videoInputs = count(d, "VideoInputs", uint32_t(capture.inputs.size()));
    capture.bidirectionalSDI = boolean(d, "BidirectionalSDI", false);
    capture.audioChannels = count(d, "AudioChannels", 16);
    capture.referenceFormat = count(d, "ReferenceFormat", 0);
    return capture;
}

} // namespace

std::vector<SimulatedVideohub> simulatedVideohubs(std::string *error) {
    std::vector<SimulatedVideohub> routers;
    std::optional<Value> root = declaration(error);
    if (!root) return routers;
    for (const Value *d : dictionaries(*root, "Videohubs")) {
        SimulatedVideohub router;
        router.address = text(*d, "Address");
        if (router.address.empty()) continue;
        router.inputs = count(*d, "Inputs", 16);
        router.outputs = count(*d, "Outputs", 16);
        router.monitoringOutputs = count(*d, "MonitoringOutputs", 0);
        router.serialPorts = count(*d, "SerialPorts", 0);
        router.status = text(*d, "Status");
        routers.push_back(std::move(router));
    }
    return routers;
}

std::vector<SimulatedSwitcher> simulatedSwitchers(std::string *error) {
    std::vector<SimulatedSwitcher> switchers;
    std::optional<Value> root = declaration(error);
    if (!root) return switchers;
    for (const Value *d : dictionaries(*root, "Switchers")) {
        SimulatedSwitcher switcher;
        switcher.address = text(*d, "Address");
        if (switcher.address.empty()) continue;
        switcher.productName = text(*d, "ProductName");
        for (const Value *i : dictionaries(*d, "Inputs")) {
            SimulatedSwitcherInput input;
            input.longName = text(*i, "LongName");
            input.shortName = text(*i, "ShortName");
            input.id = integer(*i, "ID", 0);
            input.portType = fourCharCode(text(*i, "PortType", "extn"));
            switcher.inputs.push_back(std::move(input));
        }
        switcher.keys = count(*d, "Keys", 2);
        switcher.downstreamKeys = count(*d, "DownstreamKeys", 2);
        for (const Value *m : dictionaries(*d, "MediaPlayers")) {
            SimulatedMediaPlayer player;
            player.clip = text(*m, "SourceType") == "clip";
            player.sourceIndex = count(*m, "SourceIndex", 0);
            switcher.mediaPlayers.push_back(player);
        }
        switchers.push_back(std::move(switcher));
    }
    return switchers;
}

std::vector<SimulatedCard> simulatedCards(std::string *error) {
    std::vector<SimulatedCard> cards;
    std::optional<Value> root = declaration(error);
    if (!root) return cards;
    uint32_t index = 0;
    for (const Value *d : dictionaries(*root, "Cards")) {
        SimulatedCard card;
        card.name = text(*d, "Name");
        if (card.name.empty()) continue;
        card.manufacturer = fourCharCode(text(*d, "Manufacturer"));
        card.subtype = fourCharCode(text(*d, "Subtype"));
        if (card.subtype == 0) card.subtype = fourCharCode("vou") << 8 | uint32_t('0' + index % 10);
        if (const Value *clock = d->find("Clock"); clock && clock->isDictionary()) {
            card.clockKind = clockKind(text(*clock, "Kind"));
            int64_t ticks = integer(*clock, "TicksPerSecond", card.ticksPerSecond);
            if (ticks > 0 && ticks <= INT32_MAX) card.ticksPerSecond = uint32_t(ticks);
            card.clockStart = uint64_t(integer(*clock, "Start", 0));
        }
        card.frameDestination = text(*d, "FrameDestination");
        card.frameDestinationLimit =
            uint64_t(std::max<int64_t>(0, integer(*d, "FrameDestinationLimit", int64_t(card.frameDestinationLimit))));
        card.frameTimes = text(*d, "FrameTimes");
        for (const Value *m : dictionaries(*d, "DisplayModes")) card.displayModes.push_back(readMode(*m));
        for (const Value *a : dictionaries(*d, "AudioDevices")) {
            SimulatedAudioDevice device;
            device.name = text(*a, "Name");
            if (device.name.empty()) continue;
            device.outputChannels = uint32_t(std::max<int64_t>(0, integer(*a, "OutputChannels", 2)));
            device.inputChannels = uint32_t(std::max<int64_t>(0, integer(*a, "InputChannels", 0)));
            double rate = real(*a, "SampleRate", 48000);
            if (rate > 0) device.sampleRate = rate;
            device.systemDefault = boolean(*a, "SystemDefault", false);
            const int64_t frames = integer(*a, "BufferFrames", 0);
            if (frames > 0 && frames <= 65536) device.bufferFrames = uint32_t(frames);
            device.destination = text(*a, "Destination");
            card.audioDevices.push_back(std::move(device));
        }
        if (const Value *capture = d->find("Capture"); capture && capture->isDictionary()) {
            card.captures = true;
            card.capture = readCapture(*capture);
        }
        cards.push_back(std::move(card));
        ++index;
    }
    return cards;
}

} // namespace zuv
