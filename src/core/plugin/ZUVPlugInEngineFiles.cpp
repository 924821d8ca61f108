// The engine's file wrappers for plug-ins and the whole-file read into managed memory.
#include "core/plugin/ZUVPlugInEngineFiles.h"

#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/ZUVPlugInEngineServicesPrv.h"

#include <cstring>

namespace {

enum {
    kFnFiles = 410,
    kFnReadFile = 411,
};

ZUVErr missing(ZUVPlugInEntry *entry, int32_t function = kFnFiles) {
    return ZUV_REPORT(ZUVPlugInEnginePrv_engineOf(entry), entry, ZUVPLUGIN_PARAM_ERR, function);
}

// Sends a zero-filled request record, filled in by fill, to the host.
template <typename Request, typename Fill>
ZUVErr fileService(ZUVPlugInEntry *entry, uint32_t selector, Request &request, Fill fill) {
    std::memset(&request, 0, sizeof request);
    fill(request);
    if (ZUVPlugInEnginePrv_askHost(entry, selector, &request) != ZUVPLUGIN_NOERR)
        return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_FMGR_ERR, kFnFiles);
    return ZUVPLUGIN_NOERR;
}

// The calls on an open file that hand out one 32-bit result.
ZUVErr fileResult(ZUVPlugInEntry *entry, uint32_t selector, void *file, int32_t *outResult) {
    ZUVHostFileResultParams request;
    ZUVErr err = fileService(entry, selector, request, [&](auto &r) { r.m_file = file; });
    if (err == ZUVPLUGIN_NOERR && outResult) *outResult = request.m_result;
    return err;
}

ZUVErr transfer(ZUVPlugInEntry *entry, uint32_t selector, const void *buffer, uint32_t itemSize, uint32_t itemCount,
                void *file, uint32_t *outItems) {
    if (!entry || !buffer || !itemSize || !itemCount) return missing(entry);
    ZUVHostFileReadParams request;
    ZUVErr err = fileService(entry, selector, request, [&](auto &r) {
        r.m_buffer = const_cast<void *>(buffer);
        r.m_size = itemSize;
        r.m_count = itemCount;
        r.m_file = file; // the host refuses a missing file
    });
    if (err == ZUVPLUGIN_NOERR && outItems) *outItems = request.m_result;
    return err;
}

} // namespace

ZUVErr ZUVPlugInEngine_fexists(ZUVPlugInEntry *entry, const char *path, int32_t *outExists) {
    if (!entry || !path || !outExists) return missing(entry);
    *outExists = 0;
    ZUVHostFileExistsParams request;
    ZUVErr err = fileService(entry, kZUVHostFileExists, request, [&](auto &r) { r.m_path = path; });
    if (err == ZUVPLUGIN_NOERR) *outExists = request.m_result ? 1 : 0;
    return err;
}

ZUVErr ZUVPlugInEngine_fopen(ZUVPlugInEntry *entry, const char *path, const char *mode, void **outFile) {
    if (!entry || !path || !mode || !outFile) return missing(entry);
    *outFile = nullptr;
    ZUVHostFileOpenParams request;
    ZUVErr err = fileService(entry, kZUVHostFileOpen, request, [&](auto &r) {
        r.m_path = path;
        r.m_mode = mode;
    });
    if (err == ZUVPLUGIN_NOERR) *outFile = request.m_file;
    return err;
}

ZUVErr ZUVPlugInEngine_fclose(ZUVPlugInEntry *entry, void *file, int32_t *outResult) {
    if (!entry || !file) return missing(entry);
    return fileResult(entry, kZUVHostFileClose, file, outResult);
}

ZUVErr ZUVPlugInEngine_fseek(ZUVPlugInEntry *entry, void *file, int64_t offset, int32_t origin, int32_t *outResult) {
    if (!entry || !file) return missing(entry);
    ZUVHostFileSeekParams request;
    ZUVErr err = fileService(entry, kZUVHostFileSeek, request, [&](auto &r) {
        r.m_file = file;
        r.m_offset = offset;
        r.m_origin = origin;
    });
    if (err == ZUVPLUGIN_NOERR && outResult) *outResult = request.m_result;
    return err;
}

ZUVErr ZUVPlugInEngine_ftell(ZUVPlugInEntry *entry, void *file, int64_t *outPosition) {
    if (!entry || !file || !outPosition) return missing(entry);
    ZUVHostFileTellParams request;
    ZUVErr err = fileService(entry, kZUVHostFileTell, request, [&](auto &r) { r.m_file = file; });
    if (err == ZUVPLUGIN_NOERR) *outPosition = request.m_position;
    return err;
}

ZUVErr ZUVPlugInEngine_fread(ZUVPlugInEntry *entry, void *buffer, uint32_t itemSize, uint32_t itemCount, void *file,
                             uint32_t *outItems) {
    return transfer(entry, kZUVHostFileRead, buffer, itemSize, itemCount, file, outItems);
}

ZUVErr ZUVPlugInEngine_fwrite(ZUVPlugInEntry *entry, const void *buffer, uint32_t itemSize, uint32_t itemCount,
                              void *file, uint32_t *outItems) {
    return transfer(entry, kZUVHostFileWrite, buffer, itemSize, itemCount, file, outItems);
}

ZUVErr ZUVPlugInEngine_feof(ZUVPlugInEntry *entry, void *file, int32_t *outEndOfFile) {
    if (!entry || !file) return missing(entry);
    return fileResult(entry, kZUVHostFileEOF, file, outEndOfFile);
}

