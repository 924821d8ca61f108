// Bytes as an interface document: through the conversion (with an ignore
// list) and the revert as a .xib, and through the property-list path as a
// .nib. A document that was read must be written back readable, in the form
// it was stored in.
#include "apps/zuvgk2convert/zuvgk2convert.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVSystemLog.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::string &scratchFolder() {
    static const std::string folder = [] {
        zuv::systemlog::setFilterLevel(0); // the warnings of every input stay out of the system log
        std::string pattern = (std::filesystem::temp_directory_path() / "zuvgk2fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const std::string xib = scratchFolder() + "/input.xib";
    const std::string nib = scratchFolder() + "/input.nib";

    if (!zuv::replaceFileContents(xib, bytes)) std::abort();
    if (zuvgk2::doConvert(xib, false, {"left", "right"}) == 0) {
        if (!zuvgk2::loadDocument(xib)) std::abort();
        if (zuvgk2::doConvert(xib, true, {}) != 0) std::abort();
    }

    if (!zuv::replaceFileContents(nib, bytes)) std::abort();
    zuv::PropertyListFormat before = zuv::PropertyListFormat::XML;
    const bool parsed = zuv::parsePropertyList(bytes, before).has_value();
    if (zuvgk2::doConvert(nib, false, {}) == 0) {
        zuv::PropertyListFormat after = zuv::PropertyListFormat::XML;
        const std::optional<std::string> written = zuv::readFileBytes(nib);
        if (!parsed || !written || !zuv::parsePropertyList(*written, after) || after != before) std::abort();
    }
    return 0;
}
