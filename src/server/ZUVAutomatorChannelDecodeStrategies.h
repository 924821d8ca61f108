// ZUVAutomatorChannelDecodeStrategies: how a channel's engines decode each
// codec (the "decode" table of the configuration): in a decoder process of
// its own, or in the engine. The engines get the table with their
// configuration list.
//
// Threads: as the channel's other settings; it has no lock of its own.
#pragma once

#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVAutomatorChannelDecodeStrategies {
  public:
    struct Codec {
        uint32_t fourcc = 0;
        std::string name;
        int32_t strategy = 0;
        bool operator==(const Codec &) const = default;
    };
    static std::vector<Codec> defaultDecodeCodecs();
    const std::vector<Codec> &decodeCodecs() const { return decodeCodecs_; }
    // Replaces that entry at its place by one with the strategy; an entry not
    // in the table changes nothing.
    void setCodecDecodeStrategy(const Codec &codec, int32_t strategy);
    zuv::XMLNodePtr encodeDecodeStrategiesToXML() const;
    // The table of the configuration's "decode" elements; without one, the
    // default codecs decoded in the engine (inProcess) or in decoder processes.
    void readDecodeTable(const zuv::XMLNode &root, bool inProcess);

  private:
    std::vector<Codec> decodeCodecs_;
};
