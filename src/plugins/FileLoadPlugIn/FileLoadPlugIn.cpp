// The "FileLoadPlugIn" bundle: a whole file read into managed memory of the
// instance, announced to an observer and handed out as bytes or text.
#include "plugins/FileLoadPlugIn/FileLoadPlugIn.h"

#include "core/cs/ZUVCSString.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstdio>
#include <memory>

using namespace zuv::plugin;

namespace {

// Loads a file into one managed block that the instance owns, then serves it as a pointer with a
// size, as plain text or as a converted copy. Calls enter at ZUVPlugIn_dispatch, which goes
// through kRoutes to freeInstance or to ownSelector, where the selector picks the work. The shared
// state is the locals record: null data means nothing is loaded, and the getters then refuse.
// Pointers handed out to the block itself last until the next successful read or until the
// instance is freed. An observer has to be set before the read it should hear about.
FileLoadLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<FileLoadLocals>(entry);
}

// Closes the file on every early return of readFile. unique_ptr skips the deleter for null, so a
// failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The bytes of the file behind two zero bytes, in a new managed block; the
// earlier bytes stay until the new ones are complete.
ZUVErr readFile(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    FileLoadLocals *l = localsOf(entry);
    const char *name = readParam<FileLoadReadParams>(params, 0).m_filename;
    if (!l || !name) return ZUVPLUGIN_PARAM_ERR;
    File file(std::fopen(name, "rb"));
    if (!file) return ZUVPLUGIN_INVALID_FILENAME_ERR;
    if (fseeko(file.get(), 0, SEEK_END) != 0) return ZUVPLUGIN_FILE_READ_ERR;
    // ftello returns -1 on failure, which the size check below refuses together with an empty
    // file. The value stays an off_t until it has passed the limit, and that limit must fit
    // int32_t because the count is handed on as one.
    const off_t size = ftello(file.get());
    // a size the 32-bit count cannot hold is refused, never cut
    if (size <= 0 || size > kFileLoadMaxSize || fseeko(file.get(), 0, SEEK_SET) != 0) return ZUVPLUGIN_FILE_READ_ERR;

    void *buffer = nullptr;
    // The two extra bytes stay zero and end the text for getDataAsString. A 5-byte file takes a
    // 7-byte block, while the stored size remains 5.
    if (ZUVErr err = ZUVPlugInEnginePrv_memZalloc(entry, uint32_t(size) + 2, &buffer, __FILE__, __LINE__)) return err;
    if (std::fread(buffer, 1, size_t(size), file.get()) != size_t(size)) {
        // A short read drops only the new block; the locals still hold the earlier file.
        ZUVPlugInEngine_memFree(entry, buffer);
        return ZUVPLUGIN_FILE_READ_ERR;
    }
    // The file is closed before the observer runs, so the observer does not meet it still open
    // here.
    file.reset();
    // From here on, pointers handed out for the earlier file are stale.
    if (l->data) ZUVPlugInEngine_memFree(entry, l->data);
    l->data = static_cast<uint8_t *>(buffer);
    l->size = uint32_t(size);

    // The locals are already complete, so an observer that asks for the data during the call gets
    // the new bytes.
    if (!l->observer) return ZUVPLUGIN_NOERR;
    Block<FileLoadBufferParams> b;
    b.p = {nullptr, l->data, int32_t(l->size)};
    // The observer's result becomes the result of the read, but the file stays loaded even if that
    // is an error.
    return callOn(entry, l->observer, kFileLoadBufferLoaded, b);
}

// A UTF-8 copy of exactly the loaded bytes, read in the given encoding.
ZUVErr dataAsStringWithEncoding(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    FileLoadLocals *l = localsOf(entry);
    // The unsigned cast lets one comparison refuse negative values too: -1 becomes 4294967295, far
    // above the limit.
    const auto encoding = uint32_t(readParam<FileLoadEncodingParams>(params, 0).m_encoding);
    // Cleared before any check, so the caller finds null after every failure.
    writeParam<char *>(params, offsetof(FileLoadEncodingParams, m_string), nullptr);
    if (!l || !l->data || encoding >= ZUVStringEncodingMax) return ZUVPLUGIN_PARAM_ERR;
    char *converted = nullptr;
    uint32_t bytesUsed = 0; // with the terminator
    if (ZUVErr err = zuvCSString_convertCString(l->data, int32_t(l->size), encoding, &converted,
                                                ZUVStringEncodingUTF8, &bytesUsed))
        return err;
    // Drops the terminator from the count: 6 bytes used mean 5 of text. The new block has length +
    // 1 bytes, and its zeroed last byte ends the string.
    const uint32_t length = bytesUsed > 0 ? bytesUsed - 1 : 0;
    void *text = nullptr;
    ZUVErr err = ZUVPlugInEnginePrv_memZalloc(entry, length + 1, &text, __FILE__, __LINE__);
    if (err == ZUVPLUGIN_NOERR) {
        // The converter's string has to go back through zuvCSString_freeCString, so the caller
        // gets a managed copy. The instance keeps no pointer to that copy, and freeInstance does
        // not release it.
        std::memcpy(text, converted, length);
        writeParam(params, offsetof(FileLoadEncodingParams, m_string), static_cast<char *>(text));
    }
    zuvCSString_freeCString(converted);
    return err;
}

