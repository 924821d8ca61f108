// Host callbacks and the engine's default answers to the host selectors,
// name hashing, idle and self test.
#include "core/plugin/ZUVPlugInEngineInternals.h"
#include "platform/base/ZUVFileIO.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- host callbacks --------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_setHostCallback(ZUVPlugInEngine *engine, ZUVPlugInHostCallback callback) {
    if (!engine || !callback) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SET_HOST_CALLBACK);
    engine->m_hostCallback = callback;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getHostCallback(ZUVPlugInEngine *engine, ZUVPlugInHostCallback *outCallback) {
    if (!engine || !outCallback)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_HOST_CALLBACK);
    *outCallback = engine->m_hostCallback;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getDefaultHostCallback(ZUVPlugInEngine *engine, ZUVPlugInHostCallback *outCallback) {
    if (!engine || !outCallback)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_DEFAULT_HOST_CALLBACK);
    *outCallback = ZUVPlugInEngine_defaultHostCallback;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_setDefaultHostCallback(ZUVPlugInEngine *engine) {
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SET_DEFAULT_HOST_CALLBACK);
    engine->m_hostCallback = ZUVPlugInEngine_defaultHostCallback;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getPlugInHostCallback(ZUVPlugInEntry *entry, ZUVPlugInHostCallback *outCallback) {
    if (!entry || !outCallback) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SET_HOST_CALLBACK);
    *outCallback = entry->m_hostCallback;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_setPlugInHostCallback(ZUVPlugInEntry *entry, ZUVPlugInHostCallback callback) {
    if (!entry || !callback) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SET_HOST_CALLBACK);
    entry->m_hostCallback = callback;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_callHostCallback(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector,
                                        void *block) {
    if (!engine && !entry) return ZUVPLUGIN_PARAM_ERR;
    ZUVPlugInEngine *owner = engine ? engine : entry->m_engine;
    ZUVPlugInHostCallback callback = entry && entry->m_hostCallback ? entry->m_hostCallback
                                     : owner                        ? owner->m_hostCallback
                                                                    : nullptr;
    if (!callback)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR, ZUVPLUGIN_FN_CALL_HOST_CALLBACK);
    ZUVErr err = callback(engine, entry, selector, block);
    if (err == ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR && callback != ZUVPlugInEngine_defaultHostCallback)
        err = ZUVPlugInEngine_defaultHostCallback(engine, entry, selector, block);
    return err;
}

ZUVErr ZUVPlugInEngine_callEngineHostCallback(ZUVPlugInEngine *engine, uint32_t selector, void *block) {
    if (!engine) return ZUVPLUGIN_PARAM_ERR;
    return ZUVPlugInEngine_callHostCallback(engine, nullptr, selector, block);
}

ZUVErr ZUVPlugInEngine_shouldPlugInHandleSelector(ZUVPlugInEntry *entry, uint32_t selector, void *value,
                                                  uint32_t number, uint32_t *outAnswer) {
    if (!entry || !entry->m_engine) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SHOULD_HANDLE);
    if (!selector || !value || !outAnswer)
        return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SHOULD_HANDLE);
    ZUVHostShouldHandleParams request = {selector, value, number, 0};
    ZUVErr err = ZUVPlugInEngine_callHostCallback(entry->m_engine, entry, kZUVHostShouldHandle, &request);
    if (err == ZUVPLUGIN_NOERR) *outAnswer = request.m_answer;
    return err;
}

ZUVErr ZUVPlugInEngine_shouldPlugInInstanceIdle(ZUVPlugInEntry *instance, void *value, uint32_t number,
                                                uint32_t *outAnswer) {
    if (!instance || !instance->m_engine || !value || !outAnswer)
        return ZUV_REPORT(instance ? instance->m_engine : nullptr, instance, ZUVPLUGIN_PARAM_ERR,
                          ZUVPLUGIN_FN_SHOULD_IDLE);
    ZUVErr err = ZUVPlugInEngine_shouldPlugInHandleSelector(instance, kZUVPlugInSelectorIdle, value, number, outAnswer);
    if (err == ZUVPLUGIN_HOST_DID_NOT_DECIDE_ERR) *outAnswer = 1;
    return err;
}

// ---- the default host callback ---------------------------------------------------------------

namespace {

// Reads a packed field of a host-selector block.
template <typename T> T field(const void *block, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t *>(block) + offset, sizeof value);
    return value;
}
template <typename T> void setField(void *block, size_t offset, T value) {
    std::memcpy(static_cast<uint8_t *>(block) + offset, &value, sizeof value);
}
#define GET(Type, member) field<decltype(Type::member)>(block, offsetof(Type, member))
#define SET(Type, member, value) setField<decltype(Type::member)>(block, offsetof(Type, member), (value))

