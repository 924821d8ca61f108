// Writes the request handlers of the newsroom gateway's web service and its
// schema from the type model:
//   NewsroomGatewayGen <model.types> <output folder>
// writes NewsroomGatewayRequestHandlers.h/.cpp (one preflight and one assembly
// handler per element name and XML type, with the element records the
// walkers read), master.xsd (the service namespace) and
// NewsroomGatewayMOSTypes.xsd (the MOS web services' types) it imports.
// Any fault of the model stops with a message naming its line.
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

struct Row {
    std::string name, key, type;
    bool optional = false, plural = false, nillable = false;
    bool describedOptional = false, describedNillable = false;
    int line = 0;
};

struct Type {
    std::string name;
    std::vector<Row> rows;
    int line = 0;
};

struct Operation {
    std::string element, type;
    int line = 0;
};

struct Model {
    std::map<std::string, std::string> namespaces;
    std::vector<Operation> operations;
    std::vector<Type> types;
    std::map<std::string, size_t> typeIndex;
};

std::string g_modelPath;

[[noreturn]] void fail(int line, const std::string &message) {
    std::cerr << g_modelPath << ":" << line << ": " << message << "\n";
    std::exit(1);
}

bool isBuiltIn(const std::string &type) {
    return type == "string" || type == "int" || type == "boolean";
}

bool pick(const std::string &word, const char *yes, const char *no, int line, const char *column) {
    if (word == yes) return true;
    if (word == no) return false;
    fail(line, std::string("the ") + column + " column is '" + yes + "' or '" + no + "', not '" + word + "'");
}

Model read(const std::string &path) {
    std::ifstream in(path);
    if (!in) fail(0, "cannot read the model");
    Model model;
    Type *current = nullptr;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (const size_t hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty()) continue;
        if (w[0] == "namespace") {
            if (w.size() != 3 || (w[1] != "service" && w[1] != "mos"))
                fail(line, "namespace service|mos <URI>");
            if (!model.namespaces.emplace(w[1], w[2]).second) fail(line, "namespace given twice");
            current = nullptr;
        } else if (w[0] == "operation") {
            if (w.size() != 3) fail(line, "operation <element> <type>");
            model.operations.push_back({w[1], w[2], line});
            current = nullptr;
        } else if (w[0] == "type") {
            if (w.size() != 2) fail(line, "type <name>");
            if (isBuiltIn(w[1]) || model.typeIndex.count(w[1])) fail(line, "type '" + w[1] + "' given twice");
            model.typeIndex[w[1]] = model.types.size();
            model.types.push_back({w[1], {}, line});
            current = &model.types.back();
        } else {
            if (!current) fail(line, "a child row outside a type");
            if (w.size() < 6) fail(line, "<child> <key> <XML type> <occurs> <plural> <nil> [marks]");
            Row row;
            row.line = line;
            row.name = w[0];
            row.key = w[1] == "=" ? w[0] : w[1];
            row.type = w[2];
            row.optional = pick(w[3], "optional", "required", line, "occurs");
            row.plural = pick(w[4], "plural", "single", line, "plural");
            row.nillable = pick(w[5], "accepted", "refused", line, "nil");
            if (row.plural && row.key != row.name + "Array")
                fail(line, "a plural's key is its name and 'Array'");
            if (!row.plural && row.key != row.name) fail(line, "the key of a single child is its name");
            row.describedOptional = row.optional;
            row.describedNillable = row.nillable || row.plural;
            for (size_t i = 6; i < w.size(); ++i) {
                const size_t eq = w[i].find('=');
                const std::string mark = w[i].substr(0, eq),
                                  value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
                if (mark == "describe-occurs")
                    row.describedOptional = pick(value, "optional", "required", line, "describe-occurs");
                else if (mark == "describe-nil")
                    row.describedNillable = pick(value, "accepted", "refused", line, "describe-nil");
                else
                    fail(line, "unknown mark '" + w[i] + "'");
            }
            current->rows.push_back(row);
        }
    }
    for (const char *ns : {"service", "mos"})
        if (!model.namespaces.count(ns)) fail(0, std::string("the ") + ns + " namespace is missing");
    for (const Type &type : model.types)
        for (const Row &row : type.rows)
            if (!isBuiltIn(row.type) && !model.typeIndex.count(row.type))
                fail(row.line, "unknown XML type '" + row.type + "'");
    for (const Operation &op : model.operations)
        if (!model.typeIndex.count(op.type)) fail(op.line, "unknown type '" + op.type + "'");
    return model;
}

// One handler pair: an element name with its XML type.
struct Pair {
    std::string name, key, type, prefix;
    bool plural = false, nillable = false, complex = false;
    int line = 0;
    std::string suffix() const { return key + (complex ? "_ns1_" : "_None_") + type; }
    std::string record() const { return "kElement_" + suffix(); }
};

