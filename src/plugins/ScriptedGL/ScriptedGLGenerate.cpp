// Writes ScriptedGL's generated script functions from its table:
//   ScriptedGLGenerate <table> <output folder> <parts>
// makes <parts> sources ScriptedGLGenerated<n>.cpp holding the natives, and
// ScriptedGLGeneratedList.cpp holding the list in the table's order. Each
// call goes through the type of the function's prototype in the GL headers,
// so a row that does not match OpenGL does not compile.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string list, name, result, letters, shape, count, kind, needs, call;
};

[[noreturn]] void fail(const std::string &message) {
    std::cerr << "ScriptedGLGenerate: " << message << "\n";
    std::exit(1);
}

std::vector<Row> readTable(const std::string &path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::vector<Row> rows;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Row r;
        if (!(fields >> r.list >> r.name >> r.result >> r.letters >> r.shape >> r.count >> r.kind >> r.needs >>
              r.call))
            fail(path + ":" + std::to_string(number) + ": nine columns expected");
        if (r.letters == "-") r.letters.clear();
        rows.push_back(r);
    }
    return rows;
}

std::string elementType(const std::string &kind) {
    if (kind == "b") return "GLbyte";
    if (kind == "ub") return "GLubyte";
    if (kind == "s") return "GLshort";
    if (kind == "us") return "GLushort";
    if (kind == "i") return "GLint";
    if (kind == "ui") return "GLuint";
    if (kind == "f") return "GLfloat";
    if (kind == "d") return "GLdouble";
    fail("unknown element kind " + kind);
}

std::string pnameTable(const std::string &count) {
    if (count == "light") return "kLight";
    if (count == "lightmodel") return "kLightModel";
    if (count == "material") return "kMaterial";
    if (count == "getmaterial") return "kGetMaterial";
    if (count == "texparam") return "kTexParameter";
    if (count == "gettexparam") return "kGetTexParameter";
    fail("unknown parameter-name table " + count);
}

std::string resultReturn(const Row &r) {
    if (r.result == "void") return "call.returnVoid()";
    if (r.result == "bool") return "call.returnBool(result)";
    if (r.result == "int") return "call.returnInt(result)";
    if (r.result == "uint") return "call.returnUint(result)";
    if (r.result == "string") return "call.returnString(result)";
    if (r.result == "pointer") return "call.returnPointer(result)";
    fail("unknown result " + r.result + " of " + r.name);
}

// The functions that read the enabled client arrays, or change which are
// enabled and where they point: what each checks or notes around its call.
struct ArrayHook {
    const char *name, *before, *after;
};
constexpr ArrayHook kArrayHooks[] = {
    {"glDrawArrays", "    if (!clientArraysCover(call, a1, int32_t(a2))) return false;\n", ""},
    {"glDrawArraysInstancedARB", "    if (!clientArraysCover(call, a1, int32_t(a2), int32_t(a3))) return false;\n", ""},
    {"glArrayElement", "    if (!clientArraysCover(call, a0, 1)) return false;\n", ""},
    {"glDrawElementArrayAPPLE", "    return refuseUncheckedDraw(call);\n", ""},
    {"glDrawRangeElementArrayAPPLE", "    return refuseUncheckedDraw(call);\n", ""},
    {"glBegin", "    primitiveBegins(call);\n", ""},
    {"glEnd", "", "    primitiveEnds(call);\n"},
    {"glEnableClientState", "    clientArraysChange(call);\n", ""},
    {"glPopClientAttrib", "    clientArraysChange(call);\n", ""},
    {"glClientActiveTexture", "    clientArraysChange(call);\n", ""},
    {"glClientActiveTextureARB", "    clientArraysChange(call);\n", ""},
    {"glBindBuffer", "    clientArraysChange(call);\n", ""},
    {"glBindBufferARB", "    clientArraysChange(call);\n", ""},
    {"glEnableVertexAttribArray", "    clientArraysChange(call);\n", ""},
    {"glEnableVertexAttribArrayARB", "    clientArraysChange(call);\n", ""},
};

const ArrayHook *arrayHook(const std::string &name) {
    for (const ArrayHook &hook : kArrayHooks)
        if (name == hook.name) return &hook;
    return nullptr;
}

