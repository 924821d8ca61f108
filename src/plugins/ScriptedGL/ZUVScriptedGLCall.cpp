#include "ZUVScriptedGLCall.h"

#include "ZUVGLContext.h"
#include "ZUVJavaScriptAPI.h"

#include <js/String.h>

namespace zuv::scriptedgl {

namespace {

struct PnameCount {
    uint32_t pname, count;
};

constexpr PnameCount kLightNames[] = {{0x1200, 4}, {0x1201, 4}, {0x1202, 4}, {0x1203, 4}, {0x1204, 3}, {0x1205, 1},
                                      {0x1206, 1}, {0x1207, 1}, {0x1208, 1}, {0x1209, 1}};
constexpr PnameCount kLightModelNames[] = {{0x0B53, 4}, {0x0B51, 1}, {0x0B52, 1}, {0x81F8, 1}};
constexpr PnameCount kMaterialNames[] = {{0x1200, 4}, {0x1201, 4}, {0x1202, 4}, {0x1600, 4},
                                         {0x1602, 4}, {0x1601, 1}, {0x1603, 3}};
constexpr PnameCount kGetMaterialNames[] = {{0x1200, 4}, {0x1201, 4}, {0x1202, 4},
                                            {0x1600, 4}, {0x1601, 1}, {0x1603, 3}};
constexpr PnameCount kTexParameterNames[] = {{0x1004, 4}, {0x2800, 1}, {0x2801, 1}, {0x2802, 1},
                                             {0x2803, 1}, {0x8066, 1}, {0x8072, 1}, {0x813A, 1},
                                             {0x813B, 1}, {0x813C, 1}, {0x813D, 1}};
constexpr PnameCount kGetTexParameterNames[] = {{0x1004, 4}, {0x2800, 1}, {0x2801, 1}, {0x2802, 1},
                                                {0x2803, 1}, {0x8066, 1}, {0x8072, 1}, {0x813A, 1},
                                                {0x813B, 1}, {0x813C, 1}, {0x813D, 1}, {0x8067, 1}};

template <size_t N> uint32_t find(const PnameCount (&table)[N], uint32_t pname) {
    for (const PnameCount &row : table)
        if (row.pname == pname) return row.count;
    return 0;
}

} // namespace

uint32_t pnameCount(PnameTable table, uint32_t pname) {
    switch (table) {
    case kLight: return find(kLightNames, pname);
    case kLightModel: return find(kLightModelNames, pname);
    case kMaterial: return find(kMaterialNames, pname);
    case kGetMaterial: return find(kGetMaterialNames, pname);
    case kTexParameter: return find(kTexParameterNames, pname);
    case kGetTexParameter: return find(kGetTexParameterNames, pname);
    }
    return 0;
}

uint64_t callListsBytes(uint32_t type, uint32_t n, int *kind) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: *kind = 1; return n;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: *kind = 2; return uint64_t(n) * 2;
    case GL_INT:
    case GL_UNSIGNED_INT: *kind = 4; return uint64_t(n) * 4;
    case GL_FLOAT: *kind = 5; return uint64_t(n) * 4;
    case GL_2_BYTES: *kind = 1; return uint64_t(n) * 2;
    case GL_3_BYTES: *kind = 1; return uint64_t(n) * 3;
    case GL_4_BYTES: *kind = 1; return uint64_t(n) * 4;
    }
    *kind = 0;
    return 0;
}

bool readLists(Call &call, JSObject *array, int kind, void *out, uint64_t bytes, uint32_t n) {
    switch (kind) {
    case 1: return call.read(array, static_cast<GLubyte *>(out), uint32_t(bytes));
    case 2: return call.read(array, static_cast<GLshort *>(out), n);
    case 4: return call.read(array, static_cast<GLint *>(out), n);
    case 5: return call.read(array, static_cast<GLfloat *>(out), n);
    }
    return false;
}

bool Call::toS(unsigned i, JS::UniqueChars *out) {
    JS::RootedString text(cx_, JS::ToString(cx_, args_[i]));
    if (!text) return failed();
    *out = JS_EncodeStringToLatin1(cx_, text);
    return *out || failed();
}

