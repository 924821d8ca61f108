/*
 * Builds channels from loose values or from a stored dictionary and writes them back to that form.
 * Reading is lenient, each key being optional, while writing stops at the first gap, so an
 * incomplete channel does not survive a round trip whole. The new mark and the status are not
 * stored: a channel read back is not new and has status none.
 */
#include "network/ZUVConnectPanelChannel.h"

#include "platform/base/ZUVStringValues.h"

ZUVConnectPanelChannel::Ptr ZUVConnectPanelChannel::create(std::string name, std::string hostName, uint16_t port,
                                                           bool active) {
    auto channel = std::make_shared<ZUVConnectPanelChannel>();
    channel->name_ = std::move(name);
    channel->hostName_ = std::move(hostName);
    channel->port_ = port;
    channel->active_ = active;
    return channel;
}

ZUVConnectPanelChannel::Ptr ZUVConnectPanelChannel::channelWithDictionaryRepresentation(const zuv::Value &dictionary) {
    auto channel = std::make_shared<ZUVConnectPanelChannel>();
    if (const zuv::Value *v = dictionary.find("name")) channel->name_ = v->toString();
    if (const zuv::Value *v = dictionary.find("hostName")) channel->hostName_ = v->toString();
    if (const zuv::Value *v = dictionary.find("port")) {
        // A port written by hand may be text.
        const int64_t port = v->isString() ? zuv::intValue(v->toString()) : v->toInteger();
        // A port outside 1 to 65535 becomes 0, which channelInfoComplete() counts as missing.
        // Without the range test the cast would wrap: 70000 would turn into 4464.
        channel->port_ = port > 0 && port <= 0xFFFF ? uint16_t(port) : 0;
    }
    if (const zuv::Value *v = dictionary.find("active")) channel->active_ = v->toBool(v->toInteger() != 0);
    return channel;
}

zuv::Value ZUVConnectPanelChannel::dictionaryRepresentation() const {
    zuv::Value::Dictionary d;
    // Built in order and ended at the first missing value: a channel without
    // a name keeps its active flag alone, one without a host also its name.
    d["active"] = zuv::Value(active_);
    if (name_.empty()) return zuv::Value(std::move(d));
    d["name"] = zuv::Value(name_);
    if (hostName_.empty()) return zuv::Value(std::move(d));
    d["hostName"] = zuv::Value(hostName_);
    // Port 0 is written too, and reads back as 0.
    d["port"] = zuv::Value(int64_t(port_));
    return zuv::Value(std::move(d));
}

zuv::Value ZUVConnectPanelChannel::localHostChannelDictionaryRepresentation() {
    return create("localhost", "localhost", kLocalChannelPort, true)->dictionaryRepresentation();
}
