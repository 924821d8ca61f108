// The channel's outside devices on their plug-ins: which plug-in serves which
// protocol, how each is opened with the setting's port, address or box, and
// how a switch or a GPI output becomes that plug-in's selectors.
#include "engine/ZUVVantorEventDevices.h"

#include "core/plugin/interfaces/GpioNetPlugIn.h"
#include "core/plugin/interfaces/RouterFivePlugIn.h"
#include "core/plugin/interfaces/RouterFourPlugIn.h"
#include "core/plugin/interfaces/RouterSixPlugIn.h"
#include "core/plugin/interfaces/SerialPort.h"
#include "core/plugin/interfaces/SwitcherPlugIn.h"
#include "core/plugin/interfaces/UsbGpioPlugIn.h"
#include "core/plugin/interfaces/TCPSocketPlugIn.h"

#include <cstdio>
#include <vector>

namespace {

// Protocols of a device setting.
enum : int32_t {
    // makeDevice uses the values 0 to 3 as an index into its table of router plug-ins, so these
    // four must stay consecutive and in this order.
    kProtocolNCB = 0,
    kProtocolLeitchTerminal = 1,
    kProtocolLeitchPassThrough = 2,
    kProtocolProtocol2000 = 3,
    kProtocolUsbGpio = 4,
    kProtocolVideohub = 5,
    kProtocolKUMO = 6,
    kProtocolATEM = 7,
    kProtocolEBox = 8,
    kProtocolEvertz = 9,
};
constexpr int32_t kCommunicationSerial = 0;
constexpr int32_t kCommunicationEthernet = 1;

// What the routers on a serial line take: the I/O instance, and a switch.
enum : uint32_t {
    kRouterSetIOPlugIn = ZUV_FOURCC('i', 'o', 'p', 'l'),
    kRouterSwitchVideo = ZUV_FOURCC('s', 'w', 'v', 'i'),
    kLeitchSetPassThrough = ZUV_FOURCC('s', 'p', 't', 'p'),
};
#pragma pack(push, 1)
// Packed, because the plug-in reads these bytes directly; the order and size of the members are
// part of the call.
struct RouterSwitchVideoParams {
    int32_t m_input;
    int32_t m_output;
};
#pragma pack(pop)
// Upper limit for connecting, handed to the TCP socket and to the Videohub plug-in.
constexpr int32_t kRouterConnectMilliseconds = 2000;

// A selector's block: the header every block starts with, then the parameters.
#pragma pack(push, 1)
template <typename P> struct Block {
    // Stamp and caller form the header and must stay in front of p. Without the packing, the
    // compiler could pad between the 4-byte stamp and the pointer and shift everything behind it.
    uint32_t stamp = 0;
    void *caller = nullptr;
    P p{};
    // The engine takes one parameter type for every selector, so the typed block is passed under
    // that type.
    ZUVPlugInParams *raw() { return reinterpret_cast<ZUVPlugInParams *>(this); }
};
#pragma pack(pop)
// Breaks the build if the header above stops matching the size that the plug-in interface
// declares.
static_assert(sizeof(Block<int32_t>) == ZUVPLUGIN_PARAMS_HEADER_SIZE + 4);

// Gives the error's name with its code in hexadecimal, or the word "error" when the engine has no
// name for it. A text longer than 95 characters is cut, not overrun.
std::string errorText(ZUVErr err) {
    const char *name = ZUVPlugInEngine_getErrorName(err);
    char text[96];
    std::snprintf(text, sizeof text, "%s (0x%08X)", name ? name : "error", unsigned(err));
    return text;
}

// What opening a device at the setting's address and port does, for its reason.
std::string connectingTo(const ZUVVantorEventDevices::Setting &s) {
    return "connecting to " + s.ipAddress + ":" + std::to_string(s.ipPort);
}

// A failure of the plug-in: its reason, false; true for success.
bool succeeded(ZUVErr err, const char *what, std::string *reason) {
    // The reason is optional and stays untouched on success, so callers can pass their own pointer
    // straight through, null included.
    if (!ZUV_FAILED(err)) return true;
    if (reason) *reason = std::string(what) + " failed: " + errorText(err);
    return false;
}

// The plug-in instances of one device, freed in the reverse order of their making.
class PlugInDevice : public ZUVVantorEventDevices::Device {
  public:
    explicit PlugInDevice(ZUVPlugInEngine *plugIns) : plugIns_(plugIns) {}
    ~PlugInDevice() override {
        // A later instance may use an earlier one: SerialRouter makes its port first and the
        // router second. Going backwards frees the router while its port still exists.
        for (auto it = instances_.rbegin(); it != instances_.rend(); ++it) ZUVPlugInEngine_freePlugInInstance(plugIns_, *it);
    }
    // A new instance of the plug-in of that name, kept; null with *reason set.
    ZUVPlugInEntry *instantiate(const char *name, std::string *reason) {
        ZUVPlugInEntry *instance = nullptr;
        // Without an engine the result is the not-found error, so the device fails to open with a
        // reason instead of calling through null.
        const ZUVErr err = plugIns_ ? ZUVPlugInEngine_createPlugInInstanceByName(plugIns_, name, &instance)
                                    : ZUVPLUGIN_NOT_FOUND_ERR;
        if (ZUV_FAILED(err) || !instance) {
            if (reason) *reason = std::string("no plug-in \"") + name + "\": " + errorText(err);
            return nullptr;
        }
        // Kept from the moment it exists, so a device whose open fails later still frees it in the
        // destructor.
        instances_.push_back(instance);
        return instance;
    }
    // The selector and P have to belong together, as nothing checks the pair. The block is passed
    // by reference because some plug-ins write their answer into it, such as m_success or
    // m_os_error.
    template <typename P> ZUVErr call(ZUVPlugInEntry *instance, uint32_t selector, Block<P> &block) {
        return ZUVPlugInEngine_callPlugInSelector(plugIns_, instance, selector, block.raw());
    }

