// Writes the request and response handlers of the newsroom gateway's web
// service and its schema from the type model:
//   NewsroomGatewayGen <model.types> <output folder>
// writes NewsroomGatewayRequestHandlers.h/.cpp (one preflight and one assembly
// handler per element name and XML type of the requests, with the element
// records the walkers read), NewsroomGatewayResponseHandlers.h/.cpp (one digest
// handler per element name and XML type of the responses, with their records),
// master.xsd (the service namespace) and NewsroomGatewayMOSTypes.xsd (the MOS
// web services' types) it imports, and NewsroomGatewayOperations.h/.cpp (one
// operation function per operation, the selector codes, and the parameter
// lists that describe each operation's input and result).
// Any fault of the model stops with a message naming its line.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A nil column: "-" where the row's type serves no request (or no response).
enum class Nil { Unset, Yes, No };

// One child row of a type in the model. The generators read the same row for both sides, so it
// keeps the request's and the response's nil columns apart, along with marks that change what is
// described without touching the handlers.
struct Row {
    // The name is the XML element's; the key is the dictionary's. They are equal for a single
    // child, and a plural's key is its name followed by "Array": an item "story" has the key
    // "storyArray". read() enforces this, and Generator::pairOf relies on it.
    std::string name, key, type;
    bool qualified = false; // in the MOS namespace, else in none
    bool optional = false, plural = false;
    // Unset stands for '-' in the model. Generator::visit refuses it once a type is reached from
    // the side the column belongs to, so a type used by requests alone may leave the digest column
    // unset.
    Nil nil = Nil::Unset, digestNil = Nil::Unset;
    // describedOptional starts as a copy of optional and may be changed by a mark. The schema
    // takes the looser of the two, while the structure text takes describedOptional alone.
    bool describedOptional = false, describedNillable = false;
    Nil describedNil = Nil::Unset; // what the description says where it differs
    int line = 0;
    // For the schema, where a single declaration serves both requests and responses: the element
    // is nillable if either side accepts nil. StructureText::nillable answers the narrower
    // question for one side.
    bool nillable() const { return plural || nil == Nil::Yes || digestNil == Nil::Yes || describedNillable; }
};

// The order of the rows matters: the children arrays, the schema sequences and the structure texts
// are all written in it.
struct Type {
    std::string name;
    std::vector<Row> rows;
    int line = 0;
};

// Serves both the operations and the responses. The code and the head are read for operations
// alone; read() fills them with placeholders for a response.
struct Operation {
    std::string element, type;
    int line = 0;
    std::string code; // requests: four decimal digits
    char head = 0;    // requests: envelope head 'A' or 'B'
};

// The parsed model, unchanged once read() returns. typeIndex holds positions instead of pointers
// because the types vector moves its elements as it grows.
struct Model {
    std::map<std::string, std::string> namespaces;
    // Both lists keep the order of the model file, which becomes the order of the generated tables
    // and of the selector rows.
    std::vector<Operation> operations, responses;
    std::vector<Type> types;
    std::map<std::string, size_t> typeIndex;
};

// Set by main() before read(), since fail() puts it in front of its messages.
std::string g_modelPath;

[[noreturn]] void fail(int line, const std::string &message) {
    std::cerr << g_modelPath << ":" << line << ": " << message << "\n";
    std::exit(1);
}

// Types that have no entry in typeIndex. Callers test this before looking a type up, because at()
// would throw for these three names.
bool isBuiltIn(const std::string &type) {
    return type == "string" || type == "int" || type == "boolean";
}

