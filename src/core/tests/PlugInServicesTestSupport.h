// Helpers of the tests of the engine's services to plug-ins: a host that
// records the host selectors it is asked and the printed messages (and can
// be told to refuse one selector), an engine with one live instance of the
// test plug-in, and calls of the plug-in's 'srvc' selector.
#pragma once

#include "core/tests/PlugInTestSupport.h"
#include "core/tests/plugins/TestPlugInServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zuv::test {

struct HostRecord {
    std::vector<uint32_t> selectors;
    std::string printed;
    uint32_t refuse = 0; // a selector answered with a failure
    size_t count(uint32_t selector) const { return size_t(std::count(selectors.begin(), selectors.end(), selector)); }
};
inline HostRecord &hostRecord() {
    static HostRecord record;
    return record;
}
inline ZUVErr recordingHost(ZUVPlugInEngine *, ZUVPlugInEntry *, uint32_t selector, void *block) {
    HostRecord &record = hostRecord();
    record.selectors.push_back(selector);
    if (selector == record.refuse) return ZUVPLUGIN_UNKNOWN_ERR;
    if (selector == kZUVHostPrintMessage) {
        record.printed += static_cast<const char *>(block);
        return ZUVPLUGIN_NOERR;
    }
    return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
}

// The test plug-in loaded under the recording host, one instance made, and a listener.
struct ServicesFixture : EngineFixture {
    ServicesFixture() {
        hostRecord() = HostRecord{};
        installBundle(folder.path(), "TestGood");
        EXPECT_EQ(init(recordingHost), ZUVPLUGIN_NOERR);
        EXPECT_EQ(ZUVPlugInEngine_enumPlugIns(&engine, folder.path().c_str()), ZUVPLUGIN_NOERR);
        EXPECT_EQ(ZUVPlugInEngine_loadAllPlugIns(&engine, 1), ZUVPLUGIN_NOERR);
        master = plugIn(0);
        EXPECT_EQ(ZUVPlugInEngine_createPlugInInstance(&engine, master, &instance), ZUVPLUGIN_NOERR);
        EXPECT_EQ(ZUVPlugInEngine_addListener(&engine, EventLog::listener, reinterpret_cast<uintptr_t>(&log),
                                              &listener),
                  ZUVPLUGIN_NOERR);
    }
    // the log goes before the engine is freed: nothing may tell it anything then
    ~ServicesFixture() {
        if (listener) {
            EXPECT_EQ(ZUVPlugInEngine_removeListener(&engine, listener), ZUVPLUGIN_NOERR);
        }
    }
    // The events of one kind, in order, as (event, value) pairs.
    std::vector<uintptr_t> valuesOf(uint32_t event) const {
        std::vector<uintptr_t> out;
        for (const auto &[e, value] : log.events)
            if (e == event) out.push_back(value);
        return out;
    }
    // Calls the plug-in's 'srvc' selector; the address and value come back in place.
    ZUVErr services(int32_t op, const char *text, void **address, int32_t *value) {
        uint8_t block[ZUVPLUGIN_PARAMS_HEADER_SIZE + kTestServicesParamsSize] = {};
        uint8_t *at = block + ZUVPLUGIN_PARAMS_HEADER_SIZE;
        std::memcpy(at, &op, 4);
        std::memcpy(at + 4, &text, 8);
        if (address) std::memcpy(at + 12, address, 8);
        if (value) std::memcpy(at + 20, value, 4);
        ZUVErr err = ZUVPlugInEngine_callPlugInSelector(&engine, instance, kTestServicesSelector,
                                                        reinterpret_cast<ZUVPlugInParams *>(block));
        if (address) std::memcpy(address, at + 12, 8);
        if (value) std::memcpy(value, at + 20, 4);
        return err;
    }

    ZUVPlugInEntry *master = nullptr;
    ZUVPlugInEntry *instance = nullptr;
    EventLog log;
    ZUVPlugInListener *listener = nullptr;
};

} // namespace zuv::test
