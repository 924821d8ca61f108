// The "CsvTablePlugIn" bundle: parses CSV text with libcsv and tells its
// observer about every field, every completed record and the end of the
// data; writes single CSV fields into stdio files.
#include "plugins/CsvTablePlugIn/CsvTablePlugIn.h"

#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

using namespace zuv::plugin;

namespace {

// Turns a host's parse call into a run of observer calls. The setters only store values in the
// instance's locals, and parse hands them to the libcsv parser kept in those same locals. While
// csv_parse and csv_fini run, the callbacks get the entry back as their context, advance the
// counters and call the observer directly, so all notifications are sent before parse returns.
// initInstance has to run before the first parse and freeInstance after the last one. write stands
// apart and needs no locals.
CsvTableLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<CsvTableLocals>(entry);
}

// libcsv's field callback; the parser's context is the instance.
void fieldArrived(void *text, size_t length, void *context) {
    auto *entry = static_cast<ZUVPlugInEntry *>(context);
    CsvTableLocals *l = localsOf(entry);
    // Counted before the observer check, so the numbering stays right without an observer. Fields
    // are numbered from 1 because the increment comes before the notification.
    ++l->fieldNumber;
    if (!l->observer) return;
    Block<CsvTableFieldParams> b;
    // recordCount still holds the number of finished records here, which is the 0-based index of
    // the open one. For "a,b\nc" the fields arrive as (0, 1), (0, 2) and (1, 1).
    b.p = {l->recordCount, l->fieldNumber, text ? static_cast<const char *>(text) : "", int32_t(length)};
    callOn(entry, l->observer, kCsvTableNextField, b);
}

// libcsv's record callback.
void recordEnded(int, void *context) {
    auto *entry = static_cast<ZUVPlugInEntry *>(context);
    CsvTableLocals *l = localsOf(entry);
    // Raised before the notification, so the observer hears 1 after the first record. The unnamed
    // argument tells which character ended the record, or -1 when csv_fini ended it; both cases
    // count alike.
    ++l->recordCount;
    // Makes the next record's first field number 1 again.
    l->fieldNumber = 0;
    if (!l->observer) return;
    Block<CsvTableRecordParams> b;
    b.p.m_record_no = l->recordCount;
    callOn(entry, l->observer, kCsvTableNextRecord, b);
}

ZUVErr initInstance(ZUVPlugInEntry *entry) {
    CsvTableLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    // CSV_APPEND_NULL makes libcsv put a zero byte behind each field, which the observer relies on
    // to read m_data as a C string. The length passed along does not include that byte.
    return csv_init(&l->parser, CSV_APPEND_NULL) == 0 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MEMALLOC_ERR;
}

ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    CsvTableLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    // Releases the buffer in which libcsv collects a field's text; the parser struct itself is
    // part of the locals.
    csv_free(&l->parser);
    return ZUVPLUGIN_NOERR;
}

// Each buffer is one complete parse: a record without a line end at the end
// of the buffer is delivered, and the observer hears how many records there were.
ZUVErr parse(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    CsvTableLocals *l = localsOf(entry);
    auto p = readParam<CsvTableParseParams>(params, 0);
    // Null data is accepted with length 0. Such a parse delivers no fields or records, and the
    // observer only hears that 0 records were found. The negative check has to come before the
    // cast to size_t, which would turn -1 into a huge length.
    if (!l || p.m_length < 0 || (!p.m_data && p.m_length > 0)) return ZUVPLUGIN_PARAM_ERR;
    l->recordCount = 0;
    l->fieldNumber = 0;
    // Applied at the start of each parse, so a change made by the observer during a parse waits
    // for the next one. With 0 the setter is skipped and the parser keeps the character it last
    // had, which may be one from an earlier parse and not the comma.
    if (l->delimiter) csv_set_delim(&l->parser, l->delimiter);
    if (l->quote) csv_set_quote(&l->parser, l->quote);
    p.m_processed = int32_t(csv_parse(&l->parser, p.m_data, size_t(p.m_length), fieldArrived, recordEnded, entry));
    // Writes back only the output field, leaving the host's pointer and length untouched.
    writeParam(params, offsetof(CsvTableParseParams, m_processed), p.m_processed);
    // Has to come before the final notification: for "a,b" without a line end it delivers field b
    // and the record, raising recordCount from 0 to 1. It also resets the parser, so an open field
    // does not run on into the next buffer.
    csv_fini(&l->parser, fieldArrived, recordEnded, entry);
    if (l->observer) {
        Block<CsvTableFinishedParams> b;
        b.p.m_num_records = l->recordCount;
        callOn(entry, l->observer, kCsvTableDataFinished, b);
    }
    return ZUVPLUGIN_NOERR;
}

// One quoted field (quotes inside doubled).
ZUVErr write(ZUVPlugInParams *params) {
    const auto p = readParam<CsvTableWriteParams>(params, 0);
    if (!p.m_file || p.m_length < 0 || (!p.m_data && p.m_length > 0)) return ZUVPLUGIN_PARAM_ERR;
    // libcsv's csv_fwrite writes nothing for a null source yet returns 0, so an empty string
    // stands in and an empty field still comes out as two quotes.
    const void *data = p.m_data ? p.m_data : "";
    // Puts double quotes around the data whatever setQuote was given, and adds no delimiter or
    // line end; those are up to the caller. A stream error comes back as nonzero.
    return csv_fwrite(p.m_file, data, size_t(p.m_length)) == 0 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_PARAM_ERR;
}

