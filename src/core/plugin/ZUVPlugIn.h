// The plug-in contract: what a plug-in bundle provides and what the engine
// checks, in the one form that the host and every plug-in compile against.
//
// A plug-in is a bundle "Name.bundle" whose Info.plist carries
// CFBundleSignature "ZUVP", CFBundleExecutable (the shared object
// Contents/Linux/<executable>.so) and one factory registered for the plug-in
// type ZUVPLUGIN_TYPE_UUID_STRING:
//   CFPlugInFactories = { "<factory UUID>" = "<exported factory function>" }
//   CFPlugInTypes     = { "04CB2F90-87F9-11DE-8E00-001F5B3CB570" = ( "<factory UUID>" ) }
// The factory, called with the type UUID, answers a new interface object
// (reference count 1) whose first word points to a ZUVPlugIn_functionTable;
// QueryInterface answers ZUVPLUGIN_INTERFACE_UUID_STRING (and IUnknown) with
// the same object. Every call then goes through the table's dispatch slot.
//
// All records are packed; pointer-sized fields are 8 bytes (64-bit builds
// only). Unaligned fields are best read and written with memcpy.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"
#include "core/xpl/xplBase.h"
#include "core/xpl/xplContainer.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

// ---- identity ----------------------------------------------------------------
#define ZUVPLUGIN_BUNDLE_SIGNATURE "ZUVP"
#define ZUVPLUGIN_TYPE_UUID_STRING "04CB2F90-87F9-11DE-8E00-001F5B3CB570"
#define ZUVPLUGIN_INTERFACE_UUID_STRING "4E6BC536-87FB-11DE-8E00-001F5B3CB570"
#define ZUVPLUGIN_IUNKNOWN_UUID_STRING "00000000-0000-0000-C000-000000000046"

// A UUID as 16 bytes in text order.
typedef struct ZUVUUIDBytes {
    uint8_t byte[16];
} ZUVUUIDBytes;

#define ZUVPLUGIN_TYPE_UUID_BYTES                                                                                \
    {{0x04, 0xCB, 0x2F, 0x90, 0x87, 0xF9, 0x11, 0xDE, 0x8E, 0x00, 0x00, 0x1F, 0x5B, 0x3C, 0xB5, 0x70}}
#define ZUVPLUGIN_INTERFACE_UUID_BYTES                                                                           \
    {{0x4E, 0x6B, 0xC5, 0x36, 0x87, 0xFB, 0x11, 0xDE, 0x8E, 0x00, 0x00, 0x1F, 0x5B, 0x3C, 0xB5, 0x70}}
#define ZUVPLUGIN_IUNKNOWN_UUID_BYTES                                                                            \
    {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}

// Four-character codes compare as 32-bit numbers, first character most significant.
#define ZUV_FOURCC(a, b, c, d) (((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d))

// The answer stamp a plug-in writes into m_stamp when it handled a selector.
#define ZUVPLUGIN_STAMP 0xFEEDBEEFu
// Plug-ins must be at least this version.
#define ZUVPLUGIN_MIN_VERSION 0x00010012u

// ---- the eight standard selectors -------------------------------------------
enum {
    kZUVPlugInSelectorInit = ZUV_FOURCC('t', 'p', 'i', 'n'),           // "init"
    kZUVPlugInSelectorFree = ZUV_FOURCC('t', 'p', 'f', 'r'),           // "free"
    kZUVPlugInSelectorIdentify = ZUV_FOURCC('t', 'p', 'i', 'd'),       // "identify"
    kZUVPlugInSelectorQuerySelectors = ZUV_FOURCC('t', 'p', 'q', 's'), // "querySelectors"
    kZUVPlugInSelectorInitInstance = ZUV_FOURCC('t', 'p', 'i', 'i'),   // "initInstance"
    kZUVPlugInSelectorFreeInstance = ZUV_FOURCC('t', 'p', 'f', 'i'),   // "freeInstance"
    kZUVPlugInSelectorIdle = ZUV_FOURCC('t', 'p', 'd', 'l'),           // "instanceIdle"
    kZUVPlugInSelectorSelfTest = ZUV_FOURCC('t', 'p', 's', 't'),       // "instanceSelfTest"
};