void writeNative(std::ostream &out, const Row &r, size_t slot) {
    const std::string &L = r.letters;
    out << "extern \"C\" bool zuvScriptedGL_native_" << r.name << "(JSContext *cx, unsigned argc, JS::Value *vp) {\n"
        << "    Call call(cx, argc, vp, " << slot << ", \"" << r.name << "\");\n";
    if (!L.empty()) out << "    if (!call.require(" << L.size() << ")) return false;\n";
    for (size_t j = 0; j < L.size(); ++j) {
        const std::string a = "a" + std::to_string(j);
        switch (L[j]) {
        case 'u': out << "    uint32_t " << a << ";\n    if (!call.toU(" << j << ", &" << a << ")) return false;\n"; break;
        case 'i': out << "    int32_t " << a << ";\n    if (!call.toI(" << j << ", &" << a << ")) return false;\n"; break;
        case 'd': out << "    double " << a << ";\n    if (!call.toD(" << j << ", &" << a << ")) return false;\n"; break;
        case 'b': out << "    const bool " << a << " = call.toB(" << j << ");\n"; break;
        case 's':
            out << "    JS::UniqueChars " << a << ";\n    if (!call.toS(" << j << ", &" << a << ")) return false;\n";
            break;
        case 'o':
            out << "    JS::RootedObject " << a << "(cx);\n    if (!call.toO(" << j << ", " << a
                << ".address())) return false;\n";
            break;
        default: fail("unknown letter in " + r.name);
        }
    }
    if (r.needs == "-") {
        out << "    return call.unavailable();\n}\n\n";
        return;
    }
    // The array parameters: what is passed in their place, and what is written back.
    std::vector<std::string> passed(L.size());
    std::string after;
    const std::string T = r.kind == "-" ? "" : elementType(r.kind);
    std::vector<size_t> objects;
    for (size_t j = 0; j < L.size(); ++j)
        if (L[j] == 'o') objects.push_back(j);
    if (!objects.empty() && r.shape == "-") fail(r.name + " takes an array but has no shape");
    auto obj = [&](size_t j) { return "a" + std::to_string(j); };
    if (r.shape == "vec" || r.shape == "mat" || r.shape == "rect") {
        for (size_t j : objects) {
            out << "    Values<" << T << ", " << r.count << "> v" << j << ";\n    if (!call.read(" << obj(j) << ", v"
                << j << ".v, " << r.count << ")) return call.convertError();\n";
            passed[j] = "v" + std::to_string(j) + ".v";
        }
    } else if (r.shape == "uvec" || r.shape == "umat" || r.shape == "pblock") {
        const size_t j = objects.at(0);
        const std::string count = r.shape == "pblock" ? "a2" : "a1";
        out << "    if (!" << obj(j) << " || " << count << " > kMaxListCount) return call.convertError();\n"
            << "    std::vector<" << T << "> v" << j << "(size_t(" << count << ") * " << r.count << ");\n"
            << "    if (!call.read(" << obj(j) << ", v" << j << ".data(), uint32_t(v" << j
            << ".size()))) return call.convertError();\n";
        passed[j] = "v" + std::to_string(j) + ".data()";
    } else if (r.shape == "delnames" || r.shape == "gennames") {
        const size_t j = objects.at(0);
        out << "    if (!" << obj(j) << " || a0 > kMaxListCount) return call.convertError();\n"
            << "    std::vector<GLuint> v" << j << "(a0);\n";
        if (r.shape == "delnames")
            out << "    if (!call.read(" << obj(j) << ", v" << j << ".data(), a0)) return call.convertError();\n";
        else
            after = "    if (!call.write(" + obj(j) + ", v" + std::to_string(j) + ".data(), a0)) return call.convertError();\n";
        passed[j] = "v" + std::to_string(j) + ".data()";
    } else if (r.shape == "select") {
        out << "    if (!a1 || a0 > kMaxListCount) return call.convertError();\n"
            << "    std::vector<GLuint> v1(a0);\n";
        passed[1] = "v1.data()";
        // OpenGL writes the buffer until the next call: the instance keeps it.
        after = "    std::vector<GLuint> &kept = call.selection();\n    kept.swap(v1);\n"
                "    if (!call.write(a1, kept.data(), a0)) return call.convertError();\n";
    } else if (r.shape == "pread" || r.shape == "pwrite") {
        const size_t j = objects.at(0);
        out << "    if (!" << obj(j) << ") return call.convertError();\n"
            << "    const uint32_t n = pnameCount(" << pnameTable(r.count) << ", a" << (j - 1) << ");\n"
            << "    if (!n) return call.failed();\n"
            << "    Values<" << T << ", 4> v" << j << ";\n";
        if (r.shape == "pread")
            out << "    if (!call.read(" << obj(j) << ", v" << j << ".v, n)) return call.convertError();\n";
        else
            after = "    if (!call.write(" + obj(j) + ", v" + std::to_string(j) + ".v, n)) return call.convertError();\n";
        passed[j] = "v" + std::to_string(j) + ".v";
    } else if (r.shape == "calllists") {
        out << "    if (!a2) return call.convertError();\n"
            << "    int kind = 0;\n"
            << "    const uint64_t bytes = callListsBytes(a1, a0, &kind);\n"
            << "    if (!kind || a0 > kMaxListCount) return call.failed();\n"
            << "    std::vector<uint64_t> v2(size_t(bytes + 7) / 8 + 1);\n"
            << "    if (!readLists(call, a2, kind, v2.data(), bytes, a0)) return call.failed();\n";
        passed[2] = "v2.data()";
    } else if (r.shape != "-") {
        fail("unknown shape " + r.shape + " of " + r.name);
    }
    out << "    void *proc = call.proc();\n    if (!proc) return call.unavailable();\n";
    const ArrayHook *hook = arrayHook(r.name);
    if (hook) out << hook->before;
    out << "    ";
    if (r.result != "void") out << "const auto result = ";
    out << "reinterpret_cast<decltype(&::" << r.name << ")>(proc)(";
    for (size_t j = 0; j < L.size(); ++j) {
        if (j) out << ", ";
        const std::string a = "a" + std::to_string(j);
        switch (L[j]) {
        case 'b': out << "GLboolean(" << a << ")"; break;
        case 's': out << a << ".get()"; break;
        case 'o': out << passed[j]; break;
        default: out << a;
        }
    }
    out << ");\n" << after << (hook ? hook->after : "") << "    return " << resultReturn(r) << ";\n}\n\n";
}

