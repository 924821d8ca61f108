/*
 * Keeps the record of one machine that may connect to a channel, reads and writes it as XML,
 * decides whether a connecting peer is that machine, and tells a connected peer which folders to
 * use. Factories fill a new record before handing it out, so the readers take no lock; afterwards
 * mutex_ guards the name, host name and folder list, and clientMutex_ the network client. Matching
 * works on address text brought to one form by the helpers at the top. The folders sent are the
 * record's own or the channel's, depending on the override flag.
 */
#include "server/ZUVAutomatorClient.h"

#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVAutomatorLegacyClient.h"
#include "server/ZUVAutomatorValues.h"
#include "model/ZUVProjectNode.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <netdb.h>

namespace {

constexpr const char *kLocalHost = "localhost";

// A peer address as text, an IPv4 address mapped into IPv6 written as IPv4.
std::string plainAddress(const std::string &address) {
    constexpr std::string_view mapped = "::ffff:";
    if (address.size() > mapped.size() && address.starts_with(mapped) &&
        address.find('.') != std::string::npos)
        return address.substr(mapped.size());
    return address;
}

std::optional<std::string> addressText(const sockaddr *address) {
    // INET6_ADDRSTRLEN holds the longest IPv6 text with its terminator, so it is large enough for
    // both families. Other families, such as the link-layer entries of an interface list, give
    // nullopt, which compares unequal to any address string.
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr, text, sizeof text);
    else
        return std::nullopt;
    return plainAddress(text);
}

// The in6_addr serves both attempts as scratch space: inet_pton writes 4 bytes for IPv4 and 16 for
// IPv6. Only the success of the parse counts.
bool isNumericAddress(const std::string &text) {
    in6_addr buffer{};
    return inet_pton(AF_INET, text.c_str(), &buffer) == 1 || inet_pton(AF_INET6, text.c_str(), &buffer) == 1;
}

bool isLoopback(const std::string &address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return address == "::1";
}

// An address of one of this machine's interfaces.
bool isAddressOfThisMachine(const std::string &address) {
    // Loopback is settled first, without asking the system for its interfaces.
    if (isLoopback(address)) return true;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    // ifa_addr may be null for an interface without an address, so it is tested before use. The
    // loop ends at the first match, and the list is freed either way.
    for (ifaddrs *entry = list; entry && !found; entry = entry->ifa_next)
        if (entry->ifa_addr) found = addressText(entry->ifa_addr) == address;
    freeifaddrs(list);
    return found;
}

// Whether the host name resolves to the address.
bool resolvesTo(const std::string &host, const std::string &address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo would return the same address once for each type. The call
    // can block while the name is looked up; a name that cannot be resolved counts as no match.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *results = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0) return false;
    bool found = false;
    for (addrinfo *entry = results; entry && !found; entry = entry->ai_next)
        found = addressText(entry->ai_addr) == address;
    freeaddrinfo(results);
    return found;
}

} // namespace

ZUVAutomatorClient::ZUVAutomatorClient() = default;
ZUVAutomatorClient::~ZUVAutomatorClient() = default;

// The constructor is protected, which std::make_shared cannot reach, so the factories use new.
ZUVAutomatorClient::Ptr ZUVAutomatorClient::init() { return Ptr(new ZUVAutomatorClient()); }

ZUVAutomatorClient::Ptr ZUVAutomatorClient::initWithXML(const zuv::XMLNode &element, int32_t clientType) {
    Ptr client(new ZUVAutomatorClient());
    client->readXML(element, clientType);
    return client;
}

ZUVAutomatorClient::Ptr ZUVAutomatorClient::initWithHostName(const std::string &host, uint32_t port,
                                                             const std::string &name, int32_t clientType) {
    Ptr client(new ZUVAutomatorClient());
    client->setIdentity(host, port, name, clientType);
    return client;
}

// Takes no lock: the factories call it while nobody else holds the record.
void ZUVAutomatorClient::setIdentity(const std::string &host, uint32_t port, const std::string &name, int32_t clientType) {
    uid_ = ZUVProjectNode::generateUUID();
    hostName_ = host;
    port_ = port;
    name_ = name;
    clientType_ = clientType;
}