  private:
    ZUVPlugInEngine *plugIns_;
    std::vector<ZUVPlugInEntry *> instances_;
};

// The routers on a serial line: a "Serial Port" instance opened on the
// setting's port, or on the network a "TCPSocket" instance connected to the
// setting's address and port (a serial device server, or the router's own
// network port), handed to the router's plug-in as its I/O instance.
class SerialRouter final : public PlugInDevice {
  public:
    using PlugInDevice::PlugInDevice;
    // Runs in a fixed order: make the port, make the router, open the port, hand it over, then
    // choose the pass-through form. The first failure ends it, with the reason already set by the
    // step that failed.
    bool open(const char *plugIn, const ZUVVantorEventDevices::Setting &s, bool passThrough, std::string *reason) {
        const bool serial = s.communication == kCommunicationSerial;
        ZUVPlugInEntry *port = instantiate(serial ? "Serial Port" : "TCPSocket", reason);
        router_ = port ? instantiate(plugIn, reason) : nullptr;
        // The port is opened only when both instances exist, so a missing router plug-in does not
        // open the line at all.
        if (!router_ || !(serial ? openSerialPort(port, s, reason) : connect(port, s, reason))) return false;
        Block<ZUVPlugInEntry *> io;
        // Passes only the pointer; the device keeps both instances and frees them itself.
        io.p = port;
        if (!succeeded(call(router_, kRouterSetIOPlugIn, io), "handing over the port", reason)) return false;
        if (passThrough) {
            Block<int32_t> form;
            form.p = 1;
            return succeeded(call(router_, kLeitchSetPassThrough, form), "choosing the pass-through form", reason);
        }
        return true;
    }
    // The transition argument is ignored, so a switch asked for with a transition is sent as a
    // plain switch.
    ZUVErr switchVideo(int32_t input, int32_t output, bool, std::string *reason) override {
        Block<RouterSwitchVideoParams> block;
        block.p.m_input = input;
        block.p.m_output = output;
        const ZUVErr err = call(router_, kRouterSwitchVideo, block);
        succeeded(err, "switchVideo", reason);
        return err;
    }

