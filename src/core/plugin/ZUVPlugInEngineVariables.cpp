// Typed variables of plug-in entries: creation, lookup, release, and the
// type-checked getters and setters that announce every change.
#include "core/plugin/ZUVPlugInEngineVariables.h"

#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/ZUVPlugInEngineServicesPrv.h"

#include <algorithm>
#include <cstring>

namespace {

// Creates, finds, changes and releases named, typed values kept on a linked list in their plug-in
// entry. The typed creators fill a value union and funnel into one allocator, which refuses a
// duplicate name, copies the texts, allocates the store and then lists the record. Lookups walk
// that list and hand out the record's address, which getters and setters take back and check
// against the type they serve. Setters write between two announcements to the engine's listeners.
// Release accepts only a listed record and ends the life of its handle. The numbers below tell the
// error reporter which group of functions failed.
enum {
    kFnCreate = 400,
    kFnFind = 401,
    kFnRelease = 402,
    kFnAccess = 403,
};

constexpr auto engineOf = ZUVPlugInEnginePrv_engineOf;

// Accepts a null entry, because engineOf then yields no engine; the parameter checks below rely on
// this when the entry itself is what is missing. The result is the code, so a failing path reports
// and returns in one statement.
ZUVErr report(ZUVPlugInEntry *entry, ZUVErr code, int32_t function) {
    return ZUV_REPORT(engineOf(entry), entry, code, function);
}

// Works only while m_link is the first member of ZUVPlugInVariable, so that the link and the
// record share an address. A null link gives a null variable, which
// ZUVPlugInEnginePrv_getHeadVariable uses to recognise an empty list.
ZUVPlugInVariable *variableAt(xplLinkElem *e) { return reinterpret_cast<ZUVPlugInVariable *>(e); }

// Bytes of the initial value a type takes (the buffers are the engine's to allocate).
uint32_t initialBytes(uint32_t type) {
    // These sizes also decide how much a caller of ZUVPlugInEngine_allocateVariable must make
    // readable. For a string or pointer only the leading capacity or size is taken, for an array
    // the count and element size, so a buffer pointer in the initial value is ignored.
    switch (type) {
    case kZUVPlugInVarBool: return 1;
    case kZUVPlugInVarIndex:
    case kZUVPlugInVarFourCC:
    case kZUVPlugInVarInt32:
    case kZUVPlugInVarFloat:
    case kZUVPlugInVarString:
    case kZUVPlugInVarPointer: return 4;
    case kZUVPlugInVarInt64:
    case kZUVPlugInVarDouble:
    case kZUVPlugInVarTimecode:
    case kZUVPlugInVarArray: return 8;
    // The packed 4-byte word plus the 8-byte release pointer.
    case kZUVPlugInVarUser: return 12;
    case kZUVPlugInVarDictionary: return 16;
    }
    // Zero doubles as the mark of an unknown type; ZUVPlugInEngine_checkVariableType tests for it,
    // so a new type needs a nonzero size here before it can be created.
    return 0;
}

// Returns null when the allocation fails. The length includes the terminator, and the caller owns
// the copy.
char *copyText(const char *text) {
    const size_t length = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(xpl_malloc(length));
    if (copy) std::memcpy(copy, text, length);
    return copy;
}

// The store a string, pointer or array variable owns, by its declared size.
bool allocateStore(ZUVPlugInVariable *variable) {
    // The array product is formed in 64 bits so that it cannot wrap: 65536 elements of 65536 bytes
    // give 4294967296, which the limit below refuses, where 32 bits would have given 0 and an
    // empty store.
    uint64_t bytes = 0;
    switch (variable->m_type) {
    case kZUVPlugInVarString: bytes = variable->m_value.m_string.m_capacity; break;
    case kZUVPlugInVarPointer: bytes = variable->m_value.m_pointer.m_size; break;
    case kZUVPlugInVarArray:
        bytes = uint64_t(variable->m_value.m_array.m_count) * variable->m_value.m_array.m_elementSize;
        break;
    // The other types hold their value inside the record and need no store.
    default: return true;
    }
    if (bytes > UINT32_MAX) return false;
    // A declared size of 0 succeeds with a null buffer, so code that uses a store has to cope with
    // null when the size is 0.
    uint8_t *buffer = bytes ? static_cast<uint8_t *>(xpl_malloc(size_t(bytes))) : nullptr;
    if (bytes && !buffer) return false;
    switch (variable->m_type) {
    case kZUVPlugInVarString: variable->m_value.m_string.m_buffer = reinterpret_cast<char *>(buffer); break;
    case kZUVPlugInVarPointer: variable->m_value.m_pointer.m_buffer = buffer; break;
    default: variable->m_value.m_array.m_buffer = buffer; break;
    }
    return true;
}

// Picks the buffer to free by m_type, so the type must still match the union when this runs. It
// does not call the release routine of a dictionary or user variable;
// ZUVPlugInEngine_releaseVariable does that first. The record must already be off the list, or
// never have been on it.
void freeStoreAndRecord(ZUVPlugInVariable *variable) {
    switch (variable->m_type) {
    case kZUVPlugInVarString: xpl_free(variable->m_value.m_string.m_buffer); break;
    case kZUVPlugInVarPointer: xpl_free(variable->m_value.m_pointer.m_buffer); break;
    case kZUVPlugInVarArray: xpl_free(variable->m_value.m_array.m_buffer); break;
    }
    xpl_free(variable->m_name);
    xpl_free(variable->m_description);
    std::memset(static_cast<void *>(variable), 0, sizeof *variable);
    xpl_free(variable);
}

// Compares addresses only and never follows the pointer it is asked about, which is why a stale
// one can be passed. The walk costs time in proportion to the number of variables on the entry.
bool isListed(ZUVPlugInEntry *entry, const ZUVPlugInVariable *variable) {
    for (xplLinkElem *e = entry->m_variables.m_next; e; e = e->m_next)
        if (variableAt(e) == variable) return true;
    return false;
}

} // namespace

