// Feeds arbitrary bytes (read as 16-bit code units, with the delimiter and
// quote taken from the first bytes) through the delimited-text tokenizer:
// the parse must end, and no row may hold more code units than the text.
#include "model/ZUVTextFileReader.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

class Checker : public ZUVTextFileReaderDelegate {
  public:
    explicit Checker(size_t limit) : limit_(limit) {}
    void textFileReaderFoundRow(ZUVTextFileReader &, int32_t row,
                                const std::vector<std::u16string> &columns) override {
        size_t units = 0;
        for (const std::u16string &column : columns)
            units += column.size();
        if (units > limit_ || row != expected_++) abort();
    }

  private:
    size_t limit_;
    int32_t expected_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    static const char16_t delimiters[] = {u',', u'\t', u':', u';', u'|'};
    const char16_t delimiter = delimiters[data[0] % 5];
    const char16_t quote = (data[0] & 0x80) ? 0 : u'"';
    std::u16string text((size - 1) / 2, u'\0');
    memcpy(text.data(), data + 1, text.size() * 2);
    // The same bytes as single units too: the byte-wide encodings arrive so.
    std::u16string narrow(data + 1, data + size);
    for (const std::u16string &each : {text, narrow}) {
        Checker checker(each.size());
        ZUVTextFileReader().parseString(each, delimiter, quote, checker);
    }
    return 0;
}
