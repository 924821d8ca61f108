// Selector tables: counting rows, finding selectors by code and name hash,
// and the check of every selector's parameter descriptors.
#include "core/plugin/ZUVPlugInEngineInternals.h"

#include <cstring>

namespace {

// The size a descriptor of a type must declare; 0 for any size ('varr'), -1 for an unknown type.
int64_t typeSize(uint32_t type) {
    switch (type) {
    // The narrow types take a full 4-byte slot as well: a descriptor of an Int8 or Int16 parameter
    // that declares 1 or 2 bytes is refused with ZUVPLUGIN_SELECTOR_PARAM_SIZE_ERR.
    case kZUVPlugInVarBool:
    case kZUVPlugInVarIndex:
    case kZUVPlugInVarFourCC:
    case kZUVPlugInVarInt32:
    case kZUVPlugInVarFloat:
    case kZUVPlugInVarInt8:
    case kZUVPlugInVarInt16:
    case kZUVPlugInVarVideoFormat: return 4;
    case kZUVPlugInVarInt64:
    case kZUVPlugInVarDouble:
    case kZUVPlugInVarTimecode: return 8;
    // These follow the pointer width of the build, 8 on a 64-bit target, so a descriptor should
    // declare sizeof(void *) and not a fixed number.
    case kZUVPlugInVarPointer:
    case kZUVPlugInVarString:
    case kZUVPlugInVarDictionary:
    case kZUVPlugInVarUser:
    case kZUVPlugInVarPixelBuffer:
    case kZUVPlugInVarPlugIn: return sizeof(void *);
    case kZUVPlugInVarFloatRect:
    case kZUVPlugInVarIntRect: return 16;
    case kZUVPlugInVarArray: return 0;
    }
    // There is no default label, so a type without a case above ends here and its selector fails
    // the descriptor check. A new variable type needs its case first.
    return -1;
}

} // namespace

// Errors are only returned here, not reported. The count leaves out the closing row, whose
// m_selector is 0.
ZUVErr ZUVPlugInEngine_countPlugInSelectors(ZUVPlugInEntry *entry, uint32_t *outCount) {
    if (!entry || !outCount) return ZUVPLUGIN_PARAM_ERR;
    if (!entry->m_selectorTable) return ZUVPLUGIN_BAD_SELECTOR_TABLE_ERR;
    // The count is kept in the entry, with 0 standing for "not counted yet". An empty table is
    // therefore looked at again on each call, and rows added after the first count are not noticed
    // unless m_selectorCount is set back to 0.
    if (entry->m_selectorCount == 0)
        while (entry->m_selectorTable[entry->m_selectorCount].m_selector != 0) ++entry->m_selectorCount;
    *outCount = entry->m_selectorCount;
    return ZUVPLUGIN_NOERR;
}

// Walks the table up to the row with selector 0, so selector 0 itself cannot be found, and with
// duplicate codes the first row wins. outIndex may be null when the caller only asks whether the
// selector exists; it is left as it was on failure.
ZUVErr ZUVPlugInEngine_findSelector(ZUVPlugInEntry *entry, uint32_t selector, uint32_t *outIndex) {
    if (!entry || !entry->m_engine) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FIND_SELECTOR);
    if (!entry->m_selectorTable)
        return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_SELECTOR_NOT_FOUND_ERR, ZUVPLUGIN_FN_FIND_SELECTOR);
    for (uint32_t i = 0; entry->m_selectorTable[i].m_selector != 0; ++i) {
        if (entry->m_selectorTable[i].m_selector == selector) {
            if (outIndex) *outIndex = i;
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_SELECTOR_NOT_FOUND_ERR, ZUVPLUGIN_FN_FIND_SELECTOR);
}