// ---- creation -----------------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_checkVariableType(uint32_t type) {
    // An unknown type is returned as an error but not reported, here or by the creation that calls
    // this.
    return initialBytes(type) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_VARTYPE_ERR;
}

// The checks run before anything is allocated, and the record joins the list only when it is
// complete, so a failure leaves the entry unchanged. Failure also never runs a release routine: a
// dictionary or user word passed in stays the caller's. The ID is not checked for duplicates.
ZUVErr ZUVPlugInEngine_allocateVariable(ZUVPlugInEntry *entry, uint32_t type, uint32_t id, const char *name,
                                        const char *description, const void *initialValue,
                                        ZUVPlugInVariable **outVariable) {
    if (outVariable) *outVariable = nullptr;
    if (!entry || !entry->m_engine || !name || !description || !initialValue || !outVariable)
        return report(entry, ZUVPLUGIN_PARAM_ERR, kFnCreate);
    ZUVErr err = ZUVPlugInEngine_checkVariableType(type);
    if (err != ZUVPLUGIN_NOERR) return err;
    // Here 'not found' is the good outcome. The lookup compares hashes, so a different name with
    // the same hash also counts as a duplicate. A name that hashes to 0 cannot be created, since
    // the lookup rejects that hash with a parameter error, which is passed on.
    ZUVPlugInVariable *existing = nullptr;
    err = ZUVPlugInEngine_findVariableByName(entry, name, &existing);
    if (err == ZUVPLUGIN_NOERR) return report(entry, ZUVPLUGIN_DUP_VAR_ERR, kFnCreate);
    if (err != ZUVPLUGIN_VAR_NOT_FOUND_ERR) return err;

    auto *variable = static_cast<ZUVPlugInVariable *>(xpl_zeromalloc(sizeof(ZUVPlugInVariable)));
    char *nameCopy = copyText(name), *descriptionCopy = copyText(description);
    // The three allocations are tested together, so whichever of them succeeded is given back
    // here.
    if (!variable || !nameCopy || !descriptionCopy) {
        xpl_free(variable);
        xpl_free(nameCopy);
        xpl_free(descriptionCopy);
        return report(entry, ZUVPLUGIN_MEMALLOC_ERR, kFnCreate);
    }
    // From here on the record owns both copies, and freeStoreAndRecord alone cleans up.
    variable->m_name = nameCopy;
    variable->m_description = descriptionCopy;
    variable->m_id = id;
    variable->m_type = type;
    uint32_t hash = 0;
    // No store exists yet at this point; the record was allocated zeroed, so its buffer pointer is
    // still null if the hash fails.
    if ((err = ZUVPlugInEnginePrv_hashName(entry->m_engine, entry, name, &hash)) != ZUVPLUGIN_NOERR) {
        freeStoreAndRecord(variable);
        return report(entry, err, kFnCreate);
    }
    variable->m_nameHash = hash;
    // Copies only the bytes that belong to the type. This must come before allocateStore, which
    // reads the capacity, size or count from the record and then fills in the buffer pointer.
    std::memcpy(&variable->m_value, initialValue, initialBytes(type));
    // A store above the 32-bit limit ends here too and is reported as an allocation failure.
    if (!allocateStore(variable)) {
        variable->m_type = 0; // no store to free
        freeStoreAndRecord(variable);
        return report(entry, ZUVPLUGIN_MEMALLOC_ERR, kFnCreate);
    }
    xplLinkList_appendElem(&entry->m_variables, &variable->m_link);
    *outVariable = variable;
    // Sent last, so that a listener can already find the variable by name and read it.
    ZUVPlugInEnginePrv_announce(entry, kZUVPlugInEventAllocVariable, variable);
    return ZUVPLUGIN_NOERR;
}