// Names and URIs go into XPath expressions and C strings as they are.
bool isName(const std::string &word) {
    // The casts are needed because isalpha and isalnum are undefined for negative values, which a
    // plain char may hold for bytes beyond ASCII.
    if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) return false;
    for (char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

// Three-way column: a '-' is accepted here and judged later, when it is known which sides use the
// type. Any word besides the three stops the program.
Nil pickNil(const std::string &word, const char *yes, const char *no, int line, const char *column) {
    if (word == "-") return Nil::Unset;
    if (word == yes) return Nil::Yes;
    if (word == no) return Nil::No;
    fail(line,
         std::string("the ") + column + " column is '" + yes + "', '" + no + "' or '-', not '" + word + "'");
}

// Two-way column: unlike pickNil, a '-' is a fault here, since these columns must be decided for
// each row.
bool pick(const std::string &word, const char *yes, const char *no, int line, const char *column) {
    if (word == yes) return true;
    if (word == no) return false;
    fail(line, std::string("the ") + column + " column is '" + yes + "' or '" + no + "', not '" + word + "'");
}

// Reads the model line by line, with current pointing at the type that indented rows belong to.
// Checks that need a single line are made at once; references between types wait until the whole
// file is read, so a type may be used above its own declaration.
Model read(const std::string &path) {
    std::ifstream in(path);
    if (!in) fail(0, "cannot read the model");
    Model model;
    Type *current = nullptr;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        // A '#' starts a comment wherever it stands, even inside a word, so no name or URI in the
        // model can contain one.
        if (const size_t hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        // Past this test the text holds at least one character, so looking at text[0] below is
        // valid.
        if (w.empty()) continue;
        // Child rows are indented, so a child may bear a keyword's name ("operation").
        const bool child = std::isspace(static_cast<unsigned char>(text[0])) != 0;
        // Each keyword line resets or replaces current, so a child row must follow its type line
        // directly, with nothing between them but other rows, blank lines and comments.
        if (!child && w[0] == "namespace") {
            if (w.size() != 3 || (w[1] != "service" && w[1] != "mos"))
                fail(line, "namespace service|mos <URI>");
            // The URI is placed between single quotes in an XPath expression and between double
            // quotes in XML attributes, where a quote would end the text early.
            if (w[2].find_first_of("'\"\\") != std::string::npos)
                fail(line, "a namespace URI without quotes");
            // emplace leaves an existing entry alone and reports it, so a second URI is refused
            // instead of replacing the first.
            if (!model.namespaces.emplace(w[1], w[2]).second) fail(line, "namespace given twice");
            current = nullptr;
        } else if (!child && w[0] == "operation") {
            if (w.size() != 5 || !isName(w[1])) fail(line, "operation <element> <type> <code> <head>");
            // The code stays text so that its leading zeros survive. fourCC() takes it apart by
            // position and operationsHeader() sorts it as text; both depend on exactly four
            // digits.
            if (w[3].size() != 4 || w[3].find_first_not_of("0123456789") != std::string::npos)
                fail(line, "an operation's code is four decimal digits, not '" + w[3] + "'");
            if (w[4] != "A" && w[4] != "B") fail(line, "an operation's head is A or B, not '" + w[4] + "'");
            model.operations.push_back({w[1], w[2], line, w[3], w[4][0]});
            current = nullptr;
        } else if (!child && w[0] == "response") {
            if (w.size() != 3 || !isName(w[1])) fail(line, "response <element> <type>");
            model.responses.push_back({w[1], w[2], line, "", 0});
            current = nullptr;
        } else if (!child && w[0] == "type") {
            if (w.size() != 2) fail(line, "type <name>");
            // The names string, int and boolean are refused with the same message, because
            // isBuiltIn() would hide a model type of that name.
            if (isBuiltIn(w[1]) || model.typeIndex.count(w[1])) fail(line, "type '" + w[1] + "' given twice");
            // Taken before the push, when the size equals the position the new type is about to
            // get.
            model.typeIndex[w[1]] = model.types.size();
            model.types.push_back({w[1], {}, line});
            // Valid until the next push into types, which may move the elements; the only such
            // push is the one above, and it is followed at once by this renewal.
            current = &model.types.back();
        } else {
            // Reached by indented lines and by unindented lines with an unknown first word. The
            // second kind stops here, so what follows deals with child rows.
            if (!child) fail(line, "namespace, operation, response, type or an indented child row");
            if (!current) fail(line, "a child row outside a type");
            if (w.size() < 8)
                fail(line, "<child> <key> <ns> <XML type> <occurs> <plural> <nil> <digest nil> [marks]");
            Row row;
            row.line = line;
            row.name = w[0];
            if (!isName(row.name)) fail(line, "'" + row.name + "' is no element name");
            // A '=' in the key column repeats the name. It suits single children; for a plural
            // "story" the key must be written out as "storyArray", or the check below refuses the
            // row.
            row.key = w[1] == "=" ? w[0] : w[1];
            row.qualified = pick(w[2], "mos", "none", line, "ns");
            row.type = w[3];
            row.optional = pick(w[4], "optional", "required", line, "occurs");
            row.plural = pick(w[5], "plural", "single", line, "plural");
            row.nil = pickNil(w[6], "accepted", "refused", line, "nil");
            row.digestNil = pickNil(w[7], "tested", "untested", line, "digest nil");
            // Singles and plurals of one name must get different keys, because Generator keys its
            // handlers by key and type and the handler names are built from the key.
            if (row.plural && row.key != row.name + "Array")
                fail(line, "a plural's key is its name and 'Array'");
            if (!row.plural && row.key != row.name) fail(line, "the key of a single child is its name");
            // The default for the description; it must be set before the marks are read, since
            // describe-occurs overrides it.
            row.describedOptional = row.optional;
            for (size_t i = 8; i < w.size(); ++i) {
                // Splits a mark such as "describe-nil=accepted" at its first '='. A mark without
                // one keeps its whole word as the name, and pick() then stops on the missing
                // value.
                const size_t eq = w[i].find('=');
                const std::string mark = w[i].substr(0, eq),
                                  value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
                if (mark == "describe-occurs")
                    row.describedOptional = pick(value, "optional", "required", line, "describe-occurs");
                else if (mark == "describe-nil") {
                    // Two fields record one mark: describedNillable can only widen the schema,
                    // while describedNil tells an explicit "refused" from no mark at all, so that
                    // the structure text can be overridden in both directions.
                    row.describedNillable = pick(value, "accepted", "refused", line, "describe-nil");
                    row.describedNil = row.describedNillable ? Nil::Yes : Nil::No;
                } else
                    fail(line, "unknown mark '" + w[i] + "'");
            }
            current->rows.push_back(row);
        }
    }
    // From here on the code reads both namespaces with at() and does not test for them again.
    for (const char *ns : {"service", "mos"})
        if (!model.namespaces.count(ns)) fail(0, std::string("the ") + ns + " namespace is missing");
    // Together with the loop after it, this ensures that each type named by a row, an operation or
    // a response can be found, so the later typeIndex.at() calls do not throw.
    for (const Type &type : model.types)
        for (const Row &row : type.rows)
            if (!isBuiltIn(row.type) && !model.typeIndex.count(row.type))
                fail(row.line, "unknown XML type '" + row.type + "'");
    for (const auto *list : {&model.operations, &model.responses})
        for (const Operation &op : *list)
            if (!model.typeIndex.count(op.type)) fail(op.line, "unknown type '" + op.type + "'");
    return model;
}

// One handler (a request's pair, or a response's digest handler): an element
// name with its XML type.
struct Pair {
    // For a plural, the name is that of one item and the key that of the array in the dictionary.
    // A top element uses its element name for both.
    std::string name, key, type;
    std::string place; // a request's prefix, or a response's namespace ("service", "mos", "none")
    // complex is true for a type of the model and false for a built-in one; it decides the middle
    // part of the suffix and whether children are looked up.
    bool plural = false, nil = false, complex = false;
    int line = 0;
    const char *records = ""; // the prefix of its record's name
    // The common tail of the handler and record names. A "title" of type string gives
    // "title_None_string"; a plural "story" of a model type Story gives "storyArray_ns1_Story".
    // The "_ns1_" marks a model type and does not depend on the element's own namespace.
    std::string suffix() const { return key + (complex ? "_ns1_" : "_None_") + type; }
    // The prefix keeps request and response records apart: "kElement_title_None_string" on one
    // side, "kDigest_title_None_string" on the other.
    std::string record() const { return records + suffix(); }
};

// The handlers of one side, reached from its top elements: requests or responses.
struct Generator {
    // Held by reference, so the model must outlive the generator and must not change while it is
    // in use.
    const Model &model;
    const bool digest;                                         // the response side
    // A std::map keeps its entries in place as it grows, which pairOrder needs for its pointers. A
    // copied Generator would still point into the map of the original.
    std::map<std::pair<std::string, std::string>, Pair> pairs; // by key and type
    std::vector<const Pair *> pairOrder;                       // children before parents
    // visiting holds the types on the current path from a top element, visited those that are
    // finished. Keeping them apart distinguishes a cycle from a type that is merely used twice.
    std::set<std::string> visiting, visited;

    // Collects all pairs while constructing. The first loop covers everything below the top
    // elements, the second adds the top elements, so these come last in pairOrder. Their place
    // differs from that of any child row, so a child sharing both key and type with a top element
    // is refused in pairOf().
    Generator(const Model &m, bool responses) : model(m), digest(responses) {
        for (const Operation &op : digest ? model.responses : model.operations)
            visit(op.type, op.line);
        for (const Operation &op : digest ? model.responses : model.operations)
            pairOf(
                {op.element, op.element, op.type, digest ? "service" : "ns7:", false, false, true, op.line});
    }

    // Rows of one pair must agree: one handler serves them all.
    const Pair &pairOf(Pair p) {
        // Set here so that callers need not fill it in; it has to happen before the pair is copied
        // into the map.
        p.records = digest ? "kDigest_" : "kElement_";
        // Keyed as the handler is named: a plural and a single element of one
        // name and type are two handlers.
        auto [it, added] = pairs.emplace(std::make_pair(p.key, p.type), p);
        const Pair &q = it->second;
        // The name needs no test of its own, as equal keys and plural flags imply equal names.
        // Whether the element is optional is left out on purpose of the pair: each parent's
        // children array carries it. So "title" of type string may be optional in one type and
        // required in another, but not nil in one and refused in the other.
        if (!added && (q.key != p.key || q.plural != p.plural || q.nil != p.nil || q.place != p.place))
            fail(p.line, "'" + p.name + "' of type '" + p.type + "' differs from line " +
                             std::to_string(q.line) + " in its key, plural, " +
                             (digest ? "digest nil" : "nil") + " or namespace: one handler serves both");
        // Recorded on first sight alone, so each handler is written once however many rows share
        // it.
        if (added) pairOrder.push_back(&q);
        return q;
    }

    // Walks a type depth first. The line is that of the row or operation that refers to the type,
    // so that a cycle is reported where it closes: if A holds B and B holds A, the message names
    // the row in B.
    void visit(const std::string &typeName, int line) {
        if (visited.count(typeName)) return;
        if (visiting.count(typeName)) fail(line, "type '" + typeName + "' contains itself");
        visiting.insert(typeName);
        const Type &type = model.types[model.typeIndex.at(typeName)];
        for (const Row &row : type.rows) {
            // Descending before the row's own pair is added puts the pairs of the child type ahead
            // of it. The generated sources rely on this, since a record points to a children
            // array, which in turn points to the children's records.
            if (!isBuiltIn(row.type)) visit(row.type, row.line);
            const Nil nil = digest ? row.digestNil : row.nil;
            if (nil == Nil::Unset)
                fail(row.line, std::string(digest ? "a response uses type '" : "a request uses type '") +
                                   typeName + "': its " + (digest ? "digest nil" : "nil") +
                                   " column may not be '-'");
            // A request gets the prefix to write, which the envelope heads in handlersSource()
            // declare. A response gets a word that responseSource() looks up as a namespace URI.
            const std::string place =
                digest ? (row.qualified ? "mos" : "none") : (row.qualified ? "ns1:" : "");
            // A plural always counts as nillable here, whatever its column says, though the column
            // must still be filled in.
            pairOf({row.name, row.key, row.type, place, row.plural, row.plural || nil == Nil::Yes,
                    !isBuiltIn(row.type), row.line});
        }
        // Leaving the path before being marked as finished: a type met again on another branch is
        // then skipped by the first test instead of being reported as a cycle.
        visiting.erase(typeName);
        visited.insert(typeName);
    }
};

// Escapes quotes and backslashes and passes everything else through. A line feed would come out
// raw and break the literal, so texts with several lines go through cLines().
std::string cString(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Replaces the file. Binary mode keeps the line feeds as they are on each platform, so the output
// is the same everywhere.
void writeFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush comes before the test because a full disk may show only when the buffered text is
    // written; the destructor would drop that error. A file that could not be opened is caught
    // here too.
    if (!out.flush()) {
        std::cerr << "cannot write " << path << "\n";
        std::exit(1);
    }
}

const char *kindOf(const Model &model, const std::string &type) {
    if (type == "string") return "kZUVNewsroomGatewayKindString";
    if (type == "int") return "kZUVNewsroomGatewayKindInt";
    if (type == "boolean") return "kZUVNewsroomGatewayKindBoolean";
    // A model type without rows has its own kind; main() allows one only as the type of a top
    // element.
    if (model.types[model.typeIndex.at(type)].rows.empty()) return "kZUVNewsroomGatewayKindEmpty";
    return "kZUVNewsroomGatewayKindComplex";
}

constexpr const char kPreflight[] = "ZUVNewsroomGateway_priv_request_preflight_handle_";
constexpr const char kAssembly[] = "ZUVNewsroomGateway_priv_request_assembly_handle_";

// Declares the functions that handlersSource() defines. Both build the names from the same prefix
// constants and suffix(), and so stay in step.
std::string handlersHeader(const Generator &g) {
    std::ostringstream out;
    out << "// Generated by NewsroomGatewayGen from NewsroomGatewayService.types.\n#pragma once\n\n"
           "#include \"plugins/NewsroomGateway/NewsroomGatewayRequest.h\"\n\nZUV_EXTERN_C_BEGIN\n\n";
    for (const Pair *p : g.pairOrder) {
        out << "ZUV_EXPORT ZUVErr " << kPreflight << p->suffix()
            << "(ZUVPlugInEntry *self, ZUVValueRef dictionary, uint8_t optional, uint32_t *length);\n";
        out << "ZUV_EXPORT ZUVErr " << kAssembly << p->suffix()
            << "(ZUVPlugInEntry *self, ZUVValueRef dictionary, uint8_t optional, char *buffer);\n";
    }
    out << "\nZUV_EXTERN_C_END\n";
    return out.str();
}

// Builds the request source in an order the compiler needs: envelope texts, then records with
// their children arrays, then the operation table pointing to records, and last the handlers,
// which pass their record to a shared function.
std::string handlersSource(const Generator &g) {
    const std::string service = g.model.namespaces.at("service"), mos = g.model.namespaces.at("mos");
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // Left open, without the closing '>', so that head A can add one more namespace declaration
    // before rest closes the tag. Head B joins the two directly and therefore has no ns1 prefix.
    const std::string envelope =
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:ns7=\"" +
        service + "\"";
    const std::string rest = "><soapenv:Header/><soapenv:Body>";
    std::ostringstream out;
    // The extern "C" in front of each single constant also gives it external linkage; a const at
    // namespace scope would otherwise be private to the generated file.
    out << "// Generated by NewsroomGatewayGen from NewsroomGatewayService.types.\n"
           "#include \"NewsroomGatewayRequestHandlers.h\"\n\n"
           "extern \"C\" const char kZUVNewsroomGateway_ServiceNamespace[] = "
        << cString(service)
        << ";\n"
           "extern \"C\" const char kZUVNewsroomGateway_MOSNamespace[] = "
        << cString(mos)
        << ";\n"
           "extern \"C\" const char kZUVNewsroomGateway_EnvelopeHeadA[] = "
        << cString(declaration + envelope + " xmlns:ns1=\"" + mos + "\"" + rest) << ";\n"
        << "extern \"C\" const char kZUVNewsroomGateway_EnvelopeHeadB[] = "
        << cString(declaration + envelope + rest)
        << ";\nextern \"C\" const char kZUVNewsroomGateway_EnvelopeTail[] = "
        << cString("</soapenv:Body></soapenv:Envelope>") << ";\n\nnamespace {\n\n";
    // Records of the pairs, each after the children arrays it points to.
    std::set<std::string> childrenWritten;
    // Several pairs may share a type, such as a single and a plural of it, so its array is written
    // at the first of them and skipped afterwards.
    auto writeChildren = [&](const std::string &typeName) {
        if (!childrenWritten.insert(typeName).second) return;
        const Type &type = g.model.types[g.model.typeIndex.at(typeName)];
        // C++ has no arrays of length zero, so a type without rows gets none and its record
        // carries a null pointer with a count of 0.
        if (type.rows.empty()) return;
        out << "const ZUVNewsroomGatewayRequestChild kChildren_" << typeName << "[] = {\n";
        for (const Row &row : type.rows)
            out << "    {&" << g.pairs.at({row.key, row.type}).record() << ", " << (row.optional ? 1 : 0)
                << "},\n";
        out << "};\n";
    };
    // pairOrder guarantees that the records named in a children array are already defined when the
    // array is written.
    for (const Pair *p : g.pairOrder) {
        size_t childCount = 0;
        if (p->complex) {
            writeChildren(p->type);
            childCount = g.model.types[g.model.typeIndex.at(p->type)].rows.size();
        }
        // For a required single "title" of type string in the MOS namespace that refuses nil, this
        // writes {"title", "title", "ns1:", kZUVNewsroomGatewayKindString, 0, 0, 0, nullptr} under
        // the name kElement_title_None_string. The order of the values must match the fields of
        // the record type.
        out << "const ZUVNewsroomGatewayRequestElement " << p->record() << " = {" << cString(p->name) << ", "
            << cString(p->key) << ", " << cString(p->place) << ", " << kindOf(g.model, p->type) << ", "
            << (p->nil ? 1 : 0) << ", " << (p->plural ? 1 : 0) << ", " << childCount << ", "
            << (childCount ? "kChildren_" + p->type : std::string("nullptr")) << "};\n";
    }
    out << "\n} // namespace\n\nextern \"C\" const ZUVNewsroomGatewayRequestOperation "
           "kZUVNewsroomGateway_RequestOperations[] = {\n";
    for (const Operation &op : g.model.operations)
        out << "    {" << cString(op.element) << ", &" << g.pairs.at({op.element, op.type}).record()
            << "},\n";
    out << "};\nextern \"C\" const uint32_t kZUVNewsroomGateway_RequestOperationCount = "
        << g.model.operations.size() << ";\n\nextern \"C\" {\n\n";
    // A second pass over the same pairs, because the records live in the unnamed namespace and the
    // handlers outside it. Each handler is a thin call that adds the address of its own record.
    for (const Pair *p : g.pairOrder) {
        out << "ZUVErr " << kPreflight << p->suffix()
            << "(ZUVPlugInEntry *self, ZUVValueRef dictionary, uint8_t optional, uint32_t *length) {\n"
               "    return ZUVNewsroomGateway_requestPreflight(self, &"
            << p->record() << ", dictionary, optional, length);\n}\n";
        out << "ZUVErr " << kAssembly << p->suffix()
            << "(ZUVPlugInEntry *self, ZUVValueRef dictionary, uint8_t optional, char *buffer) {\n"
               "    return ZUVNewsroomGateway_requestAssembly(self, &"
            << p->record() << ", dictionary, optional, buffer);\n}\n";
    }
    out << "\n} // extern \"C\"\n";
    return out.str();
}

constexpr const char kDigest[] = "ZUVNewsroomGateway_priv_response_digest_handle_";
// Shared by the header and the source, so a declaration and its definition cannot drift apart. The
// parameter names are used in the bodies that responseSource() writes.
constexpr const char kDigestArguments[] =
    "(ZUVPlugInEntry *self, ZUVPlugInXPathData *data, xmlNodePtr context, uint8_t optional, "
    "ZUVValueRef dictionary)";

std::string responseHeader(const Generator &g) {
    std::ostringstream out;
    out << "// Generated by NewsroomGatewayGen from NewsroomGatewayService.types.\n#pragma once\n\n"
           "#include \"plugins/NewsroomGateway/NewsroomGatewayResponse.h\"\n\nZUV_EXTERN_C_BEGIN\n\n";
    for (const Pair *p : g.pairOrder)
        out << "ZUV_EXPORT ZUVErr " << kDigest << p->suffix() << kDigestArguments << ";\n";
    out << "\nZUV_EXTERN_C_END\n";
    return out.str();
}

// Each record carries the query of its element: the children of the context
// node with its local name (a plural's item name) in its namespace.
std::string responseSource(const Generator &g) {
    // Turns the place word of a pair into the URI for its query. The words must be those that
    // Generator assigns on the response side, or at() throws.
    const std::map<std::string, std::string> uris = {
        {"service", g.model.namespaces.at("service")}, {"mos", g.model.namespaces.at("mos")}, {"none", ""}};
    std::ostringstream out;
    out << "// Generated by NewsroomGatewayGen from NewsroomGatewayService.types.\n"
           "#include \"NewsroomGatewayResponseHandlers.h\"\n\nnamespace {\n\n";
    std::set<std::string> childrenWritten;
    for (const Pair *p : g.pairOrder) {
        size_t childCount = 0;
        if (p->complex) {
            const Type &type = g.model.types[g.model.typeIndex.at(p->type)];
            childCount = type.rows.size();
            // The count is tested first, so a type without rows gets no array; the insert then
            // lets the first pair of a type write it and keeps later ones from repeating it.
            if (childCount && childrenWritten.insert(type.name).second) {
                out << "const ZUVNewsroomGatewayResponseChild kDigestChildren_" << type.name << "[] = {\n";
                for (const Row &row : type.rows)
                    out << "    {&" << g.pairs.at({row.key, row.type}).record() << ", "
                        << (row.optional ? 1 : 0) << "},\n";
                out << "};\n";
            }
        }
        // Elements are matched by local name and URI because the sender of a response is free to
        // choose its prefixes. With U as the MOS namespace, "title" gives *[local-name() = 'title'
        // and namespace-uri() = 'U']. The name and URI are not escaped here, which is why read()
        // restricts both.
        const std::string query =
            "*[local-name() = '" + p->name + "' and namespace-uri() = '" + uris.at(p->place) + "']";
        out << "const ZUVNewsroomGatewayResponseElement " << p->record() << " = {" << cString(p->name) << ", "
            << cString(p->key) << ", " << cString(query) << ", " << kindOf(g.model, p->type) << ", "
            << (p->nil ? 1 : 0) << ", " << (p->plural ? 1 : 0) << ", " << childCount << ", "
            << (childCount ? "kDigestChildren_" + p->type : std::string("nullptr")) << "};\n";
    }
    out << "\n} // namespace\n\nextern \"C\" {\n\n";
    for (const Pair *p : g.pairOrder)
        out << "ZUVErr " << kDigest << p->suffix() << kDigestArguments
            << " {\n    return ZUVNewsroomGateway_responseDigest(self, &" << p->record()
            << ", data, context, optional, dictionary);\n}\n";
    out << "\nconst ZUVNewsroomGatewayResponseOperation kZUVNewsroomGateway_ResponseOperations[] = {\n";
    // Follows the order of the responses in the model, which need not be that of the operations;
    // responseOf() pairs the two by name instead of by position.
    for (const Operation &op : g.model.responses) {
        const Pair &p = g.pairs.at({op.element, op.type});
        out << "    {" << cString(op.element) << ", &" << p.record() << ", " << kDigest << p.suffix()
            << "},\n";
    }
    out << "};\nconst uint32_t kZUVNewsroomGateway_ResponseOperationCount = " << g.model.responses.size()
        << ";\n\n} // extern \"C\"\n";
    return out.str();
}

// The children of a type as an XML Schema sequence; complex types are the MOS
// namespace's. A type in the MOS namespace names a child in no namespace
// unqualified.
void writeSequence(std::ostringstream &out, const Type &type, bool mosType) {
    out << "  <xs:complexType name=\"" << type.name << "\">\n    <xs:sequence>\n";
    // An XML Schema sequence fixes the order of its elements, so moving a row in the model changes
    // which documents are valid.
    for (const Row &row : type.rows) {
        out << "      <xs:element name=\"" << row.name << "\" type=\""
            << (isBuiltIn(row.type) ? "xs:" : "mos:") << row.type << "\"";
        // The MOS schema is written with qualified as its default form and needs the exception
        // spelled out. The service schema already defaults to unqualified.
        if (mosType && !row.qualified) out << " form=\"unqualified\"";
        // An empty array writes nothing, so a plural may always be absent.
        if (row.optional || row.describedOptional || row.plural) out << " minOccurs=\"0\"";
        // Without this attribute XML Schema allows a single occurrence.
        if (row.plural) out << " maxOccurs=\"unbounded\"";
        if (row.nillable()) out << " nillable=\"true\"";
        out << "/>\n";
    }
    out << "    </xs:sequence>\n  </xs:complexType>\n";
}

// Both schemas share this head. The form passed here has to agree with the mosType flag given to
// writeSequence(), which writes just the exceptions to it.
std::string schemaHead(const Model &model, const std::string &target, const char *form) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!-- Generated by NewsroomGatewayGen from NewsroomGatewayService.types. -->\n"
           "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:tns=\"" +
           model.namespaces.at("service") + "\" xmlns:mos=\"" + model.namespaces.at("mos") +
           "\"\n           targetNamespace=\"" + target + "\" elementFormDefault=\"" + form + "\">\n";
}

