// Writes the seed corpus of the code fuzz target: scripts compiled and
// written as the plug-in writes compiled code.
// Usage: ZUVJavaScriptCodeFuzzerSeeds <folder>
#include "scripting/fuzz/JavaScriptCodeContext.h"
#include "scripting/JavaScriptPlugIn/ScriptCode.h"

#include <js/CompilationAndEvaluation.h>
#include <js/SourceText.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

// Compiles a handful of small scripts to stencils, has encodeCode turn each into bytes and writes
// those to a file of its own in the folder given as the one argument. Status 2 means a wrong
// argument count, 1 a failed context, compile or encode; files written before such a failure stay
// in the folder.
int main(int argc, char **argv) {
    using namespace zuv::javascript;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    JSContext *cx = codeContext();
    if (!cx) return 1;
    const char *scripts[] = {
        "1+2",
        "function f(a, b) { return a * b + 'x'; } f(6, 7)",
        "var o = {a: [1, 2, {b: 'c'}], get d() { return this.a.length; }}; o.d",
        "class A { constructor(n) { this.n = n; } twice() { return this.n * 2; } } new A(21).twice()",
        "try { throw new Error('e'); } catch (e) { e.message + `t${1 + 1}` }",
    };
    int index = 0;
    for (const char *text : scripts) {
        JS::CompileOptions options(cx);
        options.setFileAndLine("seed.js", 1);
        JS::SourceText<mozilla::Utf8Unit> source;
        // Borrowed leaves the text with the caller; the string literals outlive the compile.
        if (!source.init(cx, text, std::strlen(text), JS::SourceOwnership::Borrowed)) return 1;
        RefPtr<JS::Stencil> stencil = JS::CompileGlobalScriptToStencil(cx, options, source);
        std::vector<uint8_t> code;
        if (!stencil || encodeCode(cx, stencil.get(), &code) != ZUVPLUGIN_NOERR) return 1;
        // The counter advances as the name is built, giving seed0 to seed4; binary mode keeps the
        // bytes unchanged.
        std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(index++), std::ios::binary);
        out.write(reinterpret_cast<const char *>(code.data()), std::streamsize(code.size()));
    }
    return 0;
}
