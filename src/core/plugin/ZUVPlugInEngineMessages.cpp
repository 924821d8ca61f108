// Messages and logging through the host, the scratchpad they format into,
// log levels, engine switches and the documentation printout.
#include "core/plugin/ZUVPlugInEngineInternals.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kFormatRegionSize = 0x8000;

const char *const kLevelNames[] = {"Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Info", "Debug"};

class ScratchpadLock {
  public:
    explicit ScratchpadLock(ZUVPlugInEngine *engine) : engine_(engine) {
        zuvCSMutex_lock(&engine_->m_scratchpadMutex);
    }
    ~ScratchpadLock() { zuvCSMutex_unlock(&engine_->m_scratchpadMutex); }

  private:
    ZUVPlugInEngine *engine_;
};

// Formats into a scratchpad region and hands the text to send; the region is
// given back by address, so concurrent callers never share one.
template <typename Send>
ZUVErr formatAndSend(ZUVPlugInEngine *engine, const char *format, va_list args, Send send) {
    void *region = nullptr;
    ZUVErr err = ZUVPlugInEngine_allocateScratchpad(engine, kFormatRegionSize, &region);
    if (err != ZUVPLUGIN_NOERR) return err;
    auto *text = static_cast<char *>(region);
    std::vsnprintf(text, kFormatRegionSize, format, args);
    err = send(text);
    ZUVPlugInEngine_releaseScratchpad(engine, kFormatRegionSize, region);
    return err;
}

} // namespace

// ---- scratchpad ---------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_allocateScratchpad(ZUVPlugInEngine *engine, uint32_t size, void **outAddress) {
    if (!engine || !outAddress) return ZUVPLUGIN_PARAM_ERR;
    *outAddress = nullptr;
    if (!engine->m_scratchpadStart || !engine->m_scratchpadMutex.m_valid) return ZUVPLUGIN_NINIT_ERR;
    ScratchpadLock lock(engine);
    if (size > uint32_t(engine->m_scratchpadEnd - engine->m_scratchpadCurrent)) return ZUVPLUGIN_MEMALLOC_ERR;
    *outAddress = engine->m_scratchpadCurrent;
    engine->m_scratchpadCurrent += size;
    return ZUVPLUGIN_NOERR;
}

// Regions are given back stack-wise. A region that is given back by address
// while others above it are still out is remembered and the cursor passes
// over it once those are back, so no later taker gets memory still in use.
ZUVErr ZUVPlugInEngine_releaseScratchpad(ZUVPlugInEngine *engine, uint32_t size, void *address) {
    if (!engine) return ZUVPLUGIN_PARAM_ERR;
    if (!engine->m_scratchpadStart || !engine->m_scratchpadMutex.m_valid) return ZUVPLUGIN_NINIT_ERR;
    ScratchpadLock lock(engine);
    uint8_t *region = static_cast<uint8_t *>(address);
    if (size > uint32_t(engine->m_scratchpadCurrent - engine->m_scratchpadStart)) return ZUVPLUGIN_MMGR_ERR;
    if (region && region + size != engine->m_scratchpadCurrent && region >= engine->m_scratchpadStart &&
        region + size < engine->m_scratchpadCurrent) {
        for (auto &pending : engine->m_scratchpadPending) {
            if (!pending.m_address) {
                pending = {region, size};
                return ZUVPLUGIN_NOERR;
            }
        }
        return ZUVPLUGIN_MMGR_ERR; // too many regions out of order: keep them rather than hand them out twice
    }
    engine->m_scratchpadCurrent -= size;
    // pass over regions given back earlier that are now on top
    for (bool moved = true; moved;) {
        moved = false;
        for (auto &pending : engine->m_scratchpadPending) {
            if (pending.m_address && pending.m_address + pending.m_size == engine->m_scratchpadCurrent) {
                engine->m_scratchpadCurrent = pending.m_address;
                pending = {nullptr, 0};
                moved = true;
            }
        }
    }
    return ZUVPLUGIN_NOERR;
}