ZUVErr answerMemory(uint32_t selector, void *block) {
    switch (selector) {
    case kZUVHostMalloc: {
        void *p = std::malloc(GET(xplMallocParam, m_size));
        SET(xplMallocParam, m_result, p);
        return p ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MEMALLOC_ERR;
    }
    case kZUVHostCalloc: {
        void *p = std::calloc(GET(xplCallocParam, m_count), GET(xplCallocParam, m_elem_size));
        SET(xplCallocParam, m_result, p);
        return p ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MEMALLOC_ERR;
    }
    case kZUVHostRealloc: {
        void *p = std::realloc(GET(xplReallocParam, m_ptr), GET(xplReallocParam, m_size));
        SET(xplReallocParam, m_result, p);
        return p ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MEMALLOC_ERR;
    }
    case kZUVHostFree: {
        void *p = GET(xplFreeParam, m_ptr);
        if (!p) return ZUVPLUGIN_PARAM_ERR;
        std::free(p);
        return ZUVPLUGIN_NOERR;
    }
    case kZUVHostMemcmp: {
        const void *a = GET(xplMemcmpParam, m_ptr1), *b = GET(xplMemcmpParam, m_ptr2);
        if (!a || !b) return ZUVPLUGIN_PARAM_ERR;
        SET(xplMemcmpParam, m_result, int32_t(std::memcmp(a, b, GET(xplMemcmpParam, m_size))));
        return ZUVPLUGIN_NOERR;
    }
    case kZUVHostMemcpy: {
        void *d = GET(xplMemcpyParam, m_dst);
        const void *s = GET(xplMemcpyParam, m_src);
        if (!d || !s) return ZUVPLUGIN_PARAM_ERR;
        std::memcpy(d, s, GET(xplMemcpyParam, m_size));
        return ZUVPLUGIN_NOERR;
    }
    case kZUVHostMemset: {
        void *p = GET(xplMemsetParam, m_ptr);
        if (!p) return ZUVPLUGIN_PARAM_ERR;
        std::memset(p, GET(xplMemsetParam, m_value) & 0xFF, GET(xplMemsetParam, m_size));
        return ZUVPLUGIN_NOERR;
    }
    }
    return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
}

ZUVErr answerFile(uint32_t selector, void *block) {
    switch (selector) {
    case kZUVHostFileExists: {
        const char *path = GET(ZUVHostFileExistsParams, m_path);
        if (!path) return ZUVPLUGIN_PARAM_ERR;
        FILE *f = zuv::openFile(path, "r");
        SET(ZUVHostFileExistsParams, m_result, int32_t(f ? 1 : 0));
        if (f) std::fclose(f);
        return ZUVPLUGIN_NOERR;
    }
    case kZUVHostFileOpen: {
        const char *path = GET(ZUVHostFileOpenParams, m_path), *mode = GET(ZUVHostFileOpenParams, m_mode);
        if (!path || !mode) return ZUVPLUGIN_PARAM_ERR;
        FILE *f = zuv::openFile(path, mode);
        SET(ZUVHostFileOpenParams, m_file, static_cast<void *>(f));
        return f ? ZUVPLUGIN_NOERR : ZUVPLUGIN_FMGR_ERR;
    }
    case kZUVHostFileClose:
    case kZUVHostFileEOF:
    case kZUVHostGetc: {
        auto *f = static_cast<FILE *>(GET(ZUVHostFileResultParams, m_file));
        if (!f) return ZUVPLUGIN_PARAM_ERR;
        int32_t r = selector == kZUVHostFileClose ? std::fclose(f) : selector == kZUVHostFileEOF ? std::feof(f) : std::getc(f);
        SET(ZUVHostFileResultParams, m_result, r);
        return ZUVPLUGIN_NOERR;
    }
    case kZUVHostFileSeek: {
        auto *f = static_cast<FILE *>(GET(ZUVHostFileSeekParams, m_file));
        if (!f) return ZUVPLUGIN_PARAM_ERR;
        SET(ZUVHostFileSeekParams, m_result,
            int32_t(fseeko(f, off_t(GET(ZUVHostFileSeekParams, m_offset)), GET(ZUVHostFileSeekParams, m_origin))));
        return ZUVPLUGIN_NOERR;
    }
    case kZUVHostFileTell: {
        auto *f = static_cast<FILE *>(GET(ZUVHostFileTellParams, m_file));
        if (!f) return ZUVPLUGIN_PARAM_ERR;
        SET(ZUVHostFileTellParams, m_position, int64_t(ftello(f)));
        return ZUVPLUGIN_NOERR;
    }
    case kZUVHostFileRead:
    case kZUVHostFileWrite: {
        void *buffer = GET(ZUVHostFileReadParams, m_buffer);
        auto *f = static_cast<FILE *>(GET(ZUVHostFileReadParams, m_file));
        if (!buffer || !f) return ZUVPLUGIN_PARAM_ERR;
        size_t size = GET(ZUVHostFileReadParams, m_size), count = GET(ZUVHostFileReadParams, m_count);
        size_t n = selector == kZUVHostFileRead ? std::fread(buffer, size, count, f) : std::fwrite(buffer, size, count, f);
        SET(ZUVHostFileReadParams, m_result, uint32_t(n));
        return ZUVPLUGIN_NOERR;
    }
    case kZUVHostTmpFile:
        SET(ZUVHostTmpFileParams, m_file, static_cast<void *>(std::tmpfile()));
        return GET(ZUVHostTmpFileParams, m_file) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_FMGR_ERR;
    case kZUVHostUngetc: {
        auto *f = static_cast<FILE *>(GET(ZUVHostUngetcParams, m_file));
        if (!f) return ZUVPLUGIN_PARAM_ERR;
        SET(ZUVHostUngetcParams, m_result, int32_t(std::ungetc(GET(ZUVHostUngetcParams, m_char), f)));
        return ZUVPLUGIN_NOERR;
    }
    case kZUVHostRemove: {
        const char *path = GET(ZUVHostPathParams, m_path);
        if (!path) return ZUVPLUGIN_PARAM_ERR;
        SET(ZUVHostPathParams, m_result, int32_t(std::remove(path)));
        return ZUVPLUGIN_NOERR;
    }
    case kZUVHostRename: {
        const char *from = GET(ZUVHostRenameParams, m_old_path), *to = GET(ZUVHostRenameParams, m_new_path);
        if (!from || !to) return ZUVPLUGIN_PARAM_ERR;
        SET(ZUVHostRenameParams, m_result, int32_t(std::rename(from, to)));
        return ZUVPLUGIN_NOERR;
    }
    }
    return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
}

