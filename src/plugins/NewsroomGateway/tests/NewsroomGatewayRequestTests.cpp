// Request marshalling: counts and texts per value kind, nil forms, plurals,
// the roMetadataReplace request, the report chain, and refused input.
#include "plugins/NewsroomGateway/tests/NewsroomGatewayTestSupport.h"

namespace zuv::test {
namespace {

// Checks the two passes of request marshalling on single handlers and on one whole request: the
// count the preflight adds up, the text the assembly writes, and the errors both leave in the log.
// Most cases go through marshal() or request(), which hand back both codes, the total and the
// text; a few call the handlers directly to see a partly written buffer or a total after a
// failure. Totals are compared exactly, although they are upper bounds of the text, so a change in
// the counting shows even when the text stays the same. The two constants here are the codes
// expected in the log, beside the codes the handlers return.
constexpr int kParam = 3, kGeneric = 0x7d5;

TEST_F(Marshalling, ElementsAreCountedAndWrittenByKind) {
    struct Case {
        const char *name;
        HandlerPair pair;
        Value parent;
        uint32_t counted;
        std::string written;
    };
    // A string is escaped first and then counted at three bytes per character: "a&b" becomes the
    // seven characters a&amp;b, hence 21 between tags of 11 and 12. A number is counted by its
    // digits, 15 + 2 + 16 = 33. A nil form counts 80 plus the local name, 85 for mosID and 95 for
    // the longer header name.
    const Case cases[] = {
        {"int", NGW_PAIR(messageID_None_int), dict({{"messageID", 42}}), 33,
         "<ns1:messageID>42</ns1:messageID>"},
        {"nil", NGW_PAIR(mosID_None_string), dict({{"mosID", Value()}}), 85, nilForm("ns1:mosID")},
        {"escaped", NGW_PAIR(mosID_None_string), dict({{"mosID", "a&b"}}), 11 + 21 + 12,
         "<ns1:mosID>a&amp;b</ns1:mosID>"},
        {"two bytes", NGW_PAIR(mosID_None_string), dict({{"mosID", "\xC3\xA9"}}), 26,
         "<ns1:mosID>\xC3\xA9</ns1:mosID>"},
        {"only escapes", NGW_PAIR(mosID_None_string), dict({{"mosID", "\"\"&&&"}}), 11 + 3 * 27 + 12,
         "<ns1:mosID>&quot;&quot;&amp;&amp;&amp;</ns1:mosID>"},
        {"empty", NGW_PAIR(mosID_None_string), dict({{"mosID", ""}}), 23, "<ns1:mosID></ns1:mosID>"},
        {"complex nil", NGW_PAIR(mosHeader_input_ns1_mosHeader_type), dict({{"mosHeader_input", Value()}}),
         95, nilForm("ns1:mosHeader_input")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loggedMessages().clear();
        const Marshalled m = marshal(c.pair, c.parent);
        EXPECT_EQ(m.preflight, ZUVPLUGIN_NOERR);
        EXPECT_EQ(m.assembly, ZUVPLUGIN_NOERR);
        EXPECT_EQ(m.total, c.counted);
        EXPECT_EQ(m.text, c.written);
        // The whole log must be empty, so a warning would fail the case too, not just an error.
        EXPECT_TRUE(loggedMessages().empty());
    }
    // Together with the 85 counted above this shows the slack of a nil form, four bytes. The
    // escaped text below has 30 bytes against 44 counted, two spare bytes for each of its seven
    // characters.
    EXPECT_EQ(nilForm("ns1:mosID").size(), 81u);
    EXPECT_EQ(std::string("<ns1:mosID>a&amp;b</ns1:mosID>").size(), 30u);
}

TEST_F(Marshalling, AFloatingPointNumberIsTruncatedWithOneWarningPerPass) {
    // The fraction is cut off, not rounded, so 2.9 becomes 2, and the count has room for one
    // digit: 31 bytes of tags and 1.
    const Marshalled m = marshal(NGW_PAIR(messageID_None_int), dict({{"messageID", 2.9}}));
    EXPECT_EQ(m.assembly, ZUVPLUGIN_NOERR);
    EXPECT_EQ(m.total, 32u);
    EXPECT_EQ(m.text, "<ns1:messageID>2</ns1:messageID>");
    // Preflight and assembly each convert the number for themselves, so the same warning comes
    // twice for one request.
    ASSERT_EQ(loggedMessages().size(), 2u);
    for (const auto &message : loggedMessages()) {
        EXPECT_EQ(message.level, 4);
        EXPECT_EQ(message.text,
                  "Input was given as float-like value '2.900000', but had to truncate it to int.");
    }
}

TEST_F(Marshalling, OptionalityDecidesAboutAbsenceOnly) {
    const HandlerPair channel = NGW_PAIR(roChannel_None_string);
    // The last argument is the optional flag. With it, a missing key is a success that counts
    // nothing, writes nothing and logs nothing.
    Marshalled absent = marshal(channel, dict({}), 1);
    EXPECT_EQ(absent.preflight, ZUVPLUGIN_NOERR);
    EXPECT_EQ(absent.total, 0u);
    EXPECT_EQ(absent.text, "");
    EXPECT_TRUE(loggedMessages().empty());

    // The flag is still set, yet null fails: a key that is present has to hold a valid value, and
    // this element does not accept nil.
    Marshalled null = marshal(channel, dict({{"roChannel", Value()}}), 1);
    EXPECT_EQ(null.preflight, ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(loggedErrors(),
              (std::vector<LoggedError>{{kParam, "Parameter 'roChannel' is of type CFNull unexpectedly."}}));
}

TEST_F(Marshalling, ExternalMetadataItems) {
    const HandlerPair wrapper = NGW_PAIR(mosExternalMetadata_ns1_ArrayOfMosExternalMetadata_type);
    const std::string open = "<ns1:mosExternalMetadata>", close = "</ns1:mosExternalMetadata>";
    const Value block =
        dict({{"mosScope", "PLAYLIST"}, {"mosSchema", "http://x/s"}, {"mosPayload", "<a>1</a>"}});
    // The payload is markup in the input but text in the request, so its angle brackets arrive as
    // entities and do not become elements.
    const std::string blockText =
        "<ns1:mosExternalMetadata_type><ns1:mosScope>PLAYLIST</ns1:mosScope>"
        "<ns1:mosSchema>http://x/s</ns1:mosSchema><ns1:mosPayload>&lt;a&gt;1&lt;/a&gt;"
        "</ns1:mosPayload></ns1:mosExternalMetadata_type>";
    struct Case {
        const char *name;
        Value items;
        std::string written;
    };
    // The second case puts null under the item's name without "Array". That key is not the one
    // looked up, so it is ignored and the wrapper stays empty, just as with no key or with an
    // empty array.
    const Case cases[] = {
        {"absent", dict({}), open + close},
        {"key without Array", dict({{"mosExternalMetadata_type", Value()}}), open + close},
        {"empty array", dict({{"mosExternalMetadata_typeArray", array({})}}), open + close},
        {"nil then a block", dict({{"mosExternalMetadata_typeArray", array({Value(), block})}}),
         open + nilForm("ns1:mosExternalMetadata_type") + blockText + close},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Marshalled m = marshal(wrapper, dict({{"mosExternalMetadata", c.items}}));
        EXPECT_EQ(m.assembly, ZUVPLUGIN_NOERR);
        EXPECT_EQ(m.text, c.written);
    }
    // The log is not cleared inside the loop, so this one check covers all the cases above.
    EXPECT_TRUE(loggedErrors().empty());

    // Null under the key that is looked up is an error, in contrast to an absent key. The first
    // message names the item and the second adds the wrapper as its scope.
    const Marshalled null =
        marshal(wrapper, dict({{"mosExternalMetadata", dict({{"mosExternalMetadata_typeArray", Value()}})}}));
    EXPECT_EQ(null.preflight, ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(loggedErrors(),
              (std::vector<LoggedError>{
                  {kParam, "Parameter 'mosExternalMetadata_type' was expected to be of type CFArray since "
                           "it's a plural type."},
                  {kParam,
                   "Handling request preflight for element 'mosExternalMetadata_type' failed. Parent Scope: "
                   "'mosExternalMetadata'."}}));

    // An item's children are scoped by the plural's key; the items before the failing one stay written.
    loggedMessages().clear();
    ValueHolder input{dict({{"mosExternalMetadata", dict({{"mosExternalMetadata_typeArray",
                                                           array({block, dict({{"mosScope", "S"}})})}})}})};
    // The assembly is called without a preflight, which would have refused this input, so the
    // buffer has a fixed size well above the text of both items.
    std::vector<char> buffer(4096, '\0');
    EXPECT_EQ(wrapper.assembly(client, input.ref, 0, buffer.data()), ZUVPLUGIN_PARAM_ERR);
    // The first item is complete, while the second stops after mosScope, where mosSchema is
    // missing. What is in the buffer after a failure is therefore a fragment and not a request.
    EXPECT_EQ(std::string(buffer.data()),
              open + blockText + "<ns1:mosExternalMetadata_type><ns1:mosScope>S</ns1:mosScope>");
    EXPECT_EQ(
        loggedErrors(),
        (std::vector<LoggedError>{
            {kParam, "Missing input 'mosSchema' (non-optional element)."},
            {kParam, "Handling request assembly for element 'mosSchema' failed. Parent Scope: "
                     "'mosExternalMetadata_typeArray'."},
            {kParam, "Handling request assembly for element 'mosExternalMetadata_type' failed. Parent Scope: "
                     "'mosExternalMetadata'."}}));
}

TEST_F(Marshalling, TheRoMetadataReplaceRequest) {
    // The argument is optional, so an empty dictionary gives just the two tags, 2 * 17 + 13 = 47
    // bytes, and the count is exact because there is no text or nil form to estimate.
    const Marshalled smallest = request(dict({{"roMetadataReplace", dict({})}}));
    EXPECT_EQ(smallest.assembly, ZUVPLUGIN_NOERR);
    EXPECT_EQ(smallest.text, "<ns7:roMetadataReplace></ns7:roMetadataReplace>");
    EXPECT_EQ(smallest.total, 47u);

    const Marshalled full = request(fullRequest());
    EXPECT_EQ(full.assembly, ZUVPLUGIN_NOERR);
    EXPECT_EQ(full.text, kFullRequestText);
    EXPECT_EQ(full.text.size(), 341u);
    // Eight bytes above the text, the gap that the last test of the file uses again.
    EXPECT_EQ(full.total, 349u);
    EXPECT_TRUE(loggedMessages().empty());

    // A nil header skips its children; a missing wrapper of the external metadata is an error.
    Value nilHeader = fullRequest();
    // Null replaces the whole header, so its required members are not asked for.
    nilHeader["roMetadataReplace"]["arg0"]["mosHeader_input"] = Value();
    const Marshalled skipped = request(nilHeader);
    EXPECT_EQ(skipped.assembly, ZUVPLUGIN_NOERR);
    // The nil form must be followed at once by the next sibling's open tag; this shows that
    // neither children nor a second close tag were written for the header.
    EXPECT_NE(skipped.text.find(nilForm("ns1:mosHeader_input") + "<ns1:roMetadataReplace_input>"),
              std::string::npos);

    Value noWrapper = fullRequest();
    // The key is erased, not set to null, because absence is what the required flag is about. An
    // empty wrapper would pass, as the cases for the external metadata show.
    noWrapper["roMetadataReplace"]["arg0"]["roMetadataReplace_input"].dictionary()->erase(
        "mosExternalMetadata");
    EXPECT_EQ(request(noWrapper).preflight, ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(loggedErrors().front(),
              (LoggedError{kParam, "Missing input 'mosExternalMetadata' (non-optional element)."}));
}

TEST_F(Marshalling, AFailureIsReportedAtEveryLevelInnermostFirst) {
    Value input = fullRequest();
    // Takes out a required member three levels below the top element, so the report has to travel
    // through mosHeader_input and arg0.
    input["roMetadataReplace"]["arg0"]["mosHeader_input"].dictionary()->erase("mosID");
    // Both passes check the input for themselves, and their reports differ only in the name of the
    // pass.
    for (bool assembly : {false, true}) {
        SCOPED_TRACE(assembly ? "assembly" : "preflight");
        loggedMessages().clear();
        ValueHolder tree{input};
        uint32_t total = 0;
        // Large enough for the complete request of 341 bytes, so the text ends early only because
        // of the failure.
        std::vector<char> buffer(1024, '\0');
        const ZUVErr err =
            assembly
                ? ZUVNewsroomGateway_priv_request_assembly_handle_roMetadataReplace_ns1_roMetadataReplace(
                      client, tree.ref, 0, buffer.data())
                : ZUVNewsroomGateway_priv_request_preflight_handle_roMetadataReplace_ns1_roMetadataReplace(
                      client, tree.ref, 0, &total);
        EXPECT_EQ(err, ZUVPLUGIN_PARAM_ERR);
        const std::string pass = assembly ? "assembly" : "preflight";
        EXPECT_EQ(loggedErrors(),
                  (std::vector<LoggedError>{
                      {kParam, "Missing input 'mosID' (non-optional element)."},
                      {kParam, "Handling request " + pass +
                                   " for element 'mosID' failed. Parent Scope: 'mosHeader_input'."},
                      {kParam, "Handling request " + pass +
                                   " for element 'mosHeader_input' failed. Parent Scope: 'arg0'."},
                      {kParam, "Handling request " + pass +
                                   " for element 'arg0' failed. Parent Scope: 'roMetadataReplace'."}}));
        // No close tag follows a failed child.
        if (assembly) {
            // Three elements were opened before the missing member was found, and none of them is
            // closed on the way out.
            EXPECT_EQ(std::string(buffer.data()), "<ns7:roMetadataReplace><arg0><ns1:mosHeader_input>");
        }
    }
}

TEST_F(Marshalling, WrongKindsAndMissingArgumentsAreRefused) {
    struct Case {
        HandlerPair pair;
        Value parent;
        const char *message;
    };
    // A boolean is refused where a number is wanted, just like the string "7", and nothing is
    // converted between kinds. The last case has no array at all: called with the optional flag at
    // 0, the plural is missing, and the message names the item and not its key.
    const Case cases[] = {
        {NGW_PAIR(mosID_None_string), dict({{"mosID", 5}}),
         "Parameter 'mosID' is of invalid type, expected 'CFString'"},
        {NGW_PAIR(messageID_None_int), dict({{"messageID", "7"}}),
         "Parameter 'messageID' is of invalid type, expected 'CFNumber'"},
        {NGW_PAIR(messageID_None_int), dict({{"messageID", true}}),
         "Parameter 'messageID' is of invalid type, expected 'CFNumber'"},
        {NGW_PAIR(messageID_None_int), dict({{"messageID", Value()}}),
         "Parameter 'messageID' is of type CFNull unexpectedly."},
        {NGW_PAIR(mosHeader_input_ns1_mosHeader_type), dict({{"mosHeader_input", array({})}}),
         "Parameter 'mosHeader_input' is of invalid type, expected 'CFDictionary'"},
        {NGW_PAIR(mosExternalMetadata_typeArray_ns1_mosExternalMetadata_type),
         dict({{"mosExternalMetadata_typeArray", array({"text"})}}),
         "Parameter 'mosExternalMetadata_type' is of invalid type, expected 'CFDictionary'"},
        {NGW_PAIR(mosExternalMetadata_typeArray_ns1_mosExternalMetadata_type), dict({}),
         "Missing input 'mosExternalMetadata_type' (non-optional element)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        loggedMessages().clear();
        ValueHolder parent{c.parent};
        uint32_t total = 0;
        std::vector<char> buffer(256, '\0');
        // Each pass is run on the same bad input, whatever the other returned, and that is why the
        // message is expected twice below.
        EXPECT_EQ(c.pair.preflight(client, parent.ref, 0, &total), ZUVPLUGIN_PARAM_ERR);
        EXPECT_EQ(c.pair.assembly(client, parent.ref, 0, buffer.data()), ZUVPLUGIN_PARAM_ERR);
        EXPECT_EQ(loggedErrors(), (std::vector<LoggedError>{{kParam, c.message}, {kParam, c.message}}));
    }

    loggedMessages().clear();
    const HandlerPair id = NGW_PAIR(mosID_None_string);
    // A good parent and a plain string: each of the calls below spoils one argument and leaves the
    // others valid, so it is that argument which causes the error.
    ValueHolder parent{dict({{"mosID", "M"}})}, notADictionary{Value("M")};
    uint32_t total = 0;
    char buffer[64] = {};
    EXPECT_EQ(id.preflight(nullptr, parent.ref, 0, &total), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(id.preflight(client, nullptr, 0, &total), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(id.preflight(client, notADictionary.ref, 0, &total), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(id.preflight(client, parent.ref, 0, nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(id.assembly(client, parent.ref, 0, nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(id.assembly(nullptr, parent.ref, 0, buffer), ZUVPLUGIN_PARAM_ERR);
    // The refusal comes before any counting or writing, so the total is still 0 and the buffer
    // still empty. Unlike a fault in the input tree, a bad argument leaves nothing in the log.
    EXPECT_EQ(total, 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(loggedMessages().empty());
}

// Text XML cannot carry is refused by the assembly, as a failed conversion.
TEST_F(Marshalling, TextThatIsNoXMLIsRefused) {
    // In order: a byte that never occurs in UTF-8, a two-byte sequence cut off after its first
    // byte, an encoded surrogate (U+D800), the control character U+0001, and U+FFFF. The first
    // three are not valid UTF-8; the last two are, but XML 1.0 does not allow those characters.
    for (const char *text : {"\xFF", "a\xC3", "\xED\xA0\x80", "a\x01z", "\xEF\xBF\xBF"}) {
        SCOPED_TRACE(text);
        loggedMessages().clear();
        const Marshalled m = marshal(NGW_PAIR(mosPayload_None_string), dict({{"mosPayload", text}}));
        // The preflight accepts such text, so a count without error does not yet mean that the
        // assembly will succeed; the caller has to check both codes.
        EXPECT_EQ(m.preflight, ZUVPLUGIN_NOERR);
        EXPECT_EQ(m.assembly, ZUVPLUGIN_GENERIC_ERR);
        EXPECT_EQ(loggedErrors(),
                  (std::vector<LoggedError>{
                      {kGeneric, "Could not print CFString to C str during SOAP request build process."}}));
    }
    // Tab, line feed and carriage return are the control characters XML 1.0 allows below the
    // space. They and a character of four bytes pass through unchanged.
    const Marshalled kept =
        marshal(NGW_PAIR(mosPayload_None_string), dict({{"mosPayload", "a\tb\nc\r\xF0\x9F\x8E\xA5"}}));
    EXPECT_EQ(kept.assembly, ZUVPLUGIN_NOERR);
    EXPECT_EQ(kept.text, "<ns1:mosPayload>a\tb\nc\r\xF0\x9F\x8E\xA5</ns1:mosPayload>");
}

// The 32-bit total cannot wrap: a request whose bound passes 64 MiB fails where it does.
TEST_F(Marshalling, ARequestBeyondTheLimitIsRefused) {
    Value input = fullRequest();
    Value &items = input["roMetadataReplace"]["arg0"]["roMetadataReplace_input"]["mosExternalMetadata"]
                        ["mosExternalMetadata_typeArray"];
    const std::string payload(8 * 1024 * 1024, 'x'); // counted 24 MiB each
    for (int i = 0; i < 3; ++i)
        items.append(dict({{"mosScope", "S"}, {"mosSchema", "s"}, {"mosPayload", payload}}));
    // Two payloads come to 48 MiB and stay under the limit; the third would bring the sum to 72
    // MiB, so the walk fails inside the last item.
    ValueHolder tree{input};
    uint32_t total = 0;
    EXPECT_EQ(ZUVNewsroomGateway_priv_request_preflight_handle_roMetadataReplace_ns1_roMetadataReplace(
                  client, tree.ref, 0, &total),
              ZUVPLUGIN_PARAM_ERR);
    // The total is still within the limit after the failure, so the part that would pass it was
    // not added.
    EXPECT_LE(total, uint32_t(kZUVNewsroomGatewayRequestLimit));
    const auto errors = loggedErrors();
    // One line for the limit and five for the levels it passes: mosPayload, its item, the wrapper,
    // roMetadataReplace_input and arg0.
    ASSERT_EQ(errors.size(), 6u);
    EXPECT_EQ(errors[0], (LoggedError{kParam, "Request for element 'mosPayload' exceeds 64 MiB."}));
    EXPECT_EQ(errors[1],
              (LoggedError{kParam, "Handling request preflight for element 'mosPayload' failed. Parent "
                                   "Scope: 'mosExternalMetadata_typeArray'."}));
    EXPECT_EQ(errors[5],
              (LoggedError{kParam, "Handling request preflight for element 'arg0' failed. Parent Scope: "
                                   "'roMetadataReplace'."}));

    // Two of them fit.
    items.array()->pop_back();
    loggedMessages().clear();
    const Marshalled two = request(input);
    EXPECT_EQ(two.assembly, ZUVPLUGIN_NOERR);
    // Works back from the count to the exact text. Each payload was counted three times its size,
    // so two sizes per item come off, four in all. The strings "S" and "s" are two bytes over
    // each, 8 for the two items, and the last 8 is the gap of the unchanged request, 349 less 341.
    EXPECT_EQ(two.text.size(), two.total - 4 * payload.size() - 2 * 2 * 2 - 4 * 2);
}

} // namespace
} // namespace zuv::test
