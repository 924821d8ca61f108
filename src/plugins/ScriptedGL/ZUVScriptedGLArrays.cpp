// The checks that keep a draw inside its client arrays. A script points
// OpenGL at the plug-in's caches (or at a buffer object) and then names the
// elements to draw; OpenGL believes it and reads. So before a draw every
// enabled array is asked how many elements it holds, whatever set it up
// (pointer functions, client attribute stacks, texture units, buffers), and
// a draw that would reach past one is refused.
#include "plugins/ScriptedGL/ZUVScriptedGLCall.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace zuv::scriptedgl {

namespace {

// Stands for more elements than an array can hold: a negative first asks for this many, and
// primitiveBegins starts its search for the shortest array from it.
constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();

// One enabled array: how many elements it holds, and how an instanced draw steps it.
struct EnabledArray {
    // Points at a string literal, so primitiveBegins can keep the pointer in the state after the
    // list itself is gone.
    const char *name;
    uint64_t elements;
    // 0 for an array that advances with each vertex; n for one whose element serves n instances
    // before the next is read.
    uint64_t divisor;
};

} // namespace

// Three GL_FLOAT components give 4 * 3 = 12 bytes. A size outside 1 to 4, or a type not listed,
// gives 0, which elementsIn turns into an array of no elements, so a draw that needs it is refused
// rather than guessed at.
uint64_t clientElementBytes(GLint size, GLenum type) {
    switch (type) {
    // A packed type holds all its components in one 32-bit word, so it is answered before size can
    // multiply it.
    case GL_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_10F_11F_11F_REV: return 4;
    }
    // OpenGL accepts GL_BGRA in place of a component count; it means four components in another
    // order and would otherwise fail the range check below.
    if (size == GL_BGRA) size = 4;
    if (size <= 0 || size > 4) return 0;
    uint64_t bytes = 0;
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: bytes = 1; break;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT: bytes = 2; break;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_FIXED: bytes = 4; break;
    case GL_DOUBLE: bytes = 8; break;
    }
    return bytes * uint64_t(size);
}

