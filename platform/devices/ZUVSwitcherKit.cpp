#include "platform/devices/ZUVSwitcherKit.h"

#include "platform/devices/ZUVDeviceKitBundle.h"

#include <cerrno>
#include <iconv.h>

namespace zuv::devices {

void *SwitcherKitFunction(const char *name) {
    static DeviceKitBundle kit("/Library/Application Support/Blackmagic Design/Switchers/BMDSwitcherAPI.bundle");
    return kit.function(name);
}

SwitcherDiscovery *CreateSwitcherDiscoveryInstance() {
    auto create = reinterpret_cast<SwitcherDiscoveryConstructor>(SwitcherKitFunction("CreateSwitcherDiscoveryInstance"));
    return create ? create() : nullptr;
}

std::string macRomanFromSwitcherText(const std::string &text) {
    std::string out;
    iconv_t cd = iconv_open("MACINTOSH", "UTF-8");
    if (cd == iconv_t(-1)) return out;
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    out.resize(text.size());
    char *to = out.data();
    size_t toLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &to, &toLeft) != size_t(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        // A character without a Mac Roman form (or a broken sequence): one
        // '?' for it, then on past its UTF-8 bytes.
        *to++ = '?';
        --toLeft;
        do {
            ++in;
            --inLeft;
        } while (inLeft > 0 && (uint8_t(*in) & 0xC0) == 0x80);
    }
    out.resize(out.size() - toLeft);
    iconv_close(cd);
    return out;
}

} // namespace zuv::devices