// ---- variable types of parameter descriptors ---------------------------------
enum {
    kZUVPlugInVarBool = ZUV_FOURCC('v', 'b', 'o', 'o'),
    kZUVPlugInVarIndex = ZUV_FOURCC('v', 'i', 'd', 'x'),
    kZUVPlugInVarFourCC = ZUV_FOURCC('v', '4', 'c', 'c'),
    kZUVPlugInVarInt8 = ZUV_FOURCC('v', 'i', '0', '8'),
    kZUVPlugInVarInt16 = ZUV_FOURCC('v', 'i', '1', '6'),
    kZUVPlugInVarInt32 = ZUV_FOURCC('v', 'i', '3', '2'),
    kZUVPlugInVarFloat = ZUV_FOURCC('v', 'f', 'l', 't'),
    kZUVPlugInVarVideoFormat = ZUV_FOURCC('v', 'v', 'i', 'f'),
    kZUVPlugInVarInt64 = ZUV_FOURCC('v', 'i', '6', '4'),
    kZUVPlugInVarDouble = ZUV_FOURCC('v', 'd', 'b', 'l'),
    kZUVPlugInVarTimecode = ZUV_FOURCC('v', 't', 'i', 'c'),
    kZUVPlugInVarString = ZUV_FOURCC('v', 's', 't', 'r'),
    kZUVPlugInVarPointer = ZUV_FOURCC('v', 'p', 't', 'r'),
    kZUVPlugInVarDictionary = ZUV_FOURCC('v', 'd', 'i', 'c'),
    kZUVPlugInVarUser = ZUV_FOURCC('v', 'u', 's', 'r'),
    kZUVPlugInVarPlugIn = ZUV_FOURCC('v', 'p', 'l', 'i'),
    kZUVPlugInVarPixelBuffer = ZUV_FOURCC('v', 'p', 'i', 'b'),
    kZUVPlugInVarIntRect = ZUV_FOURCC('v', 'i', 'r', 'c'),
    kZUVPlugInVarFloatRect = ZUV_FOURCC('v', 'f', 'r', 'c'),
    kZUVPlugInVarArray = ZUV_FOURCC('v', 'a', 'r', 'r'),
    kZUVPlugInVarArgs = ZUV_FOURCC('v', 'a', 'r', 'g'),
};

// ---- entry flags (the five low bits are the engine's) -------------------------
enum {
    kZUVPlugInFlagLoaded = 0x01,
    kZUVPlugInFlagInitialized = 0x02,
    kZUVPlugInFlagInstance = 0x04,
    kZUVPlugInFlagProfiling = 0x08,
    kZUVPlugInFlagSilent = 0x10,
    kZUVPlugInEngineFlagsMask = 0x1F,
    kZUVPlugInUserFlagsMin = 0x10000,
};

// Log levels of 'thlm' and of the engine and entries.
enum {
    kZUVLogEmergency = 0,
    kZUVLogAlert = 1,
    kZUVLogCritical = 2,
    kZUVLogError = 3,
    kZUVLogWarning = 4,
    kZUVLogNotice = 5,
    kZUVLogInfo = 6,
    kZUVLogDebug = 7,
};

#pragma pack(push, 1)

// ---- records -------------------------------------------------------------------

// Returned by 'tpid' at the start of the parameters, copied into m_desc.
typedef struct ZUVPlugInDescription {
    uint32_t m_version;
    uint32_t m_type;
    uint32_t m_sub_type;
    uint32_t m_implementor;
    uint32_t m_globals_size;
    uint32_t m_locals_size;
    uint8_t m_uuid[16];
    const char *m_name;
    const char *m_description;
    const uint32_t *m_protocols; // zero-ended, or null
} ZUVPlugInDescription;

// Bytes of the block header (stamp and caller); parameters follow it.
#define ZUVPLUGIN_PARAMS_HEADER_SIZE 12u

// The parameter block of a selector call. This is the generic block of the
// engine's standard calls (header and room for a description); a selector's
// own block is the header plus its m_params_size bytes.
typedef struct ZUVPlugInParams {
    uint32_t m_stamp;             // cleared by the engine; ZUVPLUGIN_STAMP when handled
    ZUVPlugInEntry *m_caller;     // calls from plug-ins: the calling instance
    uint8_t m_params[sizeof(ZUVPlugInDescription)];
} ZUVPlugInParams;