  private:
    bool openSerialPort(ZUVPlugInEntry *port, const ZUVVantorEventDevices::Setting &s, std::string *reason) {
        Block<SerialPortOpenParams> open;
        // The path pointer refers to the setting's own string, so the setting has to live until
        // the call returns.
        open.p.m_device_path = s.serialPortPath.c_str();
        open.p.m_access = kSerialAccessReadWrite;
        open.p.m_baud = int32_t(s.baudRate);
        open.p.m_data_bits = int32_t(s.dataBits);
        open.p.m_stop_bits = int32_t(s.stopBits);
        // Any value but 2 turns parity on, and only 0 makes it odd: 1 gives parity on and odd
        // false, 2 gives parity off.
        open.p.m_parity_enabled = s.parity != 2; // 0 odd, 1 even, 2 none
        open.p.m_parity_odd = s.parity == 0;
        return succeeded(call(port, kSerialPortOpen, open), ("opening " + s.serialPortPath).c_str(), reason);
    }
    // Network counterpart of openSerialPort. It fills in the same kind of I/O instance, so the
    // steps that follow do not depend on the transport.
    bool connect(ZUVPlugInEntry *socket, const ZUVVantorEventDevices::Setting &s, std::string *reason) {
        Block<TCPSocketOpenParams> open;
        open.p.m_host = s.ipAddress.c_str();
        open.p.m_port = int32_t(s.ipPort);
        open.p.m_connectMs = kRouterConnectMilliseconds;
        return succeeded(call(socket, kTCPSocketOpen, open), connectingTo(s).c_str(), reason);
    }

    ZUVPlugInEntry *router_ = nullptr;
};

class Videohub final : public PlugInDevice {
  public:
    using PlugInDevice::PlugInDevice;
    // The port joins the address as one string. Port 0 leaves the address as it is, and an address
    // that contains a colon is put in brackets first, so that its own colons cannot be taken for
    // the port separator.
    bool open(const ZUVVantorEventDevices::Setting &s, std::string *reason) {
        if (!(router_ = instantiate("Blackmagic Videohub", reason))) return false;
        // The maker's API takes the router's control port with its address.
        const std::string address = s.ipPort == 0 ? s.ipAddress
                                    : s.ipAddress.find(':') != std::string::npos
                                        ? "[" + s.ipAddress + "]:" + std::to_string(s.ipPort)
                                        : s.ipAddress + ":" + std::to_string(s.ipPort);
        Block<RouterSixConnectToParams> connect;
        // Points into the local address string, which outlives the call below.
        connect.p.m_address = address.c_str();
        connect.p.m_timeout = kRouterConnectMilliseconds;
        return succeeded(call(router_, kRouterSixConnectTo, connect), ("connecting to " + address).c_str(), reason);
    }
    ZUVErr switchVideo(int32_t input, int32_t output, bool, std::string *reason) override {
        // A route names the output and the input that feeds it; the port type limits the change to
        // the video outputs.
        Block<RouterSixSetRouteParams> route;
        route.p.m_output_port_type = kRouterSixPortVideoOutput;
        route.p.m_output_port_index = output;
        route.p.m_input_port_index = input;
        const ZUVErr err = call(router_, kRouterSixSetRoute, route);
        succeeded(err, "setting the route", reason);
        return err;
    }

