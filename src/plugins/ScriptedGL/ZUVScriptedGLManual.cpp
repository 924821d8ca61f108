// The script functions written by hand: client arrays, the evaluator map,
// state queries into script arrays, fog, clip planes, bitmaps, texture
// residence, texture images and shader sources.
#include "plugins/ScriptedGL/ZUVScriptedGLCall.h"

#include "platform/gl/ZUVGLContext.h"
#include "scripting/ZUVJavaScriptAPI.h"

#include <js/ArrayBuffer.h>
#include <js/experimental/TypedData.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace zuv::scriptedgl;

namespace {

// Every Call in the functions here passes this as its slot: they fetch their OpenGL entries by
// naming a ScriptedGLState member, not by a place in the generated table.
constexpr uint32_t kNoSlot = UINT32_MAX;
// The largest block a bitmap or a residence query takes.
constexpr uint64_t kMaxBlockBytes = 64ull << 20;

// Converts the letters' arguments; a missing or unconvertible one raises the message.
bool convert(Call &call, const char *letters, uint32_t *u, int32_t *i, double *d, JSObject **o,
             const char *message = "error retrieving arguments") {
    // Each letter takes the next argument and stores it through the pointer of its own kind, which
    // then moves on by one. For "iuio" the integers land in i[0] and i[1], the unsigned value in
    // u[0] and the object in o[0]. The arrays need room for as many values as their letter occurs,
    // and a kind that does not occur may be null. Arguments beyond the letters are ignored.
    const size_t count = std::strlen(letters);
    bool ok = call.args().length() >= count;
    for (size_t j = 0; ok && j < count; ++j) {
        switch (letters[j]) {
        case 'u': ok = JS::ToUint32(call.cx(), call.args()[j], u++); break;
        case 'i': ok = JS::ToInt32(call.cx(), call.args()[j], i++); break;
        case 'd': ok = JS::ToNumber(call.cx(), call.args()[j], d++); break;
        case 'o':
            *o = call.args()[j].isNullOrUndefined() ? nullptr : JS::ToObject(call.cx(), call.args()[j]);
            // Null and undefined pass as a null object, so the caller has to test for it before
            // use. For other values a null result means that ToObject failed.
            ok = !call.args()[j].isNullOrUndefined() ? *o != nullptr : true;
            ++o;
            break;
        }
    }
    if (ok) return true;
    // A failed conversion can leave the engine's own exception pending. It is dropped so that the
    // message is what gets reported.
    JS_ClearPendingException(call.cx());
    call.raise(message);
    return false;
}

// Answers false without raising, which leaves the wording of the error to the caller. A numeric
// string is not taken as a length. ToUint32 wraps instead of failing: a length of -1 becomes
// 4294967295, which glMap2d then turns away by its size limit.
bool lengthOf(Call &call, JSObject *array, uint32_t *length) {
    JS::RootedObject object(call.cx(), array);
    JS::RootedValue value(call.cx());
    if (JS_GetProperty(call.cx(), object, "length", &value) && value.isNumber() &&
        JS::ToUint32(call.cx(), value, length))
        return true;
    JS_ClearPendingException(call.cx());
    return false;
}

// Reads the array's elements into the cache as the OpenGL type.
bool readAs(Call &call, JSObject *array, uint32_t type, void *out, uint32_t count) {
    // Signed and unsigned types of one width share a read. The count is in elements, so the block
    // must hold count times the width of the type. An unlisted type answers false with nothing
    // raised; clientPointer gets here after the cache functions have refused such types.
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return call.read(array, static_cast<GLubyte *>(out), count);
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return call.read(array, static_cast<GLshort *>(out), count);
    case GL_INT:
    case GL_UNSIGNED_INT: return call.read(array, static_cast<GLint *>(out), count);
    case GL_FLOAT: return call.read(array, static_cast<GLfloat *>(out), count);
    case GL_DOUBLE: return call.read(array, static_cast<GLdouble *>(out), count);
    }
    return false;
}

// The values are the caches' places in the instance's notes of its client blocks.
enum class ClientArray { vertex = 0, normal = 1, color = 2, texCoord = 3 };

