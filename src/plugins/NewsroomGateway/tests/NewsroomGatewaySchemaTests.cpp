// The generated schema as the client bundle carries it: every request the
// marshalling writes validates inside the envelope; the envelope's sizes; and
// the generator's refusal of a model whose rows one handler cannot serve.
#include "plugins/NewsroomGateway/tests/NewsroomGatewayTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zuv::test {
namespace {

class Schema : public WithSchema {
  protected:
    // 1 when the body validates inside envelope A, 0 when not.
    uint32_t validates(const std::string &body) {
        // Bodies such as kFullRequestText use the prefixes ns1 and ns7 without declaring them, so
        // they can be parsed only between a head that declares both and the tail that closes it.
        return validatesText(std::string(kZUVNewsroomGateway_EnvelopeHeadA) + body +
                             kZUVNewsroomGateway_EnvelopeTail);
    }
};

TEST_F(Schema, TheEnvelopesHaveTheirSizes) {
    // strlen leaves out the terminating zero, so these are the bytes each piece adds to a message.
    // An edit to a head, even to a namespace in it, has to be matched here.
    EXPECT_EQ(std::strlen(kZUVNewsroomGateway_EnvelopeHeadA), 217u);
    EXPECT_EQ(std::strlen(kZUVNewsroomGateway_EnvelopeHeadB), 169u);
    EXPECT_EQ(std::strlen(kZUVNewsroomGateway_EnvelopeTail), 34u);
    EXPECT_STREQ(kZUVNewsroomGateway_ServiceNamespace, "urn:zuv:ngw");
    EXPECT_STREQ(kZUVNewsroomGateway_MOSNamespace, "http://mosprotocol.com/webservices/");
}

TEST_F(Schema, EveryWrittenRequestValidatesAndIsWithinItsTotal) {
    // Each call starts from a fresh fullRequest(), so no case sees another's change. The labels
    // "header", "input" and "items" stand for the longer keys below arg0; "items" replaces the
    // array under mosExternalMetadata and leaves its siblings as they are.
    auto with = [](const char *what, Value value) {
        Value input = fullRequest();
        Value &arg0 = input["roMetadataReplace"]["arg0"];
        if (std::string(what) == "header")
            arg0["mosHeader_input"] = std::move(value);
        else if (std::string(what) == "items")
            arg0["roMetadataReplace_input"]["mosExternalMetadata"]["mosExternalMetadata_typeArray"] =
                std::move(value);
        else
            arg0[what == std::string("input") ? "roMetadataReplace_input" : what] = std::move(value);
        return input;
    };
    Value optionals = fullRequest();
    Value &metadata = optionals["roMetadataReplace"]["arg0"]["roMetadataReplace_input"];
    // The value consists of the five characters XML reserves. Written unescaped, they would make
    // the text fail to parse, so these optional children test the escaping as well as their place
    // in the sequence.
    for (const char *key : {"roChannel", "roEdStart", "roEdDur", "roTrigger"})
        metadata[key] = "<&\"'>";
    metadata["mosID"] = "ignored: not a child of this type";
    Value nils = fullRequest();
    // messageID is left out of the nils because its nil form does not validate, as the "messageID
    // nil" case of the next test shows.
    for (const char *key : {"mosID", "ncsID"})
        nils["roMetadataReplace"]["arg0"]["mosHeader_input"][key] = Value();
    for (const char *key : {"roID", "roSlug", "mosExternalMetadata"})
        nils["roMetadataReplace"]["arg0"]["roMetadataReplace_input"][key] = Value();

    struct Case {
        const char *name;
        Value input;
        bool exact; // no string and no nil: the total is the length
    };
    // The items case puts a nil before and after a real entry, with a two-byte UTF-8 character, an
    // empty string and a payload that itself looks like markup. The big number has a fraction; its
    // whole part, -2147483647, takes 11 characters with the sign, as many as any 32-bit integer
    // can need.
    const Case cases[] = {
        {"smallest", dict({{"roMetadataReplace", dict({})}}), true},
        {"smallest, extra keys", dict({{"roMetadataReplace", dict({{"arg1", 5}})}, {"other", Value()}}),
         true},
        {"full", fullRequest(), false},
        {"header nil", with("header", Value()), false},
        {"input nil", with("input", Value()), false},
        {"items",
         with("items",
              array({Value(), dict({{"mosScope", "\xC3\xA9"}, {"mosSchema", ""}, {"mosPayload", "<x/>"}}),
                     Value()})),
         false},
        {"optionals", optionals, false},
        {"nils", nils, false},
        {"big number", with("header", dict({{"mosID", "M"}, {"ncsID", "N"}, {"messageID", -2147483647.9}})),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Marshalled m = request(c.input);
        // A failed assembly ends the whole test here, since its text would say nothing about the
        // schema; the checks below let the remaining cases run on.
        ASSERT_EQ(m.assembly, ZUVPLUGIN_NOERR);
        EXPECT_EQ(validates(m.text), 1u) << m.text;
        // The comparison is strict both ways: with a string or a nil in the input the preflight
        // total has to exceed the written length, and a total that merely equals it fails too.
        if (c.exact)
            EXPECT_EQ(m.text.size(), m.total);
        else
            EXPECT_LT(m.text.size(), m.total);
    }
}

TEST_F(Schema, TextsTheMarshallingDoesNotWriteDoNotValidate) {
    const std::string full = kFullRequestText;
    // The unchanged text has to validate first; only then can a 0 below be put down to the one
    // replacement each case makes.
    EXPECT_EQ(validates(full), 1u);
    struct Case {
        const char *name;
        std::string from, to;
    };
    // Each row swaps one fragment. "messageID not a number" takes the following angle bracket into
    // its pattern, so 7 becomes x and the element stays closed. "header missing" removes mosID
    // alone and keeps mosHeader_input around the other two children. "roChannel nil" adds an
    // element the full text lacks: that child may be absent, but not nil.
    const Case cases[] = {
        {"messageID nil", "<ns1:messageID>7</ns1:messageID>", nilForm("ns1:messageID")},
        {"roChannel nil", "<ns1:roSlug>S</ns1:roSlug>",
         "<ns1:roSlug>S</ns1:roSlug>" + nilForm("ns1:roChannel")},
        {"messageID not a number", "<ns1:messageID>7<", "<ns1:messageID>x<"},
        {"header missing", "<ns1:mosID>M</ns1:mosID>", ""},
        {"out of order", "<ns1:mosID>M</ns1:mosID><ns1:ncsID>N</ns1:ncsID>",
         "<ns1:ncsID>N</ns1:ncsID><ns1:mosID>M</ns1:mosID>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = full;
        const size_t at = text.find(c.from);
        // Without this check, an edit to kFullRequestText could leave a pattern unfound, and the
        // case would no longer test its change.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        // Expecting exactly 0 also demands that the altered text still parses: validatesText gives
        // 9 when there is no document to validate.
        EXPECT_EQ(validates(text), 0u) << text;
    }
}

// NewsroomGatewayGen on a model in a temporary folder: its exit status and messages.
struct Generated {
    // The value std::system returns, whose encoding depends on the platform; the tests therefore
    // compare it only with zero.
    int status;
    std::string errors, master, mos;
};
Generated generate(const std::string &model) {
    // Declared first so that the folder outlives the generator run and the reads; the results
    // leave as strings, not as paths.
    TempFolder folder;
    const std::string dir = folder.path();
    // The stream is a temporary, destroyed at the end of this statement, so the model is flushed
    // and closed before the generator opens it.
    std::ofstream(dir + "/model.types") << model;
    const std::string command =
        std::string(NEWSROOM_GATEWAY_GEN) + " " + dir + "/model.types " + dir + " 2>" + dir + "/errors.txt";
    Generated g;
    g.status = std::system(command.c_str());
    // A file that cannot be opened reads as an empty string, so a refused model needs no special
    // handling when a schema was not written.
    auto read = [&](const char *name) {
        std::ifstream in(dir + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    g.errors = read("errors.txt");
    g.master = read("master.xsd");
    g.mos = read("NewsroomGatewayMOSTypes.xsd");
    return g;
}

TEST(NewsroomGatewayGen, RowsOfOnePairMustAgree) {
    const std::string head = "namespace service urn:s\nnamespace mos urn:m\noperation op opType 0000 A\n"
                             "response opResponse marker\ntype marker\n"
                             "type opType\n  arg0 = none A optional single refused -\n";
    // Here id is required in A and optional in B, yet the model passes: rows of one name and type
    // must agree on nil and namespace, but may differ in occurs.
    const Generated good =
        generate(head + "type A\n  id = mos string required single accepted -\n"
                        "  b = mos B required single refused -\n"
                        "  y yArray mos string optional plural accepted -\n"
                        "type B\n  id = mos string optional single accepted - describe-occurs=required\n"
                        "  n = mos int required single refused - describe-nil=accepted\n"
                        "  operation = mos string optional single accepted -\n"
                        // A plural and a single of one name are two handlers, keyed apart.
                        "  y = mos string optional single accepted -\n"
                        "operation none noInput 0001 B\ntype noInput\nresponse noneResponse marker\n");
    EXPECT_EQ(good.status, 0) << good.errors;
    EXPECT_NE(good.master.find("<xs:element name=\"op\" type=\"tns:opType\"/>"), std::string::npos)
        << good.master;
    EXPECT_NE(good.master.find("<xs:element name=\"none\" type=\"tns:noInput\"/>"), std::string::npos);
    // "operation" is also the word that opens an operation line; the indentation is what makes it
    // a child row of B.
    EXPECT_NE(good.mos.find("<xs:element name=\"operation\" type=\"xs:string\""), std::string::npos);
    // arg0 is in no namespace, so it is declared in the master schema although its type A lives in
    // the MOS one. Optional gives minOccurs 0, and refused leaves nillable out.
    EXPECT_NE(good.master.find("<xs:element name=\"arg0\" type=\"mos:A\" minOccurs=\"0\"/>"),
              std::string::npos);
    // The row for n refuses nil, but its describe-nil=accepted makes the schema allow it.
    EXPECT_NE(good.mos.find("<xs:element name=\"n\" type=\"xs:int\" nillable=\"true\"/>"), std::string::npos)
        << good.mos;
    // The optional id is the one in B. Its describe-occurs=required does not tighten the schema:
    // minOccurs stays 0.
    EXPECT_NE(good.mos.find("<xs:element name=\"id\" type=\"xs:string\" minOccurs=\"0\" nillable=\"true\"/>"),
              std::string::npos);

    // A response whose type R has a child of type B; B's rows follow.
    const std::string response = "response r R\ntype R\n  return = none B optional single - untested\n"
                                 "type B\n  id = mos string required single - tested\n";
    struct Case {
        const char *name;
        std::string model, message;
    };
    const Case cases[] = {
        {"nil differs",
         head +
             "type A\n  id = mos string required single accepted -\n  b = mos B required single refused -\n"
             "type B\n  id = mos string required single refused -\n",
         "model.types:12: 'id' of type 'string' differs from line 9"},
        {"namespace differs",
         head + "type A\n  x = mos string optional single accepted -\n  b = mos B required single "
                "refused -\n"
                "type B\n  x = none string required single accepted -\n",
         "'x' of type 'string' differs from line 9"},
        {"recursive", head + "type A\n  a = mos A optional single accepted -\n", "type 'A' contains itself"},
        {"an empty type as a member", head + "type A\n  e = mos E required single accepted -\ntype E\n",
         "a type without children stands only as an operation's type"},
        {"a child row not indented", head + "type A\nid = mos string required single accepted -\n",
         "namespace, operation, response, type or an indented child row"},
        {"unknown type", head + "type A\n  x = mos C required single accepted -\n", "unknown XML type 'C'"},
        {"bad column", head + "type A\n  x = mos string sometimes single accepted -\n", "the occurs column"},
        {"digest nil differs",
         head + "type A\n  id = mos string required single accepted -\n" + response +
             "  id = mos string optional single - untested\n",
         "'id' of type 'string' differs from line 14 in its key, plural, digest nil or namespace"},
        {"a response's type without its nil",
         head + "type A\n  id = mos string required single accepted -\n" + response +
             "  x = mos string optional single - -\n",
         "model.types:15: a response uses type 'B': its digest nil column may not be '-'"},
        {"a code given twice",
         head + "type A\n  id = mos string required single accepted -\n"
                "operation two noInput 0000 B\ntype noInput\nresponse twoResponse marker\n",
         "model.types:10: code 0000 given twice"},
        {"a code past the operations",
         head + "type A\n  id = mos string required single accepted -\n"
                "operation two noInput 0002 B\ntype noInput\nresponse twoResponse marker\n",
         "code 0002 is past the number of operations"},
        {"head B for a request with MOS elements",
         head + "type A\n  id = mos string required single accepted -\n"
                "operation two opType 0001 B\nresponse twoResponse marker\n",
         "the request of 'two' takes head A"},
        {"head A for a request without MOS elements",
         head + "type A\n  id = mos string required single accepted -\n"
                "operation two noInput 0001 A\ntype noInput\nresponse twoResponse marker\n",
         "the request of 'two' takes head B"},
        {"an operation without its response",
         head + "type A\n  id = mos string required single accepted -\noperation two noInput 0001 B\n"
                "type noInput\n",
         "operation 'two' has no response 'twoResponse'"},
        {"an operation without code and head", head + "operation two noInput\n",
         "operation <element> <type> <code> <head>"},
        {"a top element's child in the MOS namespace",
         head + "type A\n  id = mos string required single accepted -\nresponse r R\ntype R\n"
                "  return = mos string optional single - untested\n",
         "the children of a top element's type are in no namespace"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Generated bad = generate(c.model);
        EXPECT_NE(bad.status, 0);
        // A substring is enough, so a message's line number is checked only where the case spells
        // it out.
        EXPECT_NE(bad.errors.find(c.message), std::string::npos) << bad.errors;
    }
}

} // namespace
} // namespace zuv::test