  private:
    ZUVPlugInEntry *router_ = nullptr;
};

class KUMO final : public PlugInDevice {
  public:
    using PlugInDevice::PlugInDevice;
    // Two steps, the address first and then the connection that uses it.
    bool open(const ZUVVantorEventDevices::Setting &s, std::string *reason) {
        if (!(router_ = instantiate("AJA KUMO", reason))) return false;
        Block<KUMOAddressParams> address;
        address.p.m_ip_address = s.ipAddress.c_str();
        if (!succeeded(call(router_, kKUMOSetIPAddress, address), "setting the address", reason)) return false;
        Block<KUMOSuccessParams> connect;
        if (!succeeded(call(router_, kKUMOConnect, connect), "connecting", reason)) return false;
        // The call can succeed although the router did not accept the connection, so the plug-in's
        // own flag decides.
        if (connect.p.m_success) return true;
        if (reason) *reason = "the router at " + s.ipAddress + " does not answer";
        return false;
    }
    ZUVErr switchVideo(int32_t input, int32_t output, bool, std::string *reason) override {
        Block<KUMOCrosspointParams> crosspoint;
        crosspoint.p.m_destinaton = output;
        crosspoint.p.m_source = input;
        // As with connecting, there are two results to check: the call's error and then m_success.
        // A refusal is turned into a device error, so the caller has to look only at the returned
        // code.
        const ZUVErr err = call(router_, kKUMOSetCrosspoint, crosspoint);
        if (!succeeded(err, "setting the crosspoint", reason)) return err;
        if (crosspoint.p.m_success) return ZUVPLUGIN_NOERR;
        if (reason) *reason = "the router refused the crosspoint";
        return ZUVPLUGIN_DEVICE_FAILED_ERR;
    }

  private:
    ZUVPlugInEntry *router_ = nullptr;
};

class Evertz final : public PlugInDevice {
  public:
    using PlugInDevice::PlugInDevice;
    // Unlike the routers on a serial line, this plug-in takes address and port itself and needs no
    // separate I/O instance.
    bool open(const ZUVVantorEventDevices::Setting &s, std::string *reason) {
        if (!(router_ = instantiate("RouterFourPlugIn", reason))) return false;
        Block<RouterFourOpenParams> open;
        open.p.m_IPAddress = s.ipAddress.c_str();
        open.p.m_port = int32_t(s.ipPort);
        return succeeded(call(router_, kRouterFourOpenDevice, open), ("connecting to " + s.ipAddress).c_str(), reason);
    }
    ZUVErr switchVideo(int32_t input, int32_t output, bool, std::string *reason) override {
        // The destination is the output and the source is the input, the reverse of the argument
        // order.
        Block<RouterFourCrosspointParams> crosspoint;
        crosspoint.p.m_destinaton = output;
        crosspoint.p.m_source = input;
        const ZUVErr err = call(router_, kRouterFourSetCrosspoint, crosspoint);
        succeeded(err, "setting the crosspoint", reason);
        return err;
    }

  private:
    ZUVPlugInEntry *router_ = nullptr;
};

// The production switcher: its program output is the one output; a cut
// puts the input on program, a transition puts it on preview and mixes.
class Switcher final : public PlugInDevice {
  public:
    using PlugInDevice::PlugInDevice;
    bool open(const ZUVVantorEventDevices::Setting &s, std::string *reason) {
        if (!(switcher_ = instantiate("Blackmagic ATEM", reason))) return false;
        Block<SwitcherConnectToParams> connect;
        connect.p.m_address = s.ipAddress.c_str();
        return succeeded(call(switcher_, kSwitcherConnectTo, connect), ("connecting to " + s.ipAddress).c_str(), reason);
    }
    // The output argument is unused, since there is only the program output to switch.
    ZUVErr switchVideo(int32_t input, int32_t, bool transition, std::string *reason) override {
        Block<SwitcherInputParams> source;
        source.p.m_value = input;
        ZUVErr err = call(switcher_, transition ? kSwitcherSetPreviewInput : kSwitcherSetProgramInput, source);
        // A cut is finished here, with or without an error. A transition goes on only after the
        // input has reached preview, as the mix would otherwise bring up whatever was there
        // before.
        if (!succeeded(err, "choosing the input", reason) || !transition) return err;
        // This selector gets an int32_t that stays 0.
        Block<int32_t> mix;
        err = call(switcher_, kSwitcherPerformAutoTransition, mix);
        succeeded(err, "the transition", reason);
        return err;
    }

