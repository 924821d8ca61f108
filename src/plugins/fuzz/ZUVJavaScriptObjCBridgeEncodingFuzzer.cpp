// Feeds any text to the object bridge's encoding readers: whatever they
// answer, a description they build is laid out without gaps (each field's
// offset the sum of the sizes before it), copies and frees cleanly, and
// nothing stays allocated afterwards. Registered structures are in place so
// that named encodings take the lookup path too.
#include "plugins/ScriptObjectBridge/tests/BridgeTestEntries.h"
#include "core/cs/ZUVCoreServices.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace zuv::objcbridge::test;

namespace {

// The folder the engine is made over (emptied at once: the engine loads nothing).
const char *engineFolder() {
    static char folder[] = "/tmp/zuv-bridge-fuzz-XXXXXX";
    if (!mkdtemp(folder)) abort();
    rmdir(folder);
    return folder;
}

// Kept until the process ends, when its destructor frees what it registered
// (before the leak check runs).
BridgeTestEntries &entries() {
    static bool xpl = (zuvCS_initXPL(), true);
    static BridgeTestEntries e(engineFolder());
    static bool registered = [] {
        const std::string xml = structsXML(structXML("NSPoint", fieldXML("x", "f") + fieldXML("y", "f")) +
                                           structXML("NSSize", fieldXML("w", "f") + fieldXML("h", "f")) +
                                           structXML("NSRect", fieldXML("origin", "NSPoint") + fieldXML("size", "NSSize")));
        if (!e.ok() || e.registerXML(xml) != ZUVPLUGIN_NOERR) abort();
        return true;
    }();
    (void)xpl;
    (void)registered;
    return e;
}

void check(const ZUVJavaScriptObjCBridgeStructDescription *d, unsigned depth) {
    if (depth > ZUVJAVASCRIPTOBJCBRIDGE_MAX_STRUCT_DEPTH) abort();
    uint32_t offset = 0;
    for (uint32_t i = 0; i < d->m_fieldCount; ++i) {
        const auto &f = d->m_fields[i];
        if (f.m_offset != offset || f.m_kind <= 0 || f.m_kind > kZUVJavaScriptObjCBridgeStructure) abort();
        if ((f.m_kind == kZUVJavaScriptObjCBridgeStructure) != (f.m_nested != nullptr)) abort();
        if (f.m_nested) {
            if (f.m_nested->m_size != f.m_size) abort();
            check(f.m_nested, depth + 1);
        }
        offset += f.m_size;
    }
    if (offset != d->m_size) abort();
}

void copyAndFree(ZUVPlugInEntry *entry, ZUVJavaScriptObjCBridgeStructDescription *d, bool owned) {
    check(d, 0);
    ZUVJavaScriptObjCBridgeStructDescription *copy = nullptr;
    if (ZUVJavaScriptObjCBridge_copyStructDescription(entry, d, &copy) != ZUVPLUGIN_NOERR) abort();
    check(copy, 0);
    if (ZUVJavaScriptObjCBridge_freeStructDescription(entry, copy) != ZUVPLUGIN_NOERR) abort();
    if (owned && ZUVJavaScriptObjCBridge_freeStructDescription(entry, d) != ZUVPLUGIN_NOERR) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    BridgeTestEntries &e = entries();
    const std::string encoding(reinterpret_cast<const char *>(data), size);
    ZUVPlugInEntry *instance = &e.instance;

    ZUVJavaScriptObjCBridgeFieldDescription field;
    if (ZUVJavaScriptObjCBridge_getFieldDescriptionForTypeEncoding(instance, encoding.c_str(), &field) ==
            ZUVPLUGIN_NOERR &&
        field.m_nested)
        copyAndFree(instance, field.m_nested, field.m_nested->m_owned == 1);

    ZUVJavaScriptObjCBridgeStructDescription *built = nullptr;
    if (ZUVJavaScriptObjCBridge_createStructDescriptionWithTypeEncoding(instance, encoding.c_str(), &built) ==
        ZUVPLUGIN_NOERR)
        copyAndFree(instance, built, true);
    else if (built)
        abort(); // a failure hands nothing out

    if (e.blocks(e.instance) != 0) abort();
    return 0;
}
