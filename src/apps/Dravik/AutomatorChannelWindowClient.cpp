/*
 * Makes list items that stand for a channel client or, without one, for a group heading chosen by
 * type number.
 */
#include "apps/Dravik/AutomatorChannelWindowClient.h"

AutomatorChannelWindowClient::Ptr
AutomatorChannelWindowClient::windowClientWithClient(ZUVAutomatorClient::Ptr client, uint32_t type) {
    auto item = std::make_shared<AutomatorChannelWindowClient>();
    item->client_ = std::move(client);
    item->type_ = type;
    return item;
}

std::string AutomatorChannelWindowClient::name() const {
    // A held client wins: type_ is then not looked at.
    if (client_) return client_->name();
    switch (type_) {
    case 0:
        return "Engines - cendro";
    case 1:
        return "Interfaces - borvel";
    case 2:
        return "Interfaces - astrel";
    default:
        return "";
    }
}
