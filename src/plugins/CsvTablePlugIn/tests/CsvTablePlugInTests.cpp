// The CsvTablePlugIn bundle through the plug-in engine, with a recording
// observer instance receiving its notifications.
#include "plugins/CsvTablePlugIn/CsvTablePlugIn.h"
#include "plugins/common/tests/observer/RecordingObserverTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace zuv::test;

namespace {

// One notification as the observer saw it: selector, then the numbers and
// the text of its block.
struct Notification {
    uint32_t selector;
    int32_t record, field; // 'csvf': record index, field number; 'csvr'/'csvx': record count in record
    std::string text;
    int32_t length;
    // Compares text and length separately, so a wrong length is caught even when the text matches.
    bool operator==(const Notification &) const = default;
};
// Lets gtest print readable differences. The selector is split from its top byte down, so a field
// notification shows as csvf and not as a number.
std::ostream &operator<<(std::ostream &out, const Notification &n) {
    const char code[5] = {char(n.selector >> 24), char(n.selector >> 16), char(n.selector >> 8), char(n.selector), 0};
    return out << code << " (" << n.record << ", " << n.field << ", \"" << n.text << "\", " << n.length << ")";
}
// Takes the expected length from the text, which pins down that the terminator is not counted.
Notification field(int32_t record, int32_t number, const std::string &text) {
    return {kCsvTableNextField, record, number, text, int32_t(text.size())};
}
Notification recordDone(int32_t count) { return {kCsvTableNextRecord, count, 0, "", 0}; }
Notification finished(int32_t count) { return {kCsvTableDataFinished, count, 0, "", 0}; }

class CsvTable : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        // The recording observer is installed first, because newRecordingObserver below needs it
        // in the same engine that runs the plug-in under test.
        installRecordingObserver(engine);
        loadInstance({"CsvTablePlugIn"}, "CsvTablePlugIn");
        observer = newRecordingObserver(&engine.engine);
        ASSERT_NE(observer, nullptr);
    }

    void setObserver(ZUVPlugInEntry *entry) {
        SelectorBlock<CsvTableObserverParams> b;
        b.p.m_observer = entry;
        ASSERT_EQ(call(kCsvTableSetObserver, b), ZUVPLUGIN_NOERR);
    }
    void setCharacter(uint32_t selector, int32_t character) {
        SelectorBlock<CsvTableCharacterParams> b;
        b.p.m_character = character;
        ASSERT_EQ(call(selector, b), ZUVPLUGIN_NOERR);
    }
    // Parses the text; the bytes processed.
    int32_t parse(const std::string &text) {
        SelectorBlock<CsvTableParseParams> b;
        // The output starts at -1, a count that no parse gives, so a plug-in that never wrote
        // m_processed would be noticed.
        b.p = {text.data(), int32_t(text.size()), -1};
        EXPECT_EQ(call(kCsvTableParse, b), ZUVPLUGIN_NOERR);
        return copyOf(b.p.m_processed);
    }
    // What the observer heard since the last look, and from whom.
    std::vector<Notification> heard() {
        std::vector<Notification> out;
        for (const RecordedCall &c : observer->calls) {
            EXPECT_EQ(c.caller, instance);
            // Offsets 0, 4 and 16 are the record, field and length of CsvTableFieldParams. The
            // pointer at offset 8 is no longer valid by now, so the text comes from the copy
            // recorded during the call.
            if (c.selector == kCsvTableNextField) {
                out.push_back({c.selector, c.param<int32_t>(0), c.param<int32_t>(4), c.texts.at(0),
                               c.param<int32_t>(16)});
            } else {
                // Record and end notifications both carry a single 32-bit count at offset 0.
                out.push_back({c.selector, c.param<int32_t>(0), 0, "", 0});
            }
        }
        // Emptied so that the next look holds only the calls of the next parse.
        observer->calls.clear();
        return out;
    }
    ZUVErr write(FILE *file, const std::string &data) {
        SelectorBlock<CsvTableWriteParams> b;
        b.p = {file, data.data(), int32_t(data.size())};
        return call(kCsvTableWrite, b);
    }

    RecordingLog *observer = nullptr;
    TempFolder files;
};

TEST_F(CsvTable, DescribesItselfWithItsBlockSizes) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "CsvTablePlugIn", &plugIn), ZUVPLUGIN_NOERR);
    expectIdentity(&engine.engine, plugIn,
                   {"CsvTablePlugIn", "CSV database processing plugin", ZUV_FOURCC('D', 'B', 'A', 'S'),
                    ZUV_FOURCC('C', 'S', 'V', '_'), 4, uint32_t(sizeof(CsvTableLocals)),
                    "6F7F483C-9665-11DF-9CD7-58B035EF3946"},
                   {{kCsvTableSetObserver, 8},
                    {kCsvTableSetDelimiter, 4},
                    {kCsvTableSetQuote, 4},
                    {kCsvTableParse, 16},
                    {kCsvTableWrite, 20},
                    {kCsvTableNextField, 20},
                    {kCsvTableNextRecord, 4},
                    {kCsvTableDataFinished, 4}});
    // The field notification's row lists its parameters in the order the block carries them.
    uint32_t row = 0;
    ASSERT_EQ(ZUVPlugInEngine_findSelector(plugIn, kCsvTableNextField, &row), ZUVPLUGIN_NOERR);
    const ZUVPlugInParamDesc *p = plugIn->m_selectorTable[row].m_params;
    std::vector<std::string> names;
    // The entry with type 0 closes the table and ends the walk.
    for (; p->m_type; ++p)
        names.emplace_back(copyOf(p->m_name));
    EXPECT_EQ(names, (std::vector<std::string>{"m_record_no", "m_field_no", "m_data", "m_length"}));
}