// Compares the stored m_name_hash of each row, so hash must come from the same hash function that
// filled the table. Two names with the same hash cannot be told apart: the first row is taken.
// Unlike the search by code, this one requires outIndex.
ZUVErr ZUVPlugInEngine_findSelectorByHash(ZUVPlugInEntry *entry, uint32_t hash, uint32_t *outIndex) {
    if (!entry || !entry->m_engine || !outIndex)
        return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FIND_SELECTOR);
    if (entry->m_selectorTable) {
        for (uint32_t i = 0; entry->m_selectorTable[i].m_selector != 0; ++i) {
            if (entry->m_selectorTable[i].m_name_hash == hash) {
                *outIndex = i;
                return ZUVPLUGIN_NOERR;
            }
        }
    }
    return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_SELECTOR_NOT_FOUND_ERR, ZUVPLUGIN_FN_FIND_SELECTOR);
}

// Checks the descriptors of one selector and fills in their name hash and offset on the way, so
// the table must be writable. A failure part of the way leaves the earlier descriptors filled,
// while m_params_end is written only once the whole row has passed.
ZUVErr ZUVPlugInEnginePrv_initSelectorParams(ZUVPlugInEngine *engine, ZUVPlugInSelector *row) {
    auto fail = [&](ZUVErr err) { return ZUV_REPORT(engine, nullptr, err, ZUVPLUGIN_FN_INIT_SELECTOR_PARAMS); };
    if (!engine || !row) return fail(ZUVPLUGIN_PARAM_ERR);
    // A selector without parameters still needs a descriptor list: one that holds just the closing
    // element with type 0, not a null pointer.
    if (!row->m_params) return fail(ZUVPLUGIN_SELECTOR_PARAMS_ERR);
    // Offsets count from the start of the parameter block, so the first parameter lies right
    // behind the header. The sum is 64 bits wide so that large sizes do not wrap round to a total
    // that happens to match.
    uint64_t end = ZUVPLUGIN_PARAMS_HEADER_SIZE;
    for (ZUVPlugInParamDesc *desc = row->m_params; desc->m_type != 0; ++desc) {
        if (!desc->m_fourcc || !desc->m_name || !desc->m_size) return fail(ZUVPLUGIN_SELECTOR_PARAMS_ERR);
        uint32_t hash = 0;
        ZUVErr err = ZUVPlugInEnginePrv_hashName(engine, nullptr, desc->m_name, &hash);
        if (err != ZUVPLUGIN_NOERR) return fail(err);
        desc->m_name_hash = hash;
        // Parameters are packed in descriptor order without padding. With a header of H bytes and
        // sizes 4, 8 and 8, the offsets are H, H + 4 and H + 12, and end finishes at H + 20.
        desc->m_offset = uint32_t(end);
        end += desc->m_size;
        int64_t size = typeSize(desc->m_type);
        if (size < 0) return fail(ZUVPLUGIN_SELECTOR_PARAMS_ERR);
        // Size 0 from typeSize means that an array may declare any size, though the check at the
        // top of the loop has already refused a declared size of 0.
        if (size > 0 && desc->m_size != size) return fail(ZUVPLUGIN_SELECTOR_PARAM_SIZE_ERR);
    }
    // m_params_size does not include the header: in the example with sizes 4, 8 and 8 it must be
    // exactly 20. A descriptor missing from the list, or a structure padded by the compiler, shows
    // up here.
    if (end != uint64_t(ZUVPLUGIN_PARAMS_HEADER_SIZE) + row->m_params_size)
        return fail(ZUVPLUGIN_SELECTOR_PARAMS_MISMATCH_ERR);
    row->m_params_end = uint32_t(end);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEnginePrv_initPlugInSelectorParams(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry) {
    if (!engine || !entry) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_INIT_SELECTOR_PARAMS);
    if (!entry->m_selectorTable)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_REQUIRED_PROTOCOL_ERR, ZUVPLUGIN_FN_INIT_SELECTOR_PARAMS);
    // Stops at the first bad row, so the rows behind it keep whatever hashes, offsets and
    // m_params_end they had. The error was already reported by the row's own check and is passed
    // on as it is.
    for (ZUVPlugInSelector *row = entry->m_selectorTable; row->m_selector != 0; ++row) {
        ZUVErr err = ZUVPlugInEnginePrv_initSelectorParams(engine, row);
        if (err != ZUVPLUGIN_NOERR) return err;
    }
    return ZUVPLUGIN_NOERR;
}

