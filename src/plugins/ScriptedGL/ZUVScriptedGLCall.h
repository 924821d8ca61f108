// What every script function of ScriptedGL does on each call: convert the
// script's arguments, find the instance behind the script, lock its context
// and reach the resolved entry point, read and write script arrays and set
// the result. The generated functions and the hand-written ones share it.
#pragma once

#include "platform/gl/ZUVGLContext.h"
#include "plugins/ScriptedGL/ZUVScriptedGLPlugIn.h"

#include <js/CallArgs.h>
#include <js/Conversions.h>
#include <js/Utility.h>
#include <jsapi.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace zuv::scriptedgl {

// The most names, lists or selection entries one call takes.
constexpr uint32_t kMaxListCount = 65536;

// The parameter-name tables of the by-name shapes.
enum PnameTable : uint32_t { kLight, kLightModel, kMaterial, kGetMaterial, kTexParameter, kGetTexParameter };
// The values a parameter name takes in a table; 0 for a name the table lacks.
uint32_t pnameCount(PnameTable table, uint32_t pname);
// Elements of a glCallLists list of n names of the type; 0 for a refused type.
// The element type of the read goes to *kind: 1 bytes, 2 shorts, 4 ints, 5 floats.
uint64_t callListsBytes(uint32_t type, uint32_t n, int *kind);

class Call;
// Reads a glCallLists list of the element kind of callListsBytes into out.
bool readLists(Call &call, JSObject *array, int kind, void *out, uint64_t bytes, uint32_t n);

// The bytes OpenGL reads for an image of the size under the current unpack
// settings (bits per pixel; 1 for a bitmap); the context is locked.
uint64_t unpackBytes(Call &call, int32_t width, int32_t height, uint32_t bitsPerPixel);
// Bits per pixel of format and type; 0 for a pair this function does not know.
uint32_t bitsPerPixel(uint32_t format, uint32_t type);
// The pixels a script hands an upload: the number 0 for none, or a typed
// array or ArrayBuffer that covers width x height pixels of the format and
// type under the unpack settings. use() gets them while they cannot move
// (null for none); false, without use(), for anything else.
bool withPixels(Call &call, const JS::Value &pixels, int32_t width, int32_t height, uint32_t format, uint32_t type,
                const std::function<void(const void *)> &use);

// The checks that keep a draw inside the client arrays it reads. Each looks
// at every enabled array (vertex, normal, colour, secondary colour, fog
// coordinate, edge flag, index, the texture coordinates of each unit and the
// generic attributes) and raises GL_INVALID_OPERATION's error, answering
// false, when the draw would read past one; the draw is then not made.
// Elements first .. first + count - 1, for instances instances; between
// glBegin and glEnd (glArrayElement) against what glBegin noted.
bool clientArraysCover(Call &call, int64_t first, int64_t count, int64_t instances = 1);
// Before glBegin: notes the elements that glArrayElement may reach until glEnd.
void primitiveBegins(Call &call);
void primitiveEnds(Call &call);
// Before a change of the client arrays: inside glBegin and glEnd, where the
// arrays cannot be asked again, glArrayElement reaches nothing more.
void clientArraysChange(Call &call);
// A draw whose indices the plug-in cannot see: refused with the error.
bool refuseUncheckedDraw(Call &call);
// Bytes of one element of an array of size components of the type; 0 for a type this does not know.
uint64_t clientElementBytes(GLint size, GLenum type);
// Notes the block a pointer function gave OpenGL (cache 0 vertex, 1 normal,
// 2 colour, 3 texture coordinates) and the bytes of it the script filled.
void noteClientBlock(Call &call, int cache, const void *data, uint64_t bytes);

class Call {
  public:
    Call(JSContext *cx, unsigned argc, JS::Value *vp, uint32_t slot, const char *name)
        : cx_(cx), args_(JS::CallArgsFromVp(argc, vp)), slot_(slot), name_(name) {}
    ~Call() {
        if (locked_) locked_->unlock();
    }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    JSContext *cx() const { return cx_; }
    JS::CallArgs &args() { return args_; }
    const char *name() const { return name_; }

