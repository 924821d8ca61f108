// The delimited-text tokenizer on small texts: each case lists the rows the
// delegate gets, written "n:<column><column>" and joined by ";".
#include "model/ZUVTextFileReader.h"

#include <gtest/gtest.h>

namespace {

class Rows : public ZUVTextFileReaderDelegate {
  public:
    void textFileReaderFoundRow(ZUVTextFileReader &, int32_t row,
                                const std::vector<std::u16string> &columns) override {
        if (!text.empty()) text += u";";
        for (char c : std::to_string(row))
            text += char16_t(c);
        text += u":";
        for (const std::u16string &column : columns)
            text += u"<" + column + u">";
    }
    std::u16string text;
};

std::u16string parse(const std::u16string &text, char16_t delimiter, char16_t quote) {
    Rows rows;
    ZUVTextFileReader().parseString(text, delimiter, quote, rows);
    return rows.text;
}

} // namespace

TEST(ZUVTextFileReader, RowsOfSmallTexts) {
    const struct {
        const char16_t *text;
        char16_t delimiter, quote;
        const char16_t *rows;
    } cases[] = {
        // A quoted field holding the delimiter stays one column; a doubled quote gives one.
        {u"\"a,b\",c\n", u',', u'"', u"0:<a,b><c>"},
        {u"\"say \"\"hi\"\"\",x", u',', u'"', u"0:<say \"hi\"><x>"},
        {u"\"\",x", u',', u'"', u"0:<\"><x>"},
        // Quotes off: quote characters are text, tab delimited.
        {u"\"a\"\t\"b,c\"\n", u'\t', 0, u"0:<\"a\"><\"b,c\">"},
        // CR LF line ends and blank lines give no empty rows.
        {u"a,b\r\n\r\n\nc,d\r\n", u',', u'"', u"0:<a><b>;1:<c><d>"},
        {u"a\r\rb", u',', u'"', u"0:<a>;1:<b>"},
        // A line end inside quotes is text.
        {u"\"one\r\ntwo\",3\n", u',', u'"', u"0:<one\r\ntwo><3>"},
        // A text that begins with a line end delivers an empty row 0.
        {u"\r\na,b\n", u',', u'"', u"0:;1:<a><b>"},
        // A last line without a line end only when it has a column.
        {u"a\nb", u',', u'"', u"0:<a>;1:<b>"},
        {u"a\n\"\"", u',', 0, u"0:<a>;1:<\"\">"},
        {u"a\n,", u',', u'"', u"0:<a>;1:<>"},
        {u"a\n", u',', u'"', u"0:<a>"},
        {u"", u',', u'"', u""},
        // A trailing delimiter gives no empty last column, an inner empty field does.
        {u"a,b,\n", u',', u'"', u"0:<a><b>"},
        {u"a,,b\n", u',', u'"', u"0:<a><><b>"},
        {u"a\n,\nb\n", u',', u'"', u"0:<a>;1:<>;2:<b>"},
        {u"x|y:z\n", u'|', u'"', u"0:<x><y:z>"},
        // Beyond the basic plane the code units pass through.
        {u"\u0416\U0001F600;b", u';', u'"', u"0:<\u0416\U0001F600><b>"},
    };
    for (const auto &each : cases) {
        const std::u16string rows = parse(each.text, each.delimiter, each.quote);
        EXPECT_TRUE(rows == each.rows) << "case " << (&each - cases);
    }
}