namespace {
// Passes the address of the union as the initial value. Its members all start at offset 0, so the
// same address suits whichever type is asked for.
ZUVErr allocTyped(ZUVPlugInEntry *entry, uint32_t type, uint32_t id, const char *name, const char *description,
                  ZUVPlugInVariable **outVariable, const ZUVPlugInVarValue &initial = ZUVPlugInVarValue{}) {
    return ZUVPlugInEngine_allocateVariable(entry, type, id, name, description, &initial, outVariable);
}
} // namespace

// Generates the creators for the types that need no size or release routine; they differ only in
// name and type code.
#define ZUV_TYPED_CREATOR(Name, type)                                                                              \
    ZUVErr ZUVPlugInEngine_allocVar##Name(ZUVPlugInEntry *entry, uint32_t id, const char *name,                    \
                                          const char *description, ZUVPlugInVariable **outVariable) {              \
        return allocTyped(entry, type, id, name, description, outVariable);                                        \
    }
ZUV_TYPED_CREATOR(Boolean, kZUVPlugInVarBool)
ZUV_TYPED_CREATOR(Index, kZUVPlugInVarIndex)
ZUV_TYPED_CREATOR(FourCC, kZUVPlugInVarFourCC)
ZUV_TYPED_CREATOR(Int32, kZUVPlugInVarInt32)
ZUV_TYPED_CREATOR(Int64, kZUVPlugInVarInt64)
ZUV_TYPED_CREATOR(Float, kZUVPlugInVarFloat)
ZUV_TYPED_CREATOR(Double, kZUVPlugInVarDouble)
ZUV_TYPED_CREATOR(TimeCode, kZUVPlugInVarTimecode)
#undef ZUV_TYPED_CREATOR

ZUVErr ZUVPlugInEngine_allocVarString(ZUVPlugInEntry *entry, uint32_t id, const char *name, const char *description,
                                      ZUVPlugInVariable **outVariable, uint32_t capacity) {
    // Only the capacity matters here, because allocateVariable copies just those 4 bytes and
    // allocates the buffer itself.
    ZUVPlugInVarValue initial{};
    initial.m_string.m_capacity = capacity;
    return allocTyped(entry, kZUVPlugInVarString, id, name, description, outVariable, initial);
}

ZUVErr ZUVPlugInEngine_allocVarPointer(ZUVPlugInEntry *entry, uint32_t id, const char *name, const char *description,
                                       ZUVPlugInVariable **outVariable, uint32_t size) {
    ZUVPlugInVarValue initial{};
    initial.m_pointer.m_size = size;
    return allocTyped(entry, kZUVPlugInVarPointer, id, name, description, outVariable, initial);
}