ZUVErr ZUVPlugInEngine_tmpfile(ZUVPlugInEntry *entry, void **outFile) {
    if (!entry || !outFile) return missing(entry);
    *outFile = nullptr;
    ZUVHostTmpFileParams request;
    ZUVErr err = fileService(entry, kZUVHostTmpFile, request, [](auto &) {});
    if (err == ZUVPLUGIN_NOERR) *outFile = request.m_file;
    return err;
}

ZUVErr ZUVPlugInEngine_getc(ZUVPlugInEntry *entry, void *file, int32_t *outCharacter) {
    if (!entry || !file || !outCharacter) return missing(entry);
    return fileResult(entry, kZUVHostGetc, file, outCharacter);
}

ZUVErr ZUVPlugInEngine_ungetc(ZUVPlugInEntry *entry, int32_t character, void *file, int32_t *outResult) {
    if (!entry || !file || !outResult) return missing(entry);
    ZUVHostUngetcParams request;
    ZUVErr err = fileService(entry, kZUVHostUngetc, request, [&](auto &r) {
        r.m_file = file;
        r.m_char = character;
    });
    if (err == ZUVPLUGIN_NOERR) *outResult = request.m_result;
    return err;
}

ZUVErr ZUVPlugInEngine_remove(ZUVPlugInEntry *entry, const char *path, int32_t *outResult) {
    if (!entry || !path) return missing(entry);
    ZUVHostPathParams request;
    ZUVErr err = fileService(entry, kZUVHostRemove, request, [&](auto &r) { r.m_path = path; });
    if (err == ZUVPLUGIN_NOERR && outResult) *outResult = request.m_result;
    return err;
}

ZUVErr ZUVPlugInEngine_rename(ZUVPlugInEntry *entry, const char *oldPath, const char *newPath, int32_t *outResult) {
    if (!entry || !oldPath || !newPath) return missing(entry);
    ZUVHostRenameParams request;
    ZUVErr err = fileService(entry, kZUVHostRename, request, [&](auto &r) {
        r.m_old_path = oldPath;
        r.m_new_path = newPath;
    });
    if (err == ZUVPLUGIN_NOERR && outResult) *outResult = request.m_result;
    return err;
}

// ---- whole files -----------------------------------------------------------------------------------

namespace {
// The length of an open file, leaving it positioned at its start. A seek the
// C library refuses (result non-zero) or a negative position counts as a
// failing file service: there is no length to read.
ZUVErr fileLength(ZUVPlugInEntry *entry, void *file, int64_t *outLength) {
    int32_t seek = 0;
    ZUVErr err = ZUVPlugInEngine_fseek(entry, file, 0, SEEK_END, &seek);
    if (err == ZUVPLUGIN_NOERR && seek != 0) err = ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_FMGR_ERR, kFnReadFile);
    if (err == ZUVPLUGIN_NOERR) err = ZUVPlugInEngine_ftell(entry, file, outLength);
    if (err == ZUVPLUGIN_NOERR && *outLength < 0) err = ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_FMGR_ERR, kFnReadFile);
    if (err == ZUVPLUGIN_NOERR) err = ZUVPlugInEngine_fseek(entry, file, 0, SEEK_SET, &seek);
    if (err == ZUVPLUGIN_NOERR && seek != 0) err = ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_FMGR_ERR, kFnReadFile);
    return err;
}
} // namespace

ZUVErr ZUVPlugInEngine_readFile(ZUVPlugInEntry *entry, const char *path, int32_t terminate, void **outBuffer,
                                uint32_t *outLength) {
    if (!entry || !path || !outBuffer) return missing(entry, kFnReadFile);
    *outBuffer = nullptr;
    if (outLength) *outLength = 0;
    void *file = nullptr;
    ZUVErr err = ZUVPlugInEngine_fopen(entry, path, "r", &file);
    if (err != ZUVPLUGIN_NOERR) return err;
    auto fail = [&](ZUVErr code, void *block) {
        // a block the caller never sees is given back rather than left to the leak check
        if (block) ZUVPlugInEngine_memFree(entry, block);
        ZUVPlugInEngine_fclose(entry, file, nullptr);
        return code;
    };
    int64_t length = 0;
    if ((err = fileLength(entry, file, &length)) != ZUVPLUGIN_NOERR) return fail(err, nullptr);
    const uint64_t blockSize = uint64_t(length) + (terminate ? 1 : 0);
    if (blockSize > UINT32_MAX - ZUVPLUGIN_MEM_HEADER_SIZE)
        return fail(ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_MEMALLOC_ERR, kFnReadFile), nullptr);
    void *block = nullptr;
    if ((err = ZUVPlugInEnginePrv_memAlloc(entry, uint32_t(blockSize), &block, __FILE__, __LINE__)) != ZUVPLUGIN_NOERR)
        return fail(err, nullptr);
    if (length > 0) {
        // the file's bytes as one item: a short read (the file shrank, or a
        // folder opened as a file) is a failure, not a block of stale bytes
        uint32_t items = 0;
        err = ZUVPlugInEngine_fread(entry, block, uint32_t(length), 1, file, &items);
        if (err == ZUVPLUGIN_NOERR && items != 1) err = ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_FMGR_ERR, kFnReadFile);
        if (err != ZUVPLUGIN_NOERR) return fail(err, block);
    }
    ZUVPlugInEngine_fclose(entry, file, nullptr);
    if (terminate) static_cast<uint8_t *>(block)[length] = 0;
    *outBuffer = block;
    if (outLength) *outLength = uint32_t(length);
    return ZUVPLUGIN_NOERR;
}
