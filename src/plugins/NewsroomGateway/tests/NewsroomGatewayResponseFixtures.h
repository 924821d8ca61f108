// The service's answers the tests read: the pieces they are written from
// (MOS elements, the acknowledgement of the worked example, objects, machine
// information, running orders) and, for each of the 45 responses, a full
// answer with the dictionary its digest yields.
#pragma once

#include "plugins/NewsroomGateway/tests/NewsroomGatewayTestSupport.h"

#include <map>

namespace zuv::test {

// Wraps content in an ns1 element. The content goes in as it is, without escaping, so nested calls
// build a tree, and literal markup has to arrive already escaped. The prefix is not declared here;
// the text reads as namespaced XML only inside an envelope that binds ns1.
inline std::string mos(const std::string &local, const std::string &content) {
    return "<ns1:" + local + ">" + content + "</ns1:" + local + ">";
}
// Takes the name with its prefix, unlike mos(), because both "ns1:storyID" and the unprefixed
// "return" are written as nil. It declares xsi on the element itself. The value can be changed so
// that tests can write spellings such as "True" or "1".
inline std::string nil(const std::string &qualified, const char *value = "true") {
    return "<" + qualified + " xsi:nil=\"" + value +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>";
}
// The response element itself carries ns7, while the members inside it carry ns1. handlerOf() in
// the tests counts on this four-character prefix when it cuts the name out of a body.
inline std::string top(const std::string &name, const std::string &content) {
    return "<ns7:" + name + ">" + content + "</ns7:" + name + ">";
}
// Written without a prefix on purpose: the digest looks for return in no namespace, and a test
// shows that an ns1:return is passed over.
inline std::string ret(const std::string &content) {
    return "<return>" + content + "</return>";
}

// The acknowledgement of the worked example: R7, OK, nil storyID, I2, O5, READY.
const std::string kAck = mos("roID", "R7") + mos("roStatus", "OK") + nil("ns1:storyID") +
                         mos("itemID", "I2") + mos("objID", "O5") + mos("status", "READY");
// Built from kAck while the globals are initialised, which happens from top to bottom within a
// file, so it has to stay below kAck.
const std::string kExample = top("roMetadataReplaceResponse", ret(mos("roMetadataReplaceResult", kAck)));
// A nil storyID keeps its key and holds a null Value; it is not dropped. The tree is built anew on
// each call, so a test can erase or overwrite a key of its result without changing what other
// cases expect.
inline Value ackValue() {
    return dict({{"roID", "R7"},
                 {"roStatus", "OK"},
                 {"storyID", Value()},
                 {"itemID", "I2"},
                 {"objID", "O5"},
                 {"status", "READY"}});
}
// The expected tree of a whole roMetadataReplace answer around the given result. Passing Value()
// describes a nil result element, which still leaves its key in the return dictionary.
inline Value example(const Value &result) {
    return dict(
        {{"roMetadataReplaceResponse", dict({{"return", dict({{"roMetadataReplaceResult", result}})}})}});
}

// A MOS object with every member, in table order; a member named in
// replaced is written as given there instead (an empty text leaves it out).
const char *const kObjectMembers[] = {"inpoint",   "keywords",    "outpoint",    "objID",
                                      "objSlug",   "mosAbstract", "objGroup",    "objType",
                                      "objTB",     "objRev",      "objDur",      "status",
                                      "objAir",    "objPaths",    "createdBy",   "created",
                                      "changedBy", "changed",     "description", "mosExternalMetadata"};
// The name objPath occurs at two depths: the outer one is the list, the inner one the text "P"
// within an objPath_type item. The empty objProxyPath is there because the digest fails without
// it.
const std::string kPaths =
    mos("objPaths", mos("objPath", mos("objPath_type", mos("techDescription", "T") + mos("objPath", "P"))) +
                        mos("objProxyPath", ""));
// The payload is escaped here and read back decoded: "&lt;&amp;&gt;" becomes "<&>" in
// objectValue().
const std::string kMetadata =
    mos("mosExternalMetadata", mos("mosExternalMetadata_type", mos("mosScope", "S") + mos("mosSchema", "H") +
                                                                   mos("mosPayload", "&lt;&amp;&gt;")));

// Gives the bare members, for answers that hold an object directly in a result or return element.
// The id goes into objID alone; plain members hold their own name, so objSlug becomes an element
// with the text "objSlug" and a mixed-up member shows in the comparison.
inline std::string objectMembers(const std::string &id,
                                 const std::map<std::string, std::string> &replaced = {}) {
    std::string out;
    for (const char *member : kObjectMembers) {
        // The replacement is looked up first, so it also wins over the special texts of objID,
        // objPaths and mosExternalMetadata. A key that is not in kObjectMembers has no effect. The
        // comparisons below go through std::string because two char pointers would be compared by
        // address, not by text.
        if (auto it = replaced.find(member); it != replaced.end())
            out += it->second;
        else if (member == std::string("objPaths"))
            out += kPaths;
        else if (member == std::string("mosExternalMetadata"))
            out += kMetadata;
        else
            out += mos(member, member == std::string("objID") ? id : member);
    }
    return out;
}
// The same members as an item of a mosObj list; several of these in a row make up the list passed
// to listAll().
inline std::string object(const std::string &id, const std::map<std::string, std::string> &replaced = {}) {
    return mos("mosObj_type", objectMembers(id, replaced));
}
// The dictionary for objectMembers(id) without replacements. Both walk kObjectMembers, so a plain
// member added there appears in the text and in the expected value together; a structured one
// needs its own branch in both functions.
inline Value objectValue(const std::string &id) {
    Value out(Value::Dictionary{});
    for (const char *member : kObjectMembers)
        out[member] = member;
    // The loop above has stored the member's own name under these three keys as well, so the real
    // values have to be set after it.
    out["objID"] = id;
    // Repeated items are collected under the item's name with "Array" appended: one objPath_type
    // gives objPath_typeArray with one entry. An empty container such as objProxyPath gives an
    // empty dictionary, not null.
    out["objPaths"] =
        dict({{"objPath",
               dict({{"objPath_typeArray", array({dict({{"techDescription", "T"}, {"objPath", "P"}})})}})},
              {"objProxyPath", dict({})}});
    out["mosExternalMetadata"] =
        dict({{"mosExternalMetadata_typeArray",
               array({dict({{"mosScope", "S"}, {"mosSchema", "H"}, {"mosPayload", "<&>"}})})}});
    return out;
}

// The messageID is the text "7" here and the number 7 in listAllValue(), so the pair also checks
// the conversion to an integer.
const std::string kHeader =
    mos("mosHeader_input", mos("mosID", "M") + mos("ncsID", "N") + mos("messageID", "7"));
// Takes the text inside mosObj: no, one or several mosObj_type elements, nil ones included. The
// empty string leaves an empty mosObj element in place.
inline std::string listAll(const std::string &objects) {
    return top("mosListAllResponse", ret(kHeader + mos("mosListAll_input", mos("mosObj", objects))));
}
// The argument is the value of mosObj itself, so callers pass the dictionary with the
// mosObj_typeArray key, or an empty dictionary for a list without items.
inline Value listAllValue(const Value &objects) {
    return dict({{"mosListAllResponse",
                  dict({{"return",
                         dict({{"mosHeader_input", dict({{"mosID", "M"}, {"ncsID", "N"}, {"messageID", 7}})},
                               {"mosListAll_input", dict({{"mosObj", objects}})}})}})}});
}

// The object acknowledgement: O, revision 3, S, D.
const std::string kMosAck =
    mos("objID", "O") + mos("objRev", "3") + mos("status", "S") + mos("statusDescription", "D");
// objRev is the number 3 here, while in objectValue() the member of the same name is text. The
// kind belongs to the element in its place, not to the name.
const Value kMosAckValue = dict({{"objID", "O"}, {"objRev", 3}, {"status", "S"}, {"statusDescription", "D"}});

// Members written in the order given, each holding its own name, and their dictionary.
inline std::string named(std::initializer_list<const char *> members) {
    std::string out;
    // The list's order becomes the document order, which matters for answers that are validated
    // against the schema. The digest itself also accepts another order, as the reversed machine
    // information shows.
    for (const char *m : members)
        out += mos(m, m);
    return out;
}
// The expected side of named(). The names become keys, so a name given twice would appear twice in
// the text but once here.
inline Value namedValue(std::initializer_list<const char *> members) {
    Value out(Value::Dictionary{});
    for (const char *m : members)
        out[m] = m;
    return out;
}

// The machine information and its default controls, with every member.
const char *const kMachineMembers[] = {
    "manufacturer", "model",       "hwRev",       "swRev",       "DOM",         "SN",
    "ID",           "time",        "opTime",      "mosRev",      "mosProfile0", "mosProfile1",
    "mosProfile2",  "mosProfile3", "mosProfile4", "mosProfile5", "mosProfile6", "mosProfile7"};
// These five stand directly in the machine information, beside defaultActiveX, with mode first.
// The control items hold the same five names with mode last, so the two texts are not
// interchangeable where the schema is checked.
const std::string kControlMembers =
    named({"mode", "controlFileLocation", "controlSlug", "controlName", "controlDefaultParams"});
// One control as a list item. Its mode element has the same text as the one in kControlMembers;
// tests that remove one of the two depend on which comes first.
const std::string kControl =
    mos("ActiveX_type",
        named({"controlFileLocation", "controlSlug", "controlName", "controlDefaultParams", "mode"}));
const Value kControlValue =
    namedValue({"controlFileLocation", "controlSlug", "controlName", "controlDefaultParams", "mode"});
// The argument is the content of defaultActiveX: the empty string for no controls, or one or more
// ActiveX_type elements.
inline std::string machineMembers(const std::string &activeX) {
    std::string out;
    for (const char *m : kMachineMembers)
        out += mos(m, m);
    // The machine's own control members come last. The test that removes the machine's mode but
    // keeps the one in the items relies on this by searching from the end.
    return out + mos("defaultActiveX", activeX) + kControlMembers;
}
// The argument is the value of defaultActiveX: an empty dictionary when it has no items, otherwise
// a dictionary holding ActiveX_typeArray. The control members lie on the same level as
// manufacturer and the rest.
inline Value machineValue(const Value &activeX) {
    Value out =
        namedValue({"mode", "controlFileLocation", "controlSlug", "controlName", "controlDefaultParams"});
    for (const char *m : kMachineMembers)
        out[m] = m;
    out["defaultActiveX"] = activeX;
    return out;
}
inline std::string machInfo(const std::string &result) {
    return top("reqMachInfoResponse", ret(mos("reqMachInfoResult", result)));
}
// Takes Value() for a nil result as well as the dictionary from machineValue().
inline Value machInfoValue(const Value &result) {
    return dict({{"reqMachInfoResponse", dict({{"return", dict({{"reqMachInfoResult", result}})}})}});
}

// A running order of one story with one item; the item's members as given.
const std::string kNoMetadata = mos("mosExternalMetadata", "");
// Tests edit this text by searching in it. The first "10" must stay the content of itemEdStart,
// and objID must directly follow itemSlug, because one test cuts from the itemSlug tag up to the
// objID tag.
const std::string kItemMembers = mos("itemID", "I") + mos("itemSlug", "IS") + mos("objID", "O") +
                                 mos("mosID", "M") + kPaths + mos("itemEdStart", "10") +
                                 mos("itemEdDur", "20") + mos("itemUserTimingDur", "30") + kNoMetadata;
// The dictionary for kItemMembers. The three timing members are numbers, 10, 20 and 30, and the
// empty metadata element gives an empty dictionary. Tests change one key of a fresh copy to
// describe their variant.
inline Value itemValue() {
    Value paths =
        dict({{"objPath",
               dict({{"objPath_typeArray", array({dict({{"techDescription", "T"}, {"objPath", "P"}})})}})},
              {"objProxyPath", dict({})}});
    return dict({{"itemID", "I"},
                 {"itemSlug", "IS"},
                 {"objID", "O"},
                 {"mosID", "M"},
                 {"objPaths", paths},
                 {"itemEdStart", 10},
                 {"itemEdDur", 20},
                 {"itemUserTimingDur", 30},
                 {"mosExternalMetadata", dict({})}});
}
// The argument is the content of Item, so the caller supplies the item_type elements. The result
// is a list item and still needs the surrounding story element.
inline std::string story(const std::string &items) {
    return mos("story_type",
               mos("storyID", "S1") + mos("storySlug", "first") + kNoMetadata + mos("Item", items));
}
inline Value storyValue(const Value &items) {
    return dict(
        {{"storyID", "S1"}, {"storySlug", "first"}, {"mosExternalMetadata", dict({})}, {"Item", items}});
}
// The return of roReqResponse; story is the story element.
inline std::string roReqReturn(const std::string &story, const std::string &ack = mos("roAckResult", kAck)) {
    // The parameter story hides the function story() in this body. It is a complete element, so a
    // caller can pass an empty or a nil one. The acknowledgement follows roReqResult as its
    // sibling inside return.
    return ret(mos("roReqResult",
                   mos("roID", "R") + mos("roSlug", "RS") + mos("macroIn", "in") + kNoMetadata + story) +
               ack);
}
// The argument is the value of the story key: oneStory() for a filled list, an empty dictionary
// for an empty element, Value() for a nil one.
inline Value roReqValue(const Value &stories) {
    return dict(
        {{"roReqResponse", dict({{"return", dict({{"roReqResult", dict({{"roID", "R"},
                                                                        {"roSlug", "RS"},
                                                                        {"macroIn", "in"},
                                                                        {"mosExternalMetadata", dict({})},
                                                                        {"story", stories}})},
                                                  {"roAckResult", ackValue()}})}})}});
}
// Two lists are nested here: the item goes into item_typeArray under the story's Item, and that
// story into story_typeArray.
inline Value oneStory(const Value &item) {
    return dict({{"story_typeArray", array({storyValue(dict({{"item_typeArray", array({item})}}))})}});
}

// One response in full: the content of its response element and the value
// its digest stores under the response's name.
struct ResponseFixture {
    // The fixtures below are initialised by position, so the order of these four members is part
    // of their meaning: a third value of true sets returnRequired, and "false, true" at the end
    // sets marker alone.
    std::string content;
    Value value;
    bool returnRequired = false; // the digest fails without return
    bool marker = false;         // the response stands for true
};

// Every response, by its element name.
inline std::map<std::string, ResponseFixture> responseFixtures() {
    const Value objects = array({objectValue("A")});
    // The three asset members are optional, so an asset with just keywords is a complete answer
    // too.
    const Value asset = dict({{"inpoint", "i"}, {"keywords", "k"}, {"outpoint", "o"}});
    const std::string assetText = mos("inpoint", "i") + mos("keywords", "k") + mos("outpoint", "o");
    const Value controls = dict({{"ActiveX_typeArray", array({kControlValue})}});
    // These 28 entries and the 4, 10 and 3 added below make the 45 that the test asserts. The same
    // text can yield different kinds: "0" is the number 0 for deleteResponse but false for
    // backupTablesResponse. Values taken from listAllValue() and roReqValue() are indexed by the
    // response's name, because a fixture holds what is stored under that name, not the outer
    // dictionary.
    std::map<std::string, ResponseFixture> full = {
        {"moveResponse", {ret("4"), dict({{"return", 4}}), true}},
        {"storeAssetMetaDataResponse", {ret("-1"), dict({{"return", -1}}), true}},
        {"copyResponse", {ret("2"), dict({{"return", 2}}), true}},
        {"deleteResponse", {ret("0"), dict({{"return", 0}}), true}},
        {"getShutDownResponse", {ret("false"), dict({{"return", false}}), true}},
        {"LogoutResponse", {ret("true"), dict({{"return", true}}), true}},
        {"getShowWindowResponse", {ret("1"), dict({{"return", true}}), true}},
        {"backupTablesResponse", {ret("0"), dict({{"return", false}}), true}},
        {"isFinishedLoadingResponse", {ret("true"), dict({{"return", true}}), true}},
        {"LoginResponse", {ret("false"), dict({{"return", false}}), true}},
        {"ShutDownMosResponse", {"", Value(true), false, true}},
        {"LoadTablesResponse", {"", Value(true), false, true}},
        {"ClearTablesResponse", {"", Value(true), false, true}},
        {"handleSocketMessageResponse", {ret("&lt;ok/&gt;"), dict({{"return", "<ok/>"}})}},
        {"mosListAllResponse",
         {ret(kHeader + mos("mosListAll_input", mos("mosObj", object("A")))),
          listAllValue(dict({{"mosObj_typeArray", objects}}))["mosListAllResponse"]}},
        {"mosReqObjByIDResponse",
         {ret(mos("mosReqObjResult", objectMembers("A")) + mos("mosAckResult", kMosAck)),
          dict({{"return", dict({{"mosReqObjResult", objectValue("A")}, {"mosAckResult", kMosAckValue}})}})}},
        {"mosReqObjResponse",
         {ret(mos("mosReqObjResult", objectMembers("A")) + mos("mosAckResult", kMosAck)),
          dict({{"return", dict({{"mosReqObjResult", objectValue("A")}, {"mosAckResult", kMosAckValue}})}})}},
        {"getObjectWithSlugResponse", {ret(objectMembers("A")), dict({{"return", objectValue("A")}})}},
        {"mosReqAllResponse",
         {ret(mos("mosReqAllResult", kMosAck)),
          dict({{"return", dict({{"mosReqAllResult", kMosAckValue}})}})}},
        {"reqMachInfoResponse",
         {ret(mos("reqMachInfoResult", machineMembers(kControl))),
          dict({{"return", dict({{"reqMachInfoResult", machineValue(controls)}})}})}},
        {"zuvGetPlaceholdersResponse",
         {ret(objectMembers("A")) + ret(objectMembers("B")),
          dict({{"returnArray", array({objectValue("A"), objectValue("B")})}})}},
        {"getAssetByIDResponse", {ret(assetText), dict({{"return", asset}})}},
        {"getNewAssetResponse", {ret(assetText), dict({{"return", asset}})}},
        {"mosReqSearchableSchemaResponse",
         {ret(mos("mosReqSearchableSchemaResult", mos("mosSchema", "H"))),
          dict({{"return", dict({{"mosReqSearchableSchemaResult", dict({{"mosSchema", "H"}})}})}})}},
        {"heartbeatResponse",
         {ret(mos("heartbeatResult", mos("time", "12:00"))),
          dict({{"return", dict({{"heartbeatResult", dict({{"time", "12:00"}})}})}})}},
        {"mosReqObjListResponse",
         {ret(mos("mosReqObjListResult", mos("queryID", "Q") + mos("listReturnStart", "1") +
                                             mos("listReturnTotal", "9") + mos("listReturnStatus", "more") +
                                             mos("mosList", object("A")))),
          dict({{"return", dict({{"mosReqObjListResult",
                                  dict({{"queryID", "Q"},
                                        {"listReturnStart", "1"},
                                        {"listReturnTotal", "9"},
                                        {"listReturnStatus", "more"},
                                        {"mosList", dict({{"mosObj_typeArray", objects}})}})}})}})}},
        {"roReqResponse",
         {roReqReturn(mos("story", story(mos("item_type", kItemMembers)))),
          roReqValue(oneStory(itemValue()))["roReqResponse"]}},
        {"roReqAllResponse",
         {ret(mos("roReqAllResult", mos("ro_type", mos("roID", "R") + mos("roSlug", "RS") +
                                                       mos("roTrigger", "T") + kNoMetadata)) +
              mos("roAckResult", kAck)),
          dict({{"return",
                 dict({{"roReqAllResult",
                        dict({{"ro_typeArray", array({dict({{"roID", "R"},
                                                            {"roSlug", "RS"},
                                                            {"roTrigger", "T"},
                                                            {"mosExternalMetadata", dict({})}})})}})},
                       {"roAckResult", ackValue()}})}})}},
    };
    // Two return elements become one returnArray in document order. The second asset has only
    // keywords, so its dictionary has one key and no null entries for the others.
    for (const char *response : {"getAssetsByMetaDataResponse", "getAssetsByFolderResponse",
                                 "getAssetsByLocationResponse", "getAssetsByNameResponse"})
        full[response] = {ret(assetText) + ret(mos("keywords", "k2")),
                          dict({{"returnArray", array({asset, dict({{"keywords", "k2"}})})}})};
    // The result names are written out because they do not follow from the response names:
    // getRoReadyToAirResponse answers with roReadyToAirResult, the same result as
    // roReadyToAirResponse.
    for (const auto &[response, result] :
         std::map<std::string, std::string>{{"roMetadataReplaceResponse", "roMetadataReplaceResult"},
                                            {"mosItemReplaceResponse", "mosItemReplaceResult"},
                                            {"roElementActionResponse", "roElementActionResult"},
                                            {"roDeleteResponse", "roDeleteResult"},
                                            {"getRoReadyToAirResponse", "roReadyToAirResult"},
                                            {"roReadyToAirResponse", "roReadyToAirResult"},
                                            {"roElementStatResponse", "roElementStatResult"},
                                            {"roStorySendResponse", "roStorySendResult"},
                                            {"roReplaceResponse", "roReplaceResult"},
                                            {"roCreateResponse", "roCreateResult"}})
        full[response] = {ret(mos(result, kAck)), dict({{"return", dict({{result, ackValue()}})}})};
    // The same shape with the object acknowledgement in place of the running order one.
    for (const auto &[response, result] :
         std::map<std::string, std::string>{{"mosObjCreateResponse", "mosObjCreateResult"},
                                            {"mosObjResponse", "mosObjResult"},
                                            {"mosReqObjActionResponse", "mosReqObjActionResult"}})
        full[response] = {ret(mos(result, kMosAck)), dict({{"return", dict({{result, kMosAckValue}})}})};

    return full;
}

} // namespace zuv::test
