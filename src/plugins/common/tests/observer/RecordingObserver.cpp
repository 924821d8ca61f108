/*
 * Keeps one heap-allocated log per instance, reached through the single pointer in the instance's
 * locals. Init creates the log and free deletes it; the two control calls reach it through
 * withLog, and recordCall takes the remaining calls. The selector table does double duty: it
 * describes the bundle's calls, and record() reads it back to learn how many bytes to copy and
 * which parameters are strings.
 */
#include "plugins/common/tests/observer/RecordingObserver.h"

#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

using namespace zuv::plugin;

namespace {

constexpr uint32_t kIn = 0, kOut = 1, kInOut = 2;

// Yields null both when there is no locals slot and when the slot holds no log, so callers need a
// single check.
RecordingLog *logOf(ZUVPlugInEntry *entry) {
    RecordingLog **slot = localsOf<RecordingLog *>(entry);
    return slot ? *slot : nullptr;
}

#pragma pack(push, 1)
// The blocks of the notifications below that carry more than one value.
struct FieldParams {
    int32_t m_record_no, m_field_no;
    const char *m_data;
    int32_t m_length;
};
struct BufferParams {
    void *m_reserved, *m_data;
    int32_t m_dataSize;
};
#pragma pack(pop)
// Packing gives 4+4+8+4 and 8+8+4, both 20; with natural alignment each block would be padded to
// 24 and no longer match the summed descriptor sizes that record() uses as offsets.
static_assert(sizeof(FieldParams) == 20 && sizeof(BufferParams) == 20);

ZUVPlugInParamDesc logParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('r', 'l', 'o', 'g'), "m_log", kZUVPlugInVarPointer, 8, kOut, "the record"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc answerParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('r', 'a', 'n', 's'), "m_answer", kZUVPlugInVarInt32, 4, kIn, "status of later calls"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc countParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'n', 't', ' '), "m_count", kZUVPlugInVarInt32, 4, kInOut, "calls so far"),
    ZUVPLUGIN_PARAMS_END,
};
// The notifications of the CSV table plug-in.
ZUVPlugInParamDesc nextFieldParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('r', 'e', 'c', 'n'), "m_record_no", kZUVPlugInVarInt32, 4, kIn, "record number"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'l', 'd', 'n'), "m_field_no", kZUVPlugInVarInt32, 4, kIn, "field number"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'a', 't', 'a'), "m_data", kZUVPlugInVarString, 8, kIn, "field data"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('l', 'e', 'n', 'g'), "m_length", kZUVPlugInVarInt32, 4, kIn, "field length"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc recordParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('r', 'e', 'c', 'n'), "m_record_no", kZUVPlugInVarInt32, 4, kIn, "record number"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc finishedParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('n', 'r', 'e', 'c'), "m_num_records", kZUVPlugInVarInt32, 4, kIn, "records"),
    ZUVPLUGIN_PARAMS_END,
};
// The file loading plug-in's announcement of loaded bytes.
ZUVPlugInParamDesc bufferParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('r', 's', 'v', 'd'), "m_reserved", kZUVPlugInVarPointer, 8, kIn, "zero"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'a', 't', 'a'), "m_data", kZUVPlugInVarPointer, 8, kIn, "loaded bytes"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'i', 'z', 'e'), "m_dataSize", kZUVPlugInVarInt32, 4, kIn, "byte count"),
    ZUVPLUGIN_PARAMS_END,
};

// Linear search up to the row whose selector is zero; null means the table has no such row.
const ZUVPlugInSelector *rowOf(uint32_t selector) {
    for (const ZUVPlugInSelector *row = ZUVPlugIn_selectors; row->m_selector; ++row)
        if (row->m_selector == selector) return row;
    return nullptr;
}