ZUVErr ownSelector(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    // Handled before the locals are looked up, because writing depends on nothing in the instance.
    if (selector == kCsvTableWrite) return write(params);
    CsvTableLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    switch (selector) {
    case kCsvTableSetObserver: l->observer = readParam<CsvTableObserverParams>(params, 0).m_observer; break;
    // The cast keeps the low byte, so 0x13B is stored as 0x3B, a semicolon.
    case kCsvTableSetDelimiter: l->delimiter = uint8_t(readParam<CsvTableCharacterParams>(params, 0).m_character); break;
    case kCsvTableSetQuote: l->quote = uint8_t(readParam<CsvTableCharacterParams>(params, 0).m_character); break;
    case kCsvTableParse: return parse(entry, params);
    }
    return ZUVPLUGIN_NOERR;
}

// Direction flags for the parameter tables below, whose sizes add up to the packed records in the
// header: parse has 8 + 4 + 4 = 16 bytes.
constexpr uint32_t kIn = 0, kOut = 1;

ZUVPlugInParamDesc observerParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('o', 'b', 's', 'v'), "m_observer", kZUVPlugInVarPlugIn, 8, kIn, "observer"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc delimiterParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'e', 'l', 'i'), "m_delimiter", kZUVPlugInVarInt8, 4, kIn, "delimiter character"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc quoteParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('q', 'u', 'o', 't'), "m_quote", kZUVPlugInVarInt8, 4, kIn, "quote character"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc parseParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'a', 't', 'a'), "m_data", kZUVPlugInVarString, 8, kIn, "record data"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('l', 'e', 'n', 'g'), "m_length", kZUVPlugInVarInt32, 4, kIn, "record length"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'r', 'o', 'c'), "m_processed", kZUVPlugInVarInt32, 4, kOut,
                    "number of bytes processed"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc writeParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'i', 'l', 'e'), "m_file", kZUVPlugInVarPointer, 8, kIn,
                    "FILE pointer to the file where CSV data should be written to. FILE has to be opened for writing "
                    "in binary mode."),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'a', 't', 'a'), "m_data", kZUVPlugInVarPointer, 8, kIn,
                    "CSV Data that is intended to be written into FILE."),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('l', 'e', 'n', 'g'), "m_length", kZUVPlugInVarInt32, 4, kIn,
                    "Length of CSV Data in Bytes."),
    ZUVPLUGIN_PARAMS_END,
};
// The notifications, in the order the plug-in fills their blocks.
ZUVPlugInParamDesc nextFieldParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('r', 'e', 'c', 'n'), "m_record_no", kZUVPlugInVarInt32, 4, kIn, "record number"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'l', 'd', 'n'), "m_field_no", kZUVPlugInVarInt32, 4, kIn, "field number"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'a', 't', 'a'), "m_data", kZUVPlugInVarString, 8, kIn, "record data"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('l', 'e', 'n', 'g'), "m_length", kZUVPlugInVarInt32, 4, kIn, "field length"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc nextRecordParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('r', 'e', 'c', 'n'), "m_record_no", kZUVPlugInVarInt32, 4, kIn, "record number"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc dataFinishedParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('n', 'r', 'e', 'c'), "m_num_records", kZUVPlugInVarInt32, 4, kIn, "number of records"),
    ZUVPLUGIN_PARAMS_END,
};

// The three notifications have rows in the selector table but no route here, since the plug-in
// sends them to the observer and does not handle them itself.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
    {kCsvTableSetObserver, ownSelector},
    {kCsvTableSetDelimiter, ownSelector},
    {kCsvTableSetQuote, ownSelector},
    {kCsvTableParse, ownSelector},
    {kCsvTableWrite, ownSelector},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('D', 'B', 'A', 'S'),
    ZUV_FOURCC('C', 'S', 'V', '_'),
    0,
    4,
    sizeof(CsvTableLocals),
    {0x6F, 0x7F, 0x48, 0x3C, 0x96, 0x65, 0x11, 0xDF, 0x9C, 0xD7, 0x58, 0xB0, 0x35, 0xEF, 0x39, 0x46},
    "CsvTablePlugIn",
    "CSV database processing plugin",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kCsvTableSetObserver, "setObserver", observerParams, CsvTableObserverParams,
                  "set observer"),
    ZUVPLUGIN_ROW(kCsvTableSetDelimiter, "setDelimiter", delimiterParams, CsvTableCharacterParams,
                  "set delimiter character"),
    ZUVPLUGIN_ROW(kCsvTableSetQuote, "setQuote", quoteParams, CsvTableCharacterParams, "set quote character"),
    ZUVPLUGIN_ROW(kCsvTableParse, "parse", parseParams, CsvTableParseParams, "parse CSV data"),
    ZUVPLUGIN_ROW(kCsvTableWrite, "write", writeParams, CsvTableWriteParams, "write CSV data into a file."),
    ZUVPLUGIN_ROW(kCsvTableNextField, "nextField", nextFieldParams, CsvTableFieldParams,
                  "next field arrived"),
    ZUVPLUGIN_ROW(kCsvTableNextRecord, "nextRecord", nextRecordParams, CsvTableRecordParams,
                  "next record arrived"),
    ZUVPLUGIN_ROW(kCsvTableDataFinished, "dataFinished", dataFinishedParams, CsvTableFinishedParams,
                  "data finished"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
