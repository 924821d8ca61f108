// Feeds arbitrary bytes through the safe XML parse, the Final Cut Pro 7 and X
// readers and the playlist built from them: every input must give a reader or
// none, never a crash, a read outside a buffer or an overflow.
#include "model/FCPXML.h"
#include "core/cs/ZUVCoreServices.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectContainer.h"

#include <stddef.h>
#include <stdint.h>

#include <string_view>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    zuvCS_initXPL();
    ZUVProjectTimecode::fps2997();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const FCPXML::Ptr edit = FCPXML::FCPXMLWithContentsOfDocument(zuv::parseXML(bytes));
    if (!edit) return 0;
    edit->description();
    static const ZUVProject::Ptr project = [] {
        auto p = ZUVProject::create();
        p->setTrackIdentifiers({"v0", "g0", "g1"});
        return p;
    }();
    ZUVProjectContainer::containerWithFCPXML(*edit, std::nullopt, *project);
    return 0;
}
