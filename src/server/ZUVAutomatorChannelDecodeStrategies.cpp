// ZUVAutomatorChannelDecodeStrategies: the decode table.
#include "server/ZUVAutomatorChannelDecodeStrategies.h"

#include "platform/base/ZUVStringValues.h"

namespace {

// Packs the four characters with the first in the highest byte, so "avc1" gives 0x61766331, which
// is 1635148593. The uint8_t casts keep a char above 0x7F from being sign-extended over the other
// bytes.
uint32_t fourcc(const char code[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

} // namespace

std::vector<ZUVAutomatorChannelDecodeStrategies::Codec>
ZUVAutomatorChannelDecodeStrategies::defaultDecodeCodecs() {
    return {{fourcc("avc1"), "H.264", 2},
            {fourcc("mp4v"), "MPEG-4", 2},
            {fourcc("apch"), "Apple ProRes 422 (HQ)", 2},
            {fourcc("apcn"), "Apple ProRes 422", 2},
            {fourcc("apcs"), "Apple ProRes 422 (LT)", 2},
            {fourcc("apco"), "Apple ProRes 422 (Proxy)", 2},
            {fourcc("ap4h"), "Apple ProRes 4444", 2}};
}

void ZUVAutomatorChannelDecodeStrategies::setCodecDecodeStrategy(const Codec &codec, int32_t strategy) {
    // The comparison covers the strategy too, so the caller must pass the entry as it stands now;
    // a copy taken before an earlier change no longer matches.
    for (Codec &entry : decodeCodecs_)
        if (entry == codec) {
            entry.strategy = strategy;
            return;
        }
}

zuv::XMLNodePtr ZUVAutomatorChannelDecodeStrategies::encodeDecodeStrategiesToXML() const {
    zuv::XMLNodePtr decode = zuv::XMLNode::element("decode");
    for (const Codec &codec : decodeCodecs_) {
        zuv::XMLNodePtr element = zuv::XMLNode::element("codec");
        // Written as a decimal number, not as four letters, because readDecodeTable parses it back
        // as a number.
        element->setAttribute("fourcc", std::to_string(codec.fourcc));
        element->setAttribute("name", codec.name);
        element->setAttribute("strategy", std::to_string(codec.strategy));
        decode->addChild(element);
    }
    return decode;
}

void ZUVAutomatorChannelDecodeStrategies::readDecodeTable(const zuv::XMLNode &root, bool inProcess) {
    decodeCodecs_.clear();
    for (const zuv::XMLNodePtr &decode : root.elementsForName("decode"))
        for (const zuv::XMLNodePtr &codec : decode->elementsForName("codec")) {
            auto attribute = [&](const char *name) {
                return codec->attribute(name) ? *codec->attribute(name) : "";
            };
            // Parsed as 64 bits first, since a code whose first byte is 0x80 or more does not fit
            // in a signed 32-bit int.
            decodeCodecs_.push_back({uint32_t(zuv::longLongValue(attribute("fourcc"))), attribute("name"),
                                     zuv::intValue(attribute("strategy"))});
        }
    // A "decode" element without "codec" children also ends up with the defaults.
    if (!decodeCodecs_.empty()) return;
    decodeCodecs_ = defaultDecodeCodecs();
    // Overwrites the 2 that each default entry carries.
    for (Codec &codec : decodeCodecs_)
        codec.strategy = inProcess ? 2 : 1;
}
