/*
 * Builds device settings, reads and writes them as dictionaries and as XML, and gives their
 * display texts. The transport number in communication_ decides which group of fields counts: the
 * serial ones, the address and port, or neither. Makers, readers, writers and description() all
 * branch on it, so a new transport has to be handled in each of them. The readers therefore set
 * communication_ first and then ask hasEthernetFields() on the half-filled setting. Makers
 * generate a uid, while readers take the one they are given.
 */
#include "preview/deviceevents/ZUVEventDeviceSetting.h"

#include "model/ZUVProjectNode.h"
#include "platform/base/ZUVStringValues.h"

#include <array>

namespace {

using zuv::XMLNode;
using zuv::XMLNodePtr;

// Numbers travel as "%i": unsigned fields are written as the signed word they hold.
std::string decimal(uint32_t value) { return std::to_string(int32_t(value)); }
// Overload for the protocol and transport numbers; the unsigned fields take the one above, where
// 4294967295 becomes "-1".
std::string decimal(int32_t value) { return std::to_string(value); }

// A missing key gives "", and a value of another type is converted by toString() instead of being
// refused.
std::string text(const zuv::Value &dictionary, std::string_view key) {
    const zuv::Value *value = dictionary.find(key);
    return value ? value->toString() : std::string();
}

// Returns 64 bits and the callers narrow the result without a range check, so 4294967297 read as a
// port becomes 1.
int64_t number(const zuv::Value &dictionary, std::string_view key) {
    const zuv::Value *value = dictionary.find(key);
    return value ? value->toInteger() : 0;
}

// Takes the first child of that name; repeated children after it are ignored.
std::string childText(const XMLNode &element, std::string_view name) {
    const XMLNodePtr child = element.firstElementForName(name);
    return child ? child->stringValue() : std::string();
}

// An absent attribute is a null pointer and reads as 0, which for the transport means serial.
int32_t attributeNumber(const XMLNode &element, std::string_view name) {
    const std::string *value = element.attribute(name);
    return value ? zuv::intValue(*value) : 0;
}

} // namespace

// ---- makers -------------------------------------------------------------------------------------

ZUVEventDeviceSetting::Ptr ZUVEventDeviceSetting::initWithUID() {
    auto setting = std::make_shared<ZUVEventDeviceSetting>();
    // Makers start here for a new identity; the readers call make_shared directly, so that an
    // absent uid stays empty instead of being replaced by a new one.
    setting->uid_ = ZUVProjectNode::generateUUID();
    return setting;
}

// Protocol and transport are stored as given, with no check that they belong together.
ZUVEventDeviceSetting::Ptr ZUVEventDeviceSetting::withTransport(int32_t protocol, int32_t communication) {
    Ptr setting = initWithUID();
    setting->protocol_ = protocol;
    setting->communication_ = communication;
    return setting;
}

ZUVEventDeviceSetting::Ptr ZUVEventDeviceSetting::serialPortDeviceSettingWithProtocol(
    int32_t protocol, std::string portName, std::string portPath, uint32_t baudRate, uint32_t dataBits,
    uint32_t parity, uint32_t stopBits) {
    // The protocol is the caller's choice but the transport is fixed to serial, without which the
    // writers would leave out the port fields set below.
    Ptr setting = withTransport(protocol, kCommunicationSerial);
    setting->serialPortName_ = std::move(portName);
    setting->serialPortPath_ = std::move(portPath);
    setting->serialPortBaudRate_ = baudRate;
    setting->serialPortDataBits_ = dataBits;
    // An index into the letters of description(): 0 is O, 1 is E and 2 is N. Other values are
    // stored as they are.
    setting->serialPortParity_ = parity;
    setting->serialPortStopBits_ = stopBits;
    return setting;
}

// The transport passed in must be one that hasEthernetFields() accepts, or the address and port
// would be lost when the setting is written.
ZUVEventDeviceSetting::Ptr ZUVEventDeviceSetting::withAddress(int32_t protocol, int32_t communication,
                                                              std::string ipAddress, uint32_t ipPort) {
    Ptr setting = withTransport(protocol, communication);
    setting->ethernetIPAddress_ = std::move(ipAddress);
    setting->ethernetIPPort_ = ipPort;
    return setting;
}

