// Response digest: answers parsed by libxml2 (and validated against the
// generated master.xsd where they are the service's own) read into dictionary
// trees; the report chain of a failed digest, which leaves the operation's
// dictionary empty; matching by name and namespace; nil; kinds.
#include "plugins/NewsroomGateway/tests/NewsroomGatewayResponseFixtures.h"
#include "NewsroomGatewayResponseHandlers.h"

#include <map>
#include <set>

namespace zuv::test {
namespace {

// The codes as they appear in the logged errors. The status a handler returns is compared with the
// ZUVPLUGIN_ constants instead.
constexpr int kParam = 3, kGeneric = 0x7d5;

// Pastes the suffix onto the common part of the handler names. The suffix names the response
// element twice with ns1 between, as in moveResponse_ns1_moveResponse.
#define NGW_DIGEST(suffix) ZUVNewsroomGateway_priv_response_digest_handle_##suffix

// The top-level handler of the response element a body starts with.
ZUVNewsroomGatewayDigestHandler handlerOf(const std::string &body) {
    // Skips the five characters of "<ns7:" and stops at the end of the name. For a body starting
    // with "<ns7:copyResponse>" the ">" is at index 17, so 12 characters are taken: copyResponse.
    // The body must therefore begin with what top() writes.
    const std::string name = body.substr(5, body.find_first_of(">/ ") - 5);
    for (uint32_t i = 0; i < kZUVNewsroomGateway_ResponseOperationCount; ++i)
        if (name == kZUVNewsroomGateway_ResponseOperations[i].m_name)
            return kZUVNewsroomGateway_ResponseOperations[i].m_handler;
    ADD_FAILURE() << "no response " << name;
    return nullptr;
}

// What one handler run left behind, copied out before the document is freed, so that the tests
// compare plain values: the status, the operation's dictionary and the errors logged during the
// run.
struct Digested {
    ZUVErr status = 0;
    Value out;
    std::vector<LoggedError> reports;
};

class Digesting : public WithSchema {
  protected:
    // The body in the service's envelope, validated first when schema says so;
    // the handler runs as an operation runs it: the Body as context node, the
    // record holding the Body query's result object, an empty dictionary.
    Digested digest(ZUVNewsroomGatewayDigestHandler handler, const std::string &body, bool withSchema) {
        // The envelope is also what binds the prefixes that the fixture texts use without
        // declaring them.
        const std::string text =
            std::string(kZUVNewsroomGateway_EnvelopeHeadA) + body + kZUVNewsroomGateway_EnvelopeTail;
        // Validation is asked for where the text is meant to be an answer the schema accepts.
        // Cases that probe the reader's tolerance or its failures turn it off. A failed validation
        // is recorded, and the digest still runs.
        if (withSchema) {
            EXPECT_EQ(validatesText(text), 1u) << body;
        }
        Digested d;
        ZUVPlugInXPathData data;
        EXPECT_EQ(ZUVPlugInXPathData_init(client, &data), ZUVPLUGIN_NOERR);
        // The order is fixed: the XPath context is created from the parsed document, and the
        // expression is evaluated in that context.
        EXPECT_EQ(xml_parse_memory(client, text.c_str(), uint32_t(text.size()), &data.m_doc),
                  ZUVPLUGIN_NOERR);
        EXPECT_EQ(xml_xpath_create_context(client, &data), ZUVPLUGIN_NOERR);
        // Matches by local name, so the envelope's own namespace and prefix play no part in
        // finding the Body.
        data.m_expression = "/*[local-name() = 'Envelope']/*[local-name() = 'Body']";
        EXPECT_EQ(xml_xpath_evaluate(client, &data), ZUVPLUGIN_NOERR);
        // The handler below needs exactly one Body as its context node. Otherwise the failure is
        // recorded, the record is freed and the untouched Digested is returned without calling the
        // handler.
        if (!data.m_result || !data.m_result->nodesetval || data.m_result->nodesetval->nodeNr != 1) {
            ADD_FAILURE() << "no Body";
            ZUVPlugInXPathData_free(client, &data);
            return d;
        }
        // Cleared after the set-up and directly before the handler, so the reports compared later
        // come from the digest alone.
        loggedMessages().clear();
        ValueHolder out{Value(Value::Dictionary{})};
        // The node belongs to the document, not to the result object that lists it, so the pointer
        // outlives a replacement of that result object during the digest.
        d.status = handler(client, &data, data.m_result->nodesetval->nodeTab[0], 0, out.ref);
        d.out = out.value();
        d.reports = loggedErrors();
        // A handler has to leave a result object in the record, whether it succeeded or failed;
        // the record is then released as a whole.
        EXPECT_NE(data.m_result, nullptr);
        EXPECT_EQ(ZUVPlugInXPathData_free(client, &data), ZUVPLUGIN_NOERR);
        return d;
    }
};

// Each case names the handler directly and expects success, an exact tree and no logged error. The
// cases separate three outcomes for a member that is not there as usual: absent leaves the key
// out, nil gives null, and for some members nil gives the empty text.
TEST_F(Digesting, AnswersBecomeDictionaryTrees) {
    struct Case {
        const char *name;
        ZUVNewsroomGatewayDigestHandler handler;
        std::string body;
        bool schema; // the service's own answer: validated first
        Value expected;
    };
    // For an acknowledgement cut off before status: the missing optional member has no key at all.
    Value fiveKeys = ackValue();
    fiveKeys.dictionary()->erase("status");
    // For this member a nil mark is not looked at. The element is read as its text, and since it
    // is empty the expected value is "" and not null.
    Value nilChannel = ackValue();
    nilChannel["itemChannel"] = "";
    // storyID marked "True" is nil and stays null, as in ackValue(). itemID marked "1" does not
    // count as nil, so its empty text is stored.
    Value nilMarks = ackValue();
    nilMarks["itemID"] = "";
    // A nil item keeps its place as a null entry, so the third object stays at index 2.
    Value objects = dict({{"mosObj_typeArray", array({objectValue("A"), Value(), objectValue("C")})}});
    // Two nil members with different results in the same object: objAir becomes null, status
    // becomes the empty text.
    Value nilMembers = objectValue("A");
    nilMembers["objAir"] = Value();
    nilMembers["status"] = "";
    // Without its optional members, objAir and status nil.
    std::map<std::string, std::string> lean = {{"objAir", nil("ns1:objAir")}, {"status", nil("ns1:status")}};
    // Each optional member is removed on both sides: the key from the expected dictionary, and the
    // element from the text by replacing it with nothing.
    for (const char *optional : {"inpoint", "keywords", "outpoint", "mosAbstract", "objGroup"}) {
        nilMembers.dictionary()->erase(optional);
        lean[optional] = "";
    }
    // Copied after the loop, so it starts with the five optional members left out. It then puts
    // back inpoint without a prefix; the expected value stays nilMembers, because an element in no
    // namespace is not the member.
    std::map<std::string, std::string> unqualified = lean;
    unqualified["inpoint"] = "<inpoint>x</inpoint>";
    const auto roMetadataReplace = NGW_DIGEST(roMetadataReplaceResponse_ns1_roMetadataReplaceResponse);
    const auto getShutDown = NGW_DIGEST(getShutDownResponse_ns1_getShutDownResponse);
    const auto mosListAll = NGW_DIGEST(mosListAllResponse_ns1_mosListAllResponse);
    // Cutting kAck before "<ns1:status>" removes status alone, since it is the last member and
    // roStatus has a different tag. In the case with two of everything, a roID nested in another
    // element, a second roID "R8" and a second, empty return all lose to the first direct child,
    // so R7 is expected and the empty return causes no failure.
    const Case cases[] = {
        {"worked example", roMetadataReplace, kExample, true, example(ackValue())},
        {"without return", roMetadataReplace, top("roMetadataReplaceResponse", ""), true,
         dict({{"roMetadataReplaceResponse", dict({})}})},
        {"nil result", roMetadataReplace,
         top("roMetadataReplaceResponse", ret(nil("ns1:roMetadataReplaceResult"))), true, example(Value())},
        {"a return in a namespace counts as absent", roMetadataReplace,
         top("roMetadataReplaceResponse",
             "<ns1:return>" + mos("roMetadataReplaceResult", kAck) + "</ns1:return>"),
         false, dict({{"roMetadataReplaceResponse", dict({})}})},
        {"the first of two is read, unknown children are passed over", roMetadataReplace,
         top("roMetadataReplaceResponse",
             ret(mos("roMetadataReplaceResult",
                     mos("other", mos("roID", "deep")) + kAck + mos("roID", "R8") + mos("unknown", "x"))) +
                 ret("")),
         false, example(ackValue())},
        {"nil is true in any case, 1 is not nil", roMetadataReplace,
         top("roMetadataReplaceResponse",
             ret(mos("roMetadataReplaceResult", mos("roID", "R7") + mos("roStatus", "OK") +
                                                    nil("ns1:storyID", "True") + nil("ns1:itemID", "1") +
                                                    mos("objID", "O5") + mos("status", "READY")))),
         false, example(nilMarks)},
        {"a nil itemChannel is read as its text", roMetadataReplace,
         top("roMetadataReplaceResponse",
             ret(mos("roMetadataReplaceResult", kAck.substr(0, kAck.find("<ns1:status>")) +
                                                    nil("ns1:itemChannel") + mos("status", "READY")))),
         false, example(nilChannel)},
        {"roAck_type without itemChannel and status", NGW_DIGEST(roDeleteResponse_ns1_roDeleteResponse),
         top("roDeleteResponse", ret(mos("roDeleteResult", kAck.substr(0, kAck.find("<ns1:status>"))))), true,
         dict({{"roDeleteResponse", dict({{"return", dict({{"roDeleteResult", fiveKeys}})}})}})},
        {"mosAck_type with nil status and statusDescription",
         NGW_DIGEST(mosObjCreateResponse_ns1_mosObjCreateResponse),
         top("mosObjCreateResponse",
             ret(mos("mosObjCreateResult", mos("objID", "O") + mos("objRev", "3") + nil("ns1:status") +
                                               nil("ns1:statusDescription")))),
         true,
         dict(
             {{"mosObjCreateResponse",
               dict({{"return", dict({{"mosObjCreateResult", dict({{"objID", "O"},
                                                                   {"objRev", 3},
                                                                   {"status", ""},
                                                                   {"statusDescription", Value()}})}})}})}})},
        {"move", NGW_DIGEST(moveResponse_ns1_moveResponse), top("moveResponse", ret("-12")), true,
         dict({{"moveResponse", dict({{"return", -12}})}})},
        {"getShutDown 1", getShutDown, top("getShutDownResponse", ret("1")), true,
         dict({{"getShutDownResponse", dict({{"return", true}})}})},
        {"getShutDown 0", getShutDown, top("getShutDownResponse", ret("0")), true,
         dict({{"getShutDownResponse", dict({{"return", false}})}})},
        {"getShutDown TRUE", getShutDown, top("getShutDownResponse", ret("TRUE")), false,
         dict({{"getShutDownResponse", dict({{"return", true}})}})},
        {"getRoReadyToAir", NGW_DIGEST(getRoReadyToAirResponse_ns1_getRoReadyToAirResponse),
         top("getRoReadyToAirResponse", ret(mos("roReadyToAirResult", kAck))), true,
         dict({{"getRoReadyToAirResponse", dict({{"return", dict({{"roReadyToAirResult", ackValue()}})}})}})},
        {"three objects, the second nil", mosListAll,
         listAll(object("A") + nil("ns1:mosObj_type") + object("C")), true, listAllValue(objects)},
        {"mosObj without items", mosListAll, listAll(""), true, listAllValue(dict({}))},
        {"nil objAir and status, no optional members", mosListAll, listAll(object("A", lean)), true,
         listAllValue(dict({{"mosObj_typeArray", array({nilMembers})}}))},
        {"an optional member in no namespace counts as absent", mosListAll, listAll(object("A", unqualified)),
         false, listAllValue(dict({{"mosObj_typeArray", array({nilMembers})}}))},
        {"a nil header, no list", mosListAll, top("mosListAllResponse", ret(nil("ns1:mosHeader_input"))),
         true, dict({{"mosListAllResponse", dict({{"return", dict({{"mosHeader_input", Value()}})}})}})},
    };
    // The trace puts the case's name into the message of a failed check, which would otherwise
    // show the shared lines below.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Digested d = digest(c.handler, c.body, c.schema);
        EXPECT_EQ(d.status, ZUVPLUGIN_NOERR);
        EXPECT_EQ(d.out, c.expected);
        // Absent optional members and nil elements are normal input, so a successful digest must
        // not report an error on the way.
        EXPECT_EQ(d.reports, std::vector<LoggedError>{});
    }
}

TEST_F(Digesting, AFailureIsReportedAtEveryLevelAndNothingReachesTheOperation) {
    // The report for a required element that was not found. It names the element alone; where it
    // was missing follows from the reports after it.
    auto reached = [](const char *name) {
        return LoggedError{kGeneric, std::string("Response-element '") + name +
                                         "' could not be reached. Internal logic error."};
    };
    // The report a parent adds when the digest of a child has failed, one for each level on the
    // way up.
    auto failed = [](const char *child, const char *parent) {
        return LoggedError{kGeneric, std::string("Handling response digest for element '") + child +
                                         "' failed. Parent Scope: '" + parent + "'."};
    };
    // Read from the inside out: roID is not found, then roMetadataReplaceResult, return and the
    // response element each report the child that failed in them. The response element is the last
    // parent, and no further report names it as a failed child.
    const std::vector<LoggedError> withoutRoID = {reached("roID"), failed("roID", "roMetadataReplaceResult"),
                                                  failed("roMetadataReplaceResult", "return"),
                                                  failed("return", "roMetadataReplaceResponse")};
    struct Case {
        const char *name;
        ZUVNewsroomGatewayDigestHandler handler;
        std::string body;
        std::vector<LoggedError> reports;
        const char *message = nullptr; // logged before the reports
    };
    const auto roMetadataReplace = NGW_DIGEST(roMetadataReplaceResponse_ns1_roMetadataReplaceResponse);
    // Cutting kAck from "<ns1:roStatus>" drops the leading roID. A roID in no namespace must give
    // the same four reports as a missing one. For a list, the failing item is reported under the
    // array's key: without objID in the second object the chain runs objID, mosObj_typeArray,
    // mosObj, mosListAll_input, return. A text that cannot be converted has its own first report
    // in place of the "could not be reached" one.
    const Case cases[] = {
        {"without roID", roMetadataReplace,
         top("roMetadataReplaceResponse",
             ret(mos("roMetadataReplaceResult", kAck.substr(kAck.find("<ns1:roStatus>"))))),
         withoutRoID},
        {"roID in no namespace", roMetadataReplace,
         top("roMetadataReplaceResponse",
             ret(mos("roMetadataReplaceResult",
                     "<roID>R7</roID>" + kAck.substr(kAck.find("<ns1:roStatus>"))))),
         withoutRoID},
        {"an empty return",
         roMetadataReplace,
         top("roMetadataReplaceResponse", ret("")),
         {reached("roMetadataReplaceResult"), failed("roMetadataReplaceResult", "return"),
          failed("return", "roMetadataReplaceResponse")}},
        {"no response element",
         roMetadataReplace,
         top("roDeleteResponse", ""),
         {reached("roMetadataReplaceResponse")}},
        {"without objRev",
         NGW_DIGEST(mosObjResponse_ns1_mosObjResponse),
         top("mosObjResponse", ret(mos("mosObjResult", mos("objID", "O") + mos("status", "S") +
                                                           mos("statusDescription", "D")))),
         {reached("objRev"), failed("objRev", "mosObjResult"), failed("mosObjResult", "return"),
          failed("return", "mosObjResponse")}},
        {"getShutDown yes",
         NGW_DIGEST(getShutDownResponse_ns1_getShutDownResponse),
         top("getShutDownResponse", ret("yes")),
         {{kGeneric, "While converting XML node 'return' result to CFType."},
          failed("return", "getShutDownResponse")},
         "Unexpected: Cannot convert content value 'yes' to CFBoolean."},
        {"getRoReadyToAir answered under another name",
         NGW_DIGEST(getRoReadyToAirResponse_ns1_getRoReadyToAirResponse),
         top("getRoReadyToAirResponse", ret(mos("roMetadataReplaceResult", kAck))),
         {reached("roReadyToAirResult"), failed("roReadyToAirResult", "return"),
          failed("return", "getRoReadyToAirResponse")}},
        {"an object without objID",
         NGW_DIGEST(mosListAllResponse_ns1_mosListAllResponse),
         listAll(object("A") + object("B", {{"objID", ""}}) + object("C")),
         {reached("objID"), failed("objID", "mosObj_typeArray"), failed("mosObj_typeArray", "mosObj"),
          failed("mosObj", "mosListAll_input"), failed("mosListAll_input", "return"),
          failed("return", "mosListAllResponse")}},
        {"objPaths without objProxyPath",
         NGW_DIGEST(mosListAllResponse_ns1_mosListAllResponse),
         listAll(object("A", {{"objPaths", mos("objPaths", mos("objPath", ""))}})),
         {reached("objProxyPath"), failed("objProxyPath", "objPaths"), failed("objPaths", "mosObj_typeArray"),
          failed("mosObj_typeArray", "mosObj"), failed("mosObj", "mosListAll_input"),
          failed("mosListAll_input", "return"), failed("return", "mosListAllResponse")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Not validated, since these answers are wrong by design.
        const Digested d = digest(c.handler, c.body, false);
        EXPECT_EQ(d.status, ZUVPLUGIN_GENERIC_ERR);
        // Nothing partial gets out. In the list whose second object lacks objID, the complete
        // first object does not show up either: the operation's dictionary stays empty.
        EXPECT_EQ(d.out, dict({}));
        EXPECT_EQ(d.reports, c.reports);
        // The conversion message is checked in the full log because it is no part of the expected
        // error reports. The ASSERT comes first because front() on an empty list is undefined.
        if (c.message) {
            ASSERT_FALSE(loggedMessages().empty());
            EXPECT_EQ(loggedMessages().front().text, c.message);
        }
    }
}

// Works without digest(), because it needs the record in states that digest() does not produce:
// parsed, with a context, but not yet evaluated.
TEST_F(Digesting, MissingArgumentsAndAMissingResultObject) {
    ZUVPlugInXPathData data;
    ASSERT_EQ(ZUVPlugInXPathData_init(client, &data), ZUVPLUGIN_NOERR);
    const std::string text =
        std::string(kZUVNewsroomGateway_EnvelopeHeadA) + kExample + kZUVNewsroomGateway_EnvelopeTail;
    ASSERT_EQ(xml_parse_memory(client, text.c_str(), uint32_t(text.size()), &data.m_doc), ZUVPLUGIN_NOERR);
    ASSERT_EQ(xml_xpath_create_context(client, &data), ZUVPLUGIN_NOERR);
    // Takes the second child node of the Envelope, which depends on how the envelope text is laid
    // out. The check on the next line stops the test if that node is not the Body.
    xmlNodePtr body = xmlDocGetRootElement(data.m_doc)->children->next;
    ASSERT_STREQ(reinterpret_cast<const char *>(body->name), "Body");
    const auto handler = NGW_DIGEST(roMetadataReplaceResponse_ns1_roMetadataReplaceResponse);
    ValueHolder out{Value(Value::Dictionary{})};
    // A reference that is not null but holds a string, to show that the handler checks the kind of
    // the output and not just its presence.
    ValueHolder notADictionary{Value("x")};
    loggedMessages().clear();
    // One argument is wrong in each of the five calls and the others are usable, so each check is
    // exercised by itself.
    EXPECT_EQ(handler(nullptr, &data, body, 0, out.ref), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(handler(client, nullptr, body, 0, out.ref), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(handler(client, &data, nullptr, 0, out.ref), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(handler(client, &data, body, 0, nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(handler(client, &data, body, 0, notADictionary.ref), ZUVPLUGIN_PARAM_ERR);
    // These refusals are silent, unlike the next one, which has the same status but logs an error.
    EXPECT_TRUE(loggedMessages().empty());
    // The record holds no result object yet.
    EXPECT_EQ(handler(client, &data, body, 0, out.ref), ZUVPLUGIN_PARAM_ERR);
    // Without an evaluated expression the record's result is missing, and the handler stops with a
    // parameter error before it writes to the dictionary.
    EXPECT_EQ(loggedErrors(), (std::vector<LoggedError>{{kParam, "Cleaning XPath result object data."}}));
    EXPECT_EQ(out.value(), dict({}));
    // A key already taken fails, and the dictionary keeps what it held.
    data.m_expression = "/";
    // Evaluating "/" just puts a result object into the record. The handler still starts from the
    // Body node it is given, so what the expression selects does not matter here.
    ASSERT_EQ(xml_xpath_evaluate(client, &data), ZUVPLUGIN_NOERR);
    // Drops the error of the call before, so that the later comparison sees the duplicate key
    // alone.
    loggedMessages().clear();
    // An ASSERT, because the checks that follow need the dictionary to be filled.
    ASSERT_EQ(handler(client, &data, body, 0, out.ref), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out.value(), example(ackValue()));
    // The same call again into the same dictionary. The key is taken now, so it fails with a
    // single report instead of replacing or merging the value.
    EXPECT_EQ(handler(client, &data, body, 0, out.ref), ZUVPLUGIN_GENERIC_ERR);
    EXPECT_EQ(loggedErrors(),
              (std::vector<LoggedError>{
                  {kGeneric, "Key 'roMetadataReplaceResponse' already exists in current out_dict."}}));
    EXPECT_EQ(out.value(), example(ackValue()));
    EXPECT_EQ(ZUVPlugInXPathData_free(client, &data), ZUVPLUGIN_NOERR);
}

// Lists, nil records and tolerances of the answers of object requests,
// machine information, running orders, assets and service calls.
TEST_F(Digesting, ObjectsMachinesRunningOrdersAndAssets) {
    struct Case {
        const char *name;
        std::string body;
        bool schema;
        Value expected;
    };
    // The array is the direct value of returnArray, because the placeholders answer repeats return
    // itself and has no result element around its items.
    const auto placeholders = [](const Value &items) {
        return dict({{"zuvGetPlaceholdersResponse", dict({{"returnArray", items}})}});
    };
    Value nilStatus = objectValue("A");
    nilStatus["status"] = "";
    // The fraction is cut off towards zero: "12.9" gives 12, and "-3.5" gives -3, not -4. Rounding
    // or taking the floor would break one of the two cases.
    Value itemTruncated = itemValue();
    itemTruncated["itemEdStart"] = 12;
    Value itemNegative = itemValue();
    itemNegative["itemEdStart"] = -3;
    Value itemWithoutSlug = itemValue();
    itemWithoutSlug.dictionary()->erase("itemSlug");
    // Puts another text in place of the first "10" in a copy of kItemMembers, which is the content
    // of itemEdStart. The new text may be of another length.
    const auto item = [](const std::string &start) {
        std::string members = kItemMembers;
        members.replace(members.find("10"), 2, start);
        return mos("item_type", members);
    };
    // As with objects, the nil control stays in the array as null between the two others.
    const Value controls = dict({{"ActiveX_typeArray", array({kControlValue, Value(), kControlValue})}});
    // The machine members in reverse order, with a second manufacturer at the end.
    std::string reversed;
    // Each element is put in front of the text so far, so mosProfile7 ends up first and
    // manufacturer last.
    for (const char *m : kMachineMembers)
        reversed = mos(m, m) + reversed;
    // The second manufacturer has to come after the whole reversed list, behind the original one.
    // The expected value keeps the text "manufacturer", which shows that the first occurrence
    // counts.
    reversed = kControlMembers + mos("defaultActiveX", "") + reversed + mos("manufacturer", "second");
    // A nil return becomes a null entry for the placeholders, where return is a list item; an
    // answer with a single object does not treat it this way, as the failure test below shows.
    // Removing itemSlug joins the text before its tag to the text from the objID tag on. An empty
    // return is complete for roReqAllResponse, and a marker is true whatever it contains.
    const Case cases[] = {
        {"placeholders without return", top("zuvGetPlaceholdersResponse", ""), true,
         dict({{"zuvGetPlaceholdersResponse", dict({})}})},
        {"three placeholders, the second nil",
         top("zuvGetPlaceholdersResponse", ret(objectMembers("A")) + nil("return") +
                                               ret(objectMembers("C", {{"status", nil("ns1:status")}}))),
         true,
         placeholders(array({objectValue("A"), Value(),
                             [&] {
                                 Value c = objectValue("C");
                                 c["status"] = "";
                                 return c;
                             }()}))},
        {"a nil status is its text",
         top("zuvGetPlaceholdersResponse", ret(objectMembers("A", {{"status", nil("ns1:status")}}))), true,
         placeholders(array({nilStatus}))},
        {"an empty story", top("roReqResponse", roReqReturn(mos("story", ""))), true, roReqValue(dict({}))},
        {"a nil story", top("roReqResponse", roReqReturn(nil("ns1:story"))), true, roReqValue(Value())},
        {"an item without itemSlug",
         top("roReqResponse",
             roReqReturn(
                 mos("story",
                     story(mos("item_type", kItemMembers.substr(0, kItemMembers.find("<ns1:itemSlug>")) +
                                                kItemMembers.substr(kItemMembers.find("<ns1:objID>"))))))),
         true, roReqValue(oneStory(itemWithoutSlug))},
        {"itemEdStart 12.9", top("roReqResponse", roReqReturn(mos("story", story(item("12.9"))))), false,
         roReqValue(oneStory(itemTruncated))},
        {"itemEdStart -3.5", top("roReqResponse", roReqReturn(mos("story", story(item("-3.5"))))), false,
         roReqValue(oneStory(itemNegative))},
        {"an empty return of roReqAll", top("roReqAllResponse", ret("")), true,
         dict({{"roReqAllResponse", dict({{"return", dict({})}})}})},
        {"an asset of keywords only", top("getAssetByIDResponse", ret(mos("keywords", "k"))), true,
         dict({{"getAssetByIDResponse", dict({{"return", dict({{"keywords", "k"}})}})}})},
        {"a marker holding anything", top("ClearTablesResponse", ret("x") + "text"), false,
         dict({{"ClearTablesResponse", true}})},
        {"a nil object and a full acknowledgement",
         top("mosReqObjByIDResponse", ret(nil("ns1:mosReqObjResult") + mos("mosAckResult", kMosAck))), true,
         dict({{"mosReqObjByIDResponse",
                dict({{"return", dict({{"mosReqObjResult", Value()}, {"mosAckResult", kMosAckValue}})}})}})},
        {"a nil machine", top("reqMachInfoResponse", ret(nil("ns1:reqMachInfoResult"))), true,
         machInfoValue(Value())},
        {"default controls without items", machInfo(machineMembers("")), true,
         machInfoValue(machineValue(dict({})))},
        {"three controls, the second nil",
         machInfo(machineMembers(kControl + nil("ns1:ActiveX_type") + kControl)), true,
         machInfoValue(machineValue(controls))},
        {"members in any order, the first manufacturer", machInfo(reversed), false,
         machInfoValue(machineValue(dict({})))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The handler is found through the table by the name in the body, so these cases check the
        // table's entries along with the digest.
        const Digested d = digest(handlerOf(c.body), c.body, c.schema);
        EXPECT_EQ(d.status, ZUVPLUGIN_NOERR);
        EXPECT_EQ(d.out, c.expected);
        EXPECT_EQ(d.reports, std::vector<LoggedError>{});
    }

    // The boolean answers take "true", "false", "1" and "0" only.
    for (const char *response :
         {"getShowWindowResponse", "backupTablesResponse", "isFinishedLoadingResponse", "LoginResponse"}) {
        SCOPED_TRACE(response);
        // The four texts are also validated, so these are the spellings the schema and the reader
        // agree on.
        for (const auto &[text, value] : std::vector<std::pair<const char *, bool>>{
                 {"true", true}, {"false", false}, {"1", true}, {"0", false}}) {
            // The empty element serves just to look up the handler; the answer that is digested
            // has the return in it.
            const Digested d = digest(handlerOf(top(response, "")), top(response, ret(text)), true);
            EXPECT_EQ(d.out, dict({{response, dict({{"return", value}})}}));
        }
        // "yes" is no boolean: the conversion fails the whole digest, and no default value appears
        // in the dictionary.
        const Digested d = digest(handlerOf(top(response, "")), top(response, ret("yes")), false);
        EXPECT_EQ(d.status, ZUVPLUGIN_GENERIC_ERR);
        EXPECT_EQ(d.out, dict({}));
    }
}

TEST_F(Digesting, FailuresOfObjectMachineAndRunningOrderAnswers) {
    const auto reached = [](const char *name) {
        return LoggedError{kGeneric, std::string("Response-element '") + name +
                                         "' could not be reached. Internal logic error."};
    };
    // The failed-child reports of a chain of keys, innermost first.
    const auto chain = [&](std::initializer_list<const char *> keys) {
        // Needs at least one key, since the first is read at once. Two keys give two reports: for
        // "return" and "copyResponse", that return was not reached and that return failed within
        // copyResponse.
        std::vector<LoggedError> out{reached(*keys.begin())};
        // The two iterators move together one step apart, so each key is reported with its
        // neighbour to the right as parent, and the last key appears as a parent alone.
        for (auto child = keys.begin(), parent = child + 1; parent != keys.end(); ++child, ++parent)
            out.push_back({kGeneric, std::string("Handling response digest for element '") + *child +
                                         "' failed. Parent Scope: '" + *parent + "'."});
        return out;
    };
    std::string withoutMode = kControl;
    // The length is taken from the full element text, which must match what named() writes for
    // mode; otherwise part of a tag would remain and the XML would be broken.
    withoutMode.erase(withoutMode.find("<ns1:mode>"), std::strlen("<ns1:mode>mode</ns1:mode>"));
    std::string withoutManufacturer = machineMembers("");
    // Four members are removed, yet the expected chain names manufacturer alone: the digest stops
    // at the first required member it misses.
    for (const char *missing : {"manufacturer", "model", "SN", "mosProfile3"}) {
        const std::string element = mos(missing, missing);
        withoutManufacturer.erase(withoutManufacturer.find(element), element.size());
    }
    // mode only inside the items.
    std::string modeInItems = machineMembers(kControl);
    // Searches from the end, because the machine's own mode comes after defaultActiveX. The mode
    // inside the control item stays, and the expected failure shows that a descendant does not
    // stand in for a direct child.
    modeInItems.erase(modeInItems.rfind("<ns1:mode>"), std::strlen("<ns1:mode>mode</ns1:mode>"));
    std::string withoutEdDur = kItemMembers;
    withoutEdDur.erase(withoutEdDur.find("<ns1:itemEdDur>"),
                       std::strlen("<ns1:itemEdDur>20</ns1:itemEdDur>"));
    struct Case {
        const char *name;
        std::string body;
        std::vector<LoggedError> reports;
    };
    // The longest chain starts at itemEdDur and climbs through both lists, item_typeArray and
    // story_typeArray, up to roReqResponse. For getObjectWithSlugResponse a nil return is read
    // like an empty one, so its required objID is reported as missing.
    const Case cases[] = {
        {"an item without itemEdDur",
         top("roReqResponse", roReqReturn(mos("story", story(mos("item_type", withoutEdDur))))),
         chain({"itemEdDur", "item_typeArray", "Item", "story_typeArray", "story", "roReqResult", "return",
                "roReqResponse"})},
        {"copy without return", top("copyResponse", ""), chain({"return", "copyResponse"})},
        {"delete without return", top("deleteResponse", ""), chain({"return", "deleteResponse"})},
        {"a return without mosAckResult",
         top("mosReqObjByIDResponse", ret(mos("mosReqObjResult", objectMembers("A")))),
         chain({"mosAckResult", "return", "mosReqObjByIDResponse"})},
        {"Logout without return", top("LogoutResponse", ""), chain({"return", "LogoutResponse"})},
        {"a nil and empty object", top("getObjectWithSlugResponse", nil("return")),
         chain({"objID", "return", "getObjectWithSlugResponse"})},
        {"a control without mode", machInfo(machineMembers(withoutMode)),
         chain({"mode", "ActiveX_typeArray", "defaultActiveX", "reqMachInfoResult", "return",
                "reqMachInfoResponse"})},
        {"several members missing", machInfo(withoutManufacturer),
         chain({"manufacturer", "reqMachInfoResult", "return", "reqMachInfoResponse"})},
        {"mode only inside the items", machInfo(modeInItems),
         chain({"mode", "reqMachInfoResult", "return", "reqMachInfoResponse"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Digested d = digest(handlerOf(c.body), c.body, false);
        // As in the first failure test, one missing element costs the whole answer: an error
        // status, an empty dictionary and the full chain of reports.
        EXPECT_EQ(d.status, ZUVPLUGIN_GENERIC_ERR);
        EXPECT_EQ(d.out, dict({}));
        EXPECT_EQ(d.reports, c.reports);
    }
}

// Each response in full and empty: the full answer validates and is read
// whole; an empty response element leaves an empty dictionary where return
// is optional and fails where it is required; a marker is true either way.
TEST_F(Digesting, EveryResponseHasItsTopLevelHandler) {
    // A copy of its own, from which each entry is removed once it has been used.
    std::map<std::string, ResponseFixture> full = responseFixtures();
    // Both counts must agree before the loop. Together with the removal at its end, 45 operations
    // that each find their fixture leave none of them unused.
    ASSERT_EQ(kZUVNewsroomGateway_ResponseOperationCount, 45u);
    ASSERT_EQ(full.size(), 45u);
    for (uint32_t i = 0; i < kZUVNewsroomGateway_ResponseOperationCount; ++i) {
        const ZUVNewsroomGatewayResponseOperation &op = kZUVNewsroomGateway_ResponseOperations[i];
        SCOPED_TRACE(op.m_name);
        // The table gives the name twice, directly and as the key of the operation's element
        // description. The digest stores its result under that name, so the two have to be the
        // same.
        EXPECT_STREQ(op.m_element->m_key, op.m_name);
        // Checked before the lookup, because the map's operator[] would quietly add an empty
        // fixture for an unknown name. An operation listed twice is caught here too, since its
        // fixture is gone by then.
        ASSERT_EQ(full.count(op.m_name), 1u);
        const ResponseFixture &f = full[op.m_name];
        Digested d = digest(op.m_handler, top(op.m_name, f.content), true);
        EXPECT_EQ(d.status, ZUVPLUGIN_NOERR);
        EXPECT_EQ(d.out, dict({{op.m_name, f.value}}));
        // The same response without content. It is validated just where return is optional; where
        // it is required the text is an error case and expected to fail.
        d = digest(op.m_handler, top(op.m_name, ""), !f.returnRequired);
        EXPECT_EQ(d.status, f.returnRequired ? ZUVPLUGIN_GENERIC_ERR : ZUVPLUGIN_NOERR);
        const Value empty = f.marker ? Value(true) : dict({});
        // A failure leaves the operation's dictionary without the response's key. Success stores
        // the key, with true for a marker and an empty dictionary otherwise.
        EXPECT_EQ(d.out, f.returnRequired ? dict({}) : dict({{op.m_name, empty}}));
        // Has to be the last step of the round, because f refers to the entry that is removed
        // here.
        full.erase(op.m_name);
    }
    // Fixes the place of the worked example's handler at index 0, so a reordering of the table
    // that moves it is noticed.
    EXPECT_EQ(kZUVNewsroomGateway_ResponseOperations[0].m_handler,
              &NGW_DIGEST(roMetadataReplaceResponse_ns1_roMetadataReplaceResponse));
}

} // namespace
} // namespace zuv::test
