// Profile streams through loading, flattening and the CSV writer.
#include "loganalyzer/ZUVJSProfile.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char *>(data), size));
    ZUVJSProfile::Roots roots = ZUVJSProfile::loadProfileFromStream(stream);
    std::ostringstream csv;
    ZUVJSProfile::writeCSVHeadersToStream(csv);
    for (const auto &root : roots) {
        for (ZUVJSProfile *child : root->childArray()) child->writeCSVToStream(csv);
        // Squashing changes the list of children, so childArray() is called again afterwards.
        // Writing before and after it takes both the nested and the flattened form through the CSV
        // writer.
        root->squash();
        root->writeCSVToStream(csv);
        for (ZUVJSProfile *child : root->childArray()) child->writeCSVToStream(csv);
    }
    return 0;
}
