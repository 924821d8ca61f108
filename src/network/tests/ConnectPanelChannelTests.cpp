// A fixed channel's stored form (ended at the first missing value), its
// completeness, and a new channel's flags.
#include "network/ZUVConnectPanelChannel.h"

#include <gtest/gtest.h>

TEST(ConnectPanelChannelTest, StoredFormEndsAtTheFirstMissingValue) {
    struct Case {
        std::string name, host;
        uint16_t port;
        std::vector<std::string> keys;
        bool complete;
    };
    for (const Case &c : std::vector<Case>{{"", "", 0, {"active"}, false},
                                           {"", "host", 5519, {"active"}, false},
                                           {"Studio", "", 5519, {"active", "name"}, false},
                                           {"Studio", "host", 0, {"active", "hostName", "name", "port"}, false},
                                           {"Studio", "host", 5519, {"active", "hostName", "name", "port"}, true}}) {
        const auto channel = ZUVConnectPanelChannel::create(c.name, c.host, c.port, true);
        const zuv::Value stored = channel->dictionaryRepresentation();
        std::vector<std::string> keys;
        for (const auto &entry : *stored.dictionary()) keys.push_back(entry.first);
        EXPECT_EQ(keys, c.keys) << c.name << "/" << c.host;
        EXPECT_EQ(channel->channelInfoComplete(), c.complete) << c.name << "/" << c.host << "/" << c.port;
        // Read back: what was stored, the rest empty.
        const auto read = ZUVConnectPanelChannel::channelWithDictionaryRepresentation(stored);
        EXPECT_TRUE(read->isActive());
        EXPECT_EQ(read->name(), c.keys.size() > 1 ? c.name : "");
        EXPECT_EQ(read->hostName(), c.keys.size() > 2 ? c.host : "");
        EXPECT_FALSE(read->isNew());
        EXPECT_EQ(read->status(), ZUVConnectPanelChannel::kStatusNone);
    }
}