    // SpiderMonkey's own error for too few arguments.
    bool require(unsigned count) {
        if (args_.requireAtLeast(cx_, name_, count)) return true;
        return failed();
    }
    bool toU(unsigned i, uint32_t *out) { return JS::ToUint32(cx_, args_[i], out) || failed(); }
    bool toI(unsigned i, int32_t *out) { return JS::ToInt32(cx_, args_[i], out) || failed(); }
    bool toD(unsigned i, double *out) { return JS::ToNumber(cx_, args_[i], out) || failed(); }
    bool toB(unsigned i) { return JS::ToBoolean(args_[i]); }
    bool toS(unsigned i, JS::UniqueChars *out);
    // Null and undefined give no object; the array reads refuse it.
    bool toO(unsigned i, JSObject **out);

    // The instance's entry point for the call's slot with the context locked,
    // or null when this OpenGL lacks it.
    void *proc();
    // The same for the hand-written functions' own entry points.
    template <typename F> F entry(F ScriptedGLState::*member) {
        if (!lockInstance()) return nullptr;
        return state_->*member;
    }
    // The instance's state with the context locked (null when it has none).
    ScriptedGLState *state() { return lockInstance() ? state_ : nullptr; }
    // glSelectBuffer's buffer, kept by the instance (after proc()).
    std::vector<GLuint> &selection() { return state_->selection; }
    ZUVPlugInEntry *instance();
    ScriptedGLLocals *locals();
    // Raised for an entry point this OpenGL lacks.
    bool unavailable();

    // Array reads and writes by element type; false when the array refuses.
    bool read(JSObject *array, GLfloat *out, uint32_t count);
    bool read(JSObject *array, GLdouble *out, uint32_t count);
    bool read(JSObject *array, GLint *out, uint32_t count);
    bool read(JSObject *array, GLuint *out, uint32_t count);
    bool read(JSObject *array, GLshort *out, uint32_t count);
    bool read(JSObject *array, GLushort *out, uint32_t count);
    bool read(JSObject *array, GLbyte *out, uint32_t count);
    bool read(JSObject *array, GLubyte *out, uint32_t count);
    bool write(JSObject *array, const GLfloat *in, uint32_t count);
    bool write(JSObject *array, const GLdouble *in, uint32_t count);
    bool write(JSObject *array, const GLint *in, uint32_t count);
    bool write(JSObject *array, const GLuint *in, uint32_t count);

    // A script exception on the instance behind the script; the native returns the answer.
    bool raise(const char *message);
    bool convertError() { return raise("error while converting values"); }
    // Failure without a message, with the result false.
    bool failed() {
        args_.rval().setBoolean(false);
        return false;
    }

    bool returnVoid() {
        args_.rval().setBoolean(true);
        return true;
    }
    bool returnBool(GLboolean value) {
        args_.rval().setInt32(int32_t(value & 0xff));
        return true;
    }
    bool returnInt(GLint value) {
        args_.rval().setInt32(value);
        return true;
    }
    bool returnUint(GLuint value) {
        args_.rval().setNumber(uint32_t(value));
        return true;
    }
    bool returnString(const GLubyte *text);
    bool returnPointer(const void *) { return returnVoid(); }
    bool returnNumber(double value) {
        args_.rval().setNumber(value);
        return true;
    }

  private:
    bool lockInstance();

    JSContext *cx_;
    JS::CallArgs args_;
    uint32_t slot_;
    const char *name_;
    ZUVPlugInEntry *instance_ = nullptr;
    ScriptedGLState *state_ = nullptr;
    zuv::GLContext *locked_ = nullptr;
};

// A fixed buffer of a call's values, zeroed.
template <typename T, uint32_t N> struct Values {
    T v[N] = {};
};

} // namespace zuv::scriptedgl
