/*
 * Splits the text in one pass over its code units, collecting a field and a row that are cleared
 * and used again after the delegate has seen them.
 */
#include "model/ZUVTextFileReader.h"

void ZUVTextFileReader::parseString(std::u16string_view text, char16_t delimiter, char16_t quote,
                                    ZUVTextFileReaderDelegate &delegate) {
    std::u16string field;
    std::vector<std::u16string> row;
    int32_t rowNumber = 0;
    bool inQuotes = false;
    const auto isLineEnd = [](char16_t c) { return c == u'\n' || c == u'\r'; };
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (!inQuotes && c == delimiter) {
            row.push_back(field);
            field.clear();
            ++i;
        } else if (quote != 0 && c == quote) {
            // A doubled quote is one quote character, inside quotes or not.
            if (i + 1 < text.size() && text[i + 1] == quote) {
                // With a double quote as quote character, the six units "a""b" give the field a"b.
                field.push_back(quote);
                i += 2;
            } else {
                inQuotes = !inQuotes;
                ++i;
            }
        } else if (!inQuotes && isLineEnd(c)) {
            if (!field.empty()) row.push_back(field);
            delegate.textFileReaderFoundRow(*this, rowNumber++, row);
            row.clear();
            field.clear();
            // Skipping the whole run makes CR LF one line end; otherwise the LF would deliver a
            // second, empty row.
            while (i < text.size() && isLineEnd(text[i]))
                ++i;
        } else {
            field.push_back(c);
            ++i;
        }
    }
    // The last row has no line end to deliver it, so what is left over goes out here.
    if (!field.empty()) row.push_back(field);
    if (!row.empty()) delegate.textFileReaderFoundRow(*this, rowNumber, row);
}
