// Engine set-up, enumeration of a plug-in folder, loading and checking of
// plug-ins, unloading and freeing.
#include "core/plugin/ZUVPlugInEngineInternals.h"

#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPlugInModule.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What m_factories points to while a plug-in is loaded.
struct FactoryList {
    std::vector<zuv::UUIDBytes> factories;
};

const zuv::UUIDBytes kTypeUUID = {0x04, 0xCB, 0x2F, 0x90, 0x87, 0xF9, 0x11, 0xDE,
                                  0x8E, 0x00, 0x00, 0x1F, 0x5B, 0x3C, 0xB5, 0x70};
const ZUVUUIDBytes kInterfaceUUID = ZUVPLUGIN_INTERFACE_UUID_BYTES;

const ZUVPlugIn_functionTable *functionTable(void *object) {
    return object ? *static_cast<ZUVPlugIn_functionTable **>(object) : nullptr;
}

// A package on Linux: a folder with Contents/Info.plist, or one named like a bundle.
bool isPackage(const fs::directory_entry &item) {
    std::error_code ec;
    if (!item.is_directory(ec)) return false;
    const std::string ext = item.path().extension().string();
    if (ext == ".bundle" || ext == ".plugin" || ext == ".app" || ext == ".framework") return true;
    return fs::is_regular_file(item.path() / "Contents" / "Info.plist", ec);
}

} // namespace

// ---- contract ------------------------------------------------------------------------

ZUVErr ZUVPlugInParams_reset(ZUVPlugInParams *params) {
    if (!params) return ZUVPLUGIN_PARAM_ERR;
    std::memset(params, 0, sizeof *params);
    return ZUVPLUGIN_NOERR;
}

static const uint32_t kRequiredSelectors[] = {kZUVPlugInSelectorInit,        kZUVPlugInSelectorFree,
                                              kZUVPlugInSelectorIdentify,    kZUVPlugInSelectorQuerySelectors,
                                              kZUVPlugInSelectorInitInstance, kZUVPlugInSelectorFreeInstance,
                                              kZUVPlugInSelectorIdle,        kZUVPlugInSelectorSelfTest};

ZUVErr ZUVPlugInEngine_isRequiredPlugInSelector(uint32_t selector) {
    for (uint32_t s : kRequiredSelectors)
        if (s == selector) return ZUVPLUGIN_NOERR;
    return ZUVPLUGIN_REQUIRED_PROTOCOL_ERR;
}

// ---- set-up --------------------------------------------------------------------------

static ZUVErr initRecursiveMutex(pthread_mutex_t *mutex) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return ZUVPLUGIN_MUTEX_FAILED_ERR;
    ZUVErr err = ZUVPLUGIN_NOERR;
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) != 0 || pthread_mutex_init(mutex, &attr) != 0)
        err = ZUVPLUGIN_MUTEX_FAILED_ERR;
    pthread_mutexattr_destroy(&attr);
    return err;
}