ZUVEventDeviceSetting::Ptr ZUVEventDeviceSetting::ethernetDeviceSettingWithProtocol(int32_t protocol,
                                                                                    std::string ipAddress,
                                                                                    uint32_t ipPort) {
    return withAddress(protocol, kCommunicationEthernet, std::move(ipAddress), ipPort);
}

ZUVEventDeviceSetting::Ptr ZUVEventDeviceSetting::usbGpioPlusDeviceSetting() {
    // No further fields are needed: for this transport both written forms hold just the protocol,
    // the transport and the uid.
    return withTransport(kProtocolUsbGpioOut, kCommunicationUsbGpio);
}

ZUVEventDeviceSetting::Ptr ZUVEventDeviceSetting::blackmagicVideohubDeviceSettingWithIPAddress(std::string ipAddress,
                                                                                              uint32_t ipPort) {
    // Protocols and transports are numbered separately: this device is protocol 5 but transport 3,
    // so the constants must not be swapped.
    return withAddress(kProtocolVideohub, kCommunicationVideohub, std::move(ipAddress), ipPort);
}

// KUMO and ATEM have fixed ports.
ZUVEventDeviceSetting::Ptr ZUVEventDeviceSetting::ajaKUMODeviceSettingWithIPAddress(std::string ipAddress) {
    // Port 0 stands for the fixed port. It is still written out as "ipPort", while description()
    // leaves it off.
    return withAddress(kProtocolKUMO, kCommunicationKUMO, std::move(ipAddress), 0);
}

ZUVEventDeviceSetting::Ptr ZUVEventDeviceSetting::blackmagicATEMDeviceSettingWithIPAddress(std::string ipAddress) {
    // Stored like the KUMO setting, with port 0, and shown without a port as well.
    return withAddress(kProtocolATEM, kCommunicationATEM, std::move(ipAddress), 0);
}

ZUVEventDeviceSetting::Ptr ZUVEventDeviceSetting::jlCooperEBoxDeviceSettingWithIPAddress(std::string ipAddress,
                                                                                        uint32_t ipPort) {
    // The protocol names the GPI output and the transport names the box, so the two constants
    // differ in name as well as in number (8 and 6).
    return withAddress(kProtocolGpioNetOut, kCommunicationEBox, std::move(ipAddress), ipPort);
}

ZUVEventDeviceSetting::Ptr ZUVEventDeviceSetting::evertzRouterDeviceSettingWithIPAddress(std::string ipAddress,
                                                                                        uint32_t ipPort) {
    return withAddress(kProtocolEvertzQuartz, kCommunicationEvertz, std::move(ipAddress), ipPort);
}

bool ZUVEventDeviceSetting::hasEthernetFields() const {
    // The second test relies on the enum order: Videohub to Evertz are 3 to 7 without gaps. Serial
    // (0) and USB (2) fall outside, and a new transport with an address must extend this range.
    return communication_ == kCommunicationEthernet ||
           (communication_ >= kCommunicationVideohub && communication_ <= kCommunicationEvertz);
}

// ---- dictionary form ---------------------------------------------------------------------------