ZUVErr ZUVPlugInEngine_allocVarArray(ZUVPlugInEntry *entry, uint32_t id, const char *name, const char *description,
                                     ZUVPlugInVariable **outVariable, uint32_t count, uint32_t elementSize) {
    // The store takes count times elementSize bytes: 100 elements of 12 bytes need 1200. Neither
    // number can be changed afterwards through the functions here.
    ZUVPlugInVarValue initial{};
    initial.m_array.m_count = count;
    initial.m_array.m_elementSize = elementSize;
    return allocTyped(entry, kZUVPlugInVarArray, id, name, description, outVariable, initial);
}

ZUVErr ZUVPlugInEngine_allocVarDictionary(ZUVPlugInEntry *entry, uint32_t id, const char *name,
                                          const char *description, ZUVPlugInVariable **outVariable, void *dictionary,
                                          ZUVPlugInVarReleaseFunction release) {
    // Cleared before the dictionary check, since that early return never reaches allocateVariable,
    // which clears it for the other creators.
    if (outVariable) *outVariable = nullptr;
    if (!dictionary) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnCreate);
    ZUVPlugInVarValue initial{};
    initial.m_dictionary.m_dictionary = dictionary;
    // May be null; the dictionary is then left alone when the variable is released.
    initial.m_dictionary.m_release = release;
    return allocTyped(entry, kZUVPlugInVarDictionary, id, name, description, outVariable, initial);
}

ZUVErr ZUVPlugInEngine_allocVarUser(ZUVPlugInEntry *entry, uint32_t id, const char *name, const char *description,
                                    ZUVPlugInVariable **outVariable, ZUVPlugInVarReleaseFunction release) {
    ZUVPlugInVarValue initial{};
    initial.m_user.m_release = release;
    return allocTyped(entry, kZUVPlugInVarUser, id, name, description, outVariable, initial);
}

// ---- finding ---------------------------------------------------------------------------------------

ZUVErr ZUVPlugInEnginePrv_getHeadVariable(ZUVPlugInEntry *entry, ZUVPlugInVariable **outVariable) {
    // An empty list is an ordinary result here and goes unreported, which lets
    // ZUVPlugInEnginePrv_releaseAllVariables use it as its loop condition.
    if (!entry || !outVariable) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnFind);
    *outVariable = variableAt(entry->m_variables.m_next);
    return *outVariable ? ZUVPLUGIN_NOERR : ZUVPLUGIN_VAR_NOT_FOUND_ERR;
}

ZUVErr ZUVPlugInEngine_getHeadVariable(ZUVPlugInEntry *entry, ZUVPlugInVariable **outVariable) {
    ZUVErr err = ZUVPlugInEnginePrv_getHeadVariable(entry, outVariable);
    // Only the empty list is reported at this point; a parameter error was already reported by the
    // inner call, and reporting it again would call the error callback twice.
    return err == ZUVPLUGIN_VAR_NOT_FOUND_ERR ? report(entry, err, kFnFind) : err;
}

ZUVErr ZUVPlugInEngine_getIndVariable(ZUVPlugInEntry *entry, uint32_t index, ZUVPlugInVariable **outVariable) {
    if (!entry || !outVariable) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnFind);
    *outVariable = nullptr;
    xplLinkElem *e = entry->m_variables.m_next;
    // Index 0 is the head. With two variables, index 1 stops on the second, while index 2 runs off
    // the end and leaves e null, which is the not-found case.
    for (uint32_t i = 0; e && i < index; ++i) e = e->m_next;
    if (!e) return report(entry, ZUVPLUGIN_VAR_NOT_FOUND_ERR, kFnFind);
    *outVariable = variableAt(e);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_findVariableByHash(ZUVPlugInEntry *entry, uint32_t hash, ZUVPlugInVariable **outVariable) {
    // Hash 0 is refused as a parameter error, not treated as a miss.
    if (!entry || !entry->m_engine || !hash || !outVariable) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnFind);
    *outVariable = nullptr;
    for (xplLinkElem *e = entry->m_variables.m_next; e; e = e->m_next) {
        if (variableAt(e)->m_nameHash == hash) {
            *outVariable = variableAt(e);
            return ZUVPLUGIN_NOERR;
        }
    }
    // Returned without a report, because creation searches for a name that it expects not to find.
    return ZUVPLUGIN_VAR_NOT_FOUND_ERR;
}