// The types of the requests' and responses' top elements.
std::set<std::string> serviceTypes(const Model &model) {
    // A set, so a type shared by several top elements appears once; its sorted order also makes
    // the output independent of where the types first occur.
    std::set<std::string> out;
    for (const auto *list : {&model.operations, &model.responses})
        for (const Operation &op : *list)
            out.insert(op.type);
    return out;
}

// The types of top elements are the service's: their children (arg0, arg1,
// return) are unqualified.
std::string masterSchema(const Model &model) {
    const std::set<std::string> operationTypes = serviceTypes(model);
    std::ostringstream out;
    // The schema locations are relative names. The MOS schema is written by main() next to this
    // one; the SOAP envelope schema is not among the files this program writes.
    out << schemaHead(model, model.namespaces.at("service"), "unqualified") << "  <xs:import namespace=\""
        << model.namespaces.at("mos")
        << "\" schemaLocation=\"NewsroomGatewayMOSTypes.xsd\"/>\n"
           "  <xs:import namespace=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "schemaLocation=\"soap-envelope-1.1.xsd\"/>\n";
    // Top elements refer to their types with the tns prefix, since those types are defined in this
    // schema, while writeSequence() names the model types of children with mos.
    for (const auto *list : {&model.operations, &model.responses})
        for (const Operation &op : *list)
            out << "  <xs:element name=\"" << op.element << "\" type=\"tns:" << op.type << "\"/>\n";
    for (const std::string &name : operationTypes)
        writeSequence(out, model.types[model.typeIndex.at(name)], false);
    out << "</xs:schema>\n";
    return out.str();
}

