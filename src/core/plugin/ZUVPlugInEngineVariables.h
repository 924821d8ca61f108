// Typed variables of plug-in entries: named values that a plug-in publishes
// and that hosts and other plug-ins find by name, hash or ID, read with
// type-checked getters and change with setters that announce every change to
// the engine's listeners ('pmcv' before the value is written, then the type's
// own event). Strings, pointer buffers and arrays are fixed-capacity stores
// owned by the variable; dictionaries and user words carry a release routine.
#pragma once

#include "core/cs/ZUVCSTimecode.h"
#include "core/plugin/ZUVPlugIn.h"

// Declares a packed record, the union that holds its value and the C interface that works on them.
// A creator or a lookup yields the record's address, which the accessors then take together with
// the entry. That address stays the same until release, after which it must not be passed to an
// accessor. The functions take no lock of their own, so calls that touch the same entry from
// several threads need ordering by the caller. The assertions at the end pin the layout, which
// callers that read the record directly depend on.
ZUV_EXTERN_C_BEGIN

// Called with the address of the variable's stored dictionary reference or user word.
typedef void (*ZUVPlugInVarReleaseFunction)(void *stored);

#pragma pack(push, 1)
// A variable's value by type. The initial value handed to
// ZUVPlugInEngine_allocateVariable has this layout too: 'vstr' gives only the
// capacity, 'vptr' the size, 'varr' count and element size (the engine
// allocates the buffers).
typedef union ZUVPlugInVarValue {
    // One byte, stored as given by the setter's low byte, so test it for nonzero and not for 1.
    uint8_t m_bool;                 // 'vboo'
    int32_t m_index;                // 'vidx'
    uint32_t m_fourcc;              // 'v4cc'
    int32_t m_int32;                // 'vi32'
    int64_t m_int64;                // 'vi64'
    float m_float;                  // 'vflt'
    double m_double;                // 'vdbl'
    ZUVCSTimecodeValue m_timecode;  // 'vtic'
    // Packing puts the buffer pointer at offset 4, right behind the capacity.
    struct {
        // Counts bytes of store. A text of exactly this length fits but leaves no room for a
        // terminator, so do not treat m_buffer as a C string without this bound.
        uint32_t m_capacity;
        // Null when the capacity is 0.
        char *m_buffer;
    } m_string;                     // 'vstr'
    struct {
        uint32_t m_size;
        uint8_t *m_buffer;
    } m_pointer;                    // 'vptr'
    // With 4 + 4 + 8 bytes this is as large as the dictionary member, and the two set the union's
    // 16 bytes.
    struct {
        // Count times element size may not exceed 4294967295 bytes.
        uint32_t m_count;
        uint32_t m_elementSize;
        uint8_t *m_buffer;
    } m_array;                      // 'varr'
    struct {
        // The release routine receives the address of this member, not the reference itself.
        void *m_dictionary;
        ZUVPlugInVarReleaseFunction m_release;
    } m_dictionary;                 // 'vdic'
    struct {
        // Comes first so that the getter can copy it as a plain 4-byte scalar.
        uint32_t m_word;
        // May be null from the creator, although the setter insists on a routine.
        ZUVPlugInVarReleaseFunction m_release;
    } m_user;                       // 'vusr'
} ZUVPlugInVarValue;

// One block per variable, allocated zeroed and freed by the release call together with its two
// texts and its store. Its address is both the handle and the subject of the announcements.
typedef struct ZUVPlugInVariable {
    // Must stay first: the list code casts a link straight to the record.
    xplLinkElem m_link;   // on the owner's m_variables list
    // Need not be unique; a search returns the first match.
    uint32_t m_id;        // the creator's; 0 is never found by ID
    char *m_name;         // owned copy
    // Stands in for the name in lookups, so two names with one hash cannot coexist on an entry.
    uint32_t m_nameHash;  // hash callback over the name's bytes
    char *m_description;  // owned copy
    // Selects the union member and, on release, what is freed or handed to a release routine.
    // Changing it after creation would make both misread the value.
    uint32_t m_type;      // one of the thirteen variable types
    // Lies at offset 52, not a multiple of 8, so take 8-byte values out by copying bytes instead
    // of through an ordinary pointer.
    ZUVPlugInVarValue m_value;
} ZUVPlugInVariable;
#pragma pack(pop)