  private:
    ZUVPlugInEntry *switcher_ = nullptr;
};

// The GPI boxes keep their outputs as one bitmap: a call sets or clears one bit.
class GPIBox : public PlugInDevice {
  public:
    using PlugInDevice::PlugInDevice;
    ZUVErr setOutput(int32_t index, bool high, std::string *reason) override {
        // Besides refusing unknown outputs, this keeps the shift below within 32 bits. Indexes
        // count from 0, so a box with 16 outputs takes 0 to 15.
        if (index < 0 || index >= outputs()) {
            if (reason) *reason = "no GPI output " + std::to_string(index);
            return ZUVPLUGIN_PARAM_ERR;
        }
        const uint32_t bit = uint32_t(1) << index;
        // The other outputs keep their bits. From a bitmap of 5, setting output 1 gives 7, and
        // clearing output 0 gives 4.
        const uint32_t bitmap = high ? bitmap_ | bit : bitmap_ & ~bit;
        const ZUVErr err = sendOutputs(bitmap);
        // Stored only once the box has taken it. After a failure the old bitmap stays, so the next
        // call does not carry along a change that was never made.
        if (succeeded(err, high ? "setOutput" : "clearOutput", reason)) bitmap_ = bitmap;
        return err;
    }

  protected:
    // Must be at most 32, the width of the bitmap.
    virtual int32_t outputs() const = 0;
    virtual ZUVErr sendOutputs(uint32_t bitmap) = 0;
    // Starts at 0 and is not read back from the box, so the first call sends 0 for all the outputs
    // it does not set.
    uint32_t bitmap_ = 0;
};

class NetworkGPIBox final : public GPIBox {
  public:
    using GPIBox::GPIBox;
    // Connects to the box by address and port. No callback is registered, so this device only
    // drives outputs.
    bool open(const ZUVVantorEventDevices::Setting &s, std::string *reason) {
        if (!(box_ = instantiate("GpioNetPlugIn", reason))) return false;
        Block<GpioNetOpenParams> open;
        open.p.m_IPAddress = s.ipAddress.c_str();
        open.p.m_port = int32_t(s.ipPort);
        open.p.m_callback = nullptr;
        return succeeded(call(box_, kGpioNetOpenDevice, open), connectingTo(s).c_str(), reason);
    }

  private:
    // Valid indexes are 0 to 23.
    int32_t outputs() const override { return 24; }
    ZUVErr sendOutputs(uint32_t bitmap) override {
        Block<GpioNetBitmapParams> outputs;
        // The plug-in takes the state of all outputs at once, which is why the base class keeps
        // the whole bitmap.
        outputs.p.m_bitmap = bitmap;
        return call(box_, kGpioNetSetOutputs, outputs);
    }
    ZUVPlugInEntry *box_ = nullptr;
};

class UsbGPIBox final : public GPIBox {
  public:
    using GPIBox::GPIBox;
    // Takes no setting: the plug-in opens its default device, so address and port play no part.
    bool open(std::string *reason) {
        if (!(box_ = instantiate("UsbGpioPlugIn", reason))) return false;
        Block<UsbGpioOpenDefaultDeviceParams> open;
        const ZUVErr err = call(box_, kUsbGpioOpenDefaultDevice, open);
        // Looked at before the call's own result, because the driver status gives the more exact
        // reason. A nonzero status fails the open even if the call itself reports success.
        if (open.p.m_os_error != 0) {
            if (reason) *reason = "no USB GPI box (driver status " + std::to_string(open.p.m_os_error) + ")";
            return false;
        }
        return succeeded(err, "opening the USB GPI box", reason);
    }

  private:
    int32_t outputs() const override { return 16; }
    ZUVErr sendOutputs(uint32_t bitmap) override {
        Block<UsbGpioSetOutputValueParams> value;
        value.p.m_value = bitmap;
        const ZUVErr err = call(box_, kUsbGpioSetOutputValue, value);
        // A failed call keeps its own error. A call that succeeds but reports a nonzero m_error
        // becomes a device error, so setOutput does not store the bitmap.
        return ZUV_FAILED(err) || value.p.m_error == 0 ? err : ZUVPLUGIN_DEVICE_FAILED_ERR;
    }
    ZUVPlugInEntry *box_ = nullptr;
};

} // namespace

