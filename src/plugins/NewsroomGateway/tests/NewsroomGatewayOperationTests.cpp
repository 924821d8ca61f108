// The requests of every operation: trees built from the element records (all
// members, required members only, nil members) validate inside the envelope;
// and the shapes of single operations: requests without input, two arguments
// under a top element, plural strings, the boolean and the element holding a
// child of its own name, and the report chains of deep failures.
#include "plugins/NewsroomGateway/tests/NewsroomGatewayTestSupport.h"

#include <set>

namespace zuv::test {
namespace {

// Drives the request walker over the table of operations and compares what comes back: the counted
// size, the written text, the returned code and the logged errors. Input trees are either
// generated from the element records by valueOf and itemsOf, which call each other, or written by
// hand where one shape or one failure matters. The fixture's operation() runs the counting pass
// first and sizes the buffer of the writing pass from its total, so a failed count ends the run
// before anything is written. Logged messages pile up in one shared list, which is why it is
// cleared before a block that compares it.
constexpr int kParam = 3;
using Element = ZUVNewsroomGatewayRequestElement;

// Adds two helpers to the schema fixture: one puts a request body into the envelope and validates
// the whole, the other runs an operation by its name through both passes.
class Operations : public WithSchema {
  protected:
    // The body is only a fragment whose ns1 and ns7 prefixes it does not declare itself, so it is
    // validated between the envelope's head and tail. The tests take a result of 1 as valid.
    uint32_t validates(const std::string &body) {
        return validatesText(std::string(kZUVNewsroomGateway_EnvelopeHeadA) + body +
                             kZUVNewsroomGateway_EnvelopeTail);
    }
    // Both passes of an operation's top-level handlers over its input dictionary.
    Marshalled operation(const char *name, const Value &input) {
        // A linear search that stops at the first record of that name; a second record with the
        // same name would not be reached through this helper.
        for (uint32_t i = 0; i < kZUVNewsroomGateway_RequestOperationCount; ++i) {
            const ZUVNewsroomGatewayRequestOperation &op = kZUVNewsroomGateway_RequestOperations[i];
            if (std::string(op.m_name) != name) continue;
            Marshalled m;
            ValueHolder tree{input};
            m.preflight = ZUVNewsroomGateway_requestPreflight(client, op.m_element, tree.ref, 0, &m.total);
            // Without a complete count there is no size for the buffer, so the assembly is not run
            // and the caller sees the preflight code.
            if (m.preflight != ZUVPLUGIN_NOERR) return m;
            // One byte more than the count, zero-filled, so the text read back below ends in a
            // terminator even if the assembly stops halfway.
            std::vector<char> buffer(size_t(m.total) + 1, '\0');
            m.assembly = ZUVNewsroomGateway_requestAssembly(client, op.m_element, tree.ref, 0, buffer.data());
            m.text = buffer.data();
            // The total is an upper bound and not the exact length: strings are counted at three
            // bytes for each escaped character, and a nil form is counted four bytes longer than
            // it is written.
            EXPECT_LE(m.text.size(), m.total);
            return m;
        }
        // This marks the test as failed but does not stop it; the caller goes on with an empty
        // result.
        ADD_FAILURE() << "no operation " << name;
        return {};
    }
};

// How a tree is built from the records.
enum class Tree {
    Full,      // every member present, two items per plural
    Minimal,   // required members only, empty plurals
    NilLeaves, // every nillable simple member null, a null item before each plural's item
    NilInner,  // every nillable complex member null
};

// Declared ahead because the two builders call each other: a complex value asks for the items of
// its plurals, and each item is a value again.
Value valueOf(const Element *e, Tree tree);

// Builds the array stored under a plural's key. The items themselves come from valueOf with the
// same tree, so nested members follow the same rule as the outer ones.
Value itemsOf(const Element *e, Tree tree) {
    switch (tree) {
    case Tree::Full:
        return array({valueOf(e, tree), valueOf(e, tree)});
    case Tree::Minimal:
        return array({});
    // Both nil trees come here, so NilInner also gets a null item ahead of a real one. The real
    // item after it shows that writing goes on past a nil item.
    default:
        return array({Value(), valueOf(e, tree)});
    }
}

// Builds the value for one element from its kind alone; whether the element may be absent, null or
// plural is decided in the loop over its parent's children. The recursion ends at the simple
// kinds, so a complex type that contained itself would never finish in the Full tree.
Value valueOf(const Element *e, Tree tree) {
    switch (e->m_kind) {
    case kZUVNewsroomGatewayKindString:
        // Holds the five characters that XML replaces by entities and one character of two UTF-8
        // bytes, so each string member exercises both the escaping and the byte count.
        return Value("a<&\"'>\xC3\xA9");
    case kZUVNewsroomGatewayKindInt:
        // Eleven characters with the sign, which is as wide as a 32-bit number gets in decimal.
        return Value(-2147483647);
    case kZUVNewsroomGatewayKindBoolean:
        return Value(true);
    case kZUVNewsroomGatewayKindEmpty:
        // For this kind just the presence of the key matters, so null does as well as another
        // value.
        return Value();
    default:
        break;
    }
    Value::Dictionary children;
    for (uint32_t i = 0; i < e->m_childCount; ++i) {
        const Element *child = e->m_children[i].m_element;
        // Tested before the plural case, so in the Minimal tree an optional plural is left out
        // altogether and a required one becomes an empty array.
        if (tree == Tree::Minimal && e->m_children[i].m_optional) continue;
        // Plurals are taken before the nil test because the array itself must not be null; only
        // its items may be. The remaining members become null in the one tree that matches their
        // kind: complex ones in NilInner, simple ones in NilLeaves.
        if (child->m_plural)
            children[child->m_key] = itemsOf(child, tree);
        else if (child->m_nillable &&
                 (child->m_kind == kZUVNewsroomGatewayKindComplex ? tree == Tree::NilInner
                                                                  : tree == Tree::NilLeaves))
            children[child->m_key] = Value();
        else
            children[child->m_key] = valueOf(child, tree);
    }
    // The children are keyed by m_key, which for a plural is the item name and "Array", the key
    // the walker looks up.
    return Value(std::move(children));
}

// Runs 45 operations with four trees each, 180 requests, through both passes and the schema.
TEST_F(Operations, EveryOperationWritesValidRequests) {
    // Pins the size of the table, so an operation that is added or dropped shows here first; the
    // loop alone would pass with a shorter table.
    ASSERT_EQ(kZUVNewsroomGateway_RequestOperationCount, 45u);
    std::set<std::string> names;
    for (uint32_t i = 0; i < kZUVNewsroomGateway_RequestOperationCount; ++i) {
        const ZUVNewsroomGatewayRequestOperation &op = kZUVNewsroomGateway_RequestOperations[i];
        names.insert(op.m_name);
        for (Tree tree : {Tree::Full, Tree::Minimal, Tree::NilLeaves, Tree::NilInner}) {
            SCOPED_TRACE(std::string(op.m_name) + " tree " + std::to_string(int(tree)));
            // Clears what earlier rounds logged, so that the check for errors at the end of the
            // round speaks of this tree only.
            loggedMessages().clear();
            // The input has a single key, the operation's name, and the walker looks up the key in
            // the element's record. If the two differed, the preflight would report a missing
            // input.
            const Marshalled m = operation(op.m_name, dict({{op.m_name, valueOf(op.m_element, tree)}}));
            ASSERT_EQ(m.preflight, ZUVPLUGIN_NOERR) << loggedMessages().size();
            ASSERT_EQ(m.assembly, ZUVPLUGIN_NOERR);
            EXPECT_EQ(validates(m.text), 1u) << m.text;
            EXPECT_TRUE(loggedErrors().empty());
        }
    }
    // A name used twice would make the set smaller than the table, and operation() would then have
    // tested the first record twice and the second not at all.
    EXPECT_EQ(names.size(), 45u);
}

// The shapes of the model show in the full trees as the service expects them.
TEST_F(Operations, FullTreesHoldTheirShapes) {
    // Returns the text of the Full tree, or an empty string for a name that is not in the table,
    // which then fails the comparison of the caller.
    auto full = [&](const char *name) {
        for (uint32_t i = 0; i < kZUVNewsroomGateway_RequestOperationCount; ++i)
            if (std::string(kZUVNewsroomGateway_RequestOperations[i].m_name) == name)
                return operation(name,
                                 dict({{name, valueOf(kZUVNewsroomGateway_RequestOperations[i].m_element,
                                                      Tree::Full)}}))
                    .text;
        return std::string();
    };
    // The escaped form of the sample string: five characters became entities, while the two bytes
    // of the accented letter stay as they are.
    const std::string text = "a&lt;&amp;&quot;&apos;&gt;\xC3\xA9";
    // The arguments carry no prefix, while the members inside them are in ns1 and the top element
    // is in ns7.
    EXPECT_EQ(full("Login"), "<ns7:Login><arg0>" + text + "</arg0><arg1>" + text + "</arg1></ns7:Login>");
    EXPECT_EQ(full("delete"), "<ns7:delete><arg0><ns1:inpoint>" + text + "</ns1:inpoint><ns1:keywords>" +
                                  text + "</ns1:keywords><ns1:outpoint>" + text +
                                  "</ns1:outpoint></arg0></ns7:delete>");
    const std::string roDelete = full("roDelete");
    // A search from the end that may start no later than position 0 can only match at the front,
    // so this compares the prefix and leaves the rest of the long text open.
    EXPECT_EQ(roDelete.rfind("<ns7:roDelete><arg0><ns1:mosHeader><ns1:mosID>", 0), 0u) << roDelete;
    const std::string send = full("roStorySend");
    // The outer element is complex and holds a string child of the same name. Each is looked up in
    // the dictionary of its own level, so the two do not get mixed up.
    EXPECT_NE(send.find("<ns1:storyBody><ns1:Read1stMEMasBody>1</ns1:Read1stMEMasBody><ns1:storyBody>" +
                        text + "</ns1:storyBody></ns1:storyBody>"),
              std::string::npos)
        << send;
}

TEST_F(Operations, RequestsWithoutInputDependOnTheKeyAlone) {
    struct Case {
        const char *name;
        uint32_t counted;
    };
    // The count is the length of the name plus 7, for the five characters of the opening with its
    // prefix and the two that close the empty tag: getShutDown has 11 letters, which gives 18.
    const Case cases[] = {{"getShutDown", 18}, {"zuvGetPlaceholders", 25}, {"getShowWindow", 20},
                          {"ShutDownMos", 18}, {"backupTables", 19},       {"isFinishedLoading", 24},
                          {"LoadTables", 17},  {"getNewAsset", 18},        {"ClearTables", 18}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Null, a string, a number and a dictionary give the same request, since the value behind
        // the key is not looked at.
        for (const Value &value : {Value(), Value("x"), Value(3), Value(dict({{"arg0", 1}}))}) {
            const Marshalled m = operation(c.name, dict({{c.name, value}}));
            EXPECT_EQ(m.assembly, ZUVPLUGIN_NOERR);
            EXPECT_EQ(m.total, c.counted);
            EXPECT_EQ(m.text, "<ns7:" + std::string(c.name) + "/>");
            EXPECT_EQ(validates(m.text), 1u);
        }
        loggedMessages().clear();
        // Without the key the element counts as missing, and as it is required here, the one error
        // names it. There is no second line because no parent level encloses it.
        EXPECT_EQ(operation(c.name, dict({})).preflight, ZUVPLUGIN_PARAM_ERR);
        EXPECT_EQ(loggedErrors(), (std::vector<LoggedError>{{kParam, "Missing input '" + std::string(c.name) +
                                                                         "' (non-optional element)."}}));
    }
    // An optional caller gets nothing written.
    const Marshalled absent = marshal(NGW_PAIR(getShutDown_ns1_getShutDown), dict({}), 1);
    // With the optional flag set, the same empty dictionary is a success in both passes, and
    // neither the total nor the buffer changes.
    EXPECT_EQ(absent.assembly, ZUVPLUGIN_NOERR);
    EXPECT_EQ(absent.total, 0u);
    EXPECT_EQ(absent.text, "");
}

TEST_F(Operations, ObjectCreationMoveAndItemReplace) {
    // Both arguments are optional, and a complex element without children still gets an open and a
    // close tag, not the short empty tag. The size is twice the name's length plus 13: 2 * 4 + 13
    // = 21 here, and 37 and 41 for names of 12 and 14 letters below.
    const Marshalled neither = operation("move", dict({{"move", dict({})}}));
    EXPECT_EQ(neither.text, "<ns7:move></ns7:move>");
    EXPECT_EQ(neither.total, 21u);
    EXPECT_EQ(operation("mosObjCreate", dict({{"mosObjCreate", dict({})}})).total, 37u);
    EXPECT_EQ(operation("mosItemReplace", dict({{"mosItemReplace", dict({})}})).total, 41u);

    // A null member is written in its nil form, while the absent arg1 leaves no trace in the text.
    const Marshalled arg0Only = operation(
        "move", dict({{"move", dict({{"arg0", dict({{"inpoint", Value()}, {"outpoint", "o"}})}})}}));
    EXPECT_EQ(arg0Only.text, "<ns7:move><arg0>" + nilForm("ns1:inpoint") +
                                 "<ns1:outpoint>o</ns1:outpoint></arg0></ns7:move>");

    // The worked example of two path wrappers.
    const Value paths = dict(
        {{"objPaths",
          dict({{"objPath", dict({{"objPath_typeArray",
                                   array({dict({{"techDescription", "HD"}, {"objPath", "p1"}}), Value()})}})},
                {"objProxyPath", Value()}})}});
    // The first path holds an array of one full item and one null item, the second is null as a
    // whole. So a nil form appears once at the level of an item and once at the level of a
    // wrapper.
    const Marshalled m = marshal(NGW_PAIR(objPaths_ns1_objPaths_type), paths);
    EXPECT_EQ(m.assembly, ZUVPLUGIN_NOERR);
    EXPECT_EQ(m.text,
              "<ns1:objPaths><ns1:objPath><ns1:objPath_type><ns1:techDescription>HD</ns1:techDescription>"
              "<ns1:objPath>p1</ns1:objPath></ns1:objPath_type>" +
                  nilForm("ns1:objPath_type") + "</ns1:objPath>" + nilForm("ns1:objProxyPath") +
                  "</ns1:objPaths>");

    // The reports are listed in the order they are logged: the cause first, then one line for each
    // enclosing level on the way out.
    struct Case {
        const char *operation;
        Value input;
        std::vector<std::string> reports;
    };
    // A fault in the top element itself gives a single line, since no level above it adds one. A
    // fault in an argument adds one line, and objSlug, three levels down, adds three.
    const Case cases[] = {
        {"move",
         dict({{"move", dict({{"arg1", 5}})}}),
         {"Parameter 'arg1' is of invalid type, expected 'CFString'",
          "Handling request preflight for element 'arg1' failed. Parent Scope: 'move'."}},
        {"move", dict({{"move", Value()}}), {"Parameter 'move' is of type CFNull unexpectedly."}},
        {"move", dict({}), {"Missing input 'move' (non-optional element)."}},
        {"mosObjCreate",
         dict({{"mosObjCreate",
                dict({{"arg0", dict({{"mosHeader_input", Value()},
                                     {"mosObjCreate_input", dict({{"objGroup", Value()}})}})}})}}),
         {"Missing input 'objSlug' (non-optional element).",
          "Handling request preflight for element 'objSlug' failed. Parent Scope: 'mosObjCreate_input'.",
          "Handling request preflight for element 'mosObjCreate_input' failed. Parent Scope: 'arg0'.",
          "Handling request preflight for element 'arg0' failed. Parent Scope: 'mosObjCreate'."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reports.front());
        loggedMessages().clear();
        EXPECT_EQ(operation(c.operation, c.input).preflight, ZUVPLUGIN_PARAM_ERR);
        std::vector<LoggedError> expected;
        for (const std::string &r : c.reports)
            expected.push_back({kParam, r});
        // Compares the whole list, so an extra, a missing or a swapped report fails as well.
        EXPECT_EQ(loggedErrors(), expected);
    }

    loggedMessages().clear();
    // A string stands where the item must be a dictionary. The message names the item,
    // objPath_type, and not the key of the array that holds it.
    const Marshalled stringItem = marshal(NGW_PAIR(objPath_ns1_ArrayOfObjPath_type),
                                          dict({{"objPath", dict({{"objPath_typeArray", array({"p"})}})}}));
    EXPECT_EQ(stringItem.preflight, ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(loggedErrors().front(),
              (LoggedError{kParam, "Parameter 'objPath_type' is of invalid type, expected 'CFDictionary'"}));
}

TEST_F(Operations, PluralStringMembers) {
    const HandlerPair stories = NGW_PAIR(storyID_ns1_ArrayOfStoryID);
    // Each item gets its own pair of tags directly inside the wrapper; the array's key does not
    // appear in the text.
    const Marshalled two =
        marshal(stories, dict({{"storyID", dict({{"storyidArray", array({"s1", "a&b"})}})}}));
    EXPECT_EQ(two.assembly, ZUVPLUGIN_NOERR);
    EXPECT_EQ(two.text,
              "<ns1:storyID><ns1:storyid>s1</ns1:storyid><ns1:storyid>a&amp;b</ns1:storyid></ns1:storyID>");
    // An absent array and an empty one give the same text, because the plural is optional within
    // this wrapper. The 27 bytes are the tags alone, 13 and 14.
    for (const Value &wrapper : {dict({}), dict({{"storyidArray", array({})}})}) {
        const Marshalled empty = marshal(stories, dict({{"storyID", wrapper}}));
        EXPECT_EQ(empty.text, "<ns1:storyID></ns1:storyID>");
        EXPECT_EQ(empty.total, 27u);
    }
    const Marshalled nilItem = marshal(NGW_PAIR(itemID_ns1_ArrayOfItemID),
                                       dict({{"itemID", dict({{"ItemIDArray", array({Value()})}})}}));
    EXPECT_EQ(nilItem.text, "<ns1:itemID>" + nilForm("ns1:ItemID") + "</ns1:itemID>");
    // A nil form is 76 bytes plus the local name, so the six letters of ItemID give 82.
    EXPECT_EQ(nilForm("ns1:ItemID").size(), 82u);
    EXPECT_TRUE(loggedErrors().empty());

    struct Case {
        HandlerPair pair;
        Value parent;
        const char *message;
    };
    // The handlers are called directly on the dictionary that holds the array, so there is one
    // report and no parent line. In the first case the valid item "i" does not save the array: the
    // number after it fails the whole element. In the second, null is refused because a plural
    // takes only an array.
    const Case cases[] = {
        {NGW_PAIR(ItemIDArray_None_string), dict({{"ItemIDArray", array({"i", 4})}}),
         "Parameter 'ItemID' is of invalid type, expected 'CFString'"},
        {NGW_PAIR(storyidArray_None_string), dict({{"storyidArray", Value()}}),
         "Parameter 'storyid' was expected to be of type CFArray since it's a plural type."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        loggedMessages().clear();
        EXPECT_EQ(marshal(c.pair, c.parent).preflight, ZUVPLUGIN_PARAM_ERR);
        EXPECT_EQ(loggedErrors(), (std::vector<LoggedError>{{kParam, c.message}}));
    }

    // A source without stories: reported at every level.
    loggedMessages().clear();
    const Value action = dict(
        {{"roElementAction",
          dict({{"arg0", dict({{"mosHeader_input", Value()},
                               {"operation", "INSERT"},
                               {"roElementAction_input",
                                dict({{"roID", "R"},
                                      {"element_target_type", dict({{"storyID", "S"}, {"itemID", Value()}})},
                                      {"element_source", dict({{"storyID", dict({})}})}})}})}})}});
    EXPECT_EQ(operation("roElementAction", action).preflight, ZUVPLUGIN_PARAM_ERR);
    // One line for the cause and four for the levels it passed, from story out to arg0. The top
    // element appears just as the scope of the last line, since nothing encloses it.
    EXPECT_EQ(
        loggedErrors(),
        (std::vector<LoggedError>{
            {kParam, "Missing input 'story' (non-optional element)."},
            {kParam,
             "Handling request preflight for element 'story' failed. Parent Scope: 'element_source'."},
            {kParam, "Handling request preflight for element 'element_source' failed. Parent Scope: "
                     "'roElementAction_input'."},
            {kParam, "Handling request preflight for element 'roElementAction_input' failed. Parent Scope: "
                     "'arg0'."},
            {kParam,
             "Handling request preflight for element 'arg0' failed. Parent Scope: 'roElementAction'."}}));
}

TEST_F(Operations, MachineAndObjectRequests) {
    const HandlerPair flag = NGW_PAIR(Read1stMEMasBody_None_boolean);
    for (bool value : {true, false}) {
        const Marshalled m = marshal(flag, dict({{"Read1stMEMasBody", value}}));
        // True and false are both written as one digit, so the count is the same and exact: 22 for
        // the open tag, 1 for the digit and 23 for the close tag.
        EXPECT_EQ(m.total, 46u);
        EXPECT_EQ(m.text,
                  std::string("<ns1:Read1stMEMasBody>") + (value ? "1" : "0") + "</ns1:Read1stMEMasBody>");
    }
    loggedMessages().clear();
    // A number is not taken for a boolean, even when it is 1.
    EXPECT_EQ(marshal(flag, dict({{"Read1stMEMasBody", 1}})).preflight, ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(loggedErrors(),
              (std::vector<LoggedError>{
                  {kParam, "Parameter 'Read1stMEMasBody' is of invalid type, expected 'CFBoolean'"}}));

    // Inside the wrapper the string of the same name is null and takes the nil form, while the
    // wrapper around it is written in full.
    const Marshalled body =
        marshal(NGW_PAIR(storyBody_ns1_storyBody_type),
                dict({{"storyBody", dict({{"Read1stMEMasBody", false}, {"storyBody", Value()}})}}));
    EXPECT_EQ(body.text, "<ns1:storyBody><ns1:Read1stMEMasBody>0</ns1:Read1stMEMasBody>" +
                             nilForm("ns1:storyBody") + "</ns1:storyBody>");

    loggedMessages().clear();
    // This operation reads its header under mosHeader, without the suffix other operations use. A
    // header given under mosHeader_input is therefore not found, and the first report names the
    // key that was looked up.
    const Value header = dict({{"mosID", "M"}, {"ncsID", "N"}, {"messageID", 1}});
    EXPECT_EQ(
        operation("roDelete",
                  dict({{"roDelete", dict({{"arg0", dict({{"mosHeader_input", header}, {"roID", "R"}})}})}}))
            .preflight,
        ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(loggedErrors().front(),
              (LoggedError{kParam, "Missing input 'mosHeader' (non-optional element)."}));

    const Marshalled logout = operation("Logout", dict({{"Logout", dict({})}}));
    EXPECT_EQ(logout.text, "<ns7:Logout></ns7:Logout>");
    EXPECT_EQ(logout.total, 25u);

    // The object action's members keep their handlers' nil handling.
    loggedMessages().clear();
    // Two members are null here, and the error is about objDur alone: whether null is accepted
    // depends on the member's own record, not on the type that holds it.
    const Value action = dict(
        {{"operation", "NEW"}, {"objID", Value()}, {"objDur", Value()}, {"mosExternalMetadata", dict({})}});
    EXPECT_EQ(marshal(NGW_PAIR(mosReqObjAction_input_ns1_mosReqObjAction_type),
                      dict({{"mosReqObjAction_input", action}}))
                  .preflight,
              ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(loggedErrors().front(),
              (LoggedError{kParam, "Parameter 'objDur' is of type CFNull unexpectedly."}));
}

TEST_F(Operations, SearchesAndServiceCalls) {
    const Marshalled byName =
        operation("getAssetsByName", dict({{"getAssetsByName", dict({{"arg0", "abcdefg"}})}}));
    EXPECT_EQ(byName.text, "<ns7:getAssetsByName><arg0>abcdefg</arg0></ns7:getAssetsByName>");
    EXPECT_EQ(byName.text.size(), 63u);
    // The seven letters count three bytes each, 21 in place of 7, so the total is 14 above the 63
    // bytes written.
    EXPECT_EQ(byName.total, 77u);

    const Marshalled beat = operation("heartbeat", dict({{"heartbeat", dict({})}}));
    EXPECT_EQ(beat.text, "<ns7:heartbeat></ns7:heartbeat>");
    EXPECT_EQ(beat.total, 31u);
    loggedMessages().clear();
    // The null header is accepted and the null time is not, so the first error comes from the
    // deeper member.
    const Value nullTime =
        dict({{"heartbeat", dict({{"arg0", dict({{"mosHeader_input", Value()},
                                                 {"heartbeat_input", dict({{"time", Value()}})}})}})}});
    EXPECT_EQ(operation("heartbeat", nullTime).preflight, ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(loggedErrors().front(),
              (LoggedError{kParam, "Parameter 'time' is of type CFNull unexpectedly."}));

    loggedMessages().clear();
    // The first search field is valid, the second has a number for its XPath, and the third is no
    // dictionary at all. The walk ends at the second, so the third is not reported.
    const Value search = dict(
        {{"mosReqObjList",
          dict(
              {{"arg0",
                dict({{"mosHeader_input", Value()},
                      {"username", "u"},
                      {"mosReqObjList_input",
                       dict({{"queryID", "q"},
                             {"changedAfter", "a"},
                             {"changedBefore", "b"},
                             {"listReturnStart", "1"},
                             {"listReturnEnd", "2"},
                             {"generalSearch", "g"},
                             {"mosSchema", "s"},
                             {"searchGroup",
                              dict({{"searchField", dict({{"searchField_typeArray",
                                                           array({dict({{"XPath", "/x"}}),
                                                                  dict({{"XPath", 3}}), 7})}})}})}})}})}})}});
    EXPECT_EQ(operation("mosReqObjList", search).preflight, ZUVPLUGIN_PARAM_ERR);
    // Seven lines: the cause and six levels. The children of an item are scoped by the array's
    // key, searchField_typeArray, while the item reports under its own name; no line tells which
    // item of the array failed.
    EXPECT_EQ(
        loggedErrors(),
        (std::vector<LoggedError>{
            {kParam, "Parameter 'XPath' is of invalid type, expected 'CFString'"},
            {kParam,
             "Handling request preflight for element 'XPath' failed. Parent Scope: 'searchField_typeArray'."},
            {kParam, "Handling request preflight for element 'searchField_type' failed. Parent Scope: "
                     "'searchField'."},
            {kParam,
             "Handling request preflight for element 'searchField' failed. Parent Scope: 'searchGroup'."},
            {kParam, "Handling request preflight for element 'searchGroup' failed. Parent Scope: "
                     "'mosReqObjList_input'."},
            {kParam,
             "Handling request preflight for element 'mosReqObjList_input' failed. Parent Scope: 'arg0'."},
            {kParam,
             "Handling request preflight for element 'arg0' failed. Parent Scope: 'mosReqObjList'."}}));
}

} // namespace
} // namespace zuv::test