std::string mosSchema(const Model &model) {
    const std::set<std::string> operationTypes = serviceTypes(model);
    std::ostringstream out;
    out << schemaHead(model, model.namespaces.at("mos"), "qualified");
    // Takes what masterSchema() leaves out, so each type is defined in one of the two schemas.
    // Types that no operation reaches are written as well.
    for (const Type &type : model.types)
        if (!operationTypes.count(type.name)) writeSequence(out, type, true);
    out << "</xs:schema>\n";
    return out.str();
}

// ---- the operations: functions, selector codes and self-description ----

// True when a request of the type writes an element of the MOS types.
bool carriesMOSElements(const Model &model, const std::string &typeName) {
    // Looks at the rows at any depth and stops at the first qualified one. The recursion ends
    // because the request Generator has already refused types that contain themselves, so it must
    // have been built before this is called.
    for (const Row &row : model.types[model.typeIndex.at(typeName)].rows)
        if (row.qualified || (!isBuiltIn(row.type) && carriesMOSElements(model, row.type))) return true;
    return false;
}

const Operation &responseOf(const Model &model, const Operation &op) {
    // The link is the name alone: "getStory" belongs to "getStoryResponse". The returned reference
    // points into the model.
    for (const Operation &r : model.responses)
        if (r.element == op.element + "Response") return r;
    fail(op.line, "operation '" + op.element + "' has no response '" + op.element + "Response'");
}

