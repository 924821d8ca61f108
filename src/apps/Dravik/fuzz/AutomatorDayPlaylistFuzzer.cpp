// A day playlist from untrusted bytes: parsed, checked as the import checks
// it, then moved to a day chosen by the input's first bytes.
#include "apps/Dravik/AutomatorDayPlaylist.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    // A target day within about ninety years of 2030.
    const int offset = int(data[0] | data[1] << 8) - 0x8000;
    const std::chrono::sys_days target =
        std::chrono::sys_days(std::chrono::year(2030) / std::chrono::January / 1) + std::chrono::days(offset);
    const zuv::XMLNodePtr root =
        AutomatorDayPlaylist::parse(std::string_view(reinterpret_cast<const char *>(data) + 2, size - 2));
    if (AutomatorDayPlaylist::problem(root.get())) return 0;
    const zuv::XMLNodePtr copy = root->copy();
    if (AutomatorDayPlaylist::updatePlaylistDocument(*copy, target)) {
        // A moved day is a day playlist again, on the target day.
        if (AutomatorDayPlaylist::problem(copy.get())) __builtin_trap();
        const std::optional<std::chrono::sys_days> day = AutomatorDayPlaylist::playlistDay(*copy);
        if (day && *day != target) __builtin_trap();
    }
    (void)zuv::XMLDocumentString(*copy);
    return 0;
}
