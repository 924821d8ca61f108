// ZUVEventDeviceSetting: one piece of outside equipment of a channel (a video
// router or switcher, a GPI-out box, an ingest recorder), as the channel
// server keeps it in the channel configuration and sends it to the clients.
// A setting has a dictionary form (property-list values) and an XML form
// (element "deviceSetting"); the readers take whatever they are given and
// never fail: missing values read as empty text or 0.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/ZUVXMLDocument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVEventDeviceSetting {
  public:
    using Ptr = std::shared_ptr<ZUVEventDeviceSetting>;

    // Device protocols (`protocol`).
    enum : int32_t {
        kProtocolNCB = 0,
        kProtocolRouterOneTerminal = 1,
        kProtocolRouterOnePassThrough = 2,
        kProtocolRouterTwo = 3,
        kProtocolUsbGpioOut = 4,
        kProtocolVideohub = 5,
        kProtocolKUMO = 6,
        kProtocolATEM = 7,
        kProtocolGpioNetOut = 8,
        kProtocolEvertzQuartz = 9,
        kProtocolAspen = 10,
        kProtocolEmvar = 11,
        kProtocolLast = kProtocolEmvar,
    };
    // Transport kinds (`communication`).
    enum : int32_t {
        kCommunicationSerial = 0,
        kCommunicationEthernet = 1,
        kCommunicationUsbGpio = 2,
        kCommunicationVideohub = 3,
        kCommunicationKUMO = 4,
        kCommunicationATEM = 5,
        kCommunicationEBox = 6,
        kCommunicationEvertz = 7,
    };

    // An empty setting with a fresh UUID.
    static Ptr initWithUID();

    // ---- makers: a fresh uid and only the fields of the transport ----
    static Ptr serialPortDeviceSettingWithProtocol(int32_t protocol, std::string portName, std::string portPath,
                                                   uint32_t baudRate, uint32_t dataBits, uint32_t parity,
                                                   uint32_t stopBits);
    static Ptr ethernetDeviceSettingWithProtocol(int32_t protocol, std::string ipAddress, uint32_t ipPort);
    static Ptr usbGpioPlusDeviceSetting();
    static Ptr blackmagicVideohubDeviceSettingWithIPAddress(std::string ipAddress, uint32_t ipPort);
    static Ptr ajaKUMODeviceSettingWithIPAddress(std::string ipAddress);
    static Ptr blackmagicATEMDeviceSettingWithIPAddress(std::string ipAddress);
    static Ptr jlCooperEBoxDeviceSettingWithIPAddress(std::string ipAddress, uint32_t ipPort);
    static Ptr evertzRouterDeviceSettingWithIPAddress(std::string ipAddress, uint32_t ipPort);

    // ---- readers: the uid they carry is kept (none when absent) ----
    static Ptr deviceSettingFromDictionary(const zuv::Value &dictionary);
    // Entries that are not dictionaries read as empty settings, keeping the order.
    static std::vector<Ptr> deviceSettingsFromArray(const zuv::Value::Array &array);
    static Ptr deviceSettingFromXML(const zuv::XMLNode &element);
    // The "deviceSetting" children of the element, in document order.
    static std::vector<Ptr> deviceSettingsFromXML(const zuv::XMLNode &element);

    // ---- writers ----
    zuv::Value dictionary() const;
    zuv::XMLNodePtr encodeToXML() const;

    // The transport as the device-events window shows it.
    std::string description() const;
    // The protocol's display name; "" outside 0 to 11.
    std::string protocolString() const;
    static std::string protocolString(int32_t protocol);

    // True for the transports that carry an address and a port (1 and 3 to 7).
    bool hasEthernetFields() const;

    int32_t protocol() const { return protocol_; }
    int32_t communication() const { return communication_; }
    const std::string &uid() const { return uid_; }
    const std::string &serialPortName() const { return serialPortName_; }
    const std::string &serialPortPath() const { return serialPortPath_; }
    uint32_t serialPortBaudRate() const { return serialPortBaudRate_; }
    uint32_t serialPortDataBits() const { return serialPortDataBits_; }
    uint32_t serialPortParity() const { return serialPortParity_; }
    uint32_t serialPortStopBits() const { return serialPortStopBits_; }
    const std::string &ethernetIPAddress() const { return ethernetIPAddress_; }
    uint32_t ethernetIPPort() const { return ethernetIPPort_; }

    ZUVEventDeviceSetting() = default;
    // Every field equal, the uid included.
    bool operator==(const ZUVEventDeviceSetting &other) const = default;

  private:
    static Ptr withTransport(int32_t protocol, int32_t communication);
    static Ptr withAddress(int32_t protocol, int32_t communication, std::string ipAddress, uint32_t ipPort);

    int32_t protocol_ = 0;
    int32_t communication_ = 0;
    std::string uid_;
    std::string serialPortName_;
    std::string serialPortPath_;
    uint32_t serialPortBaudRate_ = 0;
    uint32_t serialPortDataBits_ = 0;
    uint32_t serialPortParity_ = 0;
    uint32_t serialPortStopBits_ = 0;
    std::string ethernetIPAddress_;
    uint32_t ethernetIPPort_ = 0;
};