// The structure text of a request (input) or a response (output): a title, the
// root line and one line per element below it, depth first, each line ended by
// a blank and a line feed.
struct StructureText {
    const Model &model;
    const bool output;
    std::string text;

    static std::string typeText(const Row &row) {
        if (row.type == "string") return row.plural ? "Array of String" : "String";
        if (row.type == "int") return row.plural ? "Array of Number (int)" : "Number (int)";
        if (row.type == "boolean") return row.plural ? "Array of Boolean" : "Boolean";
        return row.plural ? "Array of Dictionary" : "Dictionary";
    }
    // A describe-nil mark wins in both directions, even over a plural. Without one, a plural is
    // nillable and a single child follows the column of the side being described.
    bool nillable(const Row &row) const {
        if (row.describedNil != Nil::Unset) return row.describedNil == Nil::Yes;
        return row.plural || (output ? row.digestNil : row.nil) == Nil::Yes;
    }
    void line(const std::string &content) { text += content + " \n"; }
    // At depth 1 a row starts with four blanks and "|---"; each further level puts "|   " before
    // the dashes. An optional string arg0 at depth 1 becomes "    |---arg0 [optional]  :: String "
    // and a line feed. As in carriesMOSElements(), the recursion needs a model free of cycles.
    void children(const std::string &typeName, int depth) {
        for (const Row &row : model.types[model.typeIndex.at(typeName)].rows) {
            std::string out = "    ";
            for (int i = 1; i < depth; ++i)
                out += "|   ";
            // An array's element is named as its dictionary key: the item's name and "Array".
            out += "|---" + (row.plural ? row.key : row.name);
            if (row.describedOptional) out += " [optional]";
            if (nillable(row)) out += " [nillable]";
            line(out + "  :: " + typeText(row));
            if (!isBuiltIn(row.type)) children(row.type, depth + 1);
        }
    }
    // The whole text is built here; callers read the text member of a temporary. An operation is
    // passed with isOutput false and its response with true, which also selects the nil column.
    StructureText(const Model &m, const Operation &top, bool isOutput) : model(m), output(isOutput) {
        line(output ? "Output Structure:" : "Input Structure:");
        const bool empty = model.types[model.typeIndex.at(top.type)].rows.empty();
        line("    " + top.element + "  :: " + (empty ? "Empty-Type" : "Dictionary"));
        children(top.type, 1);
    }
};