namespace {

// The bytes an array may read from its pointer on: to the end of the buffer
// object it is bound to, or of the script's data in the cache it points into.
// 0 for a pointer into neither (OpenGL's null, or a block since given up).
uint64_t bytesFrom(ScriptedGLState *state, const void *pointer, GLint buffer) {
    // An array keeps the buffer that was bound when its pointer was set, so the size can be asked
    // by borrowing GL_ARRAY_BUFFER for a moment without disturbing the array. The script's own
    // binding is put back afterwards, as its next pointer or upload call depends on it.
    if (buffer) {
        if (!state->bindBuffer || !state->getBufferParameteriv) return 0;
        GLint bound = 0, size = 0;
        state->integerv(GL_ARRAY_BUFFER_BINDING, &bound);
        state->bindBuffer(GL_ARRAY_BUFFER, GLuint(buffer));
        state->getBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        state->bindBuffer(GL_ARRAY_BUFFER, GLuint(bound));
        // With a buffer object the pointer is a byte offset into it: offset 40 in a buffer of 1000
        // bytes leaves 960. The comparison comes before the subtraction, which is unsigned and
        // would wrap to a huge count for an offset past the end.
        const auto offset = uint64_t(reinterpret_cast<uintptr_t>(pointer));
        return size > 0 && offset < uint64_t(size) ? uint64_t(size) - offset : 0;
    }
    const auto *at = static_cast<const char *>(pointer);
    for (const ScriptedGLState::ClientBlock &block : state->clientBlocks) {
        const auto *base = static_cast<const char *>(block.data);
        // A pointer into the middle of a block gets only the rest of it; one exactly at the end
        // belongs to no block and gets 0.
        if (base && at >= base && at < base + block.bytes) return block.bytes - uint64_t(at - base);
    }
    return 0;
}

// How many whole elements fit when the last needs only its own bytes and not a full stride. With
// 100 bytes, elements of 12 and a stride of 16 this is (100 - 12) / 16 + 1 = 6: the last starts at
// byte 80 and ends at 92. A stride of 0 means tightly packed, so the step is then the element
// itself. The early return also keeps the unsigned subtraction from wrapping.
uint64_t elementsIn(uint64_t available, uint64_t element, GLint stride) {
    if (!element || available < element) return 0;
    const uint64_t step = stride > 0 ? uint64_t(stride) : element;
    return (available - element) / step + 1;
}

// The queries that describe one kind of array. A 0 in size or type means OpenGL has no such query
// for it, and addFixed then uses fixedSize or fixedType instead.
struct FixedArray {
    GLenum array, pointer, size, type, stride, buffer;
    GLint fixedSize;
    GLenum fixedType;
    const char *name;
};

// Normals have three components by definition, so only their type is asked; edge flags have both
// size and type fixed. Where a query is present, the fixed value is just a starting 0 that the
// query overwrites.
constexpr FixedArray kFixedArrays[] = {
    {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_POINTER, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE,
     GL_VERTEX_ARRAY_BUFFER_BINDING, 0, 0, "vertex"},
    {GL_NORMAL_ARRAY, GL_NORMAL_ARRAY_POINTER, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE,
     GL_NORMAL_ARRAY_BUFFER_BINDING, 3, 0, "normal"},
    {GL_COLOR_ARRAY, GL_COLOR_ARRAY_POINTER, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE,
     GL_COLOR_ARRAY_BUFFER_BINDING, 0, 0, "color"},
    {GL_SECONDARY_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY_POINTER, GL_SECONDARY_COLOR_ARRAY_SIZE,
     GL_SECONDARY_COLOR_ARRAY_TYPE, GL_SECONDARY_COLOR_ARRAY_STRIDE, GL_SECONDARY_COLOR_ARRAY_BUFFER_BINDING, 0, 0,
     "secondary color"},
    {GL_FOG_COORD_ARRAY, GL_FOG_COORD_ARRAY_POINTER, 0, GL_FOG_COORD_ARRAY_TYPE, GL_FOG_COORD_ARRAY_STRIDE,
     GL_FOG_COORD_ARRAY_BUFFER_BINDING, 1, 0, "fog coordinate"},
    {GL_EDGE_FLAG_ARRAY, GL_EDGE_FLAG_ARRAY_POINTER, 0, 0, GL_EDGE_FLAG_ARRAY_STRIDE,
     GL_EDGE_FLAG_ARRAY_BUFFER_BINDING, 1, GL_UNSIGNED_BYTE, "edge flag"},
    {GL_INDEX_ARRAY, GL_INDEX_ARRAY_POINTER, 0, GL_INDEX_ARRAY_TYPE, GL_INDEX_ARRAY_STRIDE,
     GL_INDEX_ARRAY_BUFFER_BINDING, 1, 0, "index"},
};

// Appends the array if it is enabled. The answers for texture coordinates are those of the client
// active unit, so the caller has to select the unit first. The divisor is 0, since these arrays
// step by vertex and not by instance.
void addFixed(ScriptedGLState *state, const FixedArray &a, const char *name, std::vector<EnabledArray> *out) {
    if (!state->isEnabled(a.array)) return;
    GLint size = a.fixedSize, type = GLint(a.fixedType), stride = 0, buffer = 0;
    if (a.size) state->integerv(a.size, &size);
    if (a.type) state->integerv(a.type, &type);
    state->integerv(a.stride, &stride);
    state->integerv(a.buffer, &buffer);
    void *pointer = nullptr;
    state->getPointerv(a.pointer, &pointer);
    const uint64_t element = clientElementBytes(size, GLenum(type));
    out->push_back({name, elementsIn(bytesFrom(state, pointer, buffer), element, stride), 0});
}

// Every enabled array; false when this OpenGL cannot be asked.
bool enabledArrays(Call &call, std::vector<EnabledArray> *out) {
    ScriptedGLState *state = call.state();
    // These three queries are indispensable. The texture unit and vertex attribute entry points
    // are tested separately further down, and their absence only leaves out what they would
    // describe.
    if (!state || !state->isEnabled || !state->getPointerv || !state->integerv) return false;
    for (const FixedArray &a : kFixedArrays) addFixed(state, a, a.name, out);
    const FixedArray texCoords{GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_POINTER, GL_TEXTURE_COORD_ARRAY_SIZE,
                               GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_STRIDE,
                               GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING, 0, 0, "texture coordinate"};
    // Without glClientActiveTexture there is a single set of texture coordinates, so the loop
    // below runs once and selects nothing.
    GLint units = 1, active = GL_TEXTURE0;
    if (state->clientActiveTexture) {
        state->integerv(GL_MAX_TEXTURE_COORDS, &units);
        state->integerv(GL_CLIENT_ACTIVE_TEXTURE, &active);
    }
    for (GLint unit = 0; unit < std::max(units, 1); ++unit) {
        if (state->clientActiveTexture) state->clientActiveTexture(GLenum(GL_TEXTURE0 + unit));
        addFixed(state, texCoords, texCoords.name, out);
    }
    // The walk over the units changed the script's selection; without this its next
    // glTexCoordPointer would land on the last unit.
    if (state->clientActiveTexture) state->clientActiveTexture(GLenum(active));
    // Generic attributes are described by index and need no selection, so nothing has to be
    // restored after this loop.
    if (state->getVertexAttribiv && state->getVertexAttribPointerv) {
        GLint attributes = 0;
        state->integerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
        for (GLint i = 0; i < attributes; ++i) {
            GLint enabled = 0, size = 0, type = 0, stride = 0, buffer = 0, divisor = 0;
            state->getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            if (!enabled) continue;
            state->getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
            state->getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
            state->getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
            state->getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
            state->getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
            void *pointer = nullptr;
            state->getVertexAttribPointerv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
            const uint64_t element = clientElementBytes(size, GLenum(type));
            out->push_back({"vertex attribute",
                            elementsIn(bytesFrom(state, pointer, buffer), element, stride),
                            divisor > 0 ? uint64_t(divisor) : 0});
        }
    }
    return true;
}

// The message names the script's function and the array that is too short; snprintf cuts an
// overlong text to fit the buffer. The answer is that of raise(), for the caller to pass on.
bool refuse(Call &call, const char *array) {
    char message[160];
    std::snprintf(message, sizeof message, "%s: GL_INVALID_OPERATION: the draw reads past the end of the %s array",
                  call.name(), array);
    return call.raise(message);
}

} // namespace