// ---- selector lookups by name and parameter descriptors -------------------------------------

ZUVErr ZUVPlugInEngine_findPlugInSelectorByName(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, const char *name,
                                                uint32_t *outIndex) {
    if (!engine || !entry || !name || !outIndex)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FIND_SELECTOR);
    if (!entry->m_selectorTable)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_BAD_SELECTOR_TABLE_ERR, ZUVPLUGIN_FN_FIND_SELECTOR);
    uint32_t hash = 0;
    // The name is hashed with the entry at hand, so that the entry's own hash callback can be
    // used; the hash is then looked up in the table. outIndex is written only when a row matches.
    ZUVErr err = ZUVPlugInEnginePrv_hashName(engine, entry, name, &hash);
    if (err != ZUVPLUGIN_NOERR) return ZUV_REPORT(engine, entry, err, ZUVPLUGIN_FN_FIND_SELECTOR);
    return ZUVPlugInEngine_findSelectorByHash(entry, hash, outIndex);
}

// Takes the bare descriptor list, so it needs neither engine nor entry. The list must end with an
// element of type 0; a list holding just that element counts 0.
ZUVErr ZUVPlugInEnginePrv_countPlugInSelectorParams(const ZUVPlugInParamDesc *params, uint32_t *outCount) {
    if (!params || !outCount) return ZUVPLUGIN_PARAM_ERR;
    uint32_t count = 0;
    while (params[count].m_type != 0) ++count;
    *outCount = count;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_countPlugInSelectorParams(ZUVPlugInEntry *entry, uint32_t selector, uint32_t *outCount) {
    if (!entry || !outCount) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SELECTOR_PARAMS);
    uint32_t row = 0;
    ZUVErr err = ZUVPlugInEngine_findSelector(entry, selector, &row);
    if (err != ZUVPLUGIN_NOERR) return err;
    // The row index is valid because findSelector succeeded on the same table. A row whose
    // m_params is null gives ZUVPLUGIN_PARAM_ERR from the helper.
    return ZUVPlugInEnginePrv_countPlugInSelectorParams(entry->m_selectorTable[row].m_params, outCount);
}

// The row of a selector, for the lookups that require engine, entry and a table.
static ZUVErr selectorRow(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector,
                          const ZUVPlugInSelector **outRow) {
    // Tested before the search so that a missing table gives ZUVPLUGIN_BAD_SELECTOR_TABLE_ERR;
    // findSelector alone would answer that the selector was not found.
    if (!entry->m_selectorTable)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_BAD_SELECTOR_TABLE_ERR, ZUVPLUGIN_FN_SELECTOR_PARAMS);
    uint32_t row = 0;
    ZUVErr err = ZUVPlugInEngine_findSelector(entry, selector, &row);
    if (err == ZUVPLUGIN_NOERR) *outRow = &entry->m_selectorTable[row];
    return err;
}

ZUVErr ZUVPlugInEngine_getPlugInSelectorParamSize(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector,
                                                  uint32_t *outSize) {
    if (!engine || !entry || !selector || !outSize)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SELECTOR_PARAMS);
    const ZUVPlugInSelector *row = nullptr;
    ZUVErr err = selectorRow(engine, entry, selector, &row);
    // This is the size of the parameters without the header in front of them; a caller that
    // allocates a whole block has to add ZUVPLUGIN_PARAMS_HEADER_SIZE.
    if (err == ZUVPLUGIN_NOERR) *outSize = row->m_params_size;
    return err;
}