// A text as C string literals, one per line of the text.
std::string cLines(const std::string &text, const char *indent) {
    // The compiler joins neighbouring literals, so the pieces form one string again while the
    // generated file stays readable.
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        // The line feed belongs to the piece it ends; a last line without one runs to the end of
        // the text.
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string piece = cString(text.substr(at, end - at));
        // cString() leaves the line feed raw in front of the closing quote. Those last two
        // characters are replaced by a written-out \n and the quote, which keeps the literal on
        // one source line.
        if (piece.size() >= 2 && piece.substr(piece.size() - 2) == "\n\"")
            piece = piece.substr(0, piece.size() - 2) + "\\n\"";
        // The separator goes before each piece except the first, which continues the line the
        // caller has already begun.
        out += (at ? std::string("\n") + indent : std::string()) + piece;
        at = end;
    }
    return out.empty() ? "\"\"" : out;
}

// The runs of blanks are part of the string itself, so changing a count changes the description
// that the generated plugin carries.
std::string resultText(const std::string &name) {
    return "Returns the result of the operation '" + name + "'." + std::string(37, ' ') +
           "On success this value is zero. Otherwise it represents an" + std::string(36, ' ') +
           "error code as defined by the header of this plugin. You can" + std::string(37, ' ') +
           "retrieve a human readable error message by calling" + std::string(37, ' ') +
           "'copyOperationErrorMessage' on a plugin's instance.";
}

