// Feeds arbitrary bytes through the property-list readers (XML and binary
// form) and what the library reads of a composition: its published inputs,
// the stop-frame patch's user information and the illegal-patch scan. Every
// input must give a composition or none, never a crash, a read outside a
// buffer or unbounded recursion.
#include "platform/composition/ZUVCompositionFile.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/base/ZUVPropertyList.h"
#include "model/ZUVQTZReader.h"

#include <stddef.h>
#include <stdint.h>

#include <set>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    zuvCS_initXPL();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::optional<zuv::Value> value = zuv::parsePropertyList(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!value) return 0;
    if (const zuv::Value *root = value->find("rootPatch")) {
        std::set<std::string> found;
        ZUVQTZReader::findIllegalSubPatchesInMacroPatch(*root, found);
    }
    zuv::CompositionFile::Ptr composition = zuv::CompositionFile::compositionWithDictionary(std::move(*value));
    if (!composition) return 0;
    for (const std::string &key : composition->inputKeys()) {
        composition->attributesForInputKey(key);
        composition->valueForInputKey(key);
    }
    composition->userInfo();
    return 0;
}
