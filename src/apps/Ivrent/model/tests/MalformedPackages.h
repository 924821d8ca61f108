// Packages that must not open, each made from a sound package's store: no
// composition, two, an unknown video mode, and a store cut off half way. The
// reason is what the refusal says; an empty reason means only that it fails.
#pragma once

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVValue.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace malformedpackages {

struct MalformedPackage {
    std::string name;   // the package's name, "<name>.composition"
    std::string path;   // where it was written
    std::string reason; // the refusal's text; empty where the store's own reader gives it
};

// The store's records, changed by the edit, written back; empty without a store.
inline std::string editedStore(const std::string &sound, const std::function<void(zuv::Value::Array &)> &edit) {
    const std::optional<std::string> bytes = zuv::readFileBytes(sound + "/data.xml");
    if (!bytes) return {};
    std::optional<zuv::Value> store = zuv::parsePropertyList(*bytes);
    if (!store || !store->find("objects") || !store->find("objects")->array()) return {};
    zuv::Value::Array records = *store->find("objects")->array();
    edit(records);
    (*store)["objects"] = zuv::Value(std::move(records));
    return zuv::writeXMLPropertyList(*store).value_or("");
}

inline bool isComposition(const zuv::Value &record) {
    return record.find("entity") && record.find("entity")->toString() == "Composition";
}

// The malformed packages beside the sound package (an untitled document's, saved), in the folder.
inline std::vector<MalformedPackage> writeMalformedPackages(const std::string &sound, const std::string &folder) {
    const std::string store = zuv::readFileBytes(sound + "/data.xml").value_or("");
    const struct {
        const char *name;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"NoComposition", editedStore(sound,
                                      [](zuv::Value::Array &records) {
                                          std::erase_if(records, [](const zuv::Value &r) { return isComposition(r); });
                                      }),
         "It holds no composition."},
        {"TwoCompositions", editedStore(sound,
                                        [](zuv::Value::Array &records) {
                                            int64_t last = 0;
                                            for (const zuv::Value &r : records) last = std::max(last, r.find("id")->toInteger());
                                            for (const zuv::Value &r : zuv::Value::Array(records))
                                                if (isComposition(r)) {
                                                    zuv::Value copy = r;
                                                    copy["id"] = zuv::Value(last + 1);
                                                    copy["relationships"] = zuv::Value(zuv::Value::Dictionary{});
                                                    records.push_back(copy);
                                                    break;
                                                }
                                        }),
         "It holds 2 compositions, where a document holds one."},
        {"UnknownMode", editedStore(sound,
                                    [](zuv::Value::Array &records) {
                                        for (zuv::Value &r : records)
                                            if (isComposition(r)) r["attributes"]["broadcastMode"] = zuv::Value("Cinema 70mm");
                                    }),
         "Its video mode \"Cinema 70mm\" is unknown."},
        {"Truncated", store.substr(0, store.size() / 2), ""},
    };
    std::vector<MalformedPackage> written;
    for (const auto &made : cases) {
        const std::string path = folder + "/" + made.name + ".composition";
        std::filesystem::create_directories(path);
        if (made.bytes.empty() || !zuv::replaceFileContents(path + "/data.xml", made.bytes)) return {};
        written.push_back({made.name, path, made.reason});
    }
    return written;
}

} // namespace malformedpackages