// One parameter of a selector; a list ends with a descriptor whose m_type is 0.
typedef struct ZUVPlugInParamDesc {
    uint32_t m_fourcc;
    const char *m_name;
    uint32_t m_type;
    uint32_t m_size;
    uint32_t m_direction; // 0 in, 1 out (2 and 3 are the plug-ins' own)
    const char *m_description;
    uint32_t m_name_hash; // written by the engine
    uint32_t m_offset;    // written by the engine: from the block's start, header included
} ZUVPlugInParamDesc;

// One row of a plug-in's selector table; the table ends with m_selector 0.
typedef struct ZUVPlugInSelector {
    uint32_t m_selector;
    const char *m_name;
    ZUVPlugInParamDesc *m_params;
    uint32_t m_params_size; // packed parameters, header not included
    const char *m_description;
    uint32_t m_params_end;  // written by the engine: header + sum of the descriptor sizes
    uint32_t m_name_hash;   // written by the engine
} ZUVPlugInSelector;

// Per-selector timing statistics (seconds as 32-bit floats).
typedef struct ZUVPlugInSelectorProfile {
    uint64_t m_calls;
    float m_min;
    float m_max;
    float m_average;
    float m_sum;
    uint32_t m_window;
} ZUVPlugInSelectorProfile;

typedef ZUVErr (*ZUVPlugInHostCallback)(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector,
                                        void *block);
typedef void (*ZUVPlugInErrorCallback)(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVErr code,
                                       int32_t function, const char *file, long line);
typedef ZUVErr (*ZUVPlugInHashCallback)(ZUVPlugInEngine *engine, const void *bytes, uint32_t length,
                                        uint32_t *outHash);
typedef ZUVErr (*ZUVPlugInDispatchFunction)(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params);

// The record of a loaded plug-in (its master entry) and of each instance.
// Plug-ins read m_engine, m_globals and m_locals; every other field is the engine's.
struct ZUVPlugInEntry {
    xplLinkElem m_link;
    uint32_t m_flags;
    ZUVStringRef m_path;          // the bundle's path
    ZUVPlugInEngine *m_engine;
    ZUVStringRef m_bundleURL;     // the bundle's folder, ending in "/"
    void *m_plugIn;               // the loaded module, while loaded
    ZUVErr m_lastError;
    void *m_factories;            // the factories for the plug-in type, while loaded
    void *m_interface;            // the interface object, while loaded
    void *m_globals;
    void *m_locals;
    xplLinkList m_variables;
    ZUVPlugInEntry *m_master;
    int32_t m_instanceCount;
    uint32_t m_userData;
    xplLinkList m_memory;
    xplLinkList m_userValues;
    ZUVPlugInDescription m_desc;
    uint32_t m_selectorCount;
    ZUVPlugInSelector *m_selectorTable;
    uint32_t m_maxParamsSize;
    ZUVPlugInSelectorProfile *m_profiles;
    ZUVPlugInHostCallback m_hostCallback;
    ZUVPlugInErrorCallback m_errorCallback;
    ZUVPlugInHashCallback m_hashCallback;
    char m_id[32];
    int32_t m_maxLogLevel;
};