// ---- messages and logging --------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_printMessage(ZUVPlugInEntry *entry, const char *text) {
    if (!entry || !text) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PRINT_MESSAGE);
    return ZUVPlugInEngine_callHostCallback(entry->m_engine, entry, kZUVHostPrintMessage, const_cast<char *>(text));
}

ZUVErr ZUVPlugInEngine_printMessageF(ZUVPlugInEntry *entry, const char *format, ...) {
    if (!entry || !format || !entry->m_engine)
        return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PRINT_MESSAGE);
    va_list args;
    va_start(args, format);
    ZUVErr err = formatAndSend(entry->m_engine, format, args,
                               [&](const char *text) { return ZUVPlugInEngine_printMessage(entry, text); });
    va_end(args);
    return err;
}

ZUVErr ZUVPlugInEngine_logPlugInMessage(ZUVPlugInEntry *entry, int32_t level, const char *text) {
    if (!entry || !text) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LOG_MESSAGE);
    ZUVHostLogParams request = {level, text};
    return ZUVPlugInEngine_callHostCallback(entry->m_engine, entry, kZUVHostLogMessage, &request);
}

ZUVErr ZUVPlugInEngine_logPlugInMessageF(ZUVPlugInEntry *entry, int32_t level, const char *format, ...) {
    if (!entry || !format || !entry->m_engine)
        return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LOG_MESSAGE);
    va_list args;
    va_start(args, format);
    ZUVErr err = formatAndSend(entry->m_engine, format, args,
                               [&](const char *text) { return ZUVPlugInEngine_logPlugInMessage(entry, level, text); });
    va_end(args);
    return err;
}

ZUVErr ZUVPlugInEngine_logEngineMessage(ZUVPlugInEngine *engine, int32_t level, const char *text) {
    if (!engine || !text) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LOG_MESSAGE);
    ZUVHostLogParams request = {level, text};
    return ZUVPlugInEngine_callEngineHostCallback(engine, kZUVHostLogMessage, &request);
}

ZUVErr ZUVPlugInEngine_logEngineMessageF(ZUVPlugInEngine *engine, int32_t level, const char *format, ...) {
    if (!engine || !format) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LOG_MESSAGE);
    va_list args;
    va_start(args, format);
    ZUVErr err = formatAndSend(engine, format, args,
                               [&](const char *text) { return ZUVPlugInEngine_logEngineMessage(engine, level, text); });
    va_end(args);
    return err;
}

// ---- levels ---------------------------------------------------------------------------------------

static bool isLevel(int32_t level) { return level >= kZUVLogEmergency && level <= kZUVLogDebug; }

ZUVErr ZUVPlugInEngine_getLogLevelName(int32_t level, char *buffer, uint32_t size) {
    if (!isLevel(level) || !buffer || size == 0) return ZUVPLUGIN_PARAM_ERR;
    size_t length = std::strlen(kLevelNames[level]);
    if (size <= length) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    std::memcpy(buffer, kLevelNames[level], length + 1);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getLogLevel(ZUVPlugInEngine *engine, int32_t *outLevel) {
    if (!engine || !outLevel) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LOG_LEVEL);
    *outLevel = engine->m_maxLogLevel;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_setLogLevel(ZUVPlugInEngine *engine, int32_t level) {
    if (!engine || !isLevel(level)) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LOG_LEVEL);
    engine->m_maxLogLevel = level;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getPlugInLogLevel(ZUVPlugInEntry *entry, int32_t *outLevel) {
    if (!entry || !outLevel) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LOG_LEVEL);
    *outLevel = entry->m_maxLogLevel;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_setPlugInLogLevel(ZUVPlugInEntry *entry, int32_t level) {
    if (!entry || !isLevel(level)) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LOG_LEVEL);
    entry->m_maxLogLevel = level;
    return ZUVPLUGIN_NOERR;
}