// The event codes broadcast with the variable's address. Creation and release send one event,
// while a setter that writes sends the change event and then the one for its type.
enum {
    // The variable is already on the list when this arrives.
    kZUVPlugInEventAllocVariable = ZUV_FOURCC('p', 'm', 'a', 'v'),
    // The variable is still on the list and readable, but only for the duration of this event.
    kZUVPlugInEventReleaseVariable = ZUV_FOURCC('p', 'm', 'r', 'v'),
    kZUVPlugInEventChangeVariable = ZUV_FOURCC('p', 'm', 'c', 'v'),
    kZUVPlugInEventVarBoolean = ZUV_FOURCC('p', 'm', 'v', 'b'), // boolean and index variables
    kZUVPlugInEventVarInt32 = ZUV_FOURCC('p', 'm', 'v', '2'),
    kZUVPlugInEventVarInt64 = ZUV_FOURCC('p', 'm', 'v', '4'),
    kZUVPlugInEventVarFloat = ZUV_FOURCC('p', 'm', 'v', 'f'),
    kZUVPlugInEventVarDouble = ZUV_FOURCC('p', 'm', 'v', 'd'),
    kZUVPlugInEventVarString = ZUV_FOURCC('p', 'm', 'v', 's'),
    kZUVPlugInEventVarPointer = ZUV_FOURCC('p', 'm', 'v', 'p'),
    // Sent for a single element; the variable is given but not its index.
    kZUVPlugInEventVarArray = ZUV_FOURCC('p', 'm', 'v', 'a'),
    kZUVPlugInEventVarTimecode = ZUV_FOURCC('p', 'm', 'v', 't'),
    kZUVPlugInEventVarUser = ZUV_FOURCC('p', 'm', 'v', 'u'),
    kZUVPlugInEventVarFourCC = ZUV_FOURCC('p', 'm', 'v', 'c'),
};

// ---- creation ------------------------------------------------------------------------------
ZUV_EXPORT ZUVErr ZUVPlugInEngine_checkVariableType(uint32_t type);
// initialValue may not be null, even for a zero start, and must offer as many bytes as the type
// takes, from 1 for a boolean to 16 for a dictionary. Name and description are copied, so the
// caller keeps its own strings.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocateVariable(ZUVPlugInEntry *entry, uint32_t type, uint32_t id, const char *name,
                                                   const char *description, const void *initialValue,
                                                   ZUVPlugInVariable **outVariable);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocVarBoolean(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                                  const char *description, ZUVPlugInVariable **outVariable);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocVarIndex(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                                const char *description, ZUVPlugInVariable **outVariable);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocVarFourCC(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                                 const char *description, ZUVPlugInVariable **outVariable);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocVarInt32(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                                const char *description, ZUVPlugInVariable **outVariable);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocVarInt64(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                                const char *description, ZUVPlugInVariable **outVariable);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocVarFloat(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                                const char *description, ZUVPlugInVariable **outVariable);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocVarDouble(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                                 const char *description, ZUVPlugInVariable **outVariable);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocVarTimeCode(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                                   const char *description, ZUVPlugInVariable **outVariable);
// Capacity 0 is accepted; the setter then stores nothing and sends no events.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocVarString(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                                 const char *description, ZUVPlugInVariable **outVariable,
                                                 uint32_t capacity);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocVarPointer(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                                  const char *description, ZUVPlugInVariable **outVariable,
                                                  uint32_t size);
// Too large a product fails with the memory allocation error, not a parameter error.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocVarArray(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                                const char *description, ZUVPlugInVariable **outVariable,
                                                uint32_t count, uint32_t elementSize);
// The dictionary must not be null. If creation fails it remains the caller's; after success the
// release routine, if given, gets it when the variable is released.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocVarDictionary(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                                     const char *description, ZUVPlugInVariable **outVariable,
                                                     void *dictionary, ZUVPlugInVarReleaseFunction release);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocVarUser(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                               const char *description, ZUVPlugInVariable **outVariable,
                                               ZUVPlugInVarReleaseFunction release);