// Spells the code as four characters: "0012" gives ZUV_FOURCC('0', '0', '1', '2'). It counts on
// the length that read() has checked.
std::string fourCC(const std::string &code) {
    return "ZUV_FOURCC('" + code.substr(0, 1) + "', '" + code.substr(1, 1) + "', '" + code.substr(2, 1) +
           "', '" + code.substr(3, 1) + "')";
}

constexpr const char kOperationFunction[] = "ZUVNewsroomGatewayPlugin_priv_Operation_";

std::string operationsHeader(const Model &model) {
    // Pointers are sorted so that the model keeps its own order, which the declarations and the
    // selector rows below still follow.
    std::vector<const Operation *> byCode;
    for (const Operation &op : model.operations)
        byCode.push_back(&op);
    // Comparing text gives the numeric order because all codes have four digits: "0009" comes
    // before "0010".
    std::sort(byCode.begin(), byCode.end(),
              [](const Operation *a, const Operation *b) { return a->code < b->code; });
    std::ostringstream out;
    out << "// Generated by NewsroomGatewayGen from NewsroomGatewayService.types.\n#pragma once\n\n"
           "#include \"plugins/NewsroomGateway/NewsroomGatewayOperation.h\"\n\n// The operations' selectors, by code.\n"
           "enum : uint32_t {\n";
    for (const Operation *op : byCode)
        out << "    kNewsroomGateway_" << op->element << " = " << fourCC(op->code) << ",\n";
    out << "};\n\nZUV_EXTERN_C_BEGIN\n\n";
    for (const Operation &op : model.operations)
        out << "ZUV_EXPORT ZUVErr " << kOperationFunction << op.element
            << "(ZUVPlugInEntry *self, ZUVPlugInParams *params);\n";
    out << "\n// Each operation's parameters: input, result and operation error word, with their "
           "descriptions.\n";
    for (const Operation &op : model.operations)
        out << "ZUV_EXPORT extern ZUVPlugInParamDesc ZUVNewsroomGateway" << op.element << "ParamDesc[];\n";
    out << "\n// An operation selector: its code, its name and its function.\n"
           "typedef struct ZUVNewsroomGatewayOperationSelector {\n"
           "    uint32_t m_selector;\n    const char *m_name;\n"
           "    ZUVErr (*m_function)(ZUVPlugInEntry *self, ZUVPlugInParams *params);\n"
           "} ZUVNewsroomGatewayOperationSelector;\n"
           "// In the order of the selector table.\n"
           "ZUV_EXPORT extern const ZUVNewsroomGatewayOperationSelector "
           "kZUVNewsroomGateway_OperationSelectors[];\n"
           "ZUV_EXPORT extern const uint32_t kZUVNewsroomGateway_OperationSelectorCount;\n"
           "// The operation of a selector code, or null.\n"
           "ZUV_EXPORT const ZUVNewsroomGatewayOperationSelector *ZUVNewsroomGateway_operationOfSelector("
           "uint32_t selector);\n\nZUV_EXTERN_C_END\n\n"
           "// The operations' rows of the bundle's selector table, in its order.\n"
           "#define ZUV_NEWSROOM_GATEWAY_OPERATION_ROWS";
    // The rows form one macro, so each line but the last must end in a backslash. The backslash is
    // written at the start of the next row, after the comma that separates it from the previous
    // one, which leaves none after the last row. The names in a row are resolved where the macro
    // is used, so NewsroomGatewayOperationParams must be known there.
    for (size_t i = 0; i < model.operations.size(); ++i) {
        const Operation &op = model.operations[i];
        out << (i ? "," : "") << " \\\n    ZUVPLUGIN_SELECTOR_ROW(kNewsroomGateway_" << op.element << ", "
            << cString(op.element) << ", ZUVNewsroomGateway" << op.element
            << "ParamDesc, sizeof(NewsroomGatewayOperationParams), \"no documentation\")";
    }
    // Ends the macro; text added before this line feed would become part of it.
    out << "\n";
    return out.str();
}