bool Call::toO(unsigned i, JSObject **out) {
    if (args_[i].isNullOrUndefined()) {
        *out = nullptr;
        return true;
    }
    *out = JS::ToObject(cx_, args_[i]);
    return *out || failed();
}

ZUVPlugInEntry *Call::instance() {
    if (!instance_) instance_ = zuvScriptedGL_getPlugInInstance(cx_);
    return instance_;
}

ScriptedGLLocals *Call::locals() {
    ZUVPlugInEntry *entry = instance();
    return static_cast<ScriptedGLLocals *>(entry->m_locals);
}

bool Call::lockInstance() {
    if (locked_) return true;
    ScriptedGLLocals *l = locals();
    if (!l || !l->state || !l->context) return false;
    state_ = l->state;
    l->context->lock();
    locked_ = l->context;
    return true;
}

void *Call::proc() {
    if (!lockInstance() || slot_ >= state_->generated.size()) return nullptr;
    return state_->generated[slot_];
}

bool Call::unavailable() {
    char message[160];
    std::snprintf(message, sizeof message, "%s is not available in this OpenGL", name_);
    return raise(message);
}

bool Call::raise(const char *message) {
    return ZUVJavaScript_throwException(ZUVJavaScript_getInstance(cx_), "%s", message);
}

bool Call::returnString(const GLubyte *text) {
    if (!text) {
        args_.rval().setNull();
        return true;
    }
    JSString *string = JS_NewStringCopyZ(cx_, reinterpret_cast<const char *>(text));
    if (!string) return failed();
    args_.rval().setString(string);
    return true;
}

// A null array (null or undefined given) is refused before anything is read.
bool Call::read(JSObject *array, GLfloat *out, uint32_t count) {
    return array && ZUVJavaScript_getArrayFloats(cx_, array, out, count) == ZUVPLUGIN_NOERR;
}
bool Call::read(JSObject *array, GLdouble *out, uint32_t count) {
    return array && ZUVJavaScript_getArrayDoubles(cx_, array, out, count) == ZUVPLUGIN_NOERR;
}
bool Call::read(JSObject *array, GLint *out, uint32_t count) {
    return array && ZUVJavaScript_getArrayInts(cx_, array, out, count) == ZUVPLUGIN_NOERR;
}
bool Call::read(JSObject *array, GLuint *out, uint32_t count) {
    return read(array, reinterpret_cast<GLint *>(out), count);
}
bool Call::read(JSObject *array, GLshort *out, uint32_t count) {
    return array && ZUVJavaScript_getArrayShorts(cx_, array, out, count) == ZUVPLUGIN_NOERR;
}
bool Call::read(JSObject *array, GLushort *out, uint32_t count) {
    return read(array, reinterpret_cast<GLshort *>(out), count);
}
bool Call::read(JSObject *array, GLubyte *out, uint32_t count) {
    return array && ZUVJavaScript_getArrayBytes(cx_, array, out, count) == ZUVPLUGIN_NOERR;
}
bool Call::read(JSObject *array, GLbyte *out, uint32_t count) {
    return read(array, reinterpret_cast<GLubyte *>(out), count);
}

bool Call::write(JSObject *array, const GLfloat *in, uint32_t count) {
    return array && ZUVJavaScript_setArrayFloats(cx_, array, in, count) == ZUVPLUGIN_NOERR;
}
bool Call::write(JSObject *array, const GLdouble *in, uint32_t count) {
    return array && ZUVJavaScript_setArrayDoubles(cx_, array, in, count) == ZUVPLUGIN_NOERR;
}
bool Call::write(JSObject *array, const GLint *in, uint32_t count) {
    return array && ZUVJavaScript_setArrayInts(cx_, array, in, count) == ZUVPLUGIN_NOERR;
}
bool Call::write(JSObject *array, const GLuint *in, uint32_t count) {
    return write(array, reinterpret_cast<const GLint *>(in), count);
}

} // namespace zuv::scriptedgl