// Each message ends its line: most plug-ins write theirs without a line end,
// and a message that has one keeps it alone.
const char *lineEnd(const char *text) {
    const size_t length = text ? std::strlen(text) : 0;
    return length > 0 && text[length - 1] == '\n' ? "" : "\n";
}

} // namespace

ZUVErr ZUVPlugInEngine_defaultHostCallback(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector,
                                           void *block) {
    if (!engine && !entry) return ZUVPLUGIN_PARAM_ERR;
    if (!selector || !block) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_DEFAULT_HOST_CALLBACK);
    ZUVErr err;
    switch (selector) {
    case kZUVHostLogMessage: {
        int32_t level = GET(ZUVHostLogParams, m_level);
        const char *text = GET(ZUVHostLogParams, m_text);
        char name[16];
        if (ZUVPlugInEngine_getLogLevelName(level, name, sizeof name) != ZUVPLUGIN_NOERR) {
            std::printf("host callback: error while getting log level name\n");
            std::strcpy(name, "<unknown>");
        }
        std::printf("%s: plugin (%lx): %s%s", name, (unsigned long)(uintptr_t)entry, text ? text : "", lineEnd(text));
        std::fflush(stdout);
        return ZUVPLUGIN_NOERR;
    }
    case kZUVHostPrintMessage: {
        const char *text = static_cast<const char *>(block);
        std::printf("plugin (%lx): %s%s", (unsigned long)(uintptr_t)entry, text, lineEnd(text));
        std::fflush(stdout);
        return ZUVPLUGIN_NOERR;
    }
    case kZUVHostGetString: {
        ZUVHostGetStringParams request;
        std::memcpy(&request, block, sizeof request);
        return ZUVPlugInEngine_getKeyValueStringFromFile(engine, entry, request.m_table, request.m_code,
                                                         request.m_keys, request.m_text, request.m_size);
    }
    case kZUVHostShouldHandle: return ZUVPLUGIN_HOST_DID_NOT_DECIDE_ERR;
    default:
        err = answerMemory(selector, block);
        if (err == ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR) err = answerFile(selector, block);
    }
    if (err != ZUVPLUGIN_NOERR) ZUV_REPORT(engine, entry, err, ZUVPLUGIN_FN_DEFAULT_HOST_CALLBACK);
    return err;
}

#undef GET
#undef SET

