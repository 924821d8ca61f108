/*
 * Fills three banks with soft keys and turns their presses into manager keys for the transport
 * device. The bank number serves as container index, as control id and as index into keys_, which
 * lets Callback go straight from an event to its bank. Within the bank it looks for the index the
 * container gave the key.
 */
#include "preview/devices/Euphonix/ExProcessorCommand.h"

#include "preview/devices/Euphonix/ExUtils.h"
#include "preview/devices/PlayoutEuMCTransportDevice.h"

namespace {

const char *const kContainerLabels[ExProcessorCommand::kContainerCount] = {"Controls", "Preview", "Selection"};

// The lists are built once, on the first call. The container must be below kContainerCount, since
// it is not checked here. "Set In", third in bank 1, sends manager key 7: position and key are
// unrelated.
const std::vector<ExProcessorCommand::SoftKeyDefinition> &definitions(size_t container) {
    static const std::vector<ExProcessorCommand::SoftKeyDefinition> lists[ExProcessorCommand::kContainerCount] = {
        {{"Load", 0},
         {"On Air", 1},
         {"Play Video 1", 2},
         {"Play Graphic 1", 3},
         {"Play Graphic 2", 4},
         {"Play Graphic 3", 5},
         {"Play Graphic 4", 6},
         {"Skip Video 1", 15},
         {"Skip Graphic 1", 16},
         {"Skip Graphic 2", 17},
         {"Skip Graphic 3", 18},
         {"Skip Graphic 4", 19},
         {"Next Video 1", 20},
         {"Next Graphic 1", 21},
         {"Next Graphic 2", 22},
         {"Next Graphic 3", 23},
         {"Next Graphic 4", 24}},
        {{"Goto In", 25}, {"Goto Out", 26}, {"Set In", 7}, {"Set Out", 8}},
        {{"List Up", 13}, {"List Down", 14}},
    };
    return lists[container];
}

} // namespace

ExProcessorCommand::ExProcessorCommand(PlayoutEuMCTransportDevice &device) : device_(device) {
    using namespace ExUtils;
    SetAttribute(kAttrProcessorType, 3);
    SetAttribute(kAttrShowsOnSurface, 1);
    SetAttribute(kAttrPersistent, 1);
    SetName("Astrel");
    SetPersistenceID("Astrel");
    for (size_t c = 0; c < kContainerCount; ++c) {
        InitSoftKeyContainer(*this, containers_[c], uint32_t(c), kContainerLabels[c]);
        for (const SoftKeyDefinition &definition : definitions(c)) {
            auto control = std::make_unique<EuControlSwitch>();
            const uint32_t index = InitSoftKey(*control, definition.label, containers_[c]);
            SetUpButton(*control, definition.label);
            // The control lives on the heap, so its address holds when the vector grows.
            keys_[c].push_back({definition, index, std::move(control)});
        }
    }
}

ExProcessorCommand::~ExProcessorCommand() {
    // Members are destroyed in reverse order, keys_ before containers_, so the switches are taken
    // out while they still exist.
    for (size_t c = 0; c < kContainerCount; ++c) {
        for (SoftKey &key : keys_[c]) containers_[c].RemoveSwitch(key.control.get());
        RemoveControl(&containers_[c]);
    }
}

void ExProcessorCommand::Callback(const EuEvent &event) {
    if (event.type != kEuEventControlChanged || event.controlID >= kContainerCount) return;
    for (const SoftKey &key : keys_[event.controlID])
        if (key.index == event.elementIndex) {
            device_.sendKey(key.definition.managerKey, event.value == 1);
            return;
        }
}
