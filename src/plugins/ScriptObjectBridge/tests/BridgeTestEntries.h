// A master entry and an instance entry of a plug-in engine that loads nothing,
// holding the bridge's shared state, for the structure descriptions' tests and
// fuzz target: every managed block they hand out is counted on its entry.
#pragma once

#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridge.h"
#include "platform/base/ZUVPropertyList.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace zuv::objcbridge::test {

class BridgeTestEntries {
  public:
    explicit BridgeTestEntries(const char *folder) {
        initialised_ = ZUVPlugInEngine_init(&engine, folder, nullptr, 3) == ZUVPLUGIN_NOERR;
        std::memset(&globals, 0, sizeof globals);
        zuvCSMutex_init(&globals.m_lock, ZUVCS_MUTEX_RECURSIVE);
        std::memset(static_cast<void *>(&master), 0, sizeof master);
        std::memset(static_cast<void *>(&instance), 0, sizeof instance);
        master.m_engine = &engine;
        master.m_globals = &globals;
        instance.m_engine = &engine;
        instance.m_globals = &globals;
        instance.m_master = &master;
    }
    ~BridgeTestEntries() {
        freeStructures(&master);
        ZUVPlugInEngine_memFreeAll(&instance);
        ZUVPlugInEngine_memFreeAll(&master);
        zuvCSMutex_free(&globals.m_lock);
        if (initialised_) ZUVPlugInEngine_free(&engine);
    }
    BridgeTestEntries(const BridgeTestEntries &) = delete;
    BridgeTestEntries &operator=(const BridgeTestEntries &) = delete;

    bool ok() const { return initialised_ && globals.m_lock.m_valid; }
    // Registers the structures of a "Structs" property list given as XML text.
    ZUVErr registerXML(const std::string &xml) {
        auto value = parseXMLPropertyList(xml);
        if (!value) return ZUVPLUGIN_XML_ERR;
        std::lock_guard<BridgeTestEntries> guard(*this);
        return registerStructures(&master, *value);
    }
    void lock() { zuvCSMutex_lock(&globals.m_lock); }
    void unlock() { zuvCSMutex_unlock(&globals.m_lock); }
    uint32_t blocks(const ZUVPlugInEntry &entry) const { return entry.m_memory.m_count; }

    ZUVPlugInEngine engine{};
    ZUVJavaScriptObjCBridgeGlobals globals;
    ZUVPlugInEntry master, instance;

  private:
    bool initialised_ = false;
};

// "Structs" XML with the given <dict> elements.
inline std::string structsXML(const std::string &dicts) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array>" + dicts + "</array></plist>";
}
inline std::string structXML(const std::string &name, const std::string &fields, const std::string &creation = "") {
    std::string out = "<dict><key>name</key><string>" + name + "</string>";
    if (!creation.empty()) out += "<key>creationFunctionName</key><string>" + creation + "</string>";
    return out + "<key>fields</key><array>" + fields + "</array></dict>";
}
inline std::string fieldXML(const std::string &name, const std::string &type) {
    return "<dict><key>name</key><string>" + name + "</string><key>type</key><string>" + type + "</string></dict>";
}

} // namespace zuv::objcbridge::test