// ---- host-selector blocks (no header; fields from offset 0) -------------------
// The memory selectors use the portable layer's request records:
// 'thma' xplMallocParam, 'thca' xplCallocParam, 'thra' xplReallocParam,
// 'thmf' xplFreeParam, 'thmc' xplMemcmpParam, 'thmy' xplMemcpyParam, 'thms' xplMemsetParam.
// 'thrm' takes the message text itself as its block.
typedef struct ZUVHostLogParams { int32_t m_level; const char *m_text; } ZUVHostLogParams;                     // 'thlm'
typedef struct ZUVHostGetStringParams {                                                                         // 'thgs'
    ZUVStringRef m_table;
    ZUVErr m_code;
    const ZUVPlugInValueKeyEntry *m_keys;
    char **m_text;
    uint32_t m_size;
} ZUVHostGetStringParams;
typedef struct ZUVHostShouldHandleParams {                                                                      // 'thsh'
    uint32_t m_selector;
    void *m_value;
    uint32_t m_number;
    uint32_t m_answer;
} ZUVHostShouldHandleParams;
typedef struct ZUVHostFileExistsParams { const char *m_path; int32_t m_result; } ZUVHostFileExistsParams;      // 'thfx'
typedef struct ZUVHostFileOpenParams { const char *m_path; const char *m_mode; void *m_file; } ZUVHostFileOpenParams; // 'thfo'
typedef struct ZUVHostFileResultParams { void *m_file; int32_t m_result; } ZUVHostFileResultParams; // 'thfc' 'theo' 'thgc'
typedef struct ZUVHostFileSeekParams {                                                                          // 'thfs'
    void *m_file;
    int64_t m_offset;
    int32_t m_origin;
    int32_t m_result;
} ZUVHostFileSeekParams;
typedef struct ZUVHostFileTellParams { void *m_file; int64_t m_position; } ZUVHostFileTellParams;              // 'thft'
typedef struct ZUVHostFileReadParams {                                                                          // 'thfr' 'thfe'
    void *m_buffer;
    uint32_t m_size;
    uint32_t m_count;
    void *m_file;
    uint32_t m_result;
} ZUVHostFileReadParams;
typedef struct ZUVHostTmpFileParams { void *m_file; } ZUVHostTmpFileParams;                                  // 'thtf'
typedef struct ZUVHostUngetcParams { void *m_file; int32_t m_char; int32_t m_result; } ZUVHostUngetcParams;    // 'thuc'
typedef struct ZUVHostPathParams { const char *m_path; int32_t m_result; } ZUVHostPathParams;                   // 'thre'
typedef struct ZUVHostRenameParams { const char *m_old_path; const char *m_new_path; int32_t m_result; } ZUVHostRenameParams; // 'thrn'

#pragma pack(pop)

enum {
    kZUVHostMalloc = ZUV_FOURCC('t', 'h', 'm', 'a'),
    kZUVHostCalloc = ZUV_FOURCC('t', 'h', 'c', 'a'),
    kZUVHostRealloc = ZUV_FOURCC('t', 'h', 'r', 'a'),
    kZUVHostFree = ZUV_FOURCC('t', 'h', 'm', 'f'),
    kZUVHostMemcmp = ZUV_FOURCC('t', 'h', 'm', 'c'),
    kZUVHostMemcpy = ZUV_FOURCC('t', 'h', 'm', 'y'),
    kZUVHostMemset = ZUV_FOURCC('t', 'h', 'm', 's'),
    kZUVHostLogMessage = ZUV_FOURCC('t', 'h', 'l', 'm'),
    kZUVHostPrintMessage = ZUV_FOURCC('t', 'h', 'r', 'm'),
    kZUVHostGetString = ZUV_FOURCC('t', 'h', 'g', 's'),
    kZUVHostShouldHandle = ZUV_FOURCC('t', 'h', 's', 'h'),
    kZUVHostFileExists = ZUV_FOURCC('t', 'h', 'f', 'x'),
    kZUVHostFileOpen = ZUV_FOURCC('t', 'h', 'f', 'o'),
    kZUVHostFileClose = ZUV_FOURCC('t', 'h', 'f', 'c'),
    kZUVHostFileSeek = ZUV_FOURCC('t', 'h', 'f', 's'),
    kZUVHostFileTell = ZUV_FOURCC('t', 'h', 'f', 't'),
    kZUVHostFileRead = ZUV_FOURCC('t', 'h', 'f', 'r'),
    kZUVHostFileWrite = ZUV_FOURCC('t', 'h', 'f', 'e'),
    kZUVHostFileEOF = ZUV_FOURCC('t', 'h', 'e', 'o'),
    kZUVHostTmpFile = ZUV_FOURCC('t', 'h', 't', 'f'),
    kZUVHostGetc = ZUV_FOURCC('t', 'h', 'g', 'c'),
    kZUVHostUngetc = ZUV_FOURCC('t', 'h', 'u', 'c'),
    kZUVHostRemove = ZUV_FOURCC('t', 'h', 'r', 'e'),
    kZUVHostRename = ZUV_FOURCC('t', 'h', 'r', 'n'),
};

// ---- the COM-style interface ------------------------------------------------------
#define ZUVPLUGIN_S_OK 0
#define ZUVPLUGIN_E_NOINTERFACE ((int32_t)0x80000004)

typedef struct ZUVPlugIn_functionTable {
    void *_reserved; // 0
    int32_t (*QueryInterface)(void *thisPointer, ZUVUUIDBytes iid, void **outInterface);
    uint32_t (*AddRef)(void *thisPointer);
    uint32_t (*Release)(void *thisPointer);
    ZUVErr (*dispatch)(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params);
} ZUVPlugIn_functionTable;

