// File access for plug-ins: the C library's file calls, each forwarded to the
// host as a host selector so that a host can confine or redirect what its
// plug-ins open. The results of the C calls (positions, characters, item
// counts) come back through the out places; ZUVPLUGIN_FMGR_ERR means the host
// call itself failed.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

ZUV_EXTERN_C_BEGIN

ZUV_EXPORT ZUVErr ZUVPlugInEngine_fexists(ZUVPlugInEntry *entry, const char *path, int32_t *outExists);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_fopen(ZUVPlugInEntry *entry, const char *path, const char *mode, void **outFile);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_fclose(ZUVPlugInEntry *entry, void *file, int32_t *outResult);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_fseek(ZUVPlugInEntry *entry, void *file, int64_t offset, int32_t origin,
                                        int32_t *outResult);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_ftell(ZUVPlugInEntry *entry, void *file, int64_t *outPosition);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_fread(ZUVPlugInEntry *entry, void *buffer, uint32_t itemSize, uint32_t itemCount,
                                        void *file, uint32_t *outItems);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_fwrite(ZUVPlugInEntry *entry, const void *buffer, uint32_t itemSize,
                                         uint32_t itemCount, void *file, uint32_t *outItems);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_feof(ZUVPlugInEntry *entry, void *file, int32_t *outEndOfFile);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_tmpfile(ZUVPlugInEntry *entry, void **outFile);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getc(ZUVPlugInEntry *entry, void *file, int32_t *outCharacter);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_ungetc(ZUVPlugInEntry *entry, int32_t character, void *file, int32_t *outResult);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_remove(ZUVPlugInEntry *entry, const char *path, int32_t *outResult);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_rename(ZUVPlugInEntry *entry, const char *oldPath, const char *newPath,
                                         int32_t *outResult);

// Reads a whole file into a managed block of the entry (free it with
// ZUVPlugInEngine_memFree). With terminate non-zero a 0 byte follows the
// file's bytes; the out length never counts it.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_readFile(ZUVPlugInEntry *entry, const char *path, int32_t terminate,
                                           void **outBuffer, uint32_t *outLength);

ZUV_EXTERN_C_END