// Shared body of the four pointer functions. OpenGL keeps the address of a client array and reads
// it at draw time, so the script's values are copied into a cache that belongs to the instance and
// outlives the call. The order matters: check the arguments, size the cache, fill it, note how
// much of it is filled, then hand its address to OpenGL.
bool clientPointer(JSContext *cx, unsigned argc, JS::Value *vp, ClientArray which, const char *name) {
    Call call(cx, argc, vp, kNoSlot, name);
    call.args().rval().setBoolean(false);
    const bool sized = which != ClientArray::normal;
    uint32_t type = 0;
    int32_t ints[2] = {0, 0};
    JSObject *object = nullptr;
    if (!convert(call, sized ? "iuio" : "uio", &type, ints, nullptr, &object)) return false;
    // Normals take no size argument, which shifts the integers by one. A vertex call with (3,
    // GL_FLOAT, 0, array) gives ints {3, 0}, so size 3 and stride 0; a normal call with (GL_FLOAT,
    // 12, array) gives ints[0] = 12, which is the stride.
    const int32_t size = sized ? ints[0] : 0, stride = sized ? ints[1] : ints[0];
    char message[64];
    // The component counts are checked here because the cache functions refuse no more than
    // negative ones. The longest of the three texts has 33 characters before a number of up to 11,
    // which fits the 64 bytes.
    if (which == ClientArray::color && size != 3 && size != 4) {
        std::snprintf(message, sizeof message, "illegal # of color components: %d", size);
        return call.raise(message);
    }
    if (which == ClientArray::texCoord && (size < 1 || size > 4)) {
        std::snprintf(message, sizeof message, "illegal # of coordinates: %d", size);
        return call.raise(message);
    }
    if (which == ClientArray::vertex && (size < 2 || size > 4)) {
        std::snprintf(message, sizeof message, "illegal # of vertex coordinates: %d", size);
        return call.raise(message);
    }
    if (!object) return call.convertError();
    // The object must be rooted before lengthOf: reading a property can run a script getter and
    // start a garbage collection that moves or frees it.
    JS::RootedObject array(cx, object);
    uint32_t length = 0;
    if (!lengthOf(call, array, &length)) return call.raise("unable to get array length");
    ZUVPlugInEntry *instance = call.instance();
    ZUVScriptedGLCache *cache = nullptr;
    ZUVErr err = ZUVPLUGIN_PARAM_ERR;
    // These calls also vet the type, through elementSize: GL_BYTE passes for colours and normals
    // but not for vertices or texture coordinates. A cache that has to grow frees the block OpenGL
    // was last given, so no draw may come between here and the pointer call below.
    switch (which) {
    case ClientArray::color:
        err = zuvScriptedGL_reallocateColorCache(instance, size, type, length, &cache);
        break;
    case ClientArray::normal:
        err = zuvScriptedGL_reallocateNormalCache(instance, type, length, &cache);
        break;
    case ClientArray::texCoord:
        err = zuvScriptedGL_reallocateTexCoordCache(instance, size, type, length, &cache);
        break;
    case ClientArray::vertex:
        err = zuvScriptedGL_reallocateVertexCache(instance, size, type, length, &cache);
        break;
    }
    if (err != ZUVPLUGIN_NOERR || !cache) return call.failed();
    // A failed read leaves the block half filled: OpenGL is pointed at it all
    // the same, since the block it held before may be gone.
    const bool read = readAs(call, array, type, cache->buffer, length);
    // What is noted next is the size of the values and not the capacity of the cache: nine
    // GL_FLOAT values make 36 bytes, even when an earlier call left a larger block.
    void *const buffer = cache->buffer;
    // Draws may read as far as the script's values go, and nothing of a block it did not fill.
    noteClientBlock(call, int(which), buffer, read ? uint64_t(length) * clientElementBytes(1, type) : 0);
    switch (which) {
    case ClientArray::color:
        if (auto f = call.entry(&ScriptedGLState::colorPointer)) f(size, type, stride, buffer);
        break;
    case ClientArray::normal:
        if (auto f = call.entry(&ScriptedGLState::normalPointer)) f(type, stride, buffer);
        break;
    case ClientArray::texCoord:
        if (auto f = call.entry(&ScriptedGLState::texCoordPointer)) f(size, type, stride, buffer);
        break;
    case ClientArray::vertex:
        if (auto f = call.entry(&ScriptedGLState::vertexPointer)) f(size, type, stride, buffer);
        break;
    }
    if (!read) return call.failed();
    return call.returnVoid();
}

