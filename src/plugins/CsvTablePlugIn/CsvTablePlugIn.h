// What hosts of the "CsvTablePlugIn" plug-in pass and receive: its selectors,
// their parameter records, the notifications its observer gets and the
// instance's locals. The plug-in parses CSV text with libcsv and reports it
// field by field and record by record to an observer plug-in instance.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <csv.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum : uint32_t {
    kCsvTableSetObserver = ZUV_FOURCC('o', 'c', 's', 'v'),
    kCsvTableSetDelimiter = ZUV_FOURCC('d', 'c', 's', 'v'),
    kCsvTableSetQuote = ZUV_FOURCC('q', 'c', 's', 'v'),
    kCsvTableParse = ZUV_FOURCC('p', 'c', 's', 'v'),
    kCsvTableWrite = ZUV_FOURCC('w', 'r', 'i', 't'),
    // sent to the observer
    kCsvTableNextField = ZUV_FOURCC('c', 's', 'v', 'f'),
    kCsvTableNextRecord = ZUV_FOURCC('c', 's', 'v', 'r'),
    kCsvTableDataFinished = ZUV_FOURCC('c', 's', 'v', 'x'),
};

#pragma pack(push, 1)
// Parameter records, after the 12-byte block header.
struct CsvTableObserverParams {
    ZUVPlugInEntry *m_observer;
};
// Only the low byte counts; 0 leaves the parser's character as it is.
struct CsvTableCharacterParams {
    int32_t m_character;
};
struct CsvTableParseParams {
    const char *m_data;
    int32_t m_length;
    int32_t m_processed; // out
};
struct CsvTableWriteParams {
    FILE *m_file; // open for writing in binary mode
    const void *m_data;
    int32_t m_length;
};
// The notifications.
struct CsvTableFieldParams {
    int32_t m_record_no; // 0-based index of the record the field belongs to
    int32_t m_field_no;  // 1-based
    const char *m_data;  // zero-terminated; valid during the call only
    int32_t m_length;    // bytes, terminator not counted
};
struct CsvTableRecordParams {
    int32_t m_record_no; // records completed so far
};
struct CsvTableFinishedParams {
    int32_t m_num_records;
};
#pragma pack(pop)

// The instance's locals.
struct CsvTableLocals {
    ZUVPlugInEntry *observer;
    struct csv_parser parser;
    int32_t recordCount;
    int32_t fieldNumber;
    uint8_t delimiter; // 0: the parser's
    uint8_t quote;     // 0: the parser's
};

static_assert(sizeof(CsvTableObserverParams) == 8 && sizeof(CsvTableCharacterParams) == 4);
static_assert(sizeof(CsvTableParseParams) == 16 && offsetof(CsvTableParseParams, m_processed) == 12);
static_assert(sizeof(CsvTableWriteParams) == 20 && offsetof(CsvTableWriteParams, m_length) == 16);
static_assert(sizeof(CsvTableFieldParams) == 20 && offsetof(CsvTableFieldParams, m_data) == 8 &&
              offsetof(CsvTableFieldParams, m_length) == 16);
static_assert(sizeof(CsvTableRecordParams) == 4 && sizeof(CsvTableFinishedParams) == 4);
static_assert(sizeof(struct csv_parser) == 96);
static_assert(sizeof(CsvTableLocals) == 120 && offsetof(CsvTableLocals, parser) == 8 &&
              offsetof(CsvTableLocals, recordCount) == 104 && offsetof(CsvTableLocals, delimiter) == 112);