ZUVErr ZUVPlugInEngine_initScratchpad(ZUVPlugInEngine *engine, uint32_t size) {
    if (!engine || size == 0) return ZUVPLUGIN_PARAM_ERR;
    auto *buffer = static_cast<uint8_t *>(xpl_malloc(size));
    if (!buffer) return ZUVPLUGIN_MEMALLOC_ERR;
    ZUVErr err = zuvCSMutex_init(&engine->m_scratchpadMutex, ZUVCS_MUTEX_RECURSIVE);
    if (err != ZUVPLUGIN_NOERR) {
        xpl_free(buffer);
        return err;
    }
    engine->m_scratchpadSize = size;
    engine->m_scratchpadStart = engine->m_scratchpadCurrent = buffer;
    engine->m_scratchpadEnd = buffer + size;
    std::memset(engine->m_scratchpadPending, 0, sizeof engine->m_scratchpadPending);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_freeScratchpad(ZUVPlugInEngine *engine) {
    if (!engine) return ZUVPLUGIN_PARAM_ERR;
    zuvCSMutex_free(&engine->m_scratchpadMutex);
    xpl_free(engine->m_scratchpadStart);
    engine->m_scratchpadSize = 0;
    engine->m_scratchpadStart = engine->m_scratchpadCurrent = engine->m_scratchpadEnd = nullptr;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_init(ZUVPlugInEngine *engine, const char *folder, ZUVPlugInHostCallback hostCallback,
                            int32_t maxLogLevel) {
    if (!engine || !folder) return ZUVPLUGIN_PARAM_ERR;
    std::memset(static_cast<void *>(engine), 0, sizeof *engine);
    ZUVErr err = ZUVPlugInEngine_initScratchpad(engine, ZUVPLUGIN_SCRATCHPAD_SIZE);
    if (err != ZUVPLUGIN_NOERR) return err;
    engine->m_errorCallback = ZUVPlugInEngine_defaultErrorCallback;
    engine->m_maxLogLevel = maxLogLevel;
    xplLinkList_free(&engine->m_plugIns);
    xplLinkList_free(&engine->m_instances);
    engine->m_hostCallback = hostCallback ? hostCallback : ZUVPlugInEngine_defaultHostCallback;
    if (initRecursiveMutex(&engine->m_lock) != ZUVPLUGIN_NOERR) {
        ZUVPlugInEngine_freeScratchpad(engine);
        return ZUVPLUGIN_MUTEX_FAILED_ERR;
    }
    engine->m_lockValid = 1;
    engine->m_shared = new (std::nothrow) ZUVPlugInEngineShared;
    if (!engine->m_shared) {
        ZUVPlugInEngine_free(engine);
        return ZUVPLUGIN_MEMALLOC_ERR;
    }
    xplInitCRC32Table(&engine->m_hashTable);
    engine->m_hashCallback = ZUVPlugInEngine_defaultHashCallback;
    engine->m_profileWindow = ZUVPLUGIN_PROFILE_WINDOW;
    engine->m_idleCount = 0;
    engine->m_selfTestInterval = ZUVPLUGIN_SELF_TEST_INTERVAL;
    xplLinkList_free(&engine->m_listeners);
    xplLinkList_free(&engine->m_userValues);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_initNewEngine(ZUVPlugInEngine *engine, const char *folder, ZUVPlugInHostCallback hostCallback,
                                     uint32_t, int32_t maxLogLevel) {
    return ZUVPlugInEngine_init(engine, folder, hostCallback, maxLogLevel);
}

static ZUVErr initEnumAndLoad(ZUVPlugInEngine *engine, const char *folder, ZUVPlugInHostCallback hostCallback,
                              int32_t maxLogLevel, int32_t stopOnError) {
    ZUVErr err = ZUVPlugInEngine_init(engine, folder, hostCallback, maxLogLevel);
    if (err == ZUVPLUGIN_NOERR) err = ZUVPlugInEngine_enumPlugIns(engine, folder);
    if (err == ZUVPLUGIN_NOERR) err = ZUVPlugInEngine_loadAllPlugIns(engine, stopOnError);
    return err;
}

ZUVErr ZUVPlugInEngine_initAndLoad(ZUVPlugInEngine *engine, const char *folder, ZUVPlugInHostCallback hostCallback,
                                   int32_t maxLogLevel, int32_t stopOnError) {
    // The default folder lives under the system root of this machine's folder mapping.
    std::string mapped;
    if (!folder) {
        mapped = zuv::folders::mapLibraryPath(ZUVPLUGIN_DEFAULT_FOLDER);
        folder = mapped.c_str();
    }
    return initEnumAndLoad(engine, folder, hostCallback, maxLogLevel, stopOnError);
}

ZUVErr ZUVPlugInEngine_initAndLoadNewEngine(ZUVPlugInEngine *engine, const char *folder,
                                            ZUVPlugInHostCallback hostCallback, int32_t stopOnError,
                                            int32_t maxLogLevel, uint32_t *word) {
    if (!word) return ZUVPLUGIN_PARAM_ERR;
    return initEnumAndLoad(engine, folder, hostCallback, maxLogLevel, stopOnError);
}

// ---- enumeration --------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_countFolderFiles(const char *folder, uint32_t *outCount) {
    if (!folder || !outCount) return ZUVPLUGIN_PARAM_ERR;
    std::error_code ec;
    uint32_t count = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
    if (ec) return ZUVPLUGIN_FMGR_ERR;
    *outCount = count;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_checkSignature(ZUVPlugInEntry *entry) {
    if (!entry) return ZUVPLUGIN_PARAM_ERR;
    auto bundle = zuv::Bundle::open(zuv::toStdString(entry->m_bundleURL));
    if (!bundle) return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_BAD_BUNDLE_ERR, ZUVPLUGIN_FN_CHECK_SIGNATURE);
    const zuv::Value *signature = bundle->objectForInfoDictionaryKey("CFBundleSignature");
    if (!signature || !signature->isString() || signature->toString() != ZUVPLUGIN_BUNDLE_SIGNATURE)
        return ZUVPLUGIN_BAD_PLUGIN_ERR;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_enumPlugIns(ZUVPlugInEngine *engine, const char *folder) {
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_ENUM_PLUGINS);
    if (!folder) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_NINIT_ERR, ZUVPLUGIN_FN_ENUM_PLUGINS);
    std::error_code ec;
    if (!*folder || !fs::is_directory(folder, ec))
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_BAD_PLUGIN_PATH_ERR, ZUVPLUGIN_FN_ENUM_PLUGINS);
    uint32_t count = 0;
    if (ZUVPlugInEngine_countFolderFiles(folder, &count) != ZUVPLUGIN_NOERR)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_FMGR_ERR, ZUVPLUGIN_FN_ENUM_PLUGINS);

    // The direct children in name order, at most 1024 and never more than counted.
    std::vector<fs::directory_entry> items;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) items.push_back(*it);
    if (ec) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_FMGR_ERR, ZUVPLUGIN_FN_ENUM_PLUGINS);
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    size_t limit = std::min<size_t>({items.size(), count, ZUVPLUGIN_MAX_FOLDER_ITEMS});
    items.resize(limit);

    std::string base = folder;
    if (base.back() != '/') base += '/';
    for (const auto &item : items) {
        if (!isPackage(item)) continue;
        auto *entry = static_cast<ZUVPlugInEntry *>(xpl_zeromalloc(sizeof(ZUVPlugInEntry)));
        if (!entry) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_MEMALLOC_ERR, ZUVPLUGIN_FN_ENUM_PLUGINS);
        std::string path = base + item.path().filename().string();
        entry->m_path = zuv::createString(path);
        if (!entry->m_path) {
            xpl_free(entry);
            return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_MEMALLOC_ERR, ZUVPLUGIN_FN_ENUM_PLUGINS);
        }
        entry->m_bundleURL = zuv::createString(path + "/");
        if (!entry->m_bundleURL) {
            ZUVStringRelease(entry->m_path);
            xpl_free(entry);
            return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_BAD_URL_ERR, ZUVPLUGIN_FN_ENUM_PLUGINS);
        }
        if (ZUVPlugInEngine_checkSignature(entry) != ZUVPLUGIN_NOERR) {
            ZUVPlugInEngine_freePlugIn(engine, entry);
            continue;
        }
        entry->m_engine = engine;
        xplLinkList_appendElem(&engine->m_plugIns, &entry->m_link);
    }
    return ZUVPLUGIN_NOERR;
}

