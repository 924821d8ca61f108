// Feeds arbitrary bytes to the readers of device settings, as the channel
// server sends them: the first byte picks the form (XML, or a property list
// of one dictionary or an array of them). A setting read from a dictionary
// must come back unchanged through its dictionary form; one read from XML
// must keep its numbers and uid through its XML form; its texts and its
// script line must stay within what they may hold.
#include "preview/deviceevents/ZUVEventDevice.h"
#include "platform/base/ZUVPropertyList.h"

#include <cstdlib>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void exercise(const ZUVEventDeviceSetting::Ptr &setting) {
    check(setting != nullptr);
    (void)setting->description();
    (void)setting->protocolString();
    // The uid, whatever it holds, stays inside one string literal on one line.
    const std::string line = ZUVVideoRouterEvent(setting, 3, 5, false).eventScript();
    check(line.starts_with("devices[\""));
    check(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos);
}

void fromXML(std::string_view bytes) {
    const zuv::XMLNodePtr root = zuv::parseXML(bytes);
    if (!root) return;
    std::vector<ZUVEventDeviceSetting::Ptr> settings = ZUVEventDeviceSetting::deviceSettingsFromXML(*root);
    settings.push_back(ZUVEventDeviceSetting::deviceSettingFromXML(*root));
    for (const ZUVEventDeviceSetting::Ptr &setting : settings) {
        exercise(setting);
        const zuv::XMLNodePtr again = zuv::parseXML(setting->encodeToXML()->XMLString());
        check(again != nullptr);
        const ZUVEventDeviceSetting::Ptr back = ZUVEventDeviceSetting::deviceSettingFromXML(*again);
        check(back->protocol() == setting->protocol() && back->communication() == setting->communication());
        check(back->serialPortBaudRate() == setting->serialPortBaudRate());
        check(back->serialPortStopBits() == setting->serialPortStopBits());
        check(back->ethernetIPPort() == setting->ethernetIPPort());
    }
}

void fromPropertyList(std::string_view bytes) {
    const std::optional<zuv::Value> value = zuv::parsePropertyList(bytes);
    if (!value) return;
    std::vector<ZUVEventDeviceSetting::Ptr> settings;
    if (const zuv::Value::Array *array = value->array()) settings = ZUVEventDeviceSetting::deviceSettingsFromArray(*array);
    else settings.push_back(ZUVEventDeviceSetting::deviceSettingFromDictionary(*value));
    for (const ZUVEventDeviceSetting::Ptr &setting : settings) {
        exercise(setting);
        check(*ZUVEventDeviceSetting::deviceSettingFromDictionary(setting->dictionary()) == *setting);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] & 1) fromPropertyList(bytes);
    else fromXML(bytes);
    return 0;
}
