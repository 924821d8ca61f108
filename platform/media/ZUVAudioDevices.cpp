/*
 * Lists the audio devices: those ALSA reports, a null device and the ones declared by simulated
 * cards, with an environment setting to leave some or all out. Listing also has an effect: it
 * registers a recording backend for each virtual device that has inputs. Looking up one device
 * lists them all anew, and the virtual backend look-up relies on that to have the backend
 * registered before it is fetched. A backend is kept from one listing to the next while its device
 * stays the same.
 */
#include "platform/media/ZUVAudioDevices.h"

#include "platform/media/ZUVAudioInputPrv.h"
#include "platform/media/ZUVSimulatedCards.h"

#include <cstdlib>
#include <cstring>

namespace zuv {

namespace {

std::string listSetting() {
    const char *value = std::getenv(kAudioDevicesEnvironment);
    // getenv() returns null for an unset variable, which a std::string cannot be built from.
    return value ? value : "";
}

AudioDeviceInfo nullDevice() {
    AudioDeviceInfo info;
    info.id = kFirstVirtualAudioDeviceID;
    info.name = kNullAudioDeviceName;
    info.uid = kNullAudioDeviceUID;
    info.inputChannels = 2;
    info.outputChannels = 2;
    info.nominalSampleRate = kNullAudioDeviceSampleRate;
    return info;
}

// Only these fields count as a change; a different output channel count alone keeps the backend.
bool sameDevice(const AudioDeviceInfo &a, const AudioDeviceInfo &b) {
    return a.name == b.name && a.inputChannels == b.inputChannels && a.nominalSampleRate == b.nominalSampleRate &&
           a.bufferFrames == b.bufferFrames;
}

// Null and card devices record silence; their backends are made once and
// replaced only when the declaration changed the device.
void registerVirtualBackend(const AudioDeviceInfo &info) {
    if (info.inputChannels == 0) return;
    auto known = registeredAudioBackend(info.id);
    // Every listing comes through here, so without this test each query would replace a backend
    // that may be in use.
    if (known && sameDevice(known->info(), info)) return;
    registerAudioBackend(info.id, clockedSilenceBackend(info, virtualBufferFrames(info)));
}

// Marks the built-in output: the first output on ALSA's default card, else
// the first ALSA output; false when ALSA has no output.
bool markDefaultOutput(std::vector<AudioDeviceInfo> &devices) {
    if (devices.empty()) return false;
    const int card = alsaDefaultOutputCard();
    // The first pass accepts only the default card and the second takes any output. When no
    // default card is known, the first pass skips every device.
    for (int pass = 0; pass < 2; ++pass)
        for (auto &device : devices) {
            if (device.outputChannels == 0) continue;
            // The card number sits above the low 8 bits of id - 1: id 513 gives 512 >> 8 = 2, and
            // ids 1 to 256 belong to card 0.
            if (pass == 0 && card >= 0 && int((device.id - 1) >> 8) != card) continue;
            if (pass == 0 && card < 0) continue;
            device.builtInOutput = true;
            return true;
        }
    return false;
}

} // namespace

AudioDeviceID AudioDevices::nullDeviceID() { return kFirstVirtualAudioDeviceID; }

uint32_t virtualBufferFrames(const AudioDeviceInfo &info) {
    return info.bufferFrames ? info.bufferFrames : kNullAudioDeviceBufferFrames;
}

std::vector<AudioDeviceInfo> AudioDevices::all(std::string *error) {
    const std::string setting = listSetting();
    std::vector<AudioDeviceInfo> devices;
    // Returns before the null device is added, so the list is empty and no backend is registered.
    if (setting == "none") return devices;
    if (setting != "virtual") devices = alsaDevices(error);
    // Must run while the list holds ALSA devices only; later it could mark a virtual device.
    const bool alsaOutput = markDefaultOutput(devices);

    AudioDeviceInfo null = nullDevice();
    // The null device takes the built-in mark when no ALSA output did.
    null.builtInOutput = !alsaOutput;
    devices.push_back(null);

    // Ids follow the order of declaration, the first declared device coming right after the null
    // device. A changed declaration can give an id to another device, which sameDevice() then
    // detects.
    AudioDeviceID next = kFirstVirtualAudioDeviceID + 1;
    for (const SimulatedCard &card : simulatedCards())
        for (const SimulatedAudioDevice &declared : card.audioDevices) {
            AudioDeviceInfo info;
            info.id = next++;
            info.name = declared.name;
            // Made from the names, not the id, so it does not shift with the numbering: card "A"
            // with device "B" gives "zuv.card:A:B".
            info.uid = "zuv.card:" + card.name + ":" + declared.name;
            info.inputChannels = declared.inputChannels;
            info.outputChannels = declared.outputChannels;
            info.nominalSampleRate = declared.sampleRate;
            info.systemDefault = declared.systemDefault;
            info.bufferFrames = declared.bufferFrames;
            info.destination = declared.destination;
            devices.push_back(std::move(info));
        }
    for (const auto &device : devices)
        if (device.id >= kFirstVirtualAudioDeviceID) registerVirtualBackend(device);
    return devices;
}

std::optional<AudioDeviceInfo> AudioDevices::device(AudioDeviceID id) {
    for (auto &device : all())
        if (device.id == id) return device;
    return std::nullopt;
}

std::shared_ptr<AudioDeviceBackend> virtualAudioBackend(AudioDeviceID id) {
    // Does two jobs: it rejects an id that is not listed now, and its listing registers the
    // backend fetched next.
    if (!AudioDevices::device(id)) return nullptr;
    return registeredAudioBackend(id);
}

} // namespace zuv
