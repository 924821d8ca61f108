// A script that draws 100,000 immediate-mode vertices through ScriptedGL,
// against the same calls made from C++ on the same Mesa context, and a script
// that hands glVertexPointer a 30,000-element array. The counters give the
// script's drawing as a ratio of the C++ drawing and the pointer call's time,
// measured in one run.
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/gl/ZUVGLContext.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "core/plugin/interfaces/ZUVScriptedGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// The loop in kProgram spells this count out as a literal, so both have to change together or
// script_per_native compares unequal amounts of drawing.
constexpr int kVertices = 100000;

// The array big is filled once, when this text is evaluated, so a timed call of point() hands over
// a finished array and does not pay for 30,000 pushes.
const char *const kProgram = "function draw() {\n"
                             "  glBegin(0);\n"
                             "  for (var i = 0; i < 100000; ++i) glVertex2f(i % 64, i % 32);\n"
                             "  glEnd(); glFinish();\n"
                             "}\n"
                             "var big = []; for (var i = 0; i < 30000; ++i) big.push(i);\n"
                             "function point() { glVertexPointer(3, 0x1406, 0, big); }\n";

// Owns what the benchmark needs, from the temporary plug-in folder to the render target. The
// constructor reports no error: it returns at the first step that fails and leaves the later
// pointers null, which ok() then tells.
struct Loaded {
    ZUVPlugInEngine engine{};
    ZUVPlugInEntry *script = nullptr, *gl = nullptr;
    std::shared_ptr<zuv::GLContext> context;
    GLuint framebuffer = 0, texture = 0;
    std::string folder;
    Loaded() {
        zuvCS_initXPL();
        char name[] = "/tmp/zuvsglbench-XXXXXX";
        // mkdtemp writes the final name into the array. On failure folder stays empty, and the
        // destructor then removes nothing.
        if (!mkdtemp(name)) return;
        folder = name;
        // Goes up two levels from the program, so /build/bench/program looks in /build/PlugIns.
        const fs::path built = fs::path(zuv::executablePath()).parent_path().parent_path() / "PlugIns";
        std::error_code ec;
        for (const char *bundle : {"JavaScriptPlugIn.bundle", "ScriptedGL.bundle"})
            fs::copy(built / bundle, fs::path(folder) / bundle, fs::copy_options::recursive, ec);
        if (ec) return;
        ZUVPlugInEngine_initAndLoad(&engine, folder.c_str(), nullptr, 3, 0);
        ZUVPlugInEngine_beSilent(&engine, 1, nullptr);
        context = zuv::GLContext::create();
        script = ZUVJavaScript_createInstance(&engine);
        // The || chain stops at the first failure, so gl stays null unless the context and the
        // script instance both exist.
        if (!context || !script ||
            ZUVPlugInEngine_createPlugInInstanceByName(&engine, ZUVSCRIPTEDGL_PLUGIN_NAME, &gl) != ZUVPLUGIN_NOERR)
            return;
        ZUVScriptedGLSetupParams p{};
        p.m_scriptInstance = script;
        // Passes a bare pointer. The shared_ptr member keeps the context alive until after the
        // destructor has freed both plug-in instances.
        p.m_context = context.get();
        ZUVPlugInEngine_callPlugInSelector(&engine, gl, kZUVScriptedGLSetup, reinterpret_cast<ZUVPlugInParams *>(&p));
        // Held to the end of the constructor, so it covers the GL calls below and the evaluation
        // of the script.
        zuv::GLContext::Lock lock(*context);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The null pointer allocates storage without uploading pixels; the texture just serves as
        // a drawing target.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        ZUVJavaScript_evaluateScript(script, kProgram, 0, "bench.js", 1);
    }
    // The instances go before the engine that made them, and the folder goes last because the
    // engine was loaded from it. After an early return the two GL names may still be 0, which the
    // glDelete calls ignore.
    ~Loaded() {
        if (script) ZUVPlugInEngine_freePlugInInstance(&engine, script);
        if (gl) ZUVPlugInEngine_freePlugInInstance(&engine, gl);
        if (context) {
            zuv::GLContext::Lock lock(*context);
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteTextures(1, &texture);
        }
        ZUVPlugInEngine_free(&engine);
        if (!folder.empty()) fs::remove_all(folder);
    }
    bool ok() const { return script && gl && context; }
};

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_ScriptedGL(benchmark::State &state) {
    Loaded loaded;
    if (!loaded.ok()) {
        state.SkipWithError("no script plug-in, ScriptedGL or Mesa context");
        return;
    }
    double scriptTime = 0, nativeTime = 0, pointerTime = 0;
    int64_t rounds = 0;
    // Each round times the three parts one after another under one lock, so script and C++ drawing
    // are measured under the same conditions.
    for (auto _ : state) {
        // The caller holds the context: it is lent to the script thread for the call.
        zuv::GLContext::Lock lock(*loaded.context);
        auto start = Clock::now();
        ZUVJavaScript_evaluateScript(loaded.script, "draw()", 0, "bench.js", 1);
        scriptTime += seconds(start);
        start = Clock::now();
        glBegin(GL_POINTS);
        for (int i = 0; i < kVertices; ++i) glVertex2f(GLfloat(i % 64), GLfloat(i % 32));
        glEnd();
        // The script's draw() also ends with glFinish, so both times include the rendering and not
        // just the queuing of commands.
        glFinish();
        nativeTime += seconds(start);
        start = Clock::now();
        ZUVJavaScript_evaluateScript(loaded.script, "point()", 0, "bench.js", 1);
        pointerTime += seconds(start);
        ++rounds;
    }
    state.counters["script_per_native"] = nativeTime > 0 ? scriptTime / nativeTime : 0;
    // Mean time of a call in microseconds: 0.002 s summed over 5 rounds gives 400.
    state.counters["vertex_pointer_30000_us"] = rounds ? pointerTime / double(rounds) * 1e6 : 0;
}
BENCHMARK(BM_ScriptedGL)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