// The factory function a bundle registers: a new interface object for the
// plug-in type (typeUUID points to 16 bytes), or null for any other type.
typedef void *(*ZUVPlugInFactoryFunction)(void *allocator, const ZUVUUIDBytes *typeUUID);

// ---- the contract's functions ------------------------------------------------------
// Zeroes a generic block; ZUVPLUGIN_PARAM_ERR for a null block.
ZUV_EXPORT ZUVErr ZUVPlugInParams_reset(ZUVPlugInParams *params);
// 0 for one of the eight standard selectors, else ZUVPLUGIN_REQUIRED_PROTOCOL_ERR (not reported).
ZUV_EXPORT ZUVErr ZUVPlugInEngine_isRequiredPlugInSelector(uint32_t selector);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(void *) == 8, "64-bit builds only");
static_assert(sizeof(ZUVPlugInDescription) == 64 && offsetof(ZUVPlugInDescription, m_uuid) == 24 &&
              offsetof(ZUVPlugInDescription, m_name) == 40 && offsetof(ZUVPlugInDescription, m_protocols) == 56);
static_assert(sizeof(ZUVPlugInParams) == 76 && offsetof(ZUVPlugInParams, m_params) == ZUVPLUGIN_PARAMS_HEADER_SIZE);
static_assert(sizeof(ZUVPlugInParamDesc) == 40 && offsetof(ZUVPlugInParamDesc, m_type) == 12 &&
              offsetof(ZUVPlugInParamDesc, m_description) == 24 && offsetof(ZUVPlugInParamDesc, m_offset) == 36);
static_assert(sizeof(ZUVPlugInSelector) == 40 && offsetof(ZUVPlugInSelector, m_params_size) == 20 &&
              offsetof(ZUVPlugInSelector, m_params_end) == 32 && offsetof(ZUVPlugInSelector, m_name_hash) == 36);
static_assert(sizeof(ZUVPlugInSelectorProfile) == 28 && offsetof(ZUVPlugInSelectorProfile, m_window) == 24);
static_assert(offsetof(ZUVPlugInEntry, m_flags) == 24 && offsetof(ZUVPlugInEntry, m_engine) == 36 &&
              offsetof(ZUVPlugInEntry, m_lastError) == 60 && offsetof(ZUVPlugInEntry, m_globals) == 80 &&
              offsetof(ZUVPlugInEntry, m_locals) == 88 && offsetof(ZUVPlugInEntry, m_variables) == 96 &&
              offsetof(ZUVPlugInEntry, m_master) == 116 && offsetof(ZUVPlugInEntry, m_memory) == 132 &&
              offsetof(ZUVPlugInEntry, m_userValues) == 152 && offsetof(ZUVPlugInEntry, m_desc) == 172 &&
              offsetof(ZUVPlugInEntry, m_selectorCount) == 236 && offsetof(ZUVPlugInEntry, m_profiles) == 252 &&
              offsetof(ZUVPlugInEntry, m_id) == 284 && offsetof(ZUVPlugInEntry, m_maxLogLevel) == 316 &&
              sizeof(ZUVPlugInEntry) == 320);
static_assert(sizeof(ZUVPlugIn_functionTable) == 40 && offsetof(ZUVPlugIn_functionTable, dispatch) == 32);
static_assert(sizeof(ZUVHostLogParams) == 12 && offsetof(ZUVHostLogParams, m_text) == 4);
static_assert(sizeof(ZUVHostGetStringParams) == 32 && offsetof(ZUVHostGetStringParams, m_size) == 28);
static_assert(sizeof(ZUVHostShouldHandleParams) == 20 && offsetof(ZUVHostShouldHandleParams, m_answer) == 16);
static_assert(offsetof(ZUVHostFileSeekParams, m_origin) == 16 && offsetof(ZUVHostFileSeekParams, m_result) == 20);
static_assert(offsetof(ZUVHostFileReadParams, m_count) == 12 && offsetof(ZUVHostFileReadParams, m_file) == 16 &&
              offsetof(ZUVHostFileReadParams, m_result) == 24);
static_assert(offsetof(ZUVHostRenameParams, m_result) == 16 && offsetof(ZUVHostUngetcParams, m_result) == 12);
#endif