// Outside glBegin the arrays are asked afresh for every draw, so nothing noted earlier can be
// stale. Inside it OpenGL does not allow such queries, and the one shortest array noted by
// primitiveBegins stands for them all.
bool clientArraysCover(Call &call, int64_t first, int64_t count, int64_t instances) {
    ScriptedGLState *state = call.state();
    if (!state) return call.unavailable();
    std::vector<EnabledArray> arrays;
    if (state->insidePrimitive)
        arrays.push_back({state->primitiveShortest, state->primitiveElements, 0});
    else if (!enabledArrays(call, &arrays))
        return call.unavailable();
    // A draw of nothing reads nothing (and OpenGL judges its arguments itself).
    if (count <= 0 || instances <= 0) return true;
    for (const EnabledArray &a : arrays) {
        // By vertex, first 4 and count 6 need elements 0 to 9, so 10 of them. By instance, 5
        // instances with a divisor of 2 read elements 0, 0, 1, 1, 2, so (5 - 1) / 2 + 1 = 3,
        // whatever first and count are.
        const uint64_t needed =
            a.divisor ? uint64_t(instances - 1) / a.divisor + 1 : (first < 0 ? kAll : uint64_t(first + count));
        if (needed > a.elements) return refuse(call, a.name);
    }
    return true;
}

// Has to run before the real glBegin, because the queries of enabledArrays are errors after it.
// Only the smallest element count and its name are kept, which is enough to judge any index
// glArrayElement may name.
void primitiveBegins(Call &call) {
    ScriptedGLState *state = call.state();
    if (!state) return;
    std::vector<EnabledArray> arrays;
    const bool known = enabledArrays(call, &arrays);
    state->insidePrimitive = true;
    // With no array enabled nothing limits the primitive; when the arrays could not be asked, 0
    // makes clientArraysCover refuse every element.
    state->primitiveElements = known ? kAll : 0;
    state->primitiveShortest = "vertex";
    for (const EnabledArray &a : arrays) {
        if (a.elements >= state->primitiveElements) continue;
        state->primitiveElements = a.elements;
        state->primitiveShortest = a.name;
    }
}

// Only the flag is cleared. The noted count may stay, as it is read only while the flag is set and
// the next primitiveBegins replaces it.
void primitiveEnds(Call &call) {
    if (ScriptedGLState *state = call.state()) state->insidePrimitive = false;
}

// The noted count describes the arrays as they were at glBegin, so a change makes it worthless and
// 0 refuses the elements that follow. Outside a primitive there is nothing to do, since the next
// draw asks again.
void clientArraysChange(Call &call) {
    ScriptedGLState *state = call.state();
    if (state && state->insidePrimitive) state->primitiveElements = 0;
}

bool refuseUncheckedDraw(Call &call) { return refuse(call, "element"); }

// Replaces what was noted for this cache, so bytesFrom no longer finds an older block there. A
// cache index out of range is ignored. The change is reported first because a new pointer also
// invalidates the count noted at glBegin.
void noteClientBlock(Call &call, int cache, const void *data, uint64_t bytes) {
    ScriptedGLState *state = call.state();
    if (!state || cache < 0 || cache >= int(std::size(state->clientBlocks))) return;
    clientArraysChange(call);
    state->clientBlocks[cache] = {data, bytes};
}

} // namespace zuv::scriptedgl