// ---- hashing ---------------------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_setHashCallback(ZUVPlugInEngine *engine, ZUVPlugInHashCallback callback) {
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SET_HASH_CALLBACK);
    engine->m_hashCallback = callback;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_setPlugInHashCallback(ZUVPlugInEntry *entry, ZUVPlugInHashCallback callback) {
    if (!entry) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SET_HASH_CALLBACK);
    entry->m_hashCallback = callback;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_callHashCallback(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, const void *bytes,
                                        uint32_t length, uint32_t *outHash) {
    if (!bytes || !length || !outHash || (!engine && !entry))
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_CALL_HASH_CALLBACK);
    ZUVPlugInEngine *owner = engine ? engine : entry->m_engine;
    ZUVPlugInHashCallback callback = entry && entry->m_hashCallback ? entry->m_hashCallback
                                     : owner                        ? owner->m_hashCallback
                                                                    : nullptr;
    if (!callback) return ZUV_REPORT(engine, entry, ZUVPLUGIN_BAD_CALLBACK_ERR, ZUVPLUGIN_FN_CALL_HASH_CALLBACK);
    return callback(owner, bytes, length, outHash);
}

ZUVErr ZUVPlugInEngine_defaultHashCallback(ZUVPlugInEngine *engine, const void *bytes, uint32_t length,
                                           uint32_t *outHash) {
    if (!engine || !bytes || !length || !outHash) return ZUVPLUGIN_PARAM_ERR;
    *outHash = xplCalcCRC32(&engine->m_hashTable, bytes, length) & 0x7FFFFFFFu;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEnginePrv_hashName(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, const char *name,
                                   uint32_t *outHash) {
    if (!name) return ZUVPLUGIN_PARAM_ERR;
    return ZUVPlugInEngine_callHashCallback(engine, entry, name, uint32_t(std::strlen(name)), outHash);
}

// ---- idle and self test --------------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_setSelfTestInterval(ZUVPlugInEngine *engine, uint32_t interval) {
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SET_SELF_TEST_INTERVAL);
    engine->m_selfTestInterval = interval;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_idle(ZUVPlugInEngine *engine) {
    if (!engine) return ZUVPLUGIN_PARAM_ERR;
    {
        ZUVPlugInEngineLockGuard lock(engine);
        ZUVPlugInEnginePrv_forEach<ZUVPlugInEntry>(engine->m_instances, [&](ZUVPlugInEntry *instance) {
            ZUVErr err = ZUVPlugInEnginePrv_callPadSelector(engine, instance, kZUVPlugInSelectorIdle);
            if (err != ZUVPLUGIN_NOERR) ZUV_REPORT(engine, instance, err, ZUVPLUGIN_FN_IDLE);
        });
    }
    ++engine->m_idleCount;
    // The self test runs on every interval-th idle round.
    if (engine->m_selfTestInterval && engine->m_idleCount % engine->m_selfTestInterval == 0)
        return ZUVPlugInEngine_selfTest(engine);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_selfTest(ZUVPlugInEngine *engine) {
    if (!engine) return ZUVPLUGIN_PARAM_ERR;
    auto fail = [&](ZUVErr err) { return ZUV_REPORT(engine, nullptr, err, ZUVPLUGIN_FN_SELF_TEST); };
    if (engine->m_flags & ~uint32_t(kZUVPlugInEngineFlagProfiling | kZUVPlugInEngineFlagSilent))
        return fail(ZUVPLUGIN_PARAM_ERR);
    if (!engine->m_hostCallback || !engine->m_errorCallback || !engine->m_hashCallback)
        return fail(ZUVPLUGIN_BAD_CALLBACK_ERR);
    if (!xplLinkList_checkValid(&engine->m_plugIns)) return fail(ZUVPLUGIN_LINKLIST_CORRUPT_ERR);
    {
        ZUVPlugInEngineLockGuard lock(engine);
        if (!xplLinkList_checkValid(&engine->m_instances)) return fail(ZUVPLUGIN_LINKLIST_CORRUPT_ERR);
    }
    if (!xplLinkList_checkValid(&engine->m_listeners) || !xplLinkList_checkValid(&engine->m_userValues))
        return fail(ZUVPLUGIN_LINKLIST_CORRUPT_ERR);
    ZUVPlugInEngineLockGuard lock(engine);
    ZUVPlugInEnginePrv_forEach<ZUVPlugInEntry>(engine->m_instances, [&](ZUVPlugInEntry *instance) {
        ZUVErr err = ZUVPlugInEnginePrv_callPadSelector(engine, instance, kZUVPlugInSelectorSelfTest);
        if (err != ZUVPLUGIN_NOERR) ZUV_REPORT(engine, instance, err, ZUVPLUGIN_FN_SELF_TEST);
    });
    return ZUVPLUGIN_NOERR;
}
