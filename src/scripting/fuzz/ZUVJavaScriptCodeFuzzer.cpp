// Compiled code and bytecode from outside ('jsbs' with its byte count, 'jccs'
// with only the code's own length) through the plug-in's reader: whatever
// the header check lets through is decoded and instantiated.
#include "scripting/fuzz/JavaScriptCodeContext.h"
#include "scripting/JavaScriptPlugIn/ScriptCode.h"

#include <cstring>

namespace {

void instantiate(JSContext *cx, JS::Stencil *stencil) {
    JS::InstantiateOptions options;
    JS::RootedScript script(cx, JS::InstantiateGlobalStencil(cx, options, stencil));
    JS_ClearPendingException(cx);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zuv::javascript;
    JSContext *cx = codeContext();
    if (!cx) return 0;
    RefPtr<JS::Stencil> stencil;
    if (decodeCode(cx, data, size, &stencil) == ZUVPLUGIN_NOERR) instantiate(cx, stencil.get());
    // 'jccs' trusts the code's length: its callers' blocks are as long as the header says.
    ZUVJavaScriptCodeHeader header{};
    if (size >= sizeof header) {
        std::memcpy(&header, data, sizeof header);
        if (header.m_length <= size - sizeof header) {
            RefPtr<JS::Stencil> other;
            if (decodeCode(cx, data, SIZE_MAX, &other) == ZUVPLUGIN_NOERR) instantiate(cx, other.get());
        }
    }
    return 0;
}