TEST_F(CsvTable, ReportsFieldsRecordsAndTheEndInOrder) {
    setObserver(observer->instance);
    // All five bytes are consumed although the last record has no line end; that record is
    // completed only when parse finishes the parser.
    EXPECT_EQ(parse("a,b\nc"), 5);
    EXPECT_EQ(heard(), (std::vector<Notification>{field(0, 1, "a"), field(0, 2, "b"), recordDone(1), field(1, 1, "c"),
                                                  recordDone(2), finished(2)}));
}

TEST_F(CsvTable, FieldsComeUnquotedAndZeroTerminatedWithTheirLengths) {
    setObserver(observer->instance);
    // The count covers quotes, delimiters and both line end bytes: 6 + 2 + 5 + 2 = 15. The
    // carriage return ends the record and the line feed after it adds no empty one.
    EXPECT_EQ(parse("\"x\"\"y\",,\"p,q\"\r\n"), 15);
    EXPECT_EQ(heard(), (std::vector<Notification>{field(0, 1, "x\"y"), field(0, 2, ""), field(0, 3, "p,q"),
                                                  recordDone(1), finished(1)}));
}

TEST_F(CsvTable, EachBufferIsAParseOfItsOwn) {
    setObserver(observer->instance);
    // There is no line end here on purpose. If the parser kept its state, the open field b would
    // join the next buffer's c, and the counters would go on from the first parse.
    parse("a,b");
    EXPECT_EQ(heard(), (std::vector<Notification>{field(0, 1, "a"), field(0, 2, "b"), recordDone(1), finished(1)}));
    parse("c\n");
    EXPECT_EQ(heard(), (std::vector<Notification>{field(0, 1, "c"), recordDone(1), finished(1)}));
}

TEST_F(CsvTable, DelimiterAndQuoteSettingsLastAndZeroKeepsThem) {
    setObserver(observer->instance);
    setCharacter(kCsvTableSetDelimiter, ';');
    parse("x;y");
    EXPECT_EQ(heard(), (std::vector<Notification>{field(0, 1, "x"), field(0, 2, "y"), recordDone(1), finished(1)}));
    // Storing 0 only stops parse from setting a delimiter again. The parser still has the
    // semicolon from the parse before, so the comma in "y,z" is plain text.
    setCharacter(kCsvTableSetDelimiter, 0);
    parse("x;y,z");
    EXPECT_EQ(heard(), (std::vector<Notification>{field(0, 1, "x"), field(0, 2, "y,z"), recordDone(1), finished(1)}));

    // 0x100 | 0x27 is 0x127, which is cut down to 0x27, the apostrophe. The semicolon is still the
    // delimiter, so the one inside the quotes shows that the new quote character works.
    setCharacter(kCsvTableSetQuote, 0x100 | '\''); // only the low byte counts
    parse("'a;b';c");
    EXPECT_EQ(heard(), (std::vector<Notification>{field(0, 1, "a;b"), field(0, 2, "c"), recordDone(1), finished(1)}));
}

TEST_F(CsvTable, ParsesWithoutAnObserverAndRefusesABadLength) {
    // Without an observer the text is still parsed to its end, so all 8 bytes are reported.
    EXPECT_EQ(parse("a,b\nc,d\n"), 8);
    EXPECT_TRUE(observer->calls.empty());

    SelectorBlock<CsvTableParseParams> negative;
    // A valid pointer with a negative length, then a null pointer with a positive one: each half
    // of the check is tried on its own.
    negative.p = {"a", -1, 0};
    EXPECT_EQ(call(kCsvTableParse, negative), ZUVPLUGIN_PARAM_ERR);
    SelectorBlock<CsvTableParseParams> noData;
    noData.p = {nullptr, 3, 0};
    EXPECT_EQ(call(kCsvTableParse, noData), ZUVPLUGIN_PARAM_ERR);
}

TEST_F(CsvTable, WritesOneQuotedFieldAndReportsAFailingWrite) {
    const std::string path = files.file("out.csv");
    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(write(out, "a\"b,c"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(write(out, ""), ZUVPLUGIN_NOERR);
    std::fclose(out);
    // The inner quote is doubled and the comma stays as it is. The last two quotes are the empty
    // field, which follows directly because write puts no delimiter between fields.
    EXPECT_EQ(readFile(path), "\"a\"\"b,c\"\"\"");

    struct Case {
        const char *name;
        FILE *file;
    };
    // A stream opened for reading makes libcsv's first output fail, while the null stream is
    // refused before libcsv is called. Both reach the caller as the same error.
    FILE *readOnly = std::fopen(path.c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    for (const Case &c : {Case{"stream that refuses writes", readOnly}, Case{"no stream", nullptr}})
        EXPECT_EQ(write(c.file, "x"), ZUVPLUGIN_PARAM_ERR) << c.name;
    std::fclose(readOnly);
    // Neither failed write changed the file.
    EXPECT_EQ(readFile(path), "\"a\"\"b,c\"\"\"");
}

} // namespace