// ---- loading ---------------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_loadAllPlugIns(ZUVPlugInEngine *engine, int32_t stopOnError) {
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LOAD_ALL);
    if (engine->m_plugIns.m_count == 0)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_NO_PLUGINS_ERR, ZUVPLUGIN_FN_LOAD_ALL);
    uint32_t index = 0;
    while (index < engine->m_plugIns.m_count) {
        uint32_t before = engine->m_plugIns.m_count;
        ZUVErr err = ZUVPlugInEngine_loadIndPlugIn(engine, index);
        if (err != ZUVPLUGIN_NOERR && stopOnError == 1) return err;
        // A failed load has removed its entry, so the next one moved up to this index.
        if (err == ZUVPLUGIN_NOERR || engine->m_plugIns.m_count == before) ++index;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_loadIndPlugIn(ZUVPlugInEngine *engine, uint32_t index) {
    ZUVPlugInEntry *entry = nullptr;
    ZUVErr err = ZUVPlugInEngine_getIndPlugIn(engine, index, &entry);
    if (err != ZUVPLUGIN_NOERR) return err;
    err = ZUVPlugInEngine_loadPlugIn(engine, entry);
    if (err == ZUVPLUGIN_NOERR) std::snprintf(entry->m_id, sizeof entry->m_id, "plugin %d", int(index));
    return err;
}

ZUVErr ZUVPlugInEngine_callIdentifyPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    ZUVPlugInParams_reset(params);
    ZUVErr err = ZUVPlugInEngine_callPlugInSelector(engine, entry, kZUVPlugInSelectorIdentify, params);
    if (err != ZUVPLUGIN_NOERR) return err;
    ZUVPlugInDescription desc;
    std::memcpy(&desc, params->m_params, sizeof desc);
    if (desc.m_version < ZUVPLUGIN_MIN_VERSION)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_VERSION_ERR, ZUVPLUGIN_FN_IDENTIFY);
    if (!desc.m_name) return ZUV_REPORT(engine, entry, ZUVPLUGIN_NAME_ERR, ZUVPLUGIN_FN_IDENTIFY);
    std::memcpy(&entry->m_desc, &desc, sizeof desc);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_callQueryPlugInSelectors(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                ZUVPlugInParams *params) {
    ZUVPlugInParams_reset(params);
    ZUVErr err = ZUVPlugInEngine_callPlugInSelector(engine, entry, kZUVPlugInSelectorQuerySelectors, params);
    if (err != ZUVPLUGIN_NOERR) return err;
    ZUVPlugInSelector *table = nullptr;
    std::memcpy(&table, params->m_params, sizeof table);
    if (!table) return ZUV_REPORT(engine, entry, ZUVPLUGIN_REQUIRED_PROTOCOL_ERR, ZUVPLUGIN_FN_QUERY_SELECTORS);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_checkRequiredPlugInSelectors(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry) {
    if (!engine || !entry) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_CHECK_REQUIRED);
    // the table 'tpqs' answered
    ZUVPlugInParams params;
    ZUVErr err = ZUVPlugInEngine_callQueryPlugInSelectors(engine, entry, &params);
    if (err != ZUVPLUGIN_NOERR) return err;
    ZUVPlugInSelector *table = nullptr;
    std::memcpy(&table, params.m_params, sizeof table);

    uint32_t rows = 0;
    while (table[rows].m_selector != 0) ++rows;
    for (uint32_t required : kRequiredSelectors) {
        bool found = false;
        for (uint32_t i = 0; i < rows && !found; ++i) found = table[i].m_selector == required;
        if (!found) return ZUV_REPORT(engine, entry, ZUVPLUGIN_REQUIRED_PROTOCOL_ERR, ZUVPLUGIN_FN_CHECK_REQUIRED);
    }
    for (uint32_t i = 0; i < rows; ++i) {
        uint32_t hash = 0;
        err = ZUVPlugInEnginePrv_hashName(engine, entry, table[i].m_name, &hash);
        if (err != ZUVPLUGIN_NOERR) return ZUV_REPORT(engine, entry, err, ZUVPLUGIN_FN_CHECK_REQUIRED);
        table[i].m_name_hash = hash;
    }
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = i + 1; j < rows; ++j)
            if (table[i].m_name_hash == table[j].m_name_hash)
                return ZUV_REPORT(engine, entry, ZUVPLUGIN_HASH_COLLISION_ERR, ZUVPLUGIN_FN_CHECK_REQUIRED);
    entry->m_selectorTable = table;
    entry->m_selectorCount = 0; // counted again for this table
    return ZUVPlugInEnginePrv_initPlugInSelectorParams(engine, entry);
}

