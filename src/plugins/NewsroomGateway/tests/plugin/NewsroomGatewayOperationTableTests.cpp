// All 45 operations through the plug-in engine, by code and by name, against
// the fake service answering each with its full answer or a fault; and the
// bundle's self-description: its record and selector table with the texts
// that describe each operation's input and result.
#include "plugins/NewsroomGateway/tests/plugin/NewsroomGatewayPlugInFixture.h"

#include <set>

namespace zuv::test {
namespace {

// The operations by code, '0000' first.
const char *const kByCode[] = {"copy",
                               "delete",
                               "move",
                               "getShowWindow",
                               "getShutDown",
                               "ClearTables",
                               "LoadTables",
                               "backupTables",
                               "ShutDownMos",
                               "isFinishedLoading",
                               "heartbeat",
                               "reqMachInfo",
                               "mosObj",
                               "mosReqObj",
                               "mosReqAll",
                               "mosListAll",
                               "mosReqObjByID",
                               "roElementAction",
                               "roElementStat",
                               "roCreate",
                               "roReplace",
                               "roMetadataReplace",
                               "roDelete",
                               "roReq",
                               "roReqAll",
                               "roReadyToAir",
                               "getRoReadyToAir",
                               "mosObjCreate",
                               "getObjectWithSlug",
                               "mosItemReplace",
                               "mosReqObjAction",
                               "roStorySend",
                               "zuvGetPlaceholders",
                               "mosReqSearchableSchema",
                               "mosReqObjList",
                               "Login",
                               "Logout",
                               "getAssetByID",
                               "getAssetsByFolder",
                               "getAssetsByLocation",
                               "getAssetsByMetaData",
                               "getAssetsByName",
                               "getNewAsset",
                               "storeAssetMetaData",
                               "handleSocketMessage"};
// The operations whose request writes no MOS element: envelope head B.
const std::set<std::string> kHeadB = {"getShowWindow",
                                      "getShutDown",
                                      "ClearTables",
                                      "LoadTables",
                                      "backupTables",
                                      "ShutDownMos",
                                      "isFinishedLoading",
                                      "mosReqObjByID",
                                      "getObjectWithSlug",
                                      "zuvGetPlaceholders",
                                      "Login",
                                      "Logout",
                                      "getAssetByID",
                                      "getAssetsByFolder",
                                      "getAssetsByLocation",
                                      "getAssetsByMetaData",
                                      "getAssetsByName",
                                      "getNewAsset",
                                      "handleSocketMessage"};

// Builds the selector as four ASCII digits: 7 gives '0007', 21 gives '0021' and 45 gives '0045'.
// The two leading zeros are fixed, so n must stay within 0 to 99; at 100 the tens place would run
// past '9' into another character.
uint32_t codeOf(int n) {
    return ZUV_FOURCC('0', '0', char('0' + n / 10), char('0' + n % 10));
}

// A value of every element below e, optional ones too; a plural holds one item.
Value sampleOf(const ZUVNewsroomGatewayRequestElement *e) {
    // Leaves get a fixed value per kind. The string holds an ampersand, which XML text cannot
    // carry raw, so each string element written to a request also needs escaping. A kind that is
    // none of these three falls through to the dictionary below.
    switch (e->m_kind) {
    case kZUVNewsroomGatewayKindString:
        return Value("a&b");
    case kZUVNewsroomGatewayKindInt:
        return Value(7);
    case kZUVNewsroomGatewayKindBoolean:
        return Value(true);
    default:
        break;
    }
    // An element without children comes out as an empty dictionary, which is the input built for
    // an operation that takes none.
    Value out(Value::Dictionary{});
    for (uint32_t i = 0; i < e->m_childCount; ++i) {
        const ZUVNewsroomGatewayRequestElement *child = e->m_children[i].m_element;
        // The plural mark is read from the child, so the wrapping happens here and the element
        // passed in by the caller is never wrapped itself. A plural string child, for example,
        // becomes an array holding the one text "a&b". The recursion ends at the leaves, so the
        // element tables must not contain a cycle.
        out[child->m_key] = child->m_plural ? array({sampleOf(child)}) : sampleOf(child);
    }
    return out;
}

// Finds the operation by a linear search over the generated request table and returns a dictionary
// with one key, the operation name, as in {"copy": {...}}. Taking the elements from that table
// means a new element enters the samples without a change here. An unknown name records a test
// failure and yields a default Value, so the caller keeps running.
Value fullInput(const std::string &operation) {
    for (uint32_t i = 0; i < kZUVNewsroomGateway_RequestOperationCount; ++i)
        if (operation == kZUVNewsroomGateway_RequestOperations[i].m_name)
            return dict({{operation, sampleOf(kZUVNewsroomGateway_RequestOperations[i].m_element)}});
    ADD_FAILURE() << "no request " << operation;
    return Value();
}

// Cuts the recorded HTTP request after the first blank line, the end of the headers; the 4 skips
// the CR LF CR LF itself. Without that separator, as for a request that was never recorded, the
// result is an empty string and the comparisons fail on it.
std::string bodyOf(const std::string &request) {
    const size_t at = request.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : request.substr(at + 4);
}

class OperationTable : public NewsroomGatewayPlugIn {
  protected:
    // Requests are numbered from 1 in the order the service received them, so the tests keep a
    // counter at 0 and pass ++n after each call that should have sent one.
    std::string sent(int n) { return bodyOf(request(n)); }
};

// Each operation is called twice with the same input, first by code with a full answer and then by
// name with a fault. That makes two recorded requests per operation, and n follows them: 'copy'
// uses requests 1 and 2, 'delete' 3 and 4. A call that sent nothing, or sent twice, would shift
// the numbers for all that follow.
TEST_F(OperationTable, EveryCodeAndNameReachesItsOperation) {
    ASSERT_EQ(setSocket(socket), ZUVPLUGIN_NOERR);
    std::map<std::string, ResponseFixture> fixtures = responseFixtures();
    int n = 0;
    for (int code = 0; code < 45; ++code) {
        const std::string name = kByCode[code], response = name + "Response";
        SCOPED_TRACE(name);
        // Checked before the lookup below, because operator[] on a map would insert an empty
        // fixture for a missing name and the test would then compare against nothing useful.
        ASSERT_EQ(fixtures.count(response), 1u);
        const ResponseFixture &fixture = fixtures[response];
        // The answer file has to be in place before the call. The empty settings text means that
        // no setting is given for this answer.
        answer("", envelope(top(response, fixture.content)), name);
        const Value input = fullInput(name);

        Called c = call(&input, nullptr, codeOf(code));
        EXPECT_EQ(c.status, ZUVPLUGIN_NOERR);
        EXPECT_EQ(c.operationErr, 0);
        ASSERT_TRUE(c.hasResult);
        // The fixture holds the XML content and the dictionary expected from it, so this compares
        // the whole decoded answer and not just a few fields.
        EXPECT_EQ(c.result, dict({{response, fixture.value}}));
        const std::string body = sent(++n);
        // Membership in kHeadB decides both the envelope head expected here and whether ns1 may
        // appear in the body further down. An operation that gains or loses a MOS element in its
        // request has to change sides in that set.
        const bool b = kHeadB.count(name) != 0;
        const std::string head = b ? kZUVNewsroomGateway_EnvelopeHeadB : kZUVNewsroomGateway_EnvelopeHeadA;
        // The 5 is the length of "<ns7:", so the compared prefix is the head, that tag opening and
        // the operation name. For 'copy' that is the head plus 9 characters.
        EXPECT_EQ(body.substr(0, head.size() + name.size() + 5), head + "<ns7:" + name) << body;
        // The distance from the last occurrence of the tail to the end of the body equals the
        // tail's length only if nothing follows the tail.
        EXPECT_EQ(body.size() - body.rfind(kZUVNewsroomGateway_EnvelopeTail),
                  std::strlen(kZUVNewsroomGateway_EnvelopeTail));
        // Head B declares no ns1, and its request has nothing to write in it.
        EXPECT_EQ(body.find("ns1") == std::string::npos, b) << body;

        // By name, answered with a fault: the same request, error word 2.
        answer("status: 500\n", kFault, name);
        // The status remains ZUVPLUGIN_NOERR for a fault, since the call itself was carried out;
        // the fault shows in the operation's error word and in the absent result. A caller that
        // looks at the status alone would take this for a success.
        c = call(&input, name.c_str());
        EXPECT_EQ(c.status, ZUVPLUGIN_NOERR);
        EXPECT_EQ(c.operationErr, 2);
        EXPECT_FALSE(c.hasResult);
        // Byte equality with the first body shows that the request depends on neither the way the
        // operation was selected nor the answer that came before.
        EXPECT_EQ(sent(++n), body);
        // Searching backwards from position 0 is a starts-with test, so the message may go on
        // after this sentence without failing.
        EXPECT_EQ(lastError().rfind("Operation '" + name + "' returned a SOAP fault: 'no rundown R'.", 0),
                  0u);
    }

    // One past the last code is no selector of the bundle.
    const Value input = fullInput("delete");
    // The input is a complete, valid one for 'delete', which leaves the code '0045' as the only
    // reason for the refusal. No request n + 1 may have been recorded either, so the call ended
    // before anything reached the service.
    const Called past = call(&input, nullptr, codeOf(45));
    EXPECT_EQ(past.status, ZUVPLUGIN_NO_ANSWER_ERR);
    EXPECT_FALSE(past.hasResult);
    EXPECT_FALSE(requested(n + 1));

    // The fault comes from the last by-name call in the loop, and the refused call in between has
    // not cleared it. The selector is reached by name here, while lastFault() in the fixture uses
    // its code.
    SelectorBlock<NewsroomGatewayFaultParams> fault;
    ASSERT_EQ(ZUVPlugInEngine_callPlugInNamedSelector(&engine.engine, gateway, "getLastSoapFault",
                                                      reinterpret_cast<ZUVPlugInParams *>(&fault)),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(take(fault.p.m_faultCode), "soapenv:Server");
    EXPECT_EQ(take(fault.p.m_faultString), "no rundown R");
    EXPECT_EQ(take(fault.p.m_faultActor), "urn:gateway");
    // The detail comes back as XML with its markup intact, where the other three fields are plain
    // text.
    EXPECT_NE(take(fault.p.m_detail).find("<why>closed</why>"), std::string::npos);
}

// Covers the edges that the full samples leave out: an operation without input, a null in place of
// a dictionary, and a response element with no content. The counter n runs on through all three
// parts, because they share one service and one record folder.
TEST_F(OperationTable, EmptyRequestsNilInputsAndMarkerAnswers) {
    ASSERT_EQ(setSocket(socket), ZUVPLUGIN_NOERR);
    const std::map<std::string, ResponseFixture> fixtures = responseFixtures();
    const std::string tail = kZUVNewsroomGateway_EnvelopeTail;

    // Any value under the key of an operation without input.
    answer("", envelope(top("getShutDownResponse", ret("true"))), "getShutDown");
    int n = 0;
    // A number, a default Value, a text and a dictionary must all lead to the same empty element,
    // so whatever stands under the key is ignored. The one answer file written above serves all
    // four requests.
    for (const Value &any : {Value(5), Value(), Value("text"), dict({{"arg0", "x"}})}) {
        const Value input = dict({{"getShutDown", any}});
        const Called c = call(&input, nullptr, kNewsroomGateway_getShutDown);
        EXPECT_EQ(c.status, ZUVPLUGIN_NOERR);
        EXPECT_EQ(c.result, dict({{"getShutDownResponse", dict({{"return", true}})}}));
        // This compares the entire body, so nothing of the supplied value, such as "text" or arg0,
        // can have slipped into the request.
        EXPECT_EQ(sent(++n), kZUVNewsroomGateway_EnvelopeHeadB + std::string("<ns7:getShutDown/>") + tail);
    }

    answer("", kAnswer);
    Value input = fullRequest();
    // Replaces a whole nested dictionary with a null and leaves its sibling, the header, as it
    // was.
    input["roMetadataReplace"]["arg0"]["roMetadataReplace_input"] = Value();
    Called c = call(&input, nullptr, kNewsroomGateway_roMetadataReplace);
    EXPECT_EQ(c.status, ZUVPLUGIN_NOERR);
    const std::string body = sent(++n);
    // The null must still be written, in nil form and in its own place: straight after the header
    // and as the last element in arg0. Leaving the element out, or writing it elsewhere, would
    // fail this search.
    EXPECT_NE(body.find("</ns1:mosHeader_input>" + nilForm("ns1:roMetadataReplace_input") + "</arg0>"),
              std::string::npos)
        << body;

    answer("", envelope(top("ClearTablesResponse", "")), "ClearTables");
    input = dict({{"ClearTables", dict({})}});
    c = call(&input, nullptr, kNewsroomGateway_ClearTables);
    EXPECT_EQ(c.status, ZUVPLUGIN_NOERR);
    // An empty response element is reported as the marker true and not as an empty dictionary, so
    // the key's presence still carries a positive value for a caller that tests it.
    EXPECT_EQ(c.result, dict({{"ClearTablesResponse", true}}));
}

// ---- the self-description ----

std::string joined(std::initializer_list<const char *> pieces, size_t blanks) {
    // Puts the given number of blanks between pieces but none before the first, since out is still
    // empty then: joined({"a", "b"}, 2) gives "a", two blanks, "b". The expected descriptions are
    // single lines with such long gaps inside them.
    std::string out;
    for (const char *piece : pieces)
        out += (out.empty() ? "" : std::string(blanks, ' ')) + piece;
    return out;
}
std::string lines(std::initializer_list<const char *> each) {
    // Each line ends in a blank followed by the newline, the last one included, so lines({"x"})
    // gives "x \n". That trailing blank is part of the expected text and easily lost when a line
    // is edited.
    std::string out;
    for (const char *line : each)
        out += std::string(line) + " \n";
    return out;
}

// Fetches the selector table through the engine, as a host would, and keeps one pointer per row
// for the tests to index. The rows stay the bundle's own and are not copied, so they may be used
// only while the bundle is loaded.
class SelfDescription : public NewsroomGatewayPlugIn {
  protected:
    void SetUp() override {
        NewsroomGatewayPlugIn::SetUp();
        SelectorBlock<ZUVPlugInSelector *> query;
        ASSERT_EQ(callSelector(&engine.engine, gateway, kZUVPlugInSelectorQuerySelectors, query),
                  ZUVPLUGIN_NOERR);
        ZUVPlugInSelector *const table = query.p; // out of the packed block
        ASSERT_NE(table, nullptr);
        // The table carries no count; a row whose selector is zero ends it and is not collected.
        for (ZUVPlugInSelector *row = table; row->m_selector; ++row)
            rows.push_back(row);
    }
    // Looks a row up by its name and skips rows that have none. A missing name records a failure
    // and returns the first row, so that callers can dereference the result at once; this needs at
    // least one row in the table.
    const ZUVPlugInSelector *row(const char *name) {
        for (const ZUVPlugInSelector *r : rows)
            if (r->m_name && name == std::string(r->m_name)) return r;
        ADD_FAILURE() << "no row " << name;
        return rows.front();
    }
    std::vector<const ZUVPlugInSelector *> rows;
};

TEST_F(SelfDescription, TheRecordNamesTheBundle) {
    SelectorBlock<ZUVPlugInDescription> identify;
    ASSERT_EQ(callSelector(&engine.engine, gateway, kZUVPlugInSelectorIdentify, identify), ZUVPLUGIN_NOERR);
    const ZUVPlugInDescription d = identify.p;
    EXPECT_EQ(copyOf(d.m_version), 0x00010012u);
    EXPECT_EQ(copyOf(d.m_type), ZUV_FOURCC('P', 'L', 'U', 'G'));
    EXPECT_EQ(copyOf(d.m_sub_type), ZUV_FOURCC('T', 'E', 'S', 'T'));
    EXPECT_EQ(copyOf(d.m_implementor), 0u);
    EXPECT_EQ(copyOf(d.m_globals_size), 4u);
    EXPECT_EQ(copyOf(d.m_locals_size), 120u);
    // The identifier is compared byte by byte in memory order, so no byte swapping between hosts
    // can hide a difference.
    const uint8_t uuid[16] = {0xDC, 0xD7, 0x9D, 0xDE, 0x40, 0x41, 0x43, 0x70,
                              0x99, 0x50, 0xD1, 0x2A, 0x1B, 0xC6, 0x4A, 0x74};
    EXPECT_EQ(std::memcmp(copyOf(d.m_uuid), uuid, 16), 0);
    EXPECT_STREQ(copyOf(d.m_name), "NewsroomGateway");
    EXPECT_STREQ(copyOf(d.m_description),
                 "SOAP plugin exposing the service 'NewsroomGatewayService': no documentation.");
    EXPECT_EQ(copyOf(d.m_protocols), nullptr);
}

TEST_F(SelfDescription, TheTableHoldsItsRowsInOrderWithTheirSizes) {
    // The 58 rows are 8 standard selectors at indices 0 to 7, 45 operations at 8 to 52 and 5
    // service selectors at 53 to 57. The index arithmetic below relies on this layout, so an added
    // selector moves these numbers.
    ASSERT_EQ(rows.size(), 58u);
    std::set<uint32_t> codes;
    for (const ZUVPlugInSelector *r : rows) {
        SCOPED_TRACE(r->m_name);
        // insert() reports false for a value already in the set, so this fails on a selector code
        // used twice anywhere in the table.
        EXPECT_TRUE(codes.insert(copyOf(r->m_selector)).second);
        uint32_t sum = 0;
        // The parameter list ends at a descriptor of type zero, and a row may have no list at all,
        // which counts as a sum of 0. The row's declared size has to match the sum exactly, so
        // padding between parameters would show up here.
        for (const ZUVPlugInParamDesc *d = r->m_params; d && copyOf(d->m_type); ++d)
            sum += copyOf(d->m_size);
        EXPECT_EQ(copyOf(r->m_params_size), sum);
    }
    const uint32_t standard[] = {kZUVPlugInSelectorInit,         kZUVPlugInSelectorFree,
                                 kZUVPlugInSelectorIdentify,     kZUVPlugInSelectorQuerySelectors,
                                 kZUVPlugInSelectorInitInstance, kZUVPlugInSelectorFreeInstance,
                                 kZUVPlugInSelectorIdle,         kZUVPlugInSelectorSelfTest};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(copyOf(rows[i]->m_selector), standard[i]);
    EXPECT_EQ(copyOf(rows[2]->m_params_size), 64u);
    EXPECT_EQ(copyOf(rows[3]->m_params_size), 8u);

    // Gives the operation code found at each position, because the table does not follow the code
    // order. stored[0] is 21, so row 8 must be roMetadataReplace with code '0021'; stored[44] is
    // 1, so row 52 must be 'delete'.
    const int stored[] = {21, 27, 2,  29, 17, 15, 22, 12, 4,  26, 43, 30, 25, 16, 36,
                          28, 14, 11, 32, 3,  13, 8,  18, 7,  9,  37, 31, 33, 20, 34,
                          35, 0,  23, 19, 40, 38, 6,  24, 42, 39, 10, 41, 5,  44, 1};
    for (int i = 0; i < 45; ++i) {
        const ZUVPlugInSelector *r = rows[8 + i];
        SCOPED_TRACE(kByCode[stored[i]]);
        EXPECT_EQ(copyOf(r->m_selector), codeOf(stored[i]));
        EXPECT_STREQ(copyOf(r->m_name), kByCode[stored[i]]);
        EXPECT_EQ(copyOf(r->m_params_size), 20u);
        EXPECT_STREQ(copyOf(r->m_description), "no documentation");
        const std::string list[] = {"input", "result", "operation_err"};
        const uint32_t keys[] = {ZUV_FOURCC('I', 'N', 'P', 'T'), ZUV_FOURCC('R', 'S', 'L', 'T'),
                                 ZUV_FOURCC('O', 'E', 'R', 'R')};
        // The directions belong to the parameters in the order of the list above: 0 for the input,
        // 3 for the result and 1 for the error word.
        const uint32_t directions[] = {0, 3, 1};
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(copyOf(r->m_params[p].m_fourcc), keys[p]);
            EXPECT_EQ(copyOf(r->m_params[p].m_name), list[p]);
            EXPECT_EQ(copyOf(r->m_params[p].m_direction), directions[p]);
        }
        // The gaps are not uniform: 37 blanks separate the pieces within each half, but 36
        // separate the two halves. That is why the text is put together from two joined() calls;
        // one call over all five pieces would be a blank too long.
        EXPECT_EQ(
            copyOf(r->m_params[2].m_description),
            joined({("Returns the result of the operation '" + std::string(copyOf(r->m_name)) + "'.").c_str(),
                    "On success this value is zero. Otherwise it represents an"},
                   37) +
                std::string(36, ' ') +
                joined({"error code as defined by the header of this plugin. You can",
                        "retrieve a human readable error message by calling",
                        "'copyOperationErrorMessage' on a plugin's instance."},
                       37));
    }
    // Ties both ends of the operation block to the header's named constants, whereas the loop
    // above derives its codes from the digits alone. 52 is 8 + 44, the last operation row.
    EXPECT_EQ(copyOf(rows[8]->m_selector), kNewsroomGateway_roMetadataReplace);
    EXPECT_EQ(copyOf(rows[52]->m_selector), kNewsroomGateway_delete);

    struct Service {
        uint32_t code;
        const char *name;
        uint32_t size;
    };
    const Service services[] = {
        {kNewsroomGatewayGetDefaultServiceAddress, "getDefaultServiceAddress", 20},
        {kNewsroomGatewaySetHttpServiceUrl, "setHttpServiceUrl", 8},
        {kNewsroomGatewaySetSocket, "setSocket", 8},
        {kNewsroomGatewayGetLastOperationErrorMessage, "getLastOperationErrorMessage", 8},
        {kNewsroomGatewayGetLastSoapFault, "getLastSoapFault", 32}};
    // These rows start at 53, after 8 standard rows and 45 operations, and their order in the
    // table is checked along with their codes and sizes.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(copyOf(rows[53 + i]->m_selector), services[i].code);
        EXPECT_STREQ(copyOf(rows[53 + i]->m_name), services[i].name);
        EXPECT_EQ(copyOf(rows[53 + i]->m_params_size), services[i].size);
    }
    EXPECT_EQ(copyOf(row("getDefaultServiceAddress")->m_description),
              joined({"Returns the address of the endpoint that was",
                      "originally given by the service's WSDL for this",
                      "service. This include hostname, port and path."},
                     24));
    EXPECT_EQ(copyOf(row("getLastSoapFault")->m_description),
              joined({"Returns a the last report SOAP-fault that might be",
                      "returned by an operation. If the operation error code",
                      "contained 'ZUVSoapPlugInErrorCodes.SoapFault' then this",
                      "method returns the details of the encountered SOAP", "fault message."},
                     24));
    // Index 3 is the fourth parameter, the detail, matching the order in which the fault's fields
    // are read elsewhere.
    EXPECT_EQ(
        copyOf(row("getLastSoapFault")->m_params[3].m_description),
        std::string("SOAP-conformant field 'detail'. If present (non-empty), this field contains XML data "
                    "describing detailed custom error data."));
}

// Compares the generated structure texts, where each nesting level adds one "|   " step and the
// marks in brackets follow the name. Two texts of one operation are compared in full to fix the
// layout; most of the later checks search for the fragment that matters.
TEST_F(SelfDescription, StructureTextsFollowTheTypes) {
    const ZUVPlugInParamDesc *replace = row("roMetadataReplace")->m_params;
    EXPECT_EQ(
        copyOf(replace[0].m_description),
        lines({"Input Structure:", "    roMetadataReplace  :: Dictionary",
               "    |---arg0 [optional]  :: Dictionary",
               "    |   |---mosHeader_input [nillable]  :: Dictionary",
               "    |   |   |---mosID [nillable]  :: String", "    |   |   |---ncsID [nillable]  :: String",
               "    |   |   |---messageID  :: Number (int)",
               "    |   |---roMetadataReplace_input [nillable]  :: Dictionary",
               "    |   |   |---roID [nillable]  :: String", "    |   |   |---roSlug [nillable]  :: String",
               "    |   |   |---roChannel [optional]  :: String",
               "    |   |   |---roEdStart [optional]  :: String",
               "    |   |   |---roEdDur [optional]  :: String",
               "    |   |   |---roTrigger [optional]  :: String",
               "    |   |   |---mosExternalMetadata [nillable]  :: Dictionary",
               "    |   |   |   |---mosExternalMetadata_typeArray [optional] [nillable]  :: Array of "
               "Dictionary",
               "    |   |   |   |   |---mosScope [nillable]  :: String",
               "    |   |   |   |   |---mosSchema [nillable]  :: String",
               "    |   |   |   |   |---mosPayload [nillable]  :: String"}));
    EXPECT_EQ(
        copyOf(replace[1].m_description),
        lines({"Output Structure:", "    roMetadataReplaceResponse  :: Dictionary",
               "    |---return [optional]  :: Dictionary",
               "    |   |---roMetadataReplaceResult [nillable]  :: Dictionary",
               "    |   |   |---roID [nillable]  :: String", "    |   |   |---roStatus [nillable]  :: String",
               "    |   |   |---storyID [nillable]  :: String",
               "    |   |   |---itemID [nillable]  :: String", "    |   |   |---objID [nillable]  :: String",
               "    |   |   |---itemChannel [optional]  :: String",
               "    |   |   |---status [optional]  :: String"}));
    // An operation without input and a response without content both print as Empty-Type, although
    // at run time the first accepts any value and the second yields true.
    EXPECT_EQ(copyOf(row("getShutDown")->m_params[0].m_description),
              lines({"Input Structure:", "    getShutDown  :: Empty-Type"}));
    EXPECT_EQ(copyOf(row("ClearTables")->m_params[1].m_description),
              lines({"Output Structure:", "    ClearTablesResponse  :: Empty-Type"}));

    // Where the description's marks differ from the marshalling and the
    // digest, the texts keep the description's.
    const std::string heartbeat = row("heartbeat")->m_params[0].m_description;
    // The fragment spans two lines, so it fixes the mark on heartbeat_input and also that time
    // follows it directly, one level deeper.
    EXPECT_NE(heartbeat.find("    |   |---heartbeat_input [nillable]  :: Dictionary \n"
                             "    |   |   |---time [nillable]  :: String \n"),
              std::string::npos)
        << heartbeat;
    const std::string ack = row("mosObjCreate")->m_params[1].m_description;
    EXPECT_NE(
        ack.find("    |   |   |---objRev  :: Number (int) \n    |   |   |---status [nillable]  :: String \n"),
        std::string::npos)
        << ack;
    const std::string action = row("mosReqObjAction")->m_params[0].m_description;
    EXPECT_NE(action.find("    |   |   |---objID [optional]  :: String \n"), std::string::npos) << action;
    const std::string element = row("roElementAction")->m_params[0].m_description;
    // An array of plain strings ends at its own line with "Array of String", while an array of
    // dictionaries lists the members of its items on deeper lines.
    EXPECT_NE(
        element.find("|---storyID [optional]  :: Dictionary \n"
                     "    |   |   |   |   |---storyidArray [optional] [nillable]  :: Array of String \n"),
        std::string::npos)
        << element;
    const std::string assets = row("getAssetsByName")->m_params[1].m_description;
    // The whole text is compared here, so a fourth member in the asset items would fail the test
    // as surely as a changed mark.
    EXPECT_EQ(assets, lines({"Output Structure:", "    getAssetsByNameResponse  :: Dictionary",
                             "    |---returnArray [optional] [nillable]  :: Array of Dictionary",
                             "    |   |---inpoint [optional] [nillable]  :: String",
                             "    |   |---keywords [optional] [nillable]  :: String",
                             "    |   |---outpoint [optional] [nillable]  :: String"}));
}

} // namespace
} // namespace zuv::test