struct Generator {
    const Model &model;
    std::map<std::pair<std::string, std::string>, Pair> pairs;
    std::vector<const Pair *> pairOrder; // children before parents
    std::vector<std::string> typeOrder;  // children's types before their parents
    std::set<std::string> visiting, visited;

    // Rows of one pair must agree: one handler serves them all.
    const Pair &pairOf(const std::string &name, const std::string &key, const std::string &type,
                       const std::string &prefix, bool plural, bool nillable, int line) {
        Pair p{name, key, type, prefix, plural, nillable, !isBuiltIn(type), line};
        auto [it, added] = pairs.emplace(std::make_pair(name, type), p);
        const Pair &q = it->second;
        if (!added && (q.key != key || q.plural != plural || q.nillable != nillable || q.prefix != prefix))
            fail(line, "'" + name + "' of type '" + type + "' differs from line " + std::to_string(q.line) +
                           " in its key, plural, nil or prefix: one handler pair serves both");
        if (added) pairOrder.push_back(&q);
        return q;
    }

    void visit(const std::string &typeName, int line) {
        if (visited.count(typeName)) return;
        if (visiting.count(typeName)) fail(line, "type '" + typeName + "' contains itself");
        visiting.insert(typeName);
        const Type &type = model.types[model.typeIndex.at(typeName)];
        for (const Row &row : type.rows) {
            if (!isBuiltIn(row.type)) visit(row.type, row.line);
            const bool bare = row.name == "arg0" || row.name == "arg1";
            pairOf(row.name, row.key, row.type, bare ? "" : "ns1:", row.plural, row.nillable || row.plural,
                   row.line);
        }
        visiting.erase(typeName);
        visited.insert(typeName);
        typeOrder.push_back(typeName);
    }

    void build() {
        for (const Type &type : model.types)
            visit(type.name, type.line);
        for (const Operation &op : model.operations)
            pairOf(op.element, op.element, op.type, "ns7:", false, false, op.line);
    }
};

std::string cString(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void writeFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        std::cerr << "cannot write " << path << "\n";
        std::exit(1);
    }
}

const char *kindOf(const std::string &type) {
    if (type == "string") return "kZUVNewsroomGatewayKindString";
    if (type == "int") return "kZUVNewsroomGatewayKindInt";
    if (type == "boolean") return "kZUVNewsroomGatewayKindBoolean";
    return "kZUVNewsroomGatewayKindComplex";
}

constexpr const char kPreflight[] = "ZUVNewsroomGateway_priv_request_preflight_handle_";
constexpr const char kAssembly[] = "ZUVNewsroomGateway_priv_request_assembly_handle_";

std::string handlersHeader(const Generator &g) {
    std::ostringstream out;
    out << "// Generated by NewsroomGatewayGen from NewsroomGatewayService.types.\n#pragma once\n\n"
           "#include \"NewsroomGatewayRequest.h\"\n\nZUV_EXTERN_C_BEGIN\n\n";
    for (const Pair *p : g.pairOrder) {
        out << "ZUV_EXPORT ZUVErr " << kPreflight << p->suffix()
            << "(ZUVPlugInEntry *self, ZUVValueRef dictionary, uint8_t optional, uint32_t *length);\n";
        out << "ZUV_EXPORT ZUVErr " << kAssembly << p->suffix()
            << "(ZUVPlugInEntry *self, ZUVValueRef dictionary, uint8_t optional, char *buffer);\n";
    }
    out << "\nZUV_EXTERN_C_END\n";
    return out.str();
}