ZUVErr ZUVPlugInEngine_allocPlugInProfiles(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry) {
    uint32_t count = 0;
    ZUVErr err = ZUVPlugInEngine_countPlugInSelectors(entry, &count);
    if (err != ZUVPLUGIN_NOERR) return err;
    auto *profiles =
        static_cast<ZUVPlugInSelectorProfile *>(xpl_malloc(sizeof(ZUVPlugInSelectorProfile) * (count ? count : 1)));
    if (!profiles) return ZUV_REPORT(engine, entry, ZUVPLUGIN_MEMALLOC_ERR, ZUVPLUGIN_FN_ALLOC_PROFILES);
    for (uint32_t i = 0; i < count; ++i) ZUVPlugInEnginePrv_initSelectorProfile(&profiles[i]);
    entry->m_profiles = profiles;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_freePlugInProfiles(ZUVPlugInEntry *entry) {
    if (!entry) return ZUVPLUGIN_PARAM_ERR;
    xpl_free(entry->m_profiles);
    entry->m_profiles = nullptr;
    return ZUVPLUGIN_NOERR;
}

void ZUVPlugInEnginePrv_releaseModule(ZUVPlugInEntry *entry) {
    if (void *object = entry->m_interface) {
        if (const ZUVPlugIn_functionTable *table = functionTable(object); table && table->Release)
            table->Release(object);
        entry->m_interface = nullptr;
    }
    delete static_cast<FactoryList *>(entry->m_factories);
    entry->m_factories = nullptr;
    delete static_cast<ZUVPlugInModuleHolder *>(entry->m_plugIn);
    entry->m_plugIn = nullptr;
}

// Steps 2 to 5 of a load: module, factories, factory object, interface.
static ZUVErr openInterface(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry) {
    auto bundle = zuv::Bundle::open(zuv::toStdString(entry->m_bundleURL));
    if (!bundle) return ZUVPLUGIN_BAD_PLUGIN_ERR;
    std::string reason;
    if (!zuv::PlugInModule::isSafeToLoad(*bundle, &reason)) {
        ZUVPlugInEngine_logEngineMessageF(engine, kZUVLogError, "plugin engine: refusing to load %s: %s\n",
                                          bundle->path().c_str(), reason.c_str());
        return ZUVPLUGIN_BAD_BUNDLE_ERR;
    }
    auto module = zuv::PlugInModule::create(bundle, &reason);
    if (!module) return ZUVPLUGIN_BAD_PLUGIN_ERR;
    entry->m_plugIn = new ZUVPlugInModuleHolder{module};

    std::vector<zuv::UUIDBytes> factories = module->factoriesForType(kTypeUUID);
    if (factories.empty()) return ZUVPLUGIN_NO_FACTORIES_ERR;
    entry->m_factories = new FactoryList{factories};

    void *object = module->createInstance(factories.front(), kTypeUUID, &reason);
    if (!object) {
        ZUVPlugInEngine_logEngineMessageF(engine, kZUVLogError, "plugin engine: %s\n", reason.c_str());
        return ZUVPLUGIN_NO_INSTANCE_ERR;
    }
    const ZUVPlugIn_functionTable *table = functionTable(object);
    void *interface = nullptr;
    if (table && table->QueryInterface && table->QueryInterface(object, kInterfaceUUID, &interface) == 0 &&
        interface && functionTable(interface) && functionTable(interface)->dispatch)
        entry->m_interface = interface;
    if (table && table->Release) table->Release(object);
    return entry->m_interface ? ZUVPLUGIN_NOERR : ZUVPLUGIN_NO_INTERFACE_ERR;
}

ZUVErr ZUVPlugInEngine_loadPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry) {
    if (!engine || !entry) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LOAD_PLUGIN);
    if (ZUVPlugInEnginePrv_isLoaded(entry)) return ZUVPLUGIN_NOERR;
    auto fail = [&](ZUVErr err, bool report) {
        if (report) ZUV_REPORT(engine, entry, err, ZUVPLUGIN_FN_LOAD_PLUGIN);
        ZUVPlugInEngine_freePlugIn(engine, entry);
        return err;
    };
    ZUVErr err = openInterface(engine, entry);
    if (err != ZUVPLUGIN_NOERR) return fail(err, true);
    ZUVPlugInParams params;
    if ((err = ZUVPlugInEngine_callIdentifyPlugIn(engine, entry, &params)) != ZUVPLUGIN_NOERR) return fail(err, true);
    if ((err = ZUVPlugInEngine_checkRequiredPlugInSelectors(engine, entry)) != ZUVPLUGIN_NOERR) return fail(err, true);
    if ((err = ZUVPlugInEngine_allocPlugInProfiles(engine, entry)) != ZUVPLUGIN_NOERR) return fail(err, true);
    if (entry->m_desc.m_globals_size) {
        entry->m_globals = xpl_zeromalloc(entry->m_desc.m_globals_size);
        if (!entry->m_globals) return fail(ZUVPLUGIN_MEMALLOC_ERR, true);
    }
    entry->m_maxLogLevel = engine->m_maxLogLevel;
    xplLinkList_free(&entry->m_userValues);
    entry->m_flags |= kZUVPlugInFlagLoaded;
    return ZUVPLUGIN_NOERR;
}