// The call as the observer's own row describes it; selectors without a row
// are recorded with their selector and caller only.
RecordedCall record(uint32_t selector, const ZUVPlugInParams *params) {
    RecordedCall call{selector, params->m_caller, {}, {}};
    const ZUVPlugInSelector *row = rowOf(selector);
    if (!row) return call;
    const auto *bytes = reinterpret_cast<const uint8_t *>(params) + ZUVPLUGIN_PARAMS_HEADER_SIZE;
    // This is a raw copy, so a pointer parameter is kept as an address only; what it points to,
    // such as the loaded bytes of bufferLoaded, is not saved.
    call.params.assign(bytes, bytes + row->m_params_size);
    uint32_t offset = 0;
    // The offset is the sum of the sizes of the descriptors before it, so descriptors must stand
    // in block order. For nextField, m_data is read at 4 + 4 = 8. The step also runs after the
    // continue.
    for (const ZUVPlugInParamDesc *p = row->m_params; p->m_type; offset += p->m_size, ++p) {
        if (p->m_type != kZUVPlugInVarString) continue;
        const char *text = readParam<const char *>(params, offset);
        // A null string is kept as an empty one, so the positions in texts still match the row's
        // string parameters.
        call.texts.emplace_back(text ? text : "");
    }
    return call;
}

ZUVErr initInstance(ZUVPlugInEntry *entry) {
    *localsOf<RecordingLog *>(entry) = new RecordingLog{entry, 0, {}};
    return ZUVPLUGIN_NOERR;
}

ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    // The slot is cleared after the delete, so that a later call finds null and answers a
    // parameter error instead of using the freed log.
    delete logOf(entry);
    *localsOf<RecordingLog *>(entry) = nullptr;
    return ZUVPLUGIN_NOERR;
}

ZUVErr getLog(RecordingLog &log, ZUVPlugInParams *params) {
    // Hands out the address of the live log, so the caller also sees calls recorded afterwards.
    writeParam(params, 0, RecordingLogParams{&log});
    return ZUVPLUGIN_NOERR;
}

ZUVErr setAnswer(RecordingLog &log, ZUVPlugInParams *params) {
    log.answer = readParam<ZUVErr>(params, 0);
    return ZUVPLUGIN_NOERR;
}

// Turns a handler that needs a log into a function that fits the route table, with the missing-log
// check in one place.
template <ZUVErr (*answer)(RecordingLog &log, ZUVPlugInParams *params)>
ZUVErr withLog(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    RecordingLog *log = logOf(entry);
    return log ? answer(*log, params) : ZUVPLUGIN_PARAM_ERR;
}

// Every other call is the observer's: answered, recorded, and answered with the status set.
ZUVErr recordCall(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    ZUVPlugIn_stamp(params);
    RecordingLog *log = logOf(entry);
    if (!log) return ZUVPLUGIN_PARAM_ERR;
    // Recorded before the count goes up: a block arriving with 4 is stored as 4 and leaves with 5.
    // The call is recorded and counted even when the answer set is an error.
    log->calls.push_back(record(selector, params));
    if (selector == kRecordingObserverCount)
        writeParam<int32_t>(params, 0, readParam<int32_t>(params, 0) + 1);
    return log->answer;
}

const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
    {kRecordingObserverGetLog, withLog<getLog>},
    {kRecordingObserverSetAnswer, withLog<setAnswer>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('T', 'E', 'S', 'T'),
    ZUV_FOURCC('O', 'B', 'S', 'V'),
    0,
    0,
    sizeof(RecordingLog *),
    {},
    "RecordingObserver",
    "records the calls it gets",
    nullptr,
};

// A new notification needs a row here, with its descriptors in the order of its block, for its
// parameters and texts to be recorded.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kRecordingObserverGetLog, "getLog", logParams, RecordingLogParams, "the record"),
    ZUVPLUGIN_ROW(kRecordingObserverSetAnswer, "setAnswer", answerParams, int32_t, "status of later calls"),
    ZUVPLUGIN_ROW(kRecordingObserverCount, "count", countParams, int32_t, "adds one"),
    ZUVPLUGIN_ROW(ZUV_FOURCC('c', 's', 'v', 'f'), "nextField", nextFieldParams, FieldParams,
                  "next field arrived"),
    ZUVPLUGIN_ROW(ZUV_FOURCC('c', 's', 'v', 'r'), "nextRecord", recordParams, int32_t, "next record arrived"),
    ZUVPLUGIN_ROW(ZUV_FOURCC('c', 's', 'v', 'x'), "dataFinished", finishedParams, int32_t, "data finished"),
    ZUVPLUGIN_ROW(ZUV_FOURCC('b', 'u', 'f', 'o'), "bufferLoaded", bufferParams, BufferParams, "bytes loaded"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatchPassingOn(kRoutes, recordCall, entry, selector, params);
}

} // extern "C"
