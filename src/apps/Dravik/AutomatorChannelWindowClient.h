// A list item of the channel window for a client of the channel, or for the
// heading of a group of clients by type when it holds none.
#pragma once

#include "server/ZUVAutomatorClient.h"

#include <memory>
#include <string>

class AutomatorChannelWindowClient {
  public:
    using Ptr = std::shared_ptr<AutomatorChannelWindowClient>;
    static Ptr windowClientWithClient(ZUVAutomatorClient::Ptr client, uint32_t type);

    const ZUVAutomatorClient::Ptr &client() const { return client_; }
    uint32_t type() const { return type_; }
    // The client's name; without a client the group heading of the type
    // ("Engines - cendro", "Interfaces - borvel", "Interfaces - astrel"), empty for other types.
    std::string name() const;

  private:
    ZUVAutomatorClient::Ptr client_;
    uint32_t type_ = 0;
};