// ---- unloading and freeing ---------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_unloadPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry) {
    if (!engine || !entry) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_UNLOAD);
    ZUVPlugInEngine_freeInstancesOfPlugIn(engine, entry);
    if (ZUVPlugInEnginePrv_isLoaded(entry)) ZUVPlugInEnginePrv_callPadSelector(engine, entry, kZUVPlugInSelectorFree);
    ZUVPlugInEnginePrv_releaseModule(entry);
    std::memset(&entry->m_desc, 0, sizeof entry->m_desc);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_unloadAllPlugIns(ZUVPlugInEngine *engine, int32_t stopOnError) {
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_UNLOAD);
    for (uint32_t i = 0; i < engine->m_plugIns.m_count; ++i) {
        ZUVPlugInEntry *entry = nullptr;
        ZUVErr err = ZUVPlugInEngine_getIndPlugIn(engine, i, &entry);
        if (err == ZUVPLUGIN_NOERR) err = ZUVPlugInEngine_unloadPlugIn(engine, entry);
        if (err != ZUVPLUGIN_NOERR && stopOnError == 1) return err;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_freePlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry) {
    if (!engine || !entry) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FREE_PLUGIN);
    ZUVPlugInEngine_unloadPlugIn(engine, entry);
    ZUVStringRelease(entry->m_path);
    ZUVStringRelease(entry->m_bundleURL);
    entry->m_path = entry->m_bundleURL = nullptr;
    xpl_free(entry->m_globals);
    entry->m_globals = nullptr;
    int32_t wasSilent = 0;
    ZUVPlugInEngine_beSilent(engine, 1, &wasSilent);
    ZUVPlugInEngine_freePlugInProfiles(entry);
    ZUVPlugInEnginePrv_releaseAllVariables(entry);
    ZUVPlugInEngine_memFreeAll(entry); // a plug-in gets no leak report, but nothing it holds is lost
    ZUVPlugInEnginePrv_forgetMemory(entry);
    ZUVPlugInEngine_freePlugInUserValues(entry);
    xplLinkList_removeElem(&engine->m_plugIns, &entry->m_link);
    ZUVPlugInEngine_beSilent(engine, wasSilent, nullptr);
    std::memset(static_cast<void *>(entry), 0, sizeof *entry);
    xpl_free(entry);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_freeAllPlugInInstances(ZUVPlugInEngine *engine) {
    if (!engine) return ZUVPLUGIN_PARAM_ERR;
    // The script plug-in's instances go first: other instances may still be reached from scripts.
    ZUVPlugInEntry *script = nullptr;
    int32_t wasSilent = 0;
    ZUVPlugInEngine_beSilent(engine, 1, &wasSilent);
    ZUVErr found = ZUVPlugInEngine_findPlugInByName(engine, "JavaScript PlugIn", &script);
    ZUVPlugInEngine_beSilent(engine, wasSilent, nullptr);
    if (found == ZUVPLUGIN_NOERR && script) ZUVPlugInEngine_freeInstancesOfPlugIn(engine, script);
    ZUVPlugInEnginePrv_waitForQueuedCalls(engine, nullptr);
    ZUVPlugInEngineLockGuard lock(engine);
    // An instance whose free waits for calls queued meanwhile is freed by the last of them.
    for (;;) {
        ZUVPlugInEntry *next = nullptr;
        for (xplLinkElem *e = engine->m_instances.m_next; e && !next; e = e->m_next)
            if (!ZUVPlugInEnginePrv_isFreeDeferred(engine, reinterpret_cast<ZUVPlugInEntry *>(e)))
                next = reinterpret_cast<ZUVPlugInEntry *>(e);
        if (!next) break;
        ZUVPlugInEngine_freePlugInInstance(engine, next);
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_free(ZUVPlugInEngine *engine) {
    if (!engine) return ZUVPLUGIN_PARAM_ERR;
    if (engine->m_lockValid) {
        ZUVPlugInEngine_freeAllPlugInInstances(engine);
        ZUVPlugInEngine_unloadAllPlugIns(engine, 0);
    }
    while (engine->m_plugIns.m_count > 0)
        ZUVPlugInEngine_freePlugIn(engine, reinterpret_cast<ZUVPlugInEntry *>(engine->m_plugIns.m_next));
    while (engine->m_listeners.m_count > 0)
        ZUVPlugInEngine_removeListener(engine, reinterpret_cast<ZUVPlugInListener *>(engine->m_listeners.m_next));
    while (engine->m_userValues.m_count > 0) {
        xplLinkElem *value = engine->m_userValues.m_next;
        xplLinkList_removeElem(&engine->m_userValues, value);
        xpl_free(value);
    }
    ZUVPlugInEngine_freeScratchpad(engine);
    if (engine->m_lockValid) pthread_mutex_destroy(&engine->m_lock);
    delete engine->m_shared;
    std::memset(static_cast<void *>(engine), 0, sizeof *engine);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_reloadPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry) {
    if (!engine || !entry) return ZUVPLUGIN_PARAM_ERR;
    if (entry->m_master) return ZUVPLUGIN_NOT_A_MASTER_PLUGIN_ERR;
    if (entry->m_instanceCount > 0)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_HAS_ACTIVE_INSTANCES_ERR, ZUVPLUGIN_FN_RELOAD);
    // The entry keeps its place, path and URL; everything the plug-in made is
    // released and it starts again as freshly listed, so 'tpin' runs again.
    ZUVPlugInEngine_unloadPlugIn(engine, entry);
    xpl_free(entry->m_globals);
    entry->m_globals = nullptr;
    ZUVPlugInEngine_freePlugInProfiles(entry);
    ZUVPlugInEnginePrv_releaseAllVariables(entry);
    ZUVPlugInEngine_memFreeAll(entry);
    ZUVPlugInEngine_freePlugInUserValues(entry);
    entry->m_selectorTable = nullptr;
    entry->m_selectorCount = 0;
    entry->m_flags &= ~uint32_t(kZUVPlugInFlagInitialized);
    return ZUVPlugInEngine_loadPlugIn(engine, entry);
}

ZUVErr ZUVPlugInEngine_reloadNamedPlugIn(ZUVPlugInEngine *engine, const char *name) {
    if (!engine || !name) return ZUVPLUGIN_PARAM_ERR;
    for (xplLinkElem *e = engine->m_plugIns.m_next; e; e = e->m_next) {
        auto *entry = reinterpret_cast<ZUVPlugInEntry *>(e);
        if (entry->m_desc.m_name && std::strcmp(entry->m_desc.m_name, name) == 0)
            return ZUVPlugInEngine_reloadPlugIn(engine, entry);
    }
    return ZUVPLUGIN_NOT_FOUND_ERR;
}

ZUVErr ZUVPlugInEngine_beSilent(ZUVPlugInEngine *engine, int32_t silent, int32_t *outPrevious) {
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_BE_SILENT);
    ZUVPlugInEnginePrv_switchFlag(engine->m_flags, kZUVPlugInEngineFlagSilent, silent, outPrevious);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_lock(ZUVPlugInEngine *engine) {
    if (!engine || !engine->m_lockValid) return ZUVPLUGIN_PARAM_ERR;
    return pthread_mutex_lock(&engine->m_lock) == 0 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MUTEX_FAILED_ERR;
}

ZUVErr ZUVPlugInEngine_unlock(ZUVPlugInEngine *engine) {
    if (!engine || !engine->m_lockValid) return ZUVPLUGIN_PARAM_ERR;
    return pthread_mutex_unlock(&engine->m_lock) == 0 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MUTEX_FAILED_ERR;
}