// Hashes the name and leaves the search to ZUVPlugInEngine_findVariableByHash. The stored name
// text is never compared, so the hash alone decides the match.
ZUVErr ZUVPlugInEngine_findVariableByName(ZUVPlugInEntry *entry, const char *name, ZUVPlugInVariable **outVariable) {
    if (outVariable) *outVariable = nullptr;
    if (!entry || !entry->m_engine || !name || !outVariable) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnFind);
    uint32_t hash = 0;
    ZUVErr err = ZUVPlugInEnginePrv_hashName(entry->m_engine, entry, name, &hash);
    if (err != ZUVPLUGIN_NOERR) return report(entry, err, kFnFind);
    return ZUVPlugInEngine_findVariableByHash(entry, hash, outVariable);
}

ZUVErr ZUVPlugInEngine_findVariableByID(ZUVPlugInEntry *entry, uint32_t id, ZUVPlugInVariable **outVariable) {
    if (!entry || !id || !outVariable) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnFind);
    *outVariable = nullptr;
    for (xplLinkElem *e = entry->m_variables.m_next; e; e = e->m_next) {
        // Several variables may carry the same ID; the first on the list wins.
        if (variableAt(e)->m_id == id) {
            *outVariable = variableAt(e);
            return ZUVPLUGIN_NOERR;
        }
    }
    // Unlike the search by hash, a miss here is reported.
    return report(entry, ZUVPLUGIN_VAR_NOT_FOUND_ERR, kFnFind);
}

// ---- release ------------------------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_releaseVariable(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable) {
    if (!entry || !variable) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnRelease);
    // Only a variable listed on this entry is released: a handle released
    // before, or one of another entry, is refused without being read.
    if (!isListed(entry, variable)) return ZUVPLUGIN_VAR_NOT_FOUND_ERR;
    // Sent while the variable is still listed and its value intact, so listeners can read it one
    // last time and drop their handles.
    ZUVPlugInEnginePrv_announce(entry, kZUVPlugInEventReleaseVariable, variable);
    // The release routine runs before the record is freed because it receives an address inside
    // that record. A dictionary needs both a reference and a routine; a user word is handed over
    // even when it is 0, as long as there is a routine.
    if (variable->m_type == kZUVPlugInVarDictionary) {
        if (variable->m_value.m_dictionary.m_dictionary && variable->m_value.m_dictionary.m_release)
            variable->m_value.m_dictionary.m_release(&variable->m_value.m_dictionary.m_dictionary);
    } else if (variable->m_type == kZUVPlugInVarUser) {
        if (variable->m_value.m_user.m_release) variable->m_value.m_user.m_release(&variable->m_value.m_user.m_word);
    }
    // The link lies inside the record, so it has to leave the list before the memory goes.
    xplLinkList_removeElem(&entry->m_variables, &variable->m_link);
    freeStoreAndRecord(variable);
    return ZUVPLUGIN_NOERR;
}

// Takes the head afresh on each round, since the previous head has been freed and its link can no
// longer be followed. It stops if a release is refused; otherwise the same head would come back
// forever. A null entry does nothing.
void ZUVPlugInEnginePrv_releaseAllVariables(ZUVPlugInEntry *entry) {
    ZUVPlugInVariable *variable = nullptr;
    while (entry && ZUVPlugInEnginePrv_getHeadVariable(entry, &variable) == ZUVPLUGIN_NOERR)
        if (ZUVPlugInEngine_releaseVariable(entry, variable) != ZUVPLUGIN_NOERR) break;
}

// ---- reading and writing -----------------------------------------------------------------------------