std::string handlersSource(const Generator &g) {
    const std::string service = g.model.namespaces.at("service"), mos = g.model.namespaces.at("mos");
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string envelope =
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:ns7=\"" +
        service + "\"";
    const std::string rest = "><soapenv:Header/><soapenv:Body>";
    std::ostringstream out;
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
    auto writeChildren = [&](const std::string &typeName) {
        if (!childrenWritten.insert(typeName).second) return;
        const Type &type = g.model.types[g.model.typeIndex.at(typeName)];
        if (type.rows.empty()) return;
        out << "const ZUVNewsroomGatewayRequestChild kChildren_" << typeName << "[] = {\n";
        for (const Row &row : type.rows)
            out << "    {&" << g.pairs.at({row.name, row.type}).record() << ", " << (row.optional ? 1 : 0)
                << "},\n";
        out << "};\n";
    };
    for (const Pair *p : g.pairOrder) {
        size_t childCount = 0;
        if (p->complex) {
            writeChildren(p->type);
            childCount = g.model.types[g.model.typeIndex.at(p->type)].rows.size();
        }
        out << "const ZUVNewsroomGatewayRequestElement " << p->record() << " = {" << cString(p->name) << ", "
            << cString(p->key) << ", " << cString(p->prefix) << ", " << kindOf(p->type) << ", "
            << (p->nillable ? 1 : 0) << ", " << (p->plural ? 1 : 0) << ", " << childCount << ", "
            << (childCount ? "kChildren_" + p->type : std::string("nullptr")) << "};\n";
    }
    out << "\n} // namespace\n\nextern \"C\" const ZUVNewsroomGatewayRequestOperation "
           "kZUVNewsroomGateway_RequestOperations[] = {\n";
    for (const Operation &op : g.model.operations)
        out << "    {" << cString(op.element) << ", &" << g.pairs.at({op.element, op.type}).record()
            << "},\n";
    out << "};\nextern \"C\" const uint32_t kZUVNewsroomGateway_RequestOperationCount = "
        << g.model.operations.size() << ";\n\nextern \"C\" {\n\n";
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

// The children of a type as an XML Schema sequence; complex types are the MOS namespace's.
void writeSequence(std::ostringstream &out, const Type &type) {
    out << "  <xs:complexType name=\"" << type.name << "\">\n    <xs:sequence>\n";
    for (const Row &row : type.rows) {
        out << "      <xs:element name=\"" << row.name << "\" type=\""
            << (isBuiltIn(row.type) ? "xs:" : "mos:") << row.type << "\"";
        // An empty array writes nothing, so a plural may always be absent.
        if (row.optional || row.describedOptional || row.plural) out << " minOccurs=\"0\"";
        if (row.plural) out << " maxOccurs=\"unbounded\"";
        if (row.nillable || row.describedNillable || row.plural) out << " nillable=\"true\"";
        out << "/>\n";
    }
    out << "    </xs:sequence>\n  </xs:complexType>\n";
}

std::string schemaHead(const Model &model, const std::string &target, const char *form) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!-- Generated by NewsroomGatewayGen from NewsroomGatewayService.types. -->\n"
           "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:tns=\"" +
           model.namespaces.at("service") + "\" xmlns:mos=\"" + model.namespaces.at("mos") +
           "\"\n           targetNamespace=\"" + target + "\" elementFormDefault=\"" + form + "\">\n";
}

// Operation types are the service's: their children (arg0, arg1) are unqualified.
std::string masterSchema(const Model &model) {
    std::set<std::string> operationTypes;
    for (const Operation &op : model.operations)
        operationTypes.insert(op.type);
    std::ostringstream out;
    out << schemaHead(model, model.namespaces.at("service"), "unqualified") << "  <xs:import namespace=\""
        << model.namespaces.at("mos")
        << "\" schemaLocation=\"NewsroomGatewayMOSTypes.xsd\"/>\n"
           "  <xs:import namespace=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "schemaLocation=\"soap-envelope-1.1.xsd\"/>\n";
    for (const Operation &op : model.operations)
        out << "  <xs:element name=\"" << op.element << "\" type=\"tns:" << op.type << "\"/>\n";
    for (const std::string &name : operationTypes)
        writeSequence(out, model.types[model.typeIndex.at(name)]);
    out << "</xs:schema>\n";
    return out.str();
}

std::string mosSchema(const Model &model) {
    std::set<std::string> operationTypes;
    for (const Operation &op : model.operations)
        operationTypes.insert(op.type);
    std::ostringstream out;
    out << schemaHead(model, model.namespaces.at("mos"), "qualified");
    for (const Type &type : model.types)
        if (!operationTypes.count(type.name)) writeSequence(out, type);
    out << "</xs:schema>\n";
    return out.str();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: NewsroomGatewayGen <model.types> <output folder>\n";
        return 2;
    }
    g_modelPath = argv[1];
    const Model model = read(argv[1]);
    if (model.operations.empty()) fail(0, "the model has no operation");
    for (const Operation &op : model.operations)
        for (const Row &row : model.types[model.typeIndex.at(op.type)].rows)
            if (row.name != "arg0" && row.name != "arg1")
                fail(row.line, "the children of an operation's type are arg0 and arg1");
    Generator g{model, {}, {}, {}, {}, {}};
    g.build();
    const std::string dir = argv[2];
    writeFile(dir + "/NewsroomGatewayRequestHandlers.h", handlersHeader(g));
    writeFile(dir + "/NewsroomGatewayRequestHandlers.cpp", handlersSource(g));
    writeFile(dir + "/master.xsd", masterSchema(model));
    writeFile(dir + "/NewsroomGatewayMOSTypes.xsd", mosSchema(model));
    return 0;
}