ZUVEventDeviceSetting::Ptr ZUVEventDeviceSetting::deviceSettingFromDictionary(const zuv::Value &dictionary) {
    auto setting = std::make_shared<ZUVEventDeviceSetting>();
    setting->protocol_ = int32_t(number(dictionary, "protocol"));
    // Must be read before the branches below, which choose the keys by it.
    setting->communication_ = int32_t(number(dictionary, "communication"));
    setting->uid_ = text(dictionary, "uid");
    // Keys of another transport are ignored even when present, so their fields keep the defaults.
    // This lets a setting compare equal after a trip through dictionary(), which does not write
    // them either.
    if (setting->communication_ == kCommunicationSerial) {
        setting->serialPortName_ = text(dictionary, "portName");
        setting->serialPortPath_ = text(dictionary, "portPath");
        setting->serialPortBaudRate_ = uint32_t(number(dictionary, "baudRate"));
        setting->serialPortDataBits_ = uint32_t(number(dictionary, "dataBits"));
        setting->serialPortParity_ = uint32_t(number(dictionary, "parity"));
        setting->serialPortStopBits_ = uint32_t(number(dictionary, "stopBits"));
    } else if (setting->hasEthernetFields()) {
        // Transport 2 and unknown numbers reach neither branch and keep just the protocol, the
        // transport and the uid.
        setting->ethernetIPAddress_ = text(dictionary, "ipAddress");
        setting->ethernetIPPort_ = uint32_t(number(dictionary, "ipPort"));
    }
    return setting;
}

std::vector<ZUVEventDeviceSetting::Ptr> ZUVEventDeviceSetting::deviceSettingsFromArray(const zuv::Value::Array &array) {
    std::vector<Ptr> settings;
    settings.reserve(array.size());
    // Each entry adds one setting, so index i of the result matches index i of the array.
    for (const zuv::Value &entry : array) settings.push_back(deviceSettingFromDictionary(entry));
    return settings;
}

zuv::Value ZUVEventDeviceSetting::dictionary() const {
    zuv::Value dictionary = zuv::Value::Dictionary();
    dictionary["protocol"] = protocol_;
    dictionary["communication"] = communication_;
    // An empty uid is left out; the reader turns the missing key back into "", so nothing changes
    // on the way.
    if (!uid_.empty()) dictionary["uid"] = uid_;
    if (communication_ == kCommunicationSerial) {
        dictionary["portName"] = serialPortName_;
        dictionary["portPath"] = serialPortPath_;
        // Numbers go in as unsigned values here, without the signed detour of the XML form.
        dictionary["baudRate"] = serialPortBaudRate_;
        dictionary["dataBits"] = serialPortDataBits_;
        dictionary["parity"] = serialPortParity_;
        dictionary["stopBits"] = serialPortStopBits_;
    } else if (hasEthernetFields()) {
        dictionary["ipAddress"] = ethernetIPAddress_;
        dictionary["ipPort"] = ethernetIPPort_;
    }
    return dictionary;
}

// ---- XML form ---------------------------------------------------------------------------------------

ZUVEventDeviceSetting::Ptr ZUVEventDeviceSetting::deviceSettingFromXML(const XMLNode &element) {
    // Same branches as the dictionary reader, but protocol, transport and uid come from attributes
    // and the remaining fields from child elements.
    auto setting = std::make_shared<ZUVEventDeviceSetting>();
    setting->protocol_ = attributeNumber(element, "protocol");
    setting->communication_ = attributeNumber(element, "communication");
    if (const std::string *uid = element.attribute("uid")) setting->uid_ = *uid;
    if (setting->communication_ == kCommunicationSerial) {
        setting->serialPortName_ = childText(element, "portName");
        setting->serialPortPath_ = childText(element, "portPath");
        // Undoes decimal(): the text "-1" is parsed as -1 and the cast makes it 4294967295 again.
        // A missing child gives "" and so 0.
        setting->serialPortBaudRate_ = uint32_t(zuv::intValue(childText(element, "baudRate")));
        setting->serialPortDataBits_ = uint32_t(zuv::intValue(childText(element, "dataBits")));
        setting->serialPortParity_ = uint32_t(zuv::intValue(childText(element, "parity")));
        setting->serialPortStopBits_ = uint32_t(zuv::intValue(childText(element, "stopBits")));
    } else if (setting->hasEthernetFields()) {
        setting->ethernetIPAddress_ = childText(element, "ipAddress");
        setting->ethernetIPPort_ = uint32_t(zuv::intValue(childText(element, "ipPort")));
    }
    return setting;
}