namespace {

// The gate before the accessors touch the union: the type must match exactly, so an Int32 getter
// refuses an index variable although both hold an int32_t. It reads m_type through the handle, so
// the variable must not have been released yet.
ZUVErr checkVariable(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t type) {
    if (!entry || !variable) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnAccess);
    if (variable->m_type != type) return report(entry, ZUVPLUGIN_VARTYPE_ERR, kFnAccess);
    return ZUVPLUGIN_NOERR;
}

// 'pmcv' before the value is written, the type's own event after it.
template <typename Write> void change(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t event, Write write) {
    // A listener called here still reads the old value.
    ZUVPlugInEnginePrv_announce(entry, kZUVPlugInEventChangeVariable, variable);
    write();
    // Sent whether or not the write succeeded; change itself does not learn the outcome.
    ZUVPlugInEnginePrv_announce(entry, event, variable);
}

template <typename T> ZUVErr getScalar(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t type, T *out) {
    ZUVErr err = checkVariable(entry, variable, type);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (!out) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnAccess);
    // Copied bytewise because the value lies at offset 52 of a packed record, which is not aligned
    // for 8-byte types. T must not be larger than the member that the type selects. On any error
    // the output stays untouched.
    std::memcpy(out, &variable->m_value, sizeof(T));
    return ZUVPLUGIN_NOERR;
}

// Stores and announces a value unless it equals the stored one; with floating
// point a NaN on either side never equals, so it always counts as a change.
template <typename T>
ZUVErr setScalar(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t type, uint32_t event, T value) {
    ZUVErr err = checkVariable(entry, variable, type);
    if (err != ZUVPLUGIN_NOERR) return err;
    // The comparison needs an aligned local copy for the same reason as in getScalar.
    T current;
    std::memcpy(&current, &variable->m_value, sizeof current);
    // An equal value sends neither event. For floating point, 0.0 and -0.0 compare equal, so
    // setting one over the other keeps the stored sign.
    if (current == value) return ZUVPLUGIN_NOERR;
    change(entry, variable, event, [&] { std::memcpy(&variable->m_value, &value, sizeof value); });
    return ZUVPLUGIN_NOERR;
}

} // namespace

// Generates a getter and setter pair; the type code given here is what ties the C++ type to the
// right union member, so the two must agree in size.
#define ZUV_SCALAR_ACCESSORS(Name, Type, type, event)                                                            \
    ZUVErr ZUVPlugInEngine_getVar##Name(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, Type *outValue) {  \
        return getScalar(entry, variable, type, outValue);                                                       \
    }                                                                                                            \
    ZUVErr ZUVPlugInEngine_setVar##Name(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, Type value) {      \
        return setScalar(entry, variable, type, event, value);                                                   \
    }
// Index variables send the boolean event, so a listener has to look at the variable's m_type to
// tell the two apart.
ZUV_SCALAR_ACCESSORS(Index, int32_t, kZUVPlugInVarIndex, kZUVPlugInEventVarBoolean)
ZUV_SCALAR_ACCESSORS(Int32, int32_t, kZUVPlugInVarInt32, kZUVPlugInEventVarInt32)
ZUV_SCALAR_ACCESSORS(Int64, int64_t, kZUVPlugInVarInt64, kZUVPlugInEventVarInt64)
ZUV_SCALAR_ACCESSORS(Float, float, kZUVPlugInVarFloat, kZUVPlugInEventVarFloat)
ZUV_SCALAR_ACCESSORS(Double, double, kZUVPlugInVarDouble, kZUVPlugInEventVarDouble)
ZUV_SCALAR_ACCESSORS(FourCC, uint32_t, kZUVPlugInVarFourCC, kZUVPlugInEventVarFourCC)
// The whole value counts: a new date with the same time of day is a change and is stored.
ZUV_SCALAR_ACCESSORS(TimeCode, ZUVCSTimecodeValue, kZUVPlugInVarTimecode, kZUVPlugInEventVarTimecode)
#undef ZUV_SCALAR_ACCESSORS

ZUVErr ZUVPlugInEngine_getVarBoolean(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint8_t *outValue) {
    return getScalar(entry, variable, kZUVPlugInVarBool, outValue);
}