bool zuvScriptedGL_native_glColorPointer(JSContext *cx, unsigned argc, JS::Value *vp) {
    return clientPointer(cx, argc, vp, ClientArray::color, "glColorPointer");
}
bool zuvScriptedGL_native_glNormalPointer(JSContext *cx, unsigned argc, JS::Value *vp) {
    return clientPointer(cx, argc, vp, ClientArray::normal, "glNormalPointer");
}
bool zuvScriptedGL_native_glTexCoordPointer(JSContext *cx, unsigned argc, JS::Value *vp) {
    return clientPointer(cx, argc, vp, ClientArray::texCoord, "glTexCoordPointer");
}
bool zuvScriptedGL_native_glVertexPointer(JSContext *cx, unsigned argc, JS::Value *vp) {
    return clientPointer(cx, argc, vp, ClientArray::vertex, "glVertexPointer");
}

// Components of a map target; 0 for a refused one.
int mapComponents(uint32_t target) {
    // The number is also the least stride for which glMap2d works out how many doubles OpenGL
    // reads. One-dimensional map targets are among those refused.
    switch (target) {
    case GL_MAP2_COLOR_4: return 4;
    case GL_MAP2_INDEX: return 1;
    case GL_MAP2_NORMAL: return 3;
    case GL_MAP2_TEXTURE_COORD_1: return 1;
    case GL_MAP2_TEXTURE_COORD_2: return 2;
    case GL_MAP2_TEXTURE_COORD_3: return 3;
    case GL_MAP2_TEXTURE_COORD_4: return 4;
    case GL_MAP2_VERTEX_3: return 3;
    case GL_MAP2_VERTEX_4: return 4;
    }
    return 0;
}

bool zuvScriptedGL_native_glMap2d(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "glMap2d");
    call.args().rval().setBoolean(false);
    uint32_t target = 0;
    double d[4] = {};
    int32_t i[4] = {};
    JSObject *object = nullptr;
    if (!convert(call, "uddiiddiio", &target, i, d, &object)) return false;
    // the letters fill u range, then strides and orders in order of appearance
    const double u1 = d[0], u2 = d[1], v1 = d[2], v2 = d[3];
    const int32_t ustride = i[0], uorder = i[1], vstride = i[2], vorder = i[3];
    if (!object) return call.convertError();
    JS::RootedObject array(cx, object);
    uint32_t length = 0;
    if (!lengthOf(call, array, &length)) return call.raise("unable to get array length");
    const int k = mapComponents(target);
    if (!k) return call.failed();
    // OpenGL copies the points: a temporary holds them, at least as many as
    // the orders and strides make it read.
    uint64_t needed = 0;
    // The sum reaches the last component of the last point. A 4 x 4 patch of GL_MAP2_VERTEX_3 with
    // strides 3 and 12 needs 3 x 3 + 3 x 12 + 3 = 48 doubles. The bounds on orders and strides
    // keep each factor from being negative before it is cast to an unsigned type, and keep the sum
    // far from overflow.
    if (uorder >= 1 && vorder >= 1 && uorder <= 64 && vorder <= 64 && ustride >= k && vstride >= k)
        needed = uint64_t(uorder - 1) * uint64_t(ustride) + uint64_t(vorder - 1) * uint64_t(vstride) + uint64_t(k);
    // Both sizes count doubles, so the limit is 64 MiB / 8 = 8388608 of them.
    if (needed > kMaxBlockBytes / sizeof(double) || length > kMaxBlockBytes / sizeof(double)) return call.failed();
    // When the script's array is shorter than needed, the points it leaves out stay zero instead
    // of being read from past the block.
    std::vector<GLdouble> points(std::max<uint64_t>(needed, length), 0.0);
    if (!call.read(array, points.data(), length)) return call.failed();
    auto map2d = call.entry(&ScriptedGLState::map2d);
    if (!map2d) return call.unavailable();
    map2d(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points.data());
    return call.returnVoid();
}

