#include "ZUVVantor.h"

#include "ZUVCSLog.h"
#include "ZUVPortNames.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sstream>

namespace {

// The numeric text of an address; an IPv4 address mapped into IPv6 reads as IPv4.
std::string numericAddress(const sockaddr_storage &peer) {
    char text[INET6_ADDRSTRLEN] = "";
    if (peer.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(peer).sin_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET6) {
        const in6_addr &address = reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&address))
            inet_ntop(AF_INET, &address.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &address, text, sizeof text);
    }
    return text;
}

// "a,b" as numeric addresses in the form numericAddress gives; others are dropped with a log line.
std::vector<std::string> parseAddresses(const std::string &list) {
    std::vector<std::string> addresses;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        sockaddr_storage address{};
        if (inet_pton(AF_INET, item.c_str(), &reinterpret_cast<sockaddr_in &>(address).sin_addr) == 1) {
            address.ss_family = AF_INET;
        } else if (inet_pton(AF_INET6, item.c_str(), &reinterpret_cast<sockaddr_in6 &>(address).sin6_addr) == 1) {
            address.ss_family = AF_INET6;
        } else {
            if (!item.empty()) ZUVCSLogLevel(kZUVLogWarning, "Ignoring allowed server address \"%s\"", item.c_str());
            continue;
        }
        addresses.push_back(numericAddress(address));
    }
    return addresses;
}

} // namespace

bool ZUVVantor::checkEngineConflict() { return zuv::portnames::isPortNameRegistered(kEngineConflictPortName); }

ZUVVantor::ZUVVantor(ZUVVantorDelegate *delegate)
    : delegate_(delegate), preferences_(std::make_unique<ZUVVantorPreferences>()) {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    broadcastTimecode_ = int32_t(defaults.integer("broadcastMIDITimecode"));
    diagnosticsLogRate_ = defaults.real("diagnosticsLogRate");
    enablePluginDiagnostics_ = defaults.boolean("enablePluginDiagnostics");
    frameProxySend_ = 1;

    // The control-protocol server, bound to the configured address and serving
    // only the configured channel servers (by the socket's peer address).
    netService_ = ZUVNetworkServer::serverWithName("", uint16_t(preferences_->tcpPort()));
    netService_->setDelegate(this);
    netService_->setListenAddress(defaults.string(kBindAddressKey));
    allowedServers_ = parseAddresses(defaults.string(kAllowedServersKey, kDefaultAllowedServers));
    netService_->setPeerFilter([this](const sockaddr_storage &peer, socklen_t length) {
        if (isAllowedServerAddress(peer, length)) return true;
        ZUVCSLogLevel(kZUVLogWarning, "Closing the connection from %s: not an allowed server address",
                      numericAddress(peer).c_str());
        return false;
    });

    if (ZUV_FAILED(zuvCSSMC_init(&smcConnection_))) {
        ZUVCSLog("Could not start SMC, this will reduce the diagnostic logging");
    } else {
        smcOpen_ = true;
        zuvCSSMC_getNumberOfFans(&smcConnection_, &smcFanCount_);
    }
}

ZUVVantor::~ZUVVantor() { cleanUp(); }

void ZUVVantor::cleanUp() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    ZUVCSLog("Initiating shutdown");
    mode_ = kModeShuttingDown;
    if (netService_) {
        netService_->stop();
        netService_->setDelegate(nullptr);
        netService_.reset();
    }
    mode_ = kModeFinished;
    zuv::portnames::unregisterPortName(kEngineConflictPortName);
    if (smcOpen_) zuvCSSMC_free(&smcConnection_);
    smcOpen_ = false;
}

bool ZUVVantor::startNetworkService(std::string *error) {
    ZUVNetworkError failure;
    if (netService_ && netService_->start(&failure)) {
        ZUVCSLog("Listening for the channel server on port %u", unsigned(netService_->port()));
        return true;
    }
    if (error) *error = failure.domain + " " + std::to_string(failure.code);
    return false;
}

bool ZUVVantor::isAllowedServerAddress(const sockaddr_storage &peer, socklen_t) const {
    const std::string address = numericAddress(peer);
    for (const std::string &allowed : allowedServers_)
        if (allowed == address) return true;
    return false;
}

void ZUVVantor::networkServiceNetworkStreamReceivedString(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &,
                                                          const std::string &text) {
    ZUVCSLogLevel(kZUVLogDebug, "Command not handled yet: %.64s", text.c_str());
}