ZUVErr ZUVPlugInEngine_setVarBoolean(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t value) {
    // Only the low byte is kept, and it is not reduced to 0 or 1: 2 is stored as 2, and 256
    // becomes 0, which on a variable already holding 0 is no change.
    return setScalar(entry, variable, kZUVPlugInVarBool, kZUVPlugInEventVarBoolean, uint8_t(value & 0xFF));
}

ZUVErr ZUVPlugInEngine_getVarUser(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t *outWord) {
    // Copies just the leading 4-byte word; the release routine behind it is not handed out.
    return getScalar(entry, variable, kZUVPlugInVarUser, outWord);
}

// The word that is replaced is not passed to the old release routine. Only the word held when the
// variable is released reaches a routine, so a caller whose old word owns something must deal with
// it first.
ZUVErr ZUVPlugInEngine_setVarUser(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t word,
                                  ZUVPlugInVarReleaseFunction release) {
    ZUVErr err = checkVariable(entry, variable, kZUVPlugInVarUser);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (!release) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnAccess);
    if (variable->m_value.m_user.m_word == word && variable->m_value.m_user.m_release == release)
        return ZUVPLUGIN_NOERR;
    // Word and routine change within one announcement pair, so listeners do not see a new word
    // with an old routine.
    change(entry, variable, kZUVPlugInEventVarUser, [&] {
        variable->m_value.m_user.m_word = word;
        variable->m_value.m_user.m_release = release;
    });
    return ZUVPLUGIN_NOERR;
}

// Copies at most the smaller of the two sizes and zeroes the rest of that range. With capacity 8,
// a 16-byte destination and 'abc' stored, n is 8: bytes 3 to 7 are zeroed, byte 8 gets the extra
// terminator and bytes 9 to 15 stay as they were. A terminator is certain only when the
// destination is larger than the capacity.
ZUVErr ZUVPlugInEngine_getVarString(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, char *destination,
                                    uint32_t destinationSize) {
    ZUVErr err = checkVariable(entry, variable, kZUVPlugInVarString);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (!destination || !destinationSize) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnAccess);
    const uint32_t capacity = variable->m_value.m_string.m_capacity;
    const char *stored = variable->m_value.m_string.m_buffer;
    const uint32_t n = std::min(capacity, destinationSize);
    uint32_t i = 0;
    // The bound is tested before the byte is read, so a store without terminator, or a null one of
    // capacity 0, is not read past its end.
    for (; i < n && stored[i] != 0; ++i) destination[i] = stored[i];
    std::memset(destination + i, 0, n - i);
    // a text that fills the whole store has no terminator of its own: give it one where there is room
    if (destinationSize > n) destination[n] = 0;
    // Decided by the sizes, not by the text: a 4-byte destination for a capacity of 8 gives this
    // code even if the stored text is 'abc' and arrived whole.
    if (destinationSize < capacity) return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_STRVAR_TRUNC, ZUVPLUGIN_FN_STRVAR_TRUNC);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_setVarString(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, const char *text) {
    ZUVErr err = checkVariable(entry, variable, kZUVPlugInVarString);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (!text) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnAccess);
    const size_t length = std::strlen(text);
    const uint32_t capacity = variable->m_value.m_string.m_capacity;
    // Includes the terminator when it fits. With capacity 8, 'abc' copies 4 bytes and an
    // 8-character text copies 8 without terminator, which is not a truncation; a 9-character text
    // is cut to 8 and reported. The cut text is stored all the same.
    const size_t n = std::min<size_t>(length + 1, capacity);
    ZUVErr result = ZUVPLUGIN_NOERR;
    if (length > capacity)
        result = ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_STRVAR_TRUNC, ZUVPLUGIN_FN_STRVAR_TRUNC);
    char *stored = variable->m_value.m_string.m_buffer;
    // n is 0 only for a store of capacity 0. Equal bytes send no events, but a truncation code is
    // still returned.
    if (n == 0 || std::memcmp(stored, text, n) == 0) return result;
    change(entry, variable, kZUVPlugInEventVarString, [&] { std::memcpy(stored, text, n); });
    return result;
}