// Default for devices without video, such as the GPI boxes: it refuses with a reason, so callers
// need not know the kind of device before asking.
ZUVErr ZUVVantorEventDevices::Device::switchVideo(int32_t, int32_t, bool, std::string *reason) {
    if (reason) *reason = "the device switches no video";
    return ZUVPLUGIN_PROTOCOL_NOT_IMPL_ERR;
}

// The same default for the routers and the switcher, which do not override it.
ZUVErr ZUVVantorEventDevices::Device::setOutput(int32_t, bool, std::string *reason) {
    if (reason) *reason = "the device has no GPI outputs";
    return ZUVPLUGIN_PROTOCOL_NOT_IMPL_ERR;
}

// Makes a device of type D and opens it; the reason is passed on as the last argument of D's open.
// When that fails, the device is destroyed on return, which frees the plug-in instances it had
// already made.
template <typename D, typename... Args>
static std::unique_ptr<ZUVVantorEventDevices::Device> opened(ZUVPlugInEngine *plugIns, std::string *reason, Args &&...args) {
    auto device = std::make_unique<D>(plugIns);
    if (!device->open(std::forward<Args>(args)..., reason)) return nullptr;
    return device;
}

// Picks the device class by protocol and returns it already open, or null with the reason set.
// Only protocols 0 to 3 look at the transport; the others ignore s.communication.
std::unique_ptr<ZUVVantorEventDevices::Device> ZUVVantorEventDevices::makeDevice(const Setting &s, std::string *reason) {
    const bool serial = s.communication == kCommunicationSerial;
    switch (s.protocol) {
    case kProtocolNCB:
    case kProtocolLeitchTerminal:
    case kProtocolLeitchPassThrough:
    case kProtocolProtocol2000: {
        // Leaves the switch for the message at the end, the same way as an unknown protocol.
        if (!serial && s.communication != kCommunicationEthernet) break; // a serial line, or TCP to it
        // Indexed by the protocol number. Protocols 1 and 2 share one plug-in and differ only in
        // the last argument, which is true for 2 and makes open choose the pass-through form.
        static const char *const kRouters[] = {"RouterThreePlugIn", "RouterOnePlugIn", "RouterOnePlugIn", "RouterTwoPlugIn"};
        return opened<SerialRouter>(plugIns_, reason, kRouters[s.protocol], s, s.protocol == kProtocolLeitchPassThrough);
    }
    case kProtocolUsbGpio: return opened<UsbGPIBox>(plugIns_, reason);
    case kProtocolVideohub: return opened<Videohub>(plugIns_, reason, s);
    case kProtocolKUMO: return opened<KUMO>(plugIns_, reason, s);
    case kProtocolATEM: return opened<Switcher>(plugIns_, reason, s);
    case kProtocolEBox: return opened<NetworkGPIBox>(plugIns_, reason, s);
    case kProtocolEvertz: return opened<Evertz>(plugIns_, reason, s);
    // Unknown numbers fall through to the message below.
    default: break;
    }
    if (reason)
        *reason = "no device plug-in serves protocol " + std::to_string(s.protocol) + " over transport " +
                  std::to_string(s.communication);
    return nullptr;
}

// Returns the handle of the opened device, or 0 on failure.
int32_t ZUVVantorEventDevices::open(const Setting &setting, std::string *reason) {
    std::unique_ptr<Device> device = makeDevice(setting, reason);
    if (!device) return 0;
    // The number goes up only after a successful open, so a failed attempt uses none and each new
    // device gets the next one.
    devices_[++lastHandle_] = std::move(device);
    return lastHandle_;
}

// Null for a handle that is not in the map. The map keeps ownership, so the pointer is valid only
// as long as the entry exists.
ZUVVantorEventDevices::Device *ZUVVantorEventDevices::device(int32_t handle) const {
    const auto found = devices_.find(handle);
    return found == devices_.end() ? nullptr : found->second.get();
}