// How many values a query of the name answers, where it may be more than 64.
uint32_t listedValues(Call &call, uint32_t pname) {
    // For these names the number of values depends on the driver, so it is asked for through a
    // second query. The count starts at 0 and stays there if the driver does not know the name,
    // and stateQuery then falls back to its 64 places.
    uint32_t countName = 0;
    switch (pname) {
    case GL_COMPRESSED_TEXTURE_FORMATS: countName = GL_NUM_COMPRESSED_TEXTURE_FORMATS; break;
    case GL_PROGRAM_BINARY_FORMATS: countName = GL_NUM_PROGRAM_BINARY_FORMATS; break;
    case GL_SHADER_BINARY_FORMATS: countName = GL_NUM_SHADER_BINARY_FORMATS; break;
    default: return 0;
    }
    auto integerv = call.entry(&ScriptedGLState::getIntegerv);
    GLint count = 0;
    if (integerv) integerv(countName, &count);
    return count > 0 ? uint32_t(count) : 0;
}

template <typename T, typename F>
bool stateQuery(JSContext *cx, unsigned argc, JS::Value *vp, const char *name, F ScriptedGLState::*member) {
    // The script says in the array's m_out_count property how many values it wants, from 0 to 64,
    // and gets that many written into the same array. The property has to be set before the call;
    // a missing one raises an error.
    Call call(cx, argc, vp, kNoSlot, name);
    if (!call.require(2)) return false;
    int32_t pname = 0;
    if (!call.toI(0, &pname)) return false;
    JS::RootedObject array(cx);
    if (!call.toO(1, array.address())) return false;
    if (!array) return call.convertError();
    // In SpiderMonkey's call layout vp[0] holds the callee until a return value overwrites it, and
    // vp + 2 is the first argument. Setting the return value before this line would take the
    // callee out of its place.
    const char *callee = ZUVJavaScript_getCalleeName(cx, vp + 2);
    if (!callee) callee = name;
    JS::RootedValue value(cx);
    if (!JS_GetProperty(cx, array, "m_out_count", &value)) return call.failed();
    char message[256];
    if (value.isNullOrUndefined()) {
        std::snprintf(message, sizeof message, "%s: '%s' property missing", callee, "m_out_count");
        return call.raise(message);
    }
    double count = 0;
    if (!JS::ToNumber(cx, value, &count)) return call.failed();
    // Written as a negated condition so that NaN, for which each comparison is false, is refused
    // along with fractions, negative numbers and counts above 64.
    if (!(count >= 0 && count <= 64 && std::floor(count) == count)) {
        // Converting NaN or an out-of-range double to int is undefined, so such values are shown
        // as 0. A count of 65 is shown as 65, and 2.5 as 2.
        const int shown = std::isfinite(count) && std::fabs(count) < 2147483647.0 ? int(count) : 0;
        std::snprintf(message, sizeof message, "%s: '%s' property value invalid: %i", callee, "m_out_count", shown);
        return call.raise(message);
    }
    auto query = call.entry(member);
    if (!query) return call.unavailable();
    // The driver writes as many values as the name has, whatever the script asked for.
    // GL_MODELVIEW_MATRIX fills 16 places even when m_out_count is 4; the count limits just the
    // copy into the script's array.
    std::vector<T> values(std::max<uint32_t>(64, listedValues(call, uint32_t(pname))), T(0));
    query(GLenum(pname), values.data());
    if (!call.write(array, values.data(), uint32_t(count))) {
        std::snprintf(message, sizeof message, "%s: error while setting array values", callee);
        return call.raise(message);
    }
    return call.returnVoid();
}

bool zuvScriptedGL_native_glGetDoublev(JSContext *cx, unsigned argc, JS::Value *vp) {
    return stateQuery<GLdouble>(cx, argc, vp, "glGetDoublev", &ScriptedGLState::getDoublev);
}
bool zuvScriptedGL_native_glGetFloatv(JSContext *cx, unsigned argc, JS::Value *vp) {
    return stateQuery<GLfloat>(cx, argc, vp, "glGetFloatv", &ScriptedGLState::getFloatv);
}
bool zuvScriptedGL_native_glGetIntegerv(JSContext *cx, unsigned argc, JS::Value *vp) {
    return stateQuery<GLint>(cx, argc, vp, "glGetIntegerv", &ScriptedGLState::getIntegerv);
}