// ---- finding --------------------------------------------------------------------------------
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getHeadVariable(ZUVPlugInEntry *entry, ZUVPlugInVariable **outVariable);
ZUV_EXPORT ZUVErr ZUVPlugInEnginePrv_getHeadVariable(ZUVPlugInEntry *entry, ZUVPlugInVariable **outVariable);
// Walks from the head, so releasing a variable moves the later ones down by one index. Counting up
// until nothing is found also reports that last miss.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getIndVariable(ZUVPlugInEntry *entry, uint32_t index,
                                                 ZUVPlugInVariable **outVariable);
// Expects a nonzero hash made the same way as the entry's stored ones. A miss is returned without
// a report.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_findVariableByHash(ZUVPlugInEntry *entry, uint32_t hash,
                                                     ZUVPlugInVariable **outVariable);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_findVariableByName(ZUVPlugInEntry *entry, const char *name,
                                                     ZUVPlugInVariable **outVariable);
// ID 0 is a parameter error, and a miss is reported.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_findVariableByID(ZUVPlugInEntry *entry, uint32_t id,
                                                   ZUVPlugInVariable **outVariable);

// ---- release ----------------------------------------------------------------------------------
ZUV_EXPORT ZUVErr ZUVPlugInEngine_releaseVariable(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable);
// Releases every variable of an entry, first to last (an entry being freed).
ZUV_EXPORT void ZUVPlugInEnginePrv_releaseAllVariables(ZUVPlugInEntry *entry);

// ---- reading and writing -------------------------------------------------------------------------
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getVarBoolean(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint8_t *outValue);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setVarBoolean(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t value);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getVarIndex(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, int32_t *outValue);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setVarIndex(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, int32_t value);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getVarInt32(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, int32_t *outValue);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setVarInt32(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, int32_t value);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getVarInt64(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, int64_t *outValue);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setVarInt64(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, int64_t value);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getVarFloat(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, float *outValue);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setVarFloat(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, float value);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getVarDouble(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, double *outValue);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setVarDouble(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, double value);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getVarFourCC(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t *outValue);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setVarFourCC(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t value);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getVarTimeCode(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable,
                                                 ZUVCSTimecodeValue *outValue);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setVarTimeCode(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable,
                                                 ZUVCSTimecodeValue value);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getVarUser(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t *outWord);
// Replaces word and routine together; the previous word is not released.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setVarUser(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t word,
                                             ZUVPlugInVarReleaseFunction release);
// For a whole, terminated text pass at least the capacity plus one byte.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getVarString(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, char *destination,
                                               uint32_t destinationSize);
// A text longer than the capacity is stored cut and answered with the truncation code, so that
// code does not mean the variable is unchanged.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setVarString(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, const char *text);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getVarPointer(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, void **outBuffer,
                                                uint32_t *outSize);
// Overwrites the first length bytes only. Length 0 succeeds without events, and a length above the
// size changes nothing.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setVarPointer(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, const void *bytes,
                                                uint32_t length);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getVarArray(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, void **outBuffer,
                                              uint32_t *outCount, uint32_t *outElementSize);
// destination: the address of a pointer holding where the element goes.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getVarArrayElement(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable,
                                                     uint32_t index, void **destination);
// Reads one whole element from source, by the element size fixed at creation.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setVarArrayElement(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable,
                                                     uint32_t index, const void *source);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVPlugInVarValue) == 16);
// Holds only with 8-byte pointers and no padding: m_name at 28 plus 8 puts m_nameHash at 36, and
// m_value at 52 plus its 16 bytes ends the record at 68.
static_assert(offsetof(ZUVPlugInVariable, m_id) == 24 && offsetof(ZUVPlugInVariable, m_name) == 28 &&
              offsetof(ZUVPlugInVariable, m_nameHash) == 36 && offsetof(ZUVPlugInVariable, m_description) == 40 &&
              offsetof(ZUVPlugInVariable, m_type) == 48 && offsetof(ZUVPlugInVariable, m_value) == 52 &&
              sizeof(ZUVPlugInVariable) == 68);
#endif
