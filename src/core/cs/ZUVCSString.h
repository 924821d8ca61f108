// Text utilities of the core services: bounded copies of C texts, conversion
// between C texts in eight encodings and platform strings, byte-order marks,
// UUID texts, bundle resource paths, path components and "~" expansion.
//
// C texts made here are blocks of the portable allocator, released with
// zuvCSString_freeCString; platform strings and arrays handed out belong to
// the caller, who releases them.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"
#include "platform/base/ZUVString.h"
#include "core/xpl/xplLinkTree.h"

#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef uint32_t ZUVStringEncoding;
enum {
    ZUVStringEncodingASCII = 0,
    ZUVStringEncodingFileSystem = 1, // UTF-8 as the file system stores it
    ZUVStringEncodingUTF8 = 2,
    ZUVStringEncodingUTF16BE = 3,
    ZUVStringEncodingUTF16LE = 4,
    ZUVStringEncodingUTF32BE = 5,
    ZUVStringEncodingUTF32LE = 6,
    ZUVStringEncodingISOLatin1 = 7,
    ZUVStringEncodingMax = 8,
};

// ---- C texts ----------------------------------------------------------------
// Copies source with its terminator; a source of destSize characters or more
// is ZUVPLUGIN_BUFFER_TOO_SMALL_ERR.
ZUV_EXPORT ZUVErr zuvCSString_copy(char *dest, const char *source, uint32_t destSize);
ZUV_EXPORT ZUVErr zuvCSString_createCopy(char **outText, const char *source);
ZUV_EXPORT ZUVErr zuvCSString_freeCString(char *text);
// The four characters of a code, most significant first; size must exceed 4.
ZUV_EXPORT ZUVErr zuvCSString_OSTypeToString(uint32_t code, char *buffer, uint32_t size);

// ---- encodings ----------------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSString_convertEncoding(ZUVStringEncoding encoding, ZUVPlatformStringEncoding *outEncoding);
ZUV_EXPORT ZUVErr zuvCSString_getNullTerminatorLength(ZUVStringEncoding encoding, uint32_t *outBytes);
ZUV_EXPORT ZUVErr zuvCSString_getBytesUsed(ZUVStringRef string, ZUVStringEncoding encoding, uint32_t *outBytes);
// length -1: up to the terminator of the encoding (a zero byte, 2-byte or 4-byte unit).
ZUV_EXPORT ZUVErr zuvCSString_createCFStringWithEncoding(const void *source, int32_t length, ZUVStringRef *outString,
                                                         ZUVStringEncoding encoding);
ZUV_EXPORT ZUVErr zuvCSString_createCStringFromCFStringWithEncoding(ZUVStringRef string, char **outText,
                                                                    ZUVStringEncoding encoding, uint32_t *outBytesUsed);
ZUV_EXPORT ZUVErr zuvCSString_convertCString(const void *source, int32_t length, ZUVStringEncoding fromEncoding,
                                             char **outText, ZUVStringEncoding toEncoding, uint32_t *outBytesUsed);
// Recognises a byte-order mark; none is ZUVPLUGIN_UNKNOWN_ERR.
ZUV_EXPORT ZUVErr zuvCSString_detectEncoding(const void *bytes, uint32_t length, ZUVStringEncoding *outEncoding,
                                             uint32_t *outMarkLength);
ZUV_EXPORT ZUVErr zuvCSString_separateCFString(ZUVStringRef string, const char *separator,
                                               ZUVStringArrayRef *outArray);

// ---- identifiers and paths ------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSString_createUIDCFString(ZUVStringRef *outString);
// needs 37 bytes
ZUV_EXPORT ZUVErr zuvCSString_createUIDCString(char *buffer, uint32_t size);
// type may be null (the name then carries the extension, if any).
ZUV_EXPORT ZUVErr zuvCSString_createBundleResourcePath(ZUVStringRef name, ZUVStringRef type, ZUVStringRef *outPath);
ZUV_EXPORT ZUVErr zuvCSString_getCFStringLastPathComponent(ZUVStringRef path, ZUVStringRef *outString);
ZUV_EXPORT ZUVErr zuvCSString_createStringByExpandingTilde(const char *text, char **outText);

// ---- link-tree wrappers ------------------------------------------------------------
// The portable link tree's operations with ZUVErr results: a locked node is
// ZUVPLUGIN_LOCK_ERR, a missing argument ZUVPLUGIN_PARAM_ERR.
ZUV_EXPORT ZUVErr zuvCSLinkTree_newNode(uint32_t size, xplLinkTreeNodeFunc callback, xplLinkTreeNode **outNode);
ZUV_EXPORT ZUVErr zuvCSLinkTree_attachNewNode(xplLinkTree *tree, xplLinkTreeNode *parent, uint32_t size,
                                              xplLinkTreeNodeFunc callback, xplLinkTreeNode **outNode);
ZUV_EXPORT ZUVErr zuvCSLinkTree_attachNode(xplLinkTree *tree, xplLinkTreeNode *parent, xplLinkTreeNode *node);
ZUV_EXPORT ZUVErr zuvCSLinkTree_insertNode(xplLinkTree *tree, xplLinkTreeNode *parent, xplLinkTreeNode *successor,
                                           xplLinkTreeNode *node);
ZUV_EXPORT ZUVErr zuvCSLinkTree_detachNode(xplLinkTree *tree, xplLinkTreeNode *node);
ZUV_EXPORT ZUVErr zuvCSLinkTree_freeNode(xplLinkTreeNode *node, int32_t release);

ZUV_EXTERN_C_END