// Serves both fog functions. A name with one value takes a number as second argument, GL_FOG_COLOR
// takes an array of four, and other names are refused before OpenGL sees them.
bool fog(JSContext *cx, unsigned argc, JS::Value *vp, bool floats) {
    Call call(cx, argc, vp, kNoSlot, floats ? "glFogfv" : "glFogiv");
    call.args().rval().setBoolean(false);
    uint32_t pname = 0;
    // The name is read by itself first because it decides what the second argument must be. The
    // later conversions start at the first argument again and put the name into ignored.
    if (!convert(call, "u", &pname, nullptr, nullptr, nullptr, "error retrieving pname")) return false;
    // The names from GL_FOG_INDEX to GL_FOG_MODE are consecutive and hold one value each;
    // GL_FOG_COLOR comes right after them. GL_FOG_COORD_SRC takes an enumerant, and just the
    // integer form lets it through.
    const bool single = (pname >= GL_FOG_INDEX && pname <= GL_FOG_MODE) || (!floats && pname == GL_FOG_COORD_SRC);
    if (single) {
        uint32_t ignored = 0;
        int32_t i = 0;
        double d = 0;
        // One of i and d is filled, and the other keeps its 0. The integer form truncates: a
        // density of 0.5 given to glFogiv arrives as 0.
        if (!convert(call, floats ? "ud" : "ui", &ignored, &i, &d, nullptr, "error retrieving fog param")) return false;
        if (floats) {
            auto f = call.entry(&ScriptedGLState::fogfv);
            if (!f) return call.unavailable();
            const GLfloat value = GLfloat(d);
            f(pname, &value);
        } else {
            auto f = call.entry(&ScriptedGLState::fogiv);
            if (!f) return call.unavailable();
            f(pname, &i);
        }
        return call.returnVoid();
    }
    if (pname != GL_FOG_COLOR) {
        char message[64];
        std::snprintf(message, sizeof message, "bad pname parameter: %d", int(pname));
        return call.raise(message);
    }
    uint32_t ignored = 0;
    JSObject *object = nullptr;
    if (!convert(call, "uo", &ignored, nullptr, nullptr, &object, "error retrieving fog color object")) return false;
    if (!object) return call.convertError();
    JS::RootedObject array(cx, object);
    if (floats) {
        // The colour is read as doubles and narrowed afterwards, while the integer branch reads
        // GLint values directly.
        GLdouble colour[4] = {};
        if (!call.read(array, colour, 4)) return call.raise("error retrieving fog color values");
        const GLfloat values[4] = {GLfloat(colour[0]), GLfloat(colour[1]), GLfloat(colour[2]), GLfloat(colour[3])};
        auto f = call.entry(&ScriptedGLState::fogfv);
        if (!f) return call.unavailable();
        f(pname, values);
    } else {
        GLint colour[4] = {};
        if (!call.read(array, colour, 4)) return call.raise("error retrieving fog color values");
        auto f = call.entry(&ScriptedGLState::fogiv);
        if (!f) return call.unavailable();
        f(pname, colour);
    }
    return call.returnVoid();
}

bool zuvScriptedGL_native_glFogfv(JSContext *cx, unsigned argc, JS::Value *vp) { return fog(cx, argc, vp, true); }
bool zuvScriptedGL_native_glFogiv(JSContext *cx, unsigned argc, JS::Value *vp) { return fog(cx, argc, vp, false); }

bool zuvScriptedGL_native_glClipPlane(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "glClipPlane");
    call.args().rval().setBoolean(false);
    uint32_t plane = 0;
    JSObject *object = nullptr;
    if (!convert(call, "uo", &plane, nullptr, nullptr, &object)) return false;
    if (!object) return call.convertError();
    JS::RootedObject array(cx, object);
    // OpenGL copies the four coefficients during the call, so a local array is enough.
    GLdouble equation[4] = {};
    if (!call.read(array, equation, 4)) return call.raise("error retrieving equation array");
    auto f = call.entry(&ScriptedGLState::clipPlane);
    if (!f) return call.unavailable();
    f(plane, equation);
    return call.returnNumber(0);
}