ZUVAutomatorClient::Ptr ZUVAutomatorClient::initWithLegacyClient(const ZUVAutomatorLegacyClient &legacy) {
    Ptr client(new ZUVAutomatorClient());
    client->readLegacy(legacy);
    return client;
}

void ZUVAutomatorClient::readLegacy(const ZUVAutomatorLegacyClient &legacy) {
    clientType_ = legacy.clientType;
    // A record converted from the legacy form keeps its uid if it had one, so references to that
    // uid stay valid.
    uid_ = legacy.uid.empty() ? ZUVProjectNode::generateUUID() : legacy.uid;
    name_ = legacy.name.value_or("");
    hostName_ = legacy.hostName.value_or("");
    port_ = legacy.port;
    sendHeartbeats_ = legacy.sendHeartbeats;
    // No folders are taken from the legacy record; with the override off, the channel's folders
    // are sent.
    overrideRepositories_ = false;
}

void ZUVAutomatorClient::readXML(const zuv::XMLNode &element, int32_t clientType) {
    using namespace zuvautomator;
    // The type comes from the caller; the "clientType" element that encodeToXML writes is not
    // consulted here.
    clientType_ = clientType;
    uid_ = element.textFromSingleChildElementWithName("uid").value_or(ZUVProjectNode::generateUUID());
    name_ = element.textFromSingleChildElementWithName("name", "");
    hostName_ = element.textFromSingleChildElementWithName("hostName", "");
    port_ = uint32_t(integerSetting(element, "port", 0));
    sendHeartbeats_ = boolSetting(element, "sendHeartbeats", true);
    overrideRepositories_ = boolSetting(element, "overrideRepositories", false);
    // Folders of the older layout: always read.
    const std::pair<const char *, int32_t> older[] = {{"videoRepository", ZUVAutomatorRepository::Video},
                                                      {"graphicRepository", ZUVAutomatorRepository::Graphic},
                                                      {"playlistRepository", ZUVAutomatorRepository::Playlist}};
    for (const auto &[tag, type] : older)
        for (const zuv::XMLNodePtr &folder : element.elementsForName(tag))
            if (auto repository = ZUVAutomatorRepository::repositoryWithType(
                    type, folder->textFromSingleChildElementWithName("folder", "")))
                repositories_.push_back(repository);
    // With the override off the "repositories" element is ignored, matching encodeToXML, which
    // writes it only with the override on.
    if (!overrideRepositories_) return;
    const zuv::XMLNodePtr own = element.firstElementForName("repositories");
    if (!own) return;
    // Folders are collected type by type, so the list is ordered by type number and keeps document
    // order only within one type. They are added behind those of the older layout.
    for (int32_t type = 0; type < ZUVAutomatorRepository::TypeCount; type++)
        for (const zuv::XMLNodePtr &folder : own->elementsForName(ZUVAutomatorRepository::tagNames()[type]))
            repositories_.push_back(ZUVAutomatorRepository::repositoryWithType(type, folder->stringValue()));
}

zuv::XMLNodePtr ZUVAutomatorClient::encodeToXML() const {
    using zuvautomator::textFromBool;
    auto element = zuv::XMLNode::element("client");
    element->addChild(zuv::XMLNode::element("uid", uid_));
    // The uid is written before the lock because mutex_ does not cover it. The lock is then held
    // to the end, so name, host and folders come from one moment.
    std::lock_guard lock(mutex_);
    element->addChild(zuv::XMLNode::element("name", name_));
    element->addChild(zuv::XMLNode::element("clientType", std::to_string(clientType_.load())));
    element->addChild(zuv::XMLNode::element("sendHeartbeats", textFromBool(sendHeartbeats_)));
    element->addChild(zuv::XMLNode::element("overrideRepositories", textFromBool(overrideRepositories_)));
    if (!hostName_.empty()) element->addChild(zuv::XMLNode::element("hostName", hostName_));
    element->addChild(zuv::XMLNode::element("port", std::to_string(port_.load())));
    if (overrideRepositories_) {
        auto folders = zuv::XMLNode::element("repositories");
        for (const ZUVAutomatorRepository::Ptr &repository : repositories_)
            folders->addChild(repository->encodeToRepositoriesXML());
        element->addChild(folders);
    }
    return element;
}

