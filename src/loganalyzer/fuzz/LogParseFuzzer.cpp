// Log file bytes through every shipped profile: file check, start, one
// record per line, finishing the file and the whole load.
#include "loganalyzer/ZUVLogProfile.h"
#include "platform/base/ZUVPropertyList.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {
const std::vector<zuv::Value> &shippedProfiles() {
    // Read once per process, at the first input, and kept for all later ones.
    static const std::vector<zuv::Value> profiles = [] {
        auto list = zuv::readPropertyListFile(ZUV_LOG_ANALYZER_RESOURCES "/ZUVLogProfiles.plist");
        if (!list || !list->find("profiles")) std::abort(); // the fuzzer is useless without them
        return *list->find("profiles")->array();
    }();
    return profiles;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    for (const zuv::Value &dictionary : shippedProfiles()) {
        ZUVLogProfile profile(dictionary, nullptr);
        // The name starts with the profile's own first prefix, which gives the relevance check
        // below a name made for this profile.
        const std::string name =
            (profile.filePrefixes().empty() ? std::string() : profile.filePrefixes()[0]) + "2026-12-01-000000.log";
        std::optional<std::string> fileString;
        std::optional<double> date;
        if (!profile.fileRelevant(name, &fileString, &date)) continue;
        profile.addStartForPath(name, nullptr, date);
        size_t start = 0;
        // Ranges leave out the newline: "a\n\nb" gives {0, 1}, {2, 0} and {3, 1}, so empty lines
        // are parsed too. A last line without a newline runs to the end of the bytes.
        while (start < bytes.size()) {
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            profile.parseLog(fileString, name, nullptr, {int64_t(start), int64_t(end - start)}, bytes.data());
            start = end + 1;
        }
        profile.finishedFile();
        profile.finishedLoading();
        profile.createSlicesWithDuration(-1, 100);
        // Besides crashes, this is the one result checked: log times that fail verification after
        // loading and slicing abort the run.
        if (!profile.verifyLogTimes()) std::abort();
    }
    return 0;
}