bool zuvScriptedGL_native_glBitmap(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "glBitmap");
    call.args().rval().setBoolean(false);
    int32_t size[2] = {};
    double d[4] = {};
    JSObject *object = nullptr;
    if (!convert(call, "iiddddo", nullptr, size, d, &object)) return false;
    if (!object) return call.convertError();
    JS::RootedObject array(cx, object);
    // The product is formed in 64 bits, where two 32-bit factors cannot overflow. The signs need
    // their own test: -8 x -8 gives an area of 64 that looks valid.
    const int64_t area = int64_t(size[0]) * int64_t(size[1]);
    if (size[0] < 0 || size[1] < 0 || uint64_t(area) > kMaxBlockBytes) return call.raise("error allocating bitmap");
    auto bitmap = call.entry(&ScriptedGLState::bitmap);
    if (!bitmap) return call.unavailable();
    // OpenGL reads the packed rows: the block covers them even where width x height is less.
    const uint64_t bytes = std::max<uint64_t>(uint64_t(area), unpackBytes(call, size[0], size[1], 1));
    // A second check is needed because the row layout can ask for more than the area. With an
    // unpack alignment of 4, a bitmap 1 wide and 10 high takes ten rows of 4 bytes, 40 in all,
    // against an area of 10.
    if (bytes > kMaxBlockBytes) return call.raise("error allocating bitmap");
    // The extra byte gives an empty bitmap a real address to pass. Bytes beyond the script's
    // values stay zero.
    std::vector<GLubyte> block(size_t(bytes) + 1, 0);
    if (!call.read(array, block.data(), uint32_t(area))) return call.raise("error retrieving bitmap array");
    bitmap(size[0], size[1], GLfloat(d[0]), GLfloat(d[1]), GLfloat(d[2]), GLfloat(d[3]), block.data());
    return call.returnNumber(0);
}

bool zuvScriptedGL_native_glAreTexturesResident(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "glAreTexturesResident");
    call.args().rval().setBoolean(false);
    int32_t n = 0;
    JSObject *objects[2] = {};
    if (!convert(call, "ioo", nullptr, &n, nullptr, objects)) return false;
    if (!objects[0] || !objects[1]) return call.convertError();
    JS::RootedObject textures(cx, objects[0]), residences(cx, objects[1]);
    // At 4 bytes a name, the limit allows 16777216 names. The sign is tested first, since a
    // negative n would turn into a huge unsigned size.
    if (n < 0 || uint64_t(n) * sizeof(GLuint) > kMaxBlockBytes) return call.raise("error allocating textures");
    std::vector<GLuint> names(size_t(n) + 1, 0);
    std::vector<GLboolean> resident(size_t(n) + 1, 0);
    if (!call.read(textures, names.data(), uint32_t(n))) return call.raise("error retrieving textures array");
    auto f = call.entry(&ScriptedGLState::areTexturesResident);
    if (!f) return call.unavailable();
    // When all textures are resident OpenGL answers true and leaves its flag array alone, so there
    // is nothing to copy: the script gets 1 and its residences array keeps its old contents.
    if (f(n, names.data(), resident.data())) return call.returnNumber(1);
    // Widens the one-byte flags to GLuint for writing. With two names of which the first is
    // resident, the script gets 0 and residences holds 1, 0. If OpenGL refused the query, the
    // flags are still the zeros they started with.
    std::vector<GLuint> flags(size_t(n) + 1, 0);
    for (int32_t i = 0; i < n; ++i) flags[size_t(i)] = resident[size_t(i)] ? 1 : 0;
    call.write(residences, flags.data(), uint32_t(n));
    return call.returnNumber(0);
}