// Finds the address of one parameter inside the caller's block. It relies on the offsets that
// ZUVPlugInEnginePrv_initSelectorParams stores, and params must be a block laid out for this very
// selector, since only the selector code decides which descriptors are used.
ZUVErr ZUVPlugInEngine_getPlugInSelectorParamPtr(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector,
                                                 uint32_t param, ZUVPlugInParams *params, void **outAddress) {
    if (!engine || !entry || !selector || !param || !params || !outAddress)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SELECTOR_PARAMS);
    const ZUVPlugInSelector *row = nullptr;
    ZUVErr err = selectorRow(engine, entry, selector, &row);
    if (err != ZUVPLUGIN_NOERR) return err;
    for (const ZUVPlugInParamDesc *desc = row->m_params; desc && desc->m_type != 0; ++desc) {
        if (desc->m_fourcc == param) {
            *outAddress = reinterpret_cast<uint8_t *>(params) + desc->m_offset;
            return ZUVPLUGIN_NOERR;
        }
    }
    // An unknown parameter code shares the status of an unknown selector, but is not reported.
    return ZUVPLUGIN_SELECTOR_NOT_FOUND_ERR;
}

// ---- iterators --------------------------------------------------------------------------------------

namespace {

// Shared by both kinds of iterator. The start index must name an existing entry, so init on an
// empty list fails with ZUVPLUGIN_BAD_INDEX_ERR, and the iterator is written only after the check
// has passed.
ZUVErr iteratorInit(ZUVPlugInIterator *iterator, ZUVPlugInEngine *engine, int32_t index, bool instances) {
    if (!iterator || !engine) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_ITERATOR);
    ZUVErr err = index < 0 ? ZUVPLUGIN_BAD_INDEX_ERR
                 : instances ? ZUVPlugInEngine_isInstanceIndexValid(engine, uint32_t(index))
                             : ZUVPlugInEngine_isPlugInIndexValid(engine, uint32_t(index));
    if (err != ZUVPLUGIN_NOERR) return err;
    iterator->m_engine = engine;
    iterator->m_index = index;
    iterator->m_first = 1;
    return ZUVPLUGIN_NOERR;
}

// The first call after init returns the start entry whatever the direction, and later calls move
// by step. Started at 2, next gives 2, next gives 3, and prev then gives 2 again.
ZUVErr iterate(ZUVPlugInIterator *iterator, ZUVPlugInEntry **outEntry, int32_t step, bool instances) {
    if (!iterator || !outEntry || !iterator->m_engine)
        return ZUV_REPORT(iterator ? iterator->m_engine : nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_ITERATOR);
    ZUVPlugInEngine *engine = iterator->m_engine;
    if (iterator->m_first) {
        iterator->m_first = 0;
    } else {
        iterator->m_index += step;
    }
    // an index below 0 counts as too large
    uint32_t index = iterator->m_index < 0 ? UINT32_MAX : uint32_t(iterator->m_index);
    ZUVErr valid = instances ? ZUVPlugInEngine_isInstanceIndexValid(engine, index)
                             : ZUVPlugInEngine_isPlugInIndexValid(engine, index);
    // The index stays where the step took it, one place outside the list, so an iteration can turn
    // round: with 3 entries, next ends at index 3 and a following prev returns entry 2. The
    // iterator holds an index and no entry, so removing entries between calls shifts what it
    // returns.
    if (valid != ZUVPLUGIN_NOERR) return ZUVPLUGIN_ITERATOR_DONE;
    return instances ? ZUVPlugInEngine_getIndPlugInInstance(engine, index, outEntry)
                     : ZUVPlugInEngine_getIndPlugIn(engine, index, outEntry);
}

} // namespace

ZUVErr ZUVPlugInIterator_init(ZUVPlugInIterator *iterator, ZUVPlugInEngine *engine, int32_t index) {
    return iteratorInit(iterator, engine, index, false);
}
ZUVErr ZUVPlugInIterator_next(ZUVPlugInIterator *iterator, ZUVPlugInEntry **outEntry) {
    return iterate(iterator, outEntry, 1, false);
}
ZUVErr ZUVPlugInIterator_prev(ZUVPlugInIterator *iterator, ZUVPlugInEntry **outEntry) {
    return iterate(iterator, outEntry, -1, false);
}
ZUVErr ZUVPlugInInstanceIterator_init(ZUVPlugInInstanceIterator *iterator, ZUVPlugInEngine *engine, int32_t index) {
    return iteratorInit(iterator, engine, index, true);
}
ZUVErr ZUVPlugInInstanceIterator_next(ZUVPlugInInstanceIterator *iterator, ZUVPlugInEntry **outEntry) {
    return iterate(iterator, outEntry, 1, true);
}
ZUVErr ZUVPlugInInstanceIterator_prev(ZUVPlugInInstanceIterator *iterator, ZUVPlugInEntry **outEntry) {
    return iterate(iterator, outEntry, -1, true);
}