// Handles the plug-in's own selectors after one shared check of the locals. A selector without a
// case does nothing and reports no error.
ZUVErr ownSelector(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    FileLoadLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    switch (selector) {
    case kFileLoadSetObserver: {
        ZUVPlugInEntry *observer = readParam<FileLoadObserverParams>(params, 0).m_observer;
        // Null is refused, so an observer can be replaced but not removed. Only the pointer is
        // kept; the observer must stay valid for as long as files are read.
        if (!observer) return ZUVPLUGIN_PARAM_ERR;
        l->observer = observer;
        return ZUVPLUGIN_NOERR;
    }
    case kFileLoadReadFile: return readFile(entry, params);
    case kFileLoadGetData:
        if (!l->data) return ZUVPLUGIN_PARAM_ERR;
        writeParam(params, 0, FileLoadDataParams{l->data, int32_t(l->size)});
        return ZUVPLUGIN_NOERR;
    case kFileLoadGetDataAsString:
        if (!l->data) return ZUVPLUGIN_PARAM_ERR;
        // No conversion and no copy: the caller sees the raw bytes up to the first zero. A file
        // holding A, B, 0, C reads as "AB", although getData reports 4 bytes.
        writeParam(params, 0, FileLoadStringParams{reinterpret_cast<const char *>(l->data)});
        return ZUVPLUGIN_NOERR;
    case kFileLoadGetDataAsStringWithEncoding: return dataAsStringWithEncoding(entry, params);
    }
    return ZUVPLUGIN_NOERR;
}

// Clearing the fields makes a second call harmless, as it finds no data to free.
ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    FileLoadLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    if (l->data) ZUVPlugInEngine_memFree(entry, l->data);
    l->data = nullptr;
    l->size = 0;
    return ZUVPLUGIN_NOERR;
}

// kOut marks values and pointers into the instance's own block; kHandedOver marks the converted
// string, a separate block made for the caller.
constexpr uint32_t kIn = 0, kOut = 1, kHandedOver = 3;

// In these tables the sizes are 8 for a pointer and 4 for an int32_t. They have to follow the
// fields of the parameter records, and each table needs its end row.
ZUVPlugInParamDesc observerParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('o', 'b', 's', 'v'), "m_observer", kZUVPlugInVarPlugIn, 8, kIn, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc readParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'n', 'a', 'm'), "m_filename", kZUVPlugInVarString, 8, kIn, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc dataParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'a', 't', 'a'), "m_data", kZUVPlugInVarPointer, 8, kOut, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'i', 'z', 'e'), "m_dataSize", kZUVPlugInVarInt32, 4, kOut, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc stringParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 't', 'r', 'g'), "m_string", kZUVPlugInVarString, 8, kOut, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc encodingParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('e', 'n', 'c', 'o'), "m_encoding", kZUVPlugInVarInt32, 4, kIn, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 't', 'r', 'g'), "m_string", kZUVPlugInVarString, 8, kHandedOver, nullptr),
    ZUVPLUGIN_PARAMS_END,
};

// A new selector needs a case in ownSelector, a route here and a row in ZUVPlugIn_selectors. With
// a route but no case, the call would succeed and do nothing. onEntry adapts freeInstance, which
// takes only the entry.
const Route kRoutes[] = {
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
    {kFileLoadSetObserver, ownSelector},
    {kFileLoadReadFile, ownSelector},
    {kFileLoadGetData, ownSelector},
    {kFileLoadGetDataAsString, ownSelector},
    {kFileLoadGetDataAsStringWithEncoding, ownSelector},
};

} // namespace

extern "C" {

// C linkage keeps the exported names unmangled. The locals size comes from sizeof, so it follows
// when a field is added to the record.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('F', 'I', 'L', 'E'),
    ZUV_FOURCC('R', 'E', 'A', 'D'),
    0,
    0,
    sizeof(FileLoadLocals),
    {0xDD, 0xFB, 0xB2, 0xE3, 0x51, 0x61, 0x4B, 0xD2, 0xBC, 0x83, 0x82, 0xBD, 0x61, 0x8A, 0xB4, 0xA4},
    "FileLoadPlugIn",
    nullptr,
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kFileLoadSetObserver, "setObserver", observerParams, FileLoadObserverParams, nullptr),
    ZUVPLUGIN_ROW(kFileLoadReadFile, "readFile", readParams, FileLoadReadParams, nullptr),
    ZUVPLUGIN_ROW(kFileLoadGetData, "getData", dataParams, FileLoadDataParams, nullptr),
    ZUVPLUGIN_ROW(kFileLoadGetDataAsString, "getDataAsString", stringParams, FileLoadStringParams, nullptr),
    ZUVPLUGIN_ROW(kFileLoadGetDataAsStringWithEncoding, "getDataAsStringWithEncoding", encodingParams,
                  FileLoadEncodingParams, nullptr),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