bool zuvScriptedGL_native_glTexImage2D(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "glTexImage2D");
    call.args().rval().setBoolean(false);
    uint32_t u[4] = {};
    int32_t i[5] = {};
    // The letters follow OpenGL's argument order, so the values split by kind: u gets target,
    // internal format, format and type, while i gets level, width, height and border.
    if (!convert(call, "uiuiiiuu", u, i, nullptr, nullptr)) return false;
    const uint32_t target = u[0], internalFormat = u[1], format = u[2], type = u[3];
    const int32_t level = i[0], width = i[1], height = i[2], border = i[3];
    // The ninth argument is left out of the letters because it may be missing; convert has vouched
    // for the first eight alone.
    const JS::Value pixels = call.args().length() > 8 ? call.args()[8] : JS::UndefinedValue();
    auto f = call.entry(&ScriptedGLState::texImage2D);
    if (!f) return call.unavailable();
    // OpenGL copies the pixels inside this call, so data is not needed once the lambda returns.
    if (!withPixels(call, pixels, width, height, format, type, [&](const void *data) {
            f(target, level, GLint(internalFormat), width, height, border, format, type, data);
        }))
        return call.raise("error retrieving arguments");
    return call.returnVoid();
}

bool zuvScriptedGL_native_glShaderSource(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "glShaderSource");
    if (!call.require(2)) return false;
    int32_t shader = 0;
    JS::UniqueChars source;
    if (!call.toI(0, &shader) || !call.toS(1, &source)) return false;
    auto f = call.entry(&ScriptedGLState::shaderSource);
    if (!f) return call.unavailable();
    // The null length array tells OpenGL that the text ends at its terminator. OpenGL keeps its
    // own copy, so source may be freed on return.
    const GLchar *text = source.get();
    f(GLuint(shader), 1, &text, nullptr);
    // This empties OpenGL's error queue onto standard output, so a later glGetError does not see
    // those errors. The result is dropped, and the script call succeeds either way.
    zuvScriptedGLPrv_logError(call.instance(), GLuint(shader), source.get());
    return call.returnVoid();
}

// The version strings are not looked at when the functions are defined. The entries behind them
// come from the named members that resolveState fills, so a new row also needs a member and a
// resolve line there; a member left null makes its function answer unavailable.
const ZUVScriptedGLFunction kManual[] = {
    {"glAreTexturesResident", zuvScriptedGL_native_glAreTexturesResident, "GL_VERSION_1_1"},
    {"glBitmap", zuvScriptedGL_native_glBitmap, "GL_VERSION_1_1"},
    {"glClipPlane", zuvScriptedGL_native_glClipPlane, "GL_VERSION_1_1"},
    {"glColorPointer", zuvScriptedGL_native_glColorPointer, "GL_VERSION_1_1"},
    {"glFogfv", zuvScriptedGL_native_glFogfv, "GL_VERSION_1_1"},
    {"glFogiv", zuvScriptedGL_native_glFogiv, "GL_VERSION_1_1"},
    {"glGetDoublev", zuvScriptedGL_native_glGetDoublev, "GL_VERSION_1_1"},
    {"glGetFloatv", zuvScriptedGL_native_glGetFloatv, "GL_VERSION_1_1"},
    {"glGetIntegerv", zuvScriptedGL_native_glGetIntegerv, "GL_VERSION_1_1"},
    {"glNormalPointer", zuvScriptedGL_native_glNormalPointer, "GL_VERSION_1_1"},
    {"glShaderSource", zuvScriptedGL_native_glShaderSource, "GL_VERSION_2_0"},
    {"glTexCoordPointer", zuvScriptedGL_native_glTexCoordPointer, "GL_VERSION_1_1"},
    {"glVertexPointer", zuvScriptedGL_native_glVertexPointer, "GL_VERSION_1_1"},
    {"glTexImage2D", zuvScriptedGL_native_glTexImage2D, "GL_VERSION_1_1"},
    {"glMap2d", zuvScriptedGL_native_glMap2d, "GL_VERSION_1_1"},
};

} // namespace

// Called from zuvScriptedGL_init, which has checked the parameters for null and has stored the
// context and the instance on the script by then.
extern "C" ZUVErr zuvScriptedGL_native_manual_init(const ZUVScriptedGLInitParams *parameters) {
    return defineFunctions(parameters->m_javaScriptPlugin, kManual, std::size(kManual));
}