// ---- identifiers and protocols ---------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_getPlugInID(ZUVPlugInEntry *entry, const char **outText) {
    // The text handed out is the entry's own field and not a copy, so it must not be freed or used
    // after the entry is gone.
    if (!entry || !outText) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_IDS);
    *outText = entry->m_id;
    return ZUVPLUGIN_NOERR;
}

static ZUVErr findByID(ZUVPlugInEngine *engine, xplLinkList &list, const char *text, ZUVPlugInEntry **outEntry) {
    for (xplLinkElem *e = list.m_next; e; e = e->m_next) {
        auto *entry = reinterpret_cast<ZUVPlugInEntry *>(e);
        // The compare is bounded by the size of the field, so an id that fills m_id completely
        // needs no terminator.
        if (std::strncmp(entry->m_id, text, sizeof entry->m_id) == 0) {
            *outEntry = entry;
            return ZUVPLUGIN_NOERR;
        }
    }
    (void)engine;
    return ZUVPLUGIN_NOT_FOUND_ERR;
}

ZUVErr ZUVPlugInEngine_findPlugInByID(ZUVPlugInEngine *engine, const char *text, ZUVPlugInEntry **outEntry) {
    if (outEntry) *outEntry = nullptr;
    if (!engine || !text || !outEntry) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_IDS);
    return findByID(engine, engine->m_plugIns, text, outEntry);
}

ZUVErr ZUVPlugInEngine_findInstanceInByID(ZUVPlugInEngine *engine, const char *text, ZUVPlugInEntry **outEntry) {
    if (outEntry) *outEntry = nullptr;
    if (!engine || !text || !outEntry) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_IDS);
    // The lock covers the walk only. It is released on return, so it does not keep the instance
    // found alive for the caller.
    ZUVPlugInEngineLockGuard lock(engine);
    return findByID(engine, engine->m_instances, text, outEntry);
}

ZUVErr ZUVPlugInEngine_isPlugInImplementingProtocol(ZUVPlugInEntry *entry, uint32_t protocol) {
    if (!entry || !protocol) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PROTOCOLS);
    // The protocol list ends with 0, which is why protocol 0 is refused above. A null list means
    // that the plug-in declares no protocols.
    const uint32_t *list = entry->m_desc.m_protocols;
    for (; list && *list; ++list)
        if (*list == protocol) return ZUVPLUGIN_NOERR;
    return ZUVPLUGIN_PROTOCOL_NOT_IMPL_ERR;
}

ZUVErr ZUVPlugInEngine_getPlugInsImplementingProtocol(ZUVPlugInEngine *engine, uint32_t protocol,
                                                      ZUVPlugInEntry **array, void *alternative) {
    if (!engine || !protocol || (!array && !alternative))
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PROTOCOLS);
    uint32_t found = 0;
    for (xplLinkElem *e = engine->m_plugIns.m_next; e; e = e->m_next) {
        auto *entry = reinterpret_cast<ZUVPlugInEntry *>(e);
        // Plug-ins that are listed but not loaded are passed over, even when their description
        // names the protocol.
        if (!ZUVPlugInEnginePrv_isLoaded(entry) ||
            ZUVPlugInEngine_isPlugInImplementingProtocol(entry, protocol) != ZUVPLUGIN_NOERR)
            continue;
        // The array is filled without gaps and needs room for each match; the engine's plug-in
        // count is enough. Elements behind the last match are not touched.
        if (array) array[found] = entry;
        ++found;
    }
    return found ? ZUVPLUGIN_NOERR : ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PROTOCOL_NOT_IMPL_ERR, ZUVPLUGIN_FN_PROTOCOLS);
}