std::string operationsSource(const Model &model) {
    std::ostringstream out;
    out << "// Generated by NewsroomGatewayGen from NewsroomGatewayService.types.\n"
           "#include \"NewsroomGatewayOperations.h\"\n\n#include \"NewsroomGatewayRequestHandlers.h\"\n"
           "#include \"NewsroomGatewayResponseHandlers.h\"\n#include \"core/plugin/side/ZUVPlugInSide.h\"\n\nextern \"C\" {\n";
    for (const Operation &op : model.operations) {
        // Cannot fail during writing, as checkOperations() has already looked up the response of
        // each operation.
        const Operation &response = responseOf(model, op);
        // Repeats by hand what Pair::suffix() gives for a top element, whose key is its element
        // name and whose type is a model type. A change to suffix() must be made here as well, or
        // the generated calls name handlers that do not exist.
        const std::string request = op.element + "_ns1_" + op.type;
        const std::string digest = response.element + "_ns1_" + response.type;
        // The record is a function-local constant, so each generated function carries its own and
        // hands it to the shared runner. The digest handler appears twice, as the text of its
        // suffix and as the function.
        out << "\nZUVErr " << kOperationFunction << op.element
            << "(ZUVPlugInEntry *self, ZUVPlugInParams *params) {\n"
               "    static const ZUVNewsroomGatewayOperation operation = {\n        "
            << cString(op.element) << ",\n        " << cString(response.element) << ",\n        "
            << cString(digest) << ",\n        kZUVNewsroomGateway_EnvelopeHead" << op.head << ",\n        "
            << kPreflight << request << ",\n        " << kAssembly << request << ",\n        " << kDigest
            << digest
            << ",\n    };\n    return ZUVNewsroomGateway_runOperation(self, params, &operation);\n}\n";
    }
    // A separate pass, so the parameter lists follow all functions. Input is described from the
    // operation's type and result from its response's type; the closing macro ends each list.
    for (const Operation &op : model.operations) {
        const Operation &response = responseOf(model, op);
        const char *indent = "                    ";
        out << "\nZUVPlugInParamDesc ZUVNewsroomGateway" << op.element << "ParamDesc[] = {\n"
            << "    ZUVPLUGIN_PARAM(ZUV_FOURCC('I', 'N', 'P', 'T'), \"input\", kZUVPlugInVarDictionary, 8, "
               "0,\n"
            << indent << cLines(StructureText(model, op, false).text, indent) << "),\n"
            << "    ZUVPLUGIN_PARAM(ZUV_FOURCC('R', 'S', 'L', 'T'), \"result\", kZUVPlugInVarDictionary, 8, "
               "3,\n"
            << indent << cLines(StructureText(model, response, true).text, indent) << "),\n"
            << "    ZUVPLUGIN_PARAM(ZUV_FOURCC('O', 'E', 'R', 'R'), \"operation_err\", kZUVPlugInVarInt32, "
               "4, 1,\n"
            << indent << cString(resultText(op.element)) << "),\n    ZUVPLUGIN_PARAMS_END,\n};\n";
    }
    // These constants stand in an extern "C" block, which alone would leave them with internal
    // linkage. The extern declarations in the included header make them visible to other files.
    out << "\nconst ZUVNewsroomGatewayOperationSelector kZUVNewsroomGateway_OperationSelectors[] = {\n";
    for (const Operation &op : model.operations)
        out << "    {kNewsroomGateway_" << op.element << ", " << cString(op.element) << ", "
            << kOperationFunction << op.element << "},\n";
    out << "};\nconst uint32_t kZUVNewsroomGateway_OperationSelectorCount = " << model.operations.size()
        << ";\n\nconst ZUVNewsroomGatewayOperationSelector *ZUVNewsroomGateway_operationOfSelector("
           "uint32_t selector) {\n    switch (selector) {\n";
    // The index is valid because the table above was written from the same list in the same order.
    // Two operations with one code would give duplicate case labels, which checkOperations() rules
    // out.
    for (size_t i = 0; i < model.operations.size(); ++i)
        out << "    case kNewsroomGateway_" << model.operations[i].element
            << ":\n        return &kZUVNewsroomGateway_OperationSelectors[" << i << "];\n";
    out << "    default:\n        return nullptr;\n    }\n}\n\n} // extern \"C\"\n";
    return out.str();
}

// Codes are the operations' numbers, each once, from 0000; heads follow the
// rule: B exactly for requests that write no element of the MOS types.
void checkOperations(const Model &model) {
    // Unique codes that are all below the number of operations must cover the range without gaps:
    // three operations have to use 0000, 0001 and 0002 in some order, and 0003 is refused.
    std::set<std::string> codes;
    for (const Operation &op : model.operations) {
        if (!codes.insert(op.code).second) fail(op.line, "code " + op.code + " given twice");
        // stoul cannot throw here, since read() accepts four decimal digits and nothing else. It
        // reads in base ten, so "0010" is ten.
        if (std::stoul(op.code) >= model.operations.size())
            fail(op.line, "code " + op.code + " is past the number of operations");
        // Requests write MOS elements with the ns1 prefix, and head A is the one that declares it.
        // The head in the model is thus a checked statement: a change to the types may require a
        // change to the operation's line.
        const char head = carriesMOSElements(model, op.type) ? 'A' : 'B';
        if (op.head != head)
            fail(op.line, std::string("the request of '") + op.element + "' takes head " + head);
        // Called for its failure, not its result: a missing response must stop the program before
        // any file is written.
        responseOf(model, op);
    }
}

} // namespace

int main(int argc, char **argv) {
    // Wrong usage returns 2, while faults of the model and failed writes exit with 1, so a build
    // script can tell them apart.
    if (argc != 3) {
        std::cerr << "usage: NewsroomGatewayGen <model.types> <output folder>\n";
        return 2;
    }
    g_modelPath = argv[1];
    const Model model = read(argv[1]);
    // Besides being pointless, an empty list would give the generated source tables without
    // elements, which C++ does not allow.
    if (model.operations.empty()) fail(0, "the model has no operation");
    for (const Operation &op : model.operations)
        for (const Row &row : model.types[model.typeIndex.at(op.type)].rows)
            if (row.name != "arg0" && row.name != "arg1")
                fail(row.line, "the children of an operation's type are arg0 and arg1");
    // A type without children is the top type of a request without input, or
    // of a marker response.
    for (const Type &type : model.types)
        for (const Row &row : type.rows)
            if (!isBuiltIn(row.type) && model.types[model.typeIndex.at(row.type)].rows.empty())
                fail(row.line, "a type without children stands only as an operation's type");
    // masterSchema() writes these types as unqualified without looking at the rows, so a qualified
    // child would be described differently from how the handlers treat it.
    for (const std::string &name : serviceTypes(model))
        for (const Row &row : model.types[model.typeIndex.at(name)].rows)
            if (row.qualified) fail(row.line, "the children of a top element's type are in no namespace");
    // Both sides are collected before anything else uses the types recursively, because these
    // constructors are what refuses cycles. checkOperations() and the structure texts depend on
    // that.
    const Generator g(model, false), digest(model, true);
    checkOperations(model);
    const std::string dir = argv[2];
    // All faults of the model have been reported by now, so a bad model leaves the existing output
    // untouched. A failed write stops midway, with the earlier files already replaced. The output
    // folder must exist, as opening a file does not create it.
    writeFile(dir + "/NewsroomGatewayRequestHandlers.h", handlersHeader(g));
    writeFile(dir + "/NewsroomGatewayRequestHandlers.cpp", handlersSource(g));
    writeFile(dir + "/NewsroomGatewayResponseHandlers.h", responseHeader(digest));
    writeFile(dir + "/NewsroomGatewayResponseHandlers.cpp", responseSource(digest));
    writeFile(dir + "/master.xsd", masterSchema(model));
    writeFile(dir + "/NewsroomGatewayMOSTypes.xsd", mosSchema(model));
    writeFile(dir + "/NewsroomGatewayOperations.h", operationsHeader(model));
    writeFile(dir + "/NewsroomGatewayOperations.cpp", operationsSource(model));
    return 0;
}