// ---- switches ---------------------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_getSelfTestInterval(ZUVPlugInEngine *engine, uint32_t *outInterval) {
    if (!engine || !outInterval) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SWITCHES);
    *outInterval = engine->m_selfTestInterval;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_plugInBeSilent(ZUVPlugInEntry *entry, int32_t silent, int32_t *outPrevious) {
    if (!entry) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SWITCHES);
    ZUVPlugInEnginePrv_switchFlag(entry->m_flags, kZUVPlugInFlagSilent, silent, outPrevious);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_tryLock(ZUVPlugInEngine *engine) {
    if (!engine || !engine->m_lockValid) return ZUVPLUGIN_PARAM_ERR;
    int rc = pthread_mutex_trylock(&engine->m_lock);
    if (rc == 0) return ZUVPLUGIN_NOERR;
    return rc == EBUSY ? ZUVPLUGIN_MUTEX_LOCKED_ERR : ZUVPLUGIN_UNKNOWN_ERR;
}

ZUVErr ZUVPlugInEngine_setHostPerformSelectorCallback(ZUVPlugInEngine *engine,
                                                      ZUVPlugInPerformSelectorCallback routine) {
    if (!engine || !routine) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SWITCHES);
    engine->m_performSelector = routine;
    return ZUVPLUGIN_NOERR;
}

// ---- documentation ----------------------------------------------------------------------------------

static const char *typeName(uint32_t type) {
    switch (type) {
    case 0: return "none";
    case kZUVPlugInVarFourCC: return "fourcc";
    case kZUVPlugInVarArray: return "array";
    case kZUVPlugInVarBool: return "boolean";
    case kZUVPlugInVarDouble: return "double";
    case kZUVPlugInVarDictionary: return "dictionary";
    case kZUVPlugInVarFloat: return "float";
    case kZUVPlugInVarFloatRect: return "floatRect";
    case kZUVPlugInVarInt8: return "int8";
    case kZUVPlugInVarInt16: return "int16";
    case kZUVPlugInVarInt32: return "int32";
    case kZUVPlugInVarInt64: return "int64";
    case kZUVPlugInVarIndex: return "index";
    case kZUVPlugInVarIntRect: return "int32Rect";
    case kZUVPlugInVarPixelBuffer: return "CVPixelBuffer";
    case kZUVPlugInVarPlugIn: return "plugin";
    case kZUVPlugInVarPointer: return "pointer";
    case kZUVPlugInVarString: return "string";
    case kZUVPlugInVarTimecode: return "timecode";
    case kZUVPlugInVarUser: return "user";
    case kZUVPlugInVarVideoFormat: return "videoFormat";
    }
    return "<invalid>";
}

static const char *directionName(uint32_t direction) {
    switch (direction) {
    case 0: return "in";
    case 1: return "out";
    case 2: return "i/o";
    }
    return "<invalid>";
}

ZUVErr ZUVPlugInEngine_printDocumentation(ZUVPlugInEntry *entry) {
    if (!entry) return ZUVPLUGIN_PARAM_ERR;
    std::printf("plugin: %s\n", entry->m_desc.m_name ? entry->m_desc.m_name : "");
    if (ZUVPlugInSelector *row = entry->m_selectorTable) {
        for (; row->m_selector != 0; ++row) {
            if (ZUVPlugInEngine_isRequiredPlugInSelector(row->m_selector) == ZUVPLUGIN_NOERR) continue;
            std::printf("\tselector: %s\n", row->m_name ? row->m_name : "");
            for (const ZUVPlugInParamDesc *d = row->m_params; d && d->m_fourcc != 0; ++d)
                std::printf("\t\t%s (%s, %s): %s\n", d->m_name ? d->m_name : "", directionName(d->m_direction),
                            typeName(d->m_type), d->m_description ? d->m_description : "");
            std::printf("\n");
        }
    }
    std::fflush(stdout);
    return ZUVPLUGIN_NOERR;
}