std::vector<ZUVEventDeviceSetting::Ptr> ZUVEventDeviceSetting::deviceSettingsFromXML(const XMLNode &element) {
    std::vector<Ptr> settings;
    // Looks at children only; if the element is itself a "deviceSetting", deviceSettingFromXML has
    // to be called on it.
    for (const XMLNodePtr &child : element.elementsForName("deviceSetting"))
        settings.push_back(deviceSettingFromXML(*child));
    return settings;
}

XMLNodePtr ZUVEventDeviceSetting::encodeToXML() const {
    XMLNodePtr element = XMLNode::element("deviceSetting");
    element->setAttribute("protocol", decimal(protocol_));
    element->setAttribute("communication", decimal(communication_));
    // Written even when empty, unlike in the dictionary form; both read back as "".
    element->setAttribute("uid", uid_);
    // The element names must match those in deviceSettingFromXML, where a misspelt one would
    // silently read as "" or 0.
    if (communication_ == kCommunicationSerial) {
        element->addChild(XMLNode::element("portName", serialPortName_));
        element->addChild(XMLNode::element("portPath", serialPortPath_));
        element->addChild(XMLNode::element("baudRate", decimal(serialPortBaudRate_)));
        element->addChild(XMLNode::element("dataBits", decimal(serialPortDataBits_)));
        element->addChild(XMLNode::element("parity", decimal(serialPortParity_)));
        element->addChild(XMLNode::element("stopBits", decimal(serialPortStopBits_)));
    } else if (hasEthernetFields()) {
        element->addChild(XMLNode::element("ipAddress", ethernetIPAddress_));
        element->addChild(XMLNode::element("ipPort", decimal(ethernetIPPort_)));
    }
    return element;
}

// ---- texts -------------------------------------------------------------------------------------------

std::string ZUVEventDeviceSetting::protocolString(int32_t protocol) {
    // Indexed by protocol number, so the order must follow the enum. A protocol added there
    // without a name here would leave a null pointer at the end, which must not be turned into a
    // std::string.
    static const std::array<const char *, kProtocolLast + 1> names = {
        "NCB",
        "RouterOnePlugIn Terminal",
        "RouterOnePlugIn Pass-Through",
        "RouterTwoPlugIn",
        "UsbGpio GPI OUT",
        "Blackmagic Videohub",
        "AJA KUMO",
        "Blackmagic ATEM",
        "GpioNetPlugIn GPI OUT",
        "Evertz Quartz",
        "Sierra Video Aspen",
        "emvar",
    };
    // The lower bound is tested before the cast, since -1 as size_t would be a huge index.
    return protocol >= 0 && protocol <= kProtocolLast ? names[size_t(protocol)] : "";
}

std::string ZUVEventDeviceSetting::protocolString() const { return protocolString(protocol_); }

std::string ZUVEventDeviceSetting::description() const {
    switch (communication_) {
    case kCommunicationSerial: {
        static const char *const parities[] = {"O", "E", "N"};
        // The field is unsigned, so the upper bound is enough; a parity of 3 or more shows as "?".
        const char *parity = serialPortParity_ < 3 ? parities[serialPortParity_] : "?";
        // Port name A with 9600 baud, 8 data bits, parity 2 and 1 stop bit gives: Serial "A" (9600
        // /8-N-1).
        return "Serial \"" + serialPortName_ + "\" (" + std::to_string(serialPortBaudRate_) + " /" +
               std::to_string(serialPortDataBits_) + "-" + parity + "-" + std::to_string(serialPortStopBits_) + ")";
    }
    case kCommunicationUsbGpio: return "UsbGpio Plus";
    // These two makers store port 0, so printing it would show a meaningless ":0".
    case kCommunicationKUMO:
    case kCommunicationATEM: return "Ethernet " + ethernetIPAddress_;
    case kCommunicationEthernet:
    case kCommunicationVideohub:
    case kCommunicationEBox:
    case kCommunicationEvertz: return "Ethernet " + ethernetIPAddress_ + ":" + std::to_string(ethernetIPPort_);
    // The readers accept any transport number, so values outside 0 to 7 do arrive here.
    default: return "?";
    }
}
