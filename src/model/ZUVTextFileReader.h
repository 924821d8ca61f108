// ZUVTextFileReader: a small tokenizer of delimited text (comma, tab, colon,
// semicolon or pipe separated), as playlists kept by other systems come. It
// works on 16-bit code units and hands each row to its delegate.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ZUVTextFileReader;

class ZUV_EXPORT ZUVTextFileReaderDelegate {
  public:
    virtual ~ZUVTextFileReaderDelegate() = default;
    // row: 0-based count of the rows delivered. The columns are reused for the
    // next row; a delegate that keeps them copies them.
    virtual void textFileReaderFoundRow(ZUVTextFileReader &reader, int32_t row,
                                        const std::vector<std::u16string> &columns) = 0;
};

class ZUV_EXPORT ZUVTextFileReader {
  public:
    // Parses the whole text, calling the delegate once per row. quote: the
    // quote character, or 0 for none. A line end (LF or CR) outside quotes
    // ends a row and the line ends after it are skipped, so blank lines give
    // no rows; only a text that begins with a line end delivers an empty row.
    // A trailing delimiter gives no empty last column; an empty field inside
    // the row does.
    void parseString(std::u16string_view text, char16_t delimiter, char16_t quote,
                     ZUVTextFileReaderDelegate &delegate);
};
