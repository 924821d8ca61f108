/*
 * Carries a script call from its arguments to its OpenGL entry point and back to a script result.
 * The conversions and array reads of Call report failure to the native function, which then
 * returns without drawing. The first request for the state or an entry point locks the instance's
 * context, and the lock is held until the Call is destroyed. The free functions work out how many
 * values or bytes OpenGL will read for a parameter name, a list type or an image, so that script
 * data can be measured before OpenGL gets a pointer to it.
 */
#include "plugins/ScriptedGL/ZUVScriptedGLCall.h"

#include "platform/gl/ZUVGLContext.h"
#include "scripting/ZUVJavaScriptAPI.h"

#include <js/ArrayBuffer.h>
#include <js/String.h>
#include <js/experimental/TypedData.h>

namespace zuv::scriptedgl {

namespace {

// A parameter name and the number of values that go with it.
struct PnameCount {
    uint32_t pname, count;
};

constexpr PnameCount kLightNames[] = {{0x1200, 4}, {0x1201, 4}, {0x1202, 4}, {0x1203, 4}, {0x1204, 3}, {0x1205, 1},
                                      {0x1206, 1}, {0x1207, 1}, {0x1208, 1}, {0x1209, 1}};
constexpr PnameCount kLightModelNames[] = {{0x0B53, 4}, {0x0B51, 1}, {0x0B52, 1}, {0x81F8, 1}};
constexpr PnameCount kMaterialNames[] = {{0x1200, 4}, {0x1201, 4}, {0x1202, 4}, {0x1600, 4},
                                         {0x1602, 4}, {0x1601, 1}, {0x1603, 3}};
// Differs from the table for setting: 0x1602 has no row here, so asking for it finds 0.
constexpr PnameCount kGetMaterialNames[] = {{0x1200, 4}, {0x1201, 4}, {0x1202, 4},
                                            {0x1600, 4}, {0x1601, 1}, {0x1603, 3}};
constexpr PnameCount kTexParameterNames[] = {{0x1004, 4}, {0x2800, 1}, {0x2801, 1}, {0x2802, 1},
                                             {0x2803, 1}, {0x8066, 1}, {0x8072, 1}, {0x813A, 1},
                                             {0x813B, 1}, {0x813C, 1}, {0x813D, 1}};
// Has one row more than the table for setting, 0x8067, which can be asked for but not set.
constexpr PnameCount kGetTexParameterNames[] = {{0x1004, 4}, {0x2800, 1}, {0x2801, 1}, {0x2802, 1},
                                                {0x2803, 1}, {0x8066, 1}, {0x8072, 1}, {0x813A, 1},
                                                {0x813B, 1}, {0x813C, 1}, {0x813D, 1}, {0x8067, 1}};

// The 0 for a missing name cannot be mistaken for a row, as every row has a count of at least 1.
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

// The result is in bytes, while n counts list names. The packed types spend several bytes on a
// name and are read as plain bytes: 10 names of GL_3_BYTES give 30 with kind 1. The products are
// taken in 64 bits, since four times a large n would wrap in 32.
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

// Kind 1 reads by the byte count, because one name may take up to four bytes; the other kinds have
// one element for each name and read n. The buffer at out needs room for the bytes callListsBytes
// gave. Kind 0, a refused type, reads nothing.
bool readLists(Call &call, JSObject *array, int kind, void *out, uint64_t bytes, uint32_t n) {
    switch (kind) {
    case 1: return call.read(array, static_cast<GLubyte *>(out), uint32_t(bytes));
    case 2: return call.read(array, static_cast<GLshort *>(out), n);
    case 4: return call.read(array, static_cast<GLint *>(out), n);
    case 5: return call.read(array, static_cast<GLfloat *>(out), n);
    }
    return false;
}

namespace {

// 0 marks a format that is not listed, and bitsPerPixel passes that on as an unknown pair.
uint32_t formatComponents(uint32_t format) {
    switch (format) {
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: case GL_COLOR_INDEX:
    case GL_DEPTH_COMPONENT: case GL_STENCIL_INDEX: case GL_RED_INTEGER: case GL_GREEN_INTEGER:
    case GL_BLUE_INTEGER: case GL_ALPHA_INTEGER:
        return 1;
    case GL_LUMINANCE_ALPHA: case GL_RG: case GL_RG_INTEGER: case GL_DEPTH_STENCIL: return 2;
    case GL_RGB: case GL_BGR: case GL_RGB_INTEGER: case GL_BGR_INTEGER: return 3;
    case GL_RGBA: case GL_BGRA: case GL_RGBA_INTEGER: case GL_BGRA_INTEGER: return 4;
    }
    return 0;
}

} // namespace

// For plain types every component has its own value, so GL_RGB with GL_UNSIGNED_BYTE is 3 * 8 = 24
// bits. A packed type holds the whole pixel, so GL_RGB with GL_UNSIGNED_SHORT_5_6_5 is 16 whatever
// the component count.
uint32_t bitsPerPixel(uint32_t format, uint32_t type) {
    const uint32_t components = formatComponents(format);
    if (!components) return 0;
    switch (type) {
    case GL_UNSIGNED_BYTE: case GL_BYTE: return 8 * components;
    case GL_UNSIGNED_SHORT: case GL_SHORT: case GL_HALF_FLOAT: return 16 * components;
    case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT: return 32 * components;
    case GL_UNSIGNED_BYTE_3_3_2: case GL_UNSIGNED_BYTE_2_3_3_REV: return 8;
    case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_5_6_5_REV: case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_SHORT_5_5_5_1: case GL_UNSIGNED_SHORT_1_5_5_5_REV:
        return 16;
    case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_8_8_8_8_REV: case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV: case GL_UNSIGNED_INT_24_8: case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
        return 32;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return 64;
    }
    return 0;
}

// Every row but the last counts with its padding, the last only up to its final pixel. An image of
// 5 x 3 pixels at 24 bits with an alignment of 4 has rows of 15 bytes padded to 16, and needs 2 *
// 16 + 15 = 47 bytes.
uint64_t unpackBytes(Call &call, int32_t width, int32_t height, uint32_t bitsPerPixel) {
    if (width <= 0 || height <= 0) return 0;
    auto integerv = call.entry(&ScriptedGLState::getIntegerv);
    // OpenGL's initial unpack settings, which stand when they cannot be asked.
    GLint rowLength = 0, alignment = 4, skipRows = 0, skipPixels = 0;
    if (integerv) {
        integerv(GL_UNPACK_ROW_LENGTH, &rowLength);
        integerv(GL_UNPACK_ALIGNMENT, &alignment);
        integerv(GL_UNPACK_SKIP_ROWS, &skipRows);
        integerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
    }
    // GL_UNPACK_ROW_LENGTH sets the distance between rows, not how much of a row is used, so the
    // last row below still counts by width.
    const uint64_t pixelsPerRow = uint64_t(rowLength > 0 ? rowLength : width);
    const uint64_t align = uint64_t(alignment > 0 ? alignment : 1);
    const uint64_t rowBytes = (pixelsPerRow * bitsPerPixel + 7) / 8;
    // Rounds up to the next multiple of the alignment: 15 becomes (15 + 3) / 4 * 4 = 16.
    const uint64_t paddedRow = (rowBytes + align - 1) / align * align;
    // Still in bits, so that the skipped pixels and the width of a bitmap are added before the
    // rounding to whole bytes.
    const uint64_t lastRow = (uint64_t(skipPixels < 0 ? 0 : skipPixels) + uint64_t(width)) * bitsPerPixel;
    return uint64_t(skipRows < 0 ? 0 : skipRows + height - 1) * paddedRow + (lastRow + 7) / 8;
}

bool withPixels(Call &call, const JS::Value &pixels, int32_t width, int32_t height, uint32_t format, uint32_t type,
                const std::function<void(const void *)> &use) {
    JS::RootedObject data(call.cx(), pixels.isObject() ? &pixels.toObject() : nullptr);
    // Only the number 0 means no pixels. Null and undefined give no object and are refused further
    // down.
    if (pixels.isNumber() && pixels.toNumber() == 0) {
        use(nullptr);
        return true;
    }
    const bool view = data && JS_IsArrayBufferViewObject(data);
    if (!view && !(data && JS::IsArrayBufferObject(data))) return false;
    const uint32_t bits = bitsPerPixel(format, type);
    if (!bits) return false;
    // Worked out before the data pointer is taken, as this may still have to find and lock the
    // instance.
    const uint64_t needed = unpackBytes(call, width, height, bits);
    bool shared = false;
    // A small typed array can keep its data inside the object, which the collector may move. No
    // collection may happen from here until use() returns, so use() must not run script or
    // allocate script objects.
    JS::AutoCheckCannotGC nogc;
    const size_t length = view ? JS_GetArrayBufferViewByteLength(data) : JS::GetArrayBufferByteLength(data);
    const void *bytes =
        view ? JS_GetArrayBufferViewData(data, &shared, nogc) : JS::GetArrayBufferData(data, &shared, nogc);
    // An image without pixels needs 0 bytes, so an empty array passes even if its data pointer is
    // null.
    if (needed > length || (!bytes && needed)) return false;
    use(bytes);
    return true;
}

// The conversion can run the script's own toString and so can fail with its exception. The text
// comes out as Latin-1, which has no room for characters above U+00FF.
bool Call::toS(unsigned i, JS::UniqueChars *out) {
    JS::RootedString text(cx_, JS::ToString(cx_, args_[i]));
    if (!text) return failed();
    *out = JS_EncodeStringToLatin1(cx_, text);
    return *out || failed();
}

// A primitive is wrapped, so the number 5 arrives as a Number object and it is left to the array
// reads to judge it.
bool Call::toO(unsigned i, JSObject **out) {
    if (args_[i].isNullOrUndefined()) {
        *out = nullptr;
        return true;
    }
    *out = JS::ToObject(cx_, args_[i]);
    return *out || failed();
}

// Looked up on first use and kept, so one call stays with one instance.
ZUVPlugInEntry *Call::instance() {
    if (!instance_) instance_ = zuvScriptedGL_getPlugInInstance(cx_);
    return instance_;
}

ScriptedGLLocals *Call::locals() {
    ZUVPlugInEntry *entry = instance();
    return static_cast<ScriptedGLLocals *>(entry->m_locals);
}

// Locks at most once per Call, however many entry points are asked for. locked_ is set only after
// lock() returns, and the destructor unlocks exactly that context. With no state or context
// nothing is locked, and entry() and proc() answer null.
bool Call::lockInstance() {
    if (locked_) return true;
    ScriptedGLLocals *l = locals();
    if (!l || !l->state || !l->context) return false;
    state_ = l->state;
    l->context->lock();
    locked_ = l->context;
    return true;
}

// The lock has to come first in the test, because it is what fills state_. A slot past the end of
// the table gives null like an entry point that was not resolved.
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
    // The message goes through "%s", so a percent sign in it is printed and not taken as a format.
    return ZUVJavaScript_throwException(ZUVJavaScript_getInstance(cx_), "%s", message);
}

// OpenGL's null becomes the script's null and counts as success. Other text is copied into a
// script string, so it does not depend on OpenGL's memory afterwards.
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
    // Signed and unsigned integers of one width share their bits, so the signed read serves both:
    // -1 in the buffer is 4294967295 to the caller. The short and byte pairs below work the same
    // way.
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

// As with the reads, a null array is refused before the script engine is asked to store anything.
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