// Hands out the variable's own buffer, not a copy. It is null for size 0 and dies with the
// variable, and bytes written through it are not announced.
ZUVErr ZUVPlugInEngine_getVarPointer(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, void **outBuffer,
                                     uint32_t *outSize) {
    ZUVErr err = checkVariable(entry, variable, kZUVPlugInVarPointer);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (!outBuffer) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnAccess);
    *outBuffer = variable->m_value.m_pointer.m_buffer;
    if (outSize) *outSize = variable->m_value.m_pointer.m_size;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_setVarPointer(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, const void *bytes,
                                     uint32_t length) {
    ZUVErr err = checkVariable(entry, variable, kZUVPlugInVarPointer);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (!bytes) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnAccess);
    // Too long a source is refused whole, not cut as a string would be, and the refusal is not
    // reported.
    if (length > variable->m_value.m_pointer.m_size) return ZUVPLUGIN_PARAM_ERR;
    if (length == 0) return ZUVPLUGIN_NOERR;
    // The bytes are not compared with the old ones, so an identical buffer still sends both
    // events. Bytes beyond length keep their contents and m_size stays the same. The lambda puts
    // the copy's result into err, which is then returned.
    change(entry, variable, kZUVPlugInEventVarPointer,
           [&] { err = ZUVPlugInEngine_memCpy(entry, variable->m_value.m_pointer.m_buffer, bytes, length); });
    return err;
}

// As with a pointer variable, the buffer belongs to the variable. Count and element size are
// optional outputs that tell the caller how to step through it.
ZUVErr ZUVPlugInEngine_getVarArray(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, void **outBuffer,
                                   uint32_t *outCount, uint32_t *outElementSize) {
    ZUVErr err = checkVariable(entry, variable, kZUVPlugInVarArray);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (!outBuffer) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnAccess);
    *outBuffer = variable->m_value.m_array.m_buffer;
    if (outCount) *outCount = variable->m_value.m_array.m_count;
    if (outElementSize) *outElementSize = variable->m_value.m_array.m_elementSize;
    return ZUVPLUGIN_NOERR;
}

namespace {
// The element's place in the store, after the type and index checks.
ZUVErr arrayElement(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t index, uint8_t **outElement) {
    ZUVErr err = checkVariable(entry, variable, kZUVPlugInVarArray);
    if (err != ZUVPLUGIN_NOERR) return err;
    // Valid indexes run from 0 to count - 1, so an array of count 0 refuses them all. On this path
    // outElement is not written.
    if (index >= variable->m_value.m_array.m_count) return report(entry, ZUVPLUGIN_BAD_ARRAY_INDEX_ERR, kFnAccess);
    *outElement = variable->m_value.m_array.m_buffer + size_t(index) * variable->m_value.m_array.m_elementSize;
    return ZUVPLUGIN_NOERR;
}
} // namespace

ZUVErr ZUVPlugInEngine_getVarArrayElement(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t index,
                                          void **destination) {
    uint8_t *element = nullptr;
    ZUVErr err = arrayElement(entry, variable, index, &element);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (!destination || !*destination) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnAccess);
    // The destination must have room for one whole element; its size can be had from
    // ZUVPlugInEngine_getVarArray.
    return ZUVPlugInEngine_memCpy(entry, *destination, element, variable->m_value.m_array.m_elementSize);
}

ZUVErr ZUVPlugInEngine_setVarArrayElement(ZUVPlugInEntry *entry, ZUVPlugInVariable *variable, uint32_t index,
                                          const void *source) {
    uint8_t *element = nullptr;
    ZUVErr err = arrayElement(entry, variable, index, &element);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (!source) return report(entry, ZUVPLUGIN_PARAM_ERR, kFnAccess);
    // The events carry the variable but not the index, so a listener cannot tell which element
    // changed. There is no comparison with the old element.
    change(entry, variable, kZUVPlugInEventVarArray,
           [&] { err = ZUVPlugInEngine_memCpy(entry, element, source, variable->m_value.m_array.m_elementSize); });
    return err;
}