const char *kPrologue = "// Generated by ScriptedGLGenerate from ScriptedGL.table: do not edit.\n"
                        "#include \"plugins/ScriptedGL/ZUVScriptedGLCall.h\"\n\n"
                        "using namespace zuv::scriptedgl;\n\n";

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) fail("usage: ScriptedGLGenerate <table> <output folder> <parts>");
    const std::vector<Row> rows = readTable(argv[1]);
    const std::string folder = argv[2];
    const size_t parts = size_t(std::atoi(argv[3]));
    if (parts < 1 || rows.empty()) fail("nothing to write");
    const size_t perPart = (rows.size() + parts - 1) / parts;
    for (size_t part = 0; part < parts; ++part) {
        std::ostringstream out;
        out << kPrologue;
        for (size_t i = part * perPart; i < rows.size() && i < (part + 1) * perPart; ++i) writeNative(out, rows[i], i);
        std::ofstream(folder + "/ScriptedGLGenerated" + std::to_string(part) + ".cpp") << out.str();
    }
    std::ostringstream list;
    list << kPrologue;
    for (const Row &r : rows)
        list << "extern \"C\" bool zuvScriptedGL_native_" << r.name << "(JSContext *, unsigned, JS::Value *);\n";
    list << "\nextern \"C\" const ZUVScriptedGLFunction zuvScriptedGL_generatedFunctions[] = {\n";
    for (const Row &r : rows)
        list << "    {\"" << r.name << "\", zuvScriptedGL_native_" << r.name << ", \"" << r.needs << "\"},\n";
    list << "};\nextern \"C\" const uint32_t zuvScriptedGL_generatedCount = " << rows.size() << ";\n";
    std::ofstream(folder + "/ScriptedGLGeneratedList.cpp") << list.str();
    return 0;
}
