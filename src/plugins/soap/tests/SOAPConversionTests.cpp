// Escaping and unescaping with their maximum sizes, printed numbers, and the
// numbers, booleans and strings read from nodes.
#include "plugins/soap/tests/SOAPTestSupport.h"

#include <cmath>
#include <limits>

namespace zuv::test {
namespace {

using Conversions = SOAPTest;

// Sizes are upper bounds reckoned at 3 bytes for each UTF-16 unit, with every entity counted by
// its length. "a&b" has 3 units, so 9, and escaping turns one unit into the five of "&amp;",
// adding 4 * 3 = 12, which makes 21.
TEST_F(Conversions, EscapedAndUnescapedSizesFlagsAndTexts) {
    struct Case {
        const char *text;
        uint32_t escapedSize;
        uint8_t toEscape;
        const char *escaped;
        uint32_t unescapedSize;
        uint8_t toUnescape;
        const char *unescaped;
    };
    // The other additions follow the same sum: 9 for "&lt;" or "&gt;" and 15 for "&apos;" or
    // "&quot;". Unescaping subtracts them: "&lt;" is 4 units, 12 - 9 = 3. Text that already holds
    // entities is escaped again, and unescaping undoes a single level, so "&amp;amp;" becomes
    // "&amp;" and not "&". An accented letter is one unit and gives 3, though it takes only 2
    // bytes in UTF-8.
    const Case cases[] = {
        {"a&b", 21, 1, "a&amp;b", 9, 0, "a&b"},
        {"", 0, 0, "", 0, 0, ""},
        {"\xC3\xA9", 3, 0, "\xC3\xA9", 3, 0, "\xC3\xA9"},
        {"it's", 27, 1, "it&apos;s", 12, 0, "it's"},
        {"it's <y> & z", 36 + 15 + 9 + 9 + 12, 1, "it&apos;s &lt;y&gt; &amp; z", 36, 0, "it's <y> & z"},
        {"\"", 18, 1, "&quot;", 3, 0, "\""},
        {"a<b", 18, 1, "a&lt;b", 9, 0, "a<b"},
        {"&lt;", 12 + 12, 1, "&amp;lt;", 3, 1, "<"},
        {"&amp;", 15 + 12, 1, "&amp;amp;", 3, 1, "&"},
        {"&lt;a&gt; &amp;amp;", 3 * 19 + 12 * 3, 1, "&amp;lt;a&amp;gt; &amp;amp;amp;", 3 * 19 - 9 - 9 - 12, 1,
         "<a> &amp;"},
        {"\xF0\x9F\x8E\xA5", 6, 0, "\xF0\x9F\x8E\xA5", 6, 0, "\xF0\x9F\x8E\xA5"}, // two UTF-16 units
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ValueHolder text{Value(c.text)};
        // Values that no case expects, so a call that returns no error but leaves its output
        // unwritten is noticed.
        uint32_t size = 99;
        uint8_t flag = 9;
        EXPECT_EQ(ZUVPlugInSOAPUtilities_maximumStrLengthForUTF8EscapedXMLString(client, text.ref, &size),
                  ZUVPLUGIN_NOERR);
        EXPECT_EQ(size, c.escapedSize);
        EXPECT_EQ(ZUVPlugInSOAPUtilities_stringContainsEntitiesToEscape(client, text.ref, &flag), ZUVPLUGIN_NOERR);
        EXPECT_EQ(flag, c.toEscape);
        ValueHolder escaped;
        ASSERT_EQ(ZUVPlugInSOAPUtilities_createStringByEscapingEntities(client, text.ref, &escaped.ref),
                  ZUVPLUGIN_NOERR);
        EXPECT_EQ(escaped.value().toString(), c.escaped);
        // The size has to hold the real result but need not match it: "a&amp;b" takes 7 bytes of
        // the 21 announced.
        EXPECT_LE(escaped.value().toString().size(), c.escapedSize);
        EXPECT_EQ(ZUVPlugInSOAPUtilities_maximumStrLengthForUTF8UnescapedXMLString(client, text.ref, &size),
                  ZUVPLUGIN_NOERR);
        EXPECT_EQ(size, c.unescapedSize);
        EXPECT_EQ(ZUVPlugInSOAPUtilities_stringContainsEntitiesToUnescape(client, text.ref, &flag), ZUVPLUGIN_NOERR);
        EXPECT_EQ(flag, c.toUnescape);
        ValueHolder unescaped;
        ASSERT_EQ(ZUVPlugInSOAPUtilities_createStringByUnescapingEntities(client, text.ref, &unescaped.ref),
                  ZUVPLUGIN_NOERR);
        EXPECT_EQ(unescaped.value().toString(), c.unescaped);
    }
    // A null string is refused with a parameter error, and the check after it shows that even this
    // refusal logs nothing.
    uint32_t size = 0;
    EXPECT_EQ(ZUVPlugInSOAPUtilities_maximumStrLengthForUTF8EscapedXMLString(client, nullptr, &size),
              ZUVPLUGIN_PARAM_ERR);
    EXPECT_TRUE(loggedMessages().empty());
}

// Hint 1 prints as a 64-bit integer and hint 0 as a double with six decimals; other hints are
// parameter errors. The length call and the print call must agree on result and length, as a
// caller sizes its buffer by the first.
TEST_F(Conversions, PrintedNumbersAndTheirLengths) {
    struct Case {
        Value number;
        int32_t hint;
        ZUVErr result;
        const char *printed;
        bool warns;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Dropping a fraction is allowed with a warning, so 2.9 gives "2" and -2.9 gives "-2", towards
    // zero. Losing magnitude is an error: 1e19 is above the largest 64-bit integer, about 9.22e18,
    // and INT64_MAX needs 63 significant bits where a double holds 53. INT64_MIN passes as an
    // integer.
    const Case cases[] = {
        {Value(42), 1, ZUVPLUGIN_NOERR, "42", false},
        {Value(-7), 1, ZUVPLUGIN_NOERR, "-7", false},
        {Value(2.9), 1, ZUVPLUGIN_NOERR, "2", true},
        {Value(-2.9), 1, ZUVPLUGIN_NOERR, "-2", true},
        {Value(1.5), 0, ZUVPLUGIN_NOERR, "1.500000", false},
        {Value(3), 0, ZUVPLUGIN_NOERR, "3.000000", false},
        {Value(INT64_MIN), 1, ZUVPLUGIN_NOERR, "-9223372036854775808", false},
        {Value(INT64_MAX), 0, ZUVPLUGIN_GENERIC_ERR, nullptr, false},
        {Value(nan), 1, ZUVPLUGIN_GENERIC_ERR, nullptr, false},
        {Value(HUGE_VAL), 1, ZUVPLUGIN_GENERIC_ERR, nullptr, false},
        {Value(1e19), 1, ZUVPLUGIN_GENERIC_ERR, nullptr, false},
        {Value("12"), 1, ZUVPLUGIN_GENERIC_ERR, nullptr, false},
        {Value(1), 2, ZUVPLUGIN_PARAM_ERR, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number.isString() ? c.number.toString() : std::to_string(c.number.toReal()));
        // Emptied for each case, because the checks below count the messages of just the two calls
        // that follow.
        loggedMessages().clear();
        ValueHolder number{c.number};
        uint32_t length = 0;
        char buffer[64] = {};
        EXPECT_EQ(ZUVPlugInSOAPUtilities_strLengthForCFNumber(client, number.ref, c.hint, &length), c.result);
        EXPECT_EQ(ZUVPlugInSOAPUtilities_printCFNumberToStr(client, number.ref, c.hint, buffer), c.result);
        // A null printed text marks a case that must fail, so buffer and length are not looked at
        // then.
        if (c.printed) {
            EXPECT_STREQ(buffer, c.printed);
            // The length leaves out the terminating zero: "42" gives 2, and the buffer needs one
            // byte more.
            EXPECT_EQ(length, strlen(c.printed));
        }
        // The value appears in the warning as std::to_string writes it, so 2.9 reads '2.900000'.
        // The text is built for each case, and for those that should not warn the check is that it
        // is absent.
        const std::string warning = "Input was given as float-like value '" +
                                    (std::isfinite(c.number.toReal()) ? std::to_string(c.number.toReal()) : "") +
                                    "', but had to truncate it to int.";
        EXPECT_EQ(wasLogged(4, warning), c.warns);
        if (c.result != ZUVPLUGIN_NOERR) {
            // Picks the context by hint, since each hint has its own wording for a failed
            // conversion.
            const char *context = c.hint == 2 ? "Unexpected CFNumber hint."
                                  : c.hint == 1
                                      ? "Could not losslessly convert CFNumber to SInt64, even though it is not a "
                                        "float-like."
                                      : "Could not losslessly convert CFNumber to Float64.";
            ASSERT_EQ(loggedMessages().size(), 2u); // one report per call
            for (const auto &m : loggedMessages()) {
                EXPECT_EQ(m.level, 3);
                // rfind with position 0 tests for a prefix. The number is 3 for the unknown hint
                // and 2005 for a conversion that fails.
                EXPECT_EQ(m.text.rfind(c.hint == 2 ? "Encountered error (code 3)" : "Encountered error (code 2005)", 0),
                          0u);
                // The context must be the last thing in the message before its line end, hence the
                // extra 1 in the offset.
                EXPECT_EQ(m.text.substr(m.text.size() - strlen(context) - 1), std::string(context) + "\n");
            }
        }
    }
}

// Numbers are read leniently and booleans strictly: " 42 " is accepted as a number, while " 1" is
// refused as a boolean.
TEST_F(Conversions, NumbersBooleansAndStringsFromNodes) {
    struct NumberCase {
        const char *text;
        int32_t hint;
        Value expected;
    };
    // Text that is no number, has trailing characters or does not fit 64 bits still returns no
    // error, with INT64_MIN as the value. A caller asking for an integer has to compare against
    // that value, as the return code does not tell.
    const NumberCase numbers[] = {
        {"12.7", 1, Value(12)},      {"-3.9", 1, Value(-3)},   {" 42 ", 1, Value(42)},
        {"2.5", 0, Value(2.5)},      {"abc", 1, Value(INT64_MIN)}, {"1x", 1, Value(INT64_MIN)},
        {"99999999999999999999999", 1, Value(INT64_MIN)},
    };
    for (const NumberCase &c : numbers) {
        SCOPED_TRACE(c.text);
        ValueHolder number;
        ASSERT_EQ(ZUVPlugInSOAPUtilities_CreateCFNumberFromXMLNode(client, c.hint, root(std::string("<n>") + c.text +
                                                                                        "</n>"),
                                                                   &number.ref),
                  ZUVPLUGIN_NOERR);
        EXPECT_EQ(number.value(), c.expected);
    }
    ValueHolder none;
    // An unknown hint is a generic error here, unlike the parameter error of the print calls, and
    // no value is handed back.
    EXPECT_EQ(ZUVPlugInSOAPUtilities_CreateCFNumberFromXMLNode(client, 3, root("<n>1</n>"), &none.ref),
              ZUVPLUGIN_GENERIC_ERR);
    EXPECT_EQ(none.ref, nullptr);

    struct BoolCase {
        const char *text;
        ZUVErr result;
        bool value;
    };
    // The zeros are ZUVPLUGIN_NOERR. Words count in the listed capital and small spellings, "1"
    // and "0" count too, and blanks or empty content are errors.
    const BoolCase booleans[] = {{"TRUE", 0, true},  {"true", 0, true},   {"1", 0, true},
                                 {"False", 0, false}, {"0", 0, false},    {"yes", ZUVPLUGIN_GENERIC_ERR, false},
                                 {" 1", ZUVPLUGIN_GENERIC_ERR, false},    {"", ZUVPLUGIN_GENERIC_ERR, false}};
    for (const BoolCase &c : booleans) {
        SCOPED_TRACE(c.text);
        loggedMessages().clear();
        ValueHolder b;
        EXPECT_EQ(ZUVPlugInSOAPUtilities_CreateCFBooleanFromXMLNode(client, root(std::string("<b>") + c.text + "</b>"),
                                                                    &b.ref),
                  c.result);
        if (c.result == ZUVPLUGIN_NOERR) {
            ASSERT_TRUE(b.value().isBool());
            EXPECT_EQ(b.value().toBool(), c.value);
        } else {
            // The refused text is quoted unchanged in the message, including a leading blank or
            // nothing between the quotes.
            EXPECT_TRUE(wasLogged(3, std::string("Unexpected: Cannot convert content value '") + c.text +
                                         "' to CFBoolean."));
        }
    }

    // The two flags after the node choose the form: the first asks for the element with its tags
    // instead of its text, the second for entities to be resolved.
    xmlNodePtr item = root("<item xmlns:x=\"urn:x\"><x:a>a &amp; b</x:a><c>&lt;d&gt;</c></item>");
    ValueHolder flat, tree, treeUnescaped;
    EXPECT_EQ(ZUVPlugInSOAPUtilities_CreateCFStringFromXMLNode(client, xmlFirstElementChild(item), 0, 1, &flat.ref),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(flat.value().toString(), "a & b");
    EXPECT_EQ(ZUVPlugInSOAPUtilities_CreateCFStringFromXMLNode(client, xmlLastElementChild(item), 1, 0, &tree.ref),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(tree.value().toString(), "<c>&lt;d&gt;</c>");
    EXPECT_EQ(ZUVPlugInSOAPUtilities_CreateCFStringFromXMLNode(client, xmlLastElementChild(item), 1, 1,
                                                               &treeUnescaped.ref),
              ZUVPLUGIN_NOERR);
    // Resolving entities in a serialized element turns "&lt;d&gt;" into a bare "<d>" with no end
    // tag, so this result can no longer be parsed as XML. Leave the second flag 0 when the string
    // is to be parsed again.
    EXPECT_EQ(treeUnescaped.value().toString(), "<c><d></c>");
}

} // namespace
} // namespace zuv::test