bool ZUVAutomatorClient::matchesIPv4(const std::optional<std::string> &ipv4, const std::optional<std::string> &host) const {
    const std::string hostName = this->hostName();
    if (hostName.empty()) return false;
    const std::optional<std::string> address = ipv4 ? std::optional(plainAddress(*ipv4)) : std::nullopt;
    if (address && hostName == *address) return true;
    if (hostName == kLocalHost && address && isAddressOfThisMachine(*address)) return true;
    if (host && hostName == *host) return true;
    if (!address && hostName == kLocalHost) return true;
    // The lookup comes last because it may block. Numeric host names are left out, as the text
    // comparison has already answered for them, and "localhost" was checked against this machine's
    // interfaces.
    return address && hostName != kLocalHost && !isNumericAddress(hostName) && resolvesTo(hostName, *address);
}

void ZUVAutomatorClient::sendAllRepositoriesToStream(ZUVNetworkStream &stream, const ZUVAutomatorChannel &channel) const {
    stream.writeString("resetRepositories");
    // The flag is read once, so the choice of list and the filter below agree even if it is
    // switched meanwhile. The list is a copy, so mutex_ is not held while writing to the stream.
    const bool own = overrideRepositories_;
    const std::vector<ZUVAutomatorRepository::Ptr> folders = own ? repositories() : channel.repositoryList();
    // A channel folder missing here is the server's to report (its window does, once); an interface is not
    // sent it, so that it does not warn its user at every connection.
    const bool onlyFoldersHere = !own && clientType_ != Engine;
    for (const ZUVAutomatorRepository::Ptr &repository : folders)
        if (!onlyFoldersHere || repository->folderExists())
            stream.writeString(ZUVAutomatorRepository::tagNames()[size_t(repository->type())] + " " + repository->path());
    stream.writeString("format " + channel.format().value_or(""));
    stream.writeString("channelConnected");
}

std::string ZUVAutomatorClient::description() const {
    // Reads the members directly: calling name() or hostName() here would lock mutex_ a second
    // time and deadlock.
    std::lock_guard lock(mutex_);
    return (name_.empty() ? hostName_ : name_) + ":" + std::to_string(port_.load());
}

void ZUVAutomatorClient::removeRepositoriesAtIndexes(std::vector<size_t> indexes) {
    // Erasing from the highest index down keeps the remaining indexes valid, and removing
    // duplicates prevents a second erase from hitting a neighbour. {2, 0, 2} becomes {0, 2}, and
    // entry 2 goes before entry 0. Indexes past the end are skipped.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::lock_guard lock(mutex_);
    for (auto index = indexes.rbegin(); index != indexes.rend(); ++index)
        if (*index < repositories_.size()) repositories_.erase(repositories_.begin() + std::ptrdiff_t(*index));
}

void ZUVAutomatorClient::addRepository(const ZUVAutomatorRepository::Ptr &repository) {
    if (!repository) return;
    std::lock_guard lock(mutex_);
    repositories_.push_back(repository);
}

void ZUVAutomatorClient::cleanUp() {
    // The client is taken out under the lock but shut down outside it, so a call to
    // networkClient() during the shutdown cannot deadlock. A second call finds null and returns.
    // The delegate is cleared first so that the shutdown reports nothing back to this record.
    ZUVNetworkClient::Ptr client;
    {
        std::lock_guard lock(clientMutex_);
        client.swap(networkClient_);
    }
    if (!client) return;
    client->setClientDelegate(nullptr);
    client->cleanUp();
}

ZUVNetworkClient::Ptr ZUVAutomatorClient::networkClient() const {
    std::lock_guard lock(clientMutex_);
    return networkClient_;
}

std::string ZUVAutomatorClient::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void ZUVAutomatorClient::setName(const std::string &name) {
    std::lock_guard lock(mutex_);
    name_ = name;
}

std::string ZUVAutomatorClient::hostName() const {
    std::lock_guard lock(mutex_);
    return hostName_;
}

void ZUVAutomatorClient::setHostName(const std::string &host) {
    std::lock_guard lock(mutex_);
    hostName_ = host;
}

std::vector<ZUVAutomatorRepository::Ptr> ZUVAutomatorClient::repositories() const {
    // Returns a copy of the list, but the entries are shared pointers to the same repositories.
    std::lock_guard lock(mutex_);
    return repositories_;
}
