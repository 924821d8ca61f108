// The jsgl_ helpers of the scripts: PNG files into textures and memory, raw
// pixels as a texture, textured quads and a 3 x 3 Bezier patch, bitmap fonts,
// sprites on texture and memory atlases, and the lock of the context.
//
// Objects handed to the script are plain objects with read-only, permanent,
// enumerable properties. Images and sprites are found again through their
// object's private pointer, which must name one the instance keeps; a font
// through its handle, an index into the instance's font table.
#include "plugins/ScriptedGL/ZUVScriptedGLCall.h"

#include "platform/gl/ZUVGLContext.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "plugins/ScriptedGL/ZUVScriptedGLPNG.h"
#include "plugins/ScriptedGL/font/xglTextureFont.h"
#include "plugins/ScriptedGL/xglSprite.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

using namespace zuv::scriptedgl;

namespace {

// Turns script calls into OpenGL drawing and into textures, fonts, images and sprites that outlive
// the call that made them. A native wraps its arguments in a Call, converts them, and works with
// the ScriptedGLState it gets from that Call, whose helpers hold the GL entry points. Makers
// record their result in the state's images, sprites or fonts; later calls use what the script
// passes back only as a key into those tables, and the free functions remove the entry.
// releaseHelperObjects drops whatever is still recorded, and the init function at the end hands
// the table of natives over for definition.
constexpr uint32_t kNoSlot = UINT32_MAX;
constexpr uint32_t kReadOnlyProperty =
    kZUVJavaScriptPropEnumerate | kZUVJavaScriptPropReadOnly | kZUVJavaScriptPropPermanent;

// ---- result objects --------------------------------------------------------------------------

bool newObject(Call &call, JS::MutableHandleObject out) {
    // An error status and a null object both count as failure, and out is written only on success.
    // Callers decide how the failure is reported.
    JSObject *made = nullptr;
    if (ZUVJavaScript_newObject(ZUVJavaScript_getInstance(call.cx()), nullptr, nullptr, nullptr, 0, &made) !=
            ZUVPLUGIN_NOERR ||
        !made)
        return false;
    out.set(made);
    return true;
}

bool define(Call &call, JS::HandleObject object, const char *name, const JS::Value &value) {
    return ZUVJavaScript_defineProperty(ZUVJavaScript_getInstance(call.cx()), object, name, value.asRawBits(),
                                        nullptr, nullptr, kReadOnlyProperty) == ZUVPLUGIN_NOERR;
}

bool defineInt(Call &call, JS::HandleObject object, const char *name, int32_t value) {
    return define(call, object, name, JS::Int32Value(value));
}

bool defineTextureObjectProperties(Call &call, JS::HandleObject object, int32_t width, int32_t height, int32_t depth,
                                   int32_t alpha) {
    // The chain stops at the first property that fails, so a false result can leave the object
    // partly filled. The callers then drop it instead of returning it to the script.
    return defineInt(call, object, "m_width", width) && defineInt(call, object, "m_height", height) &&
           defineInt(call, object, "m_depth", depth) && defineInt(call, object, "m_alpha", alpha);
}

// A texture object: the four sizes and the texture name.
bool returnTexture(Call &call, uint32_t width, uint32_t height, uint32_t depth, uint32_t alpha, GLuint name) {
    // The object has to stay rooted while its properties are defined, because a definition can
    // allocate and so start a garbage collection.
    JS::RootedObject object(call.cx());
    if (!newObject(call, &object) ||
        !defineTextureObjectProperties(call, object, int32_t(width), int32_t(height), int32_t(depth), int32_t(alpha)))
        return call.failed();
    // A GL name is unsigned but the property is an int32, so a name above 2147483647 shows as
    // negative: 4294967295 becomes -1. jsgl_deleteTexture casts it back to the same name.
    if (!defineInt(call, object, "m_tex_id", int32_t(name))) return false;
    call.args().rval().setObject(*object);
    return true;
}

// The object argument's private pointer; a missing object or one without a
// private slot fails the call.
bool privateOf(Call &call, unsigned index, JS::MutableHandleObject object, void **data) {
    // Index 1 requires two arguments. The raw pointer goes into the caller's rooted handle before
    // the private pointer is read. What comes back in data may belong to an image, a sprite or
    // something else, so callers must find it in the state's tables before they dereference it.
    JSObject *given = nullptr;
    if (!call.require(index + 1) || !call.toO(index, &given)) return false;
    if (!given) return call.failed();
    object.set(given);
    if (ZUVJavaScript_getObjectPrivate(ZUVJavaScript_getInstance(call.cx()), object, data) != ZUVPLUGIN_NOERR)
        return call.failed();
    return true;
}

// Called once the table entry is gone, so that the script's object no longer carries the address.
// The table lookup, not this step, decides whether an object still counts, which is why the
// callers go on whatever it returns.
bool clearPrivate(Call &call, JS::HandleObject object) {
    return ZUVJavaScript_setObjectPrivate(ZUVJavaScript_getInstance(call.cx()), object, nullptr) == ZUVPLUGIN_NOERR;
}

bool returnZero(Call &call) { return call.returnInt(0); }

// Reading a file is waiting for it: the running call's time limit stands still meanwhile.
template <typename Load> auto whileLoading(JSContext *cx, Load &&load) {
    // The pause lasts as long as this local: it ends after load has returned, on every way out of
    // the function.
    const zuv::javascript::TimeLimitPause loading(ZUVJavaScript_getInstance(cx));
    return load();
}

// ---- textures and images ---------------------------------------------------------------------

bool zuvScriptedGL_native_jsgl_bindPNGFromFile(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_bindPNGFromFile");
    JS::UniqueChars path;
    if (!call.require(1) || !call.toS(0, &path)) return false;
    ScriptedGLState *state = call.state();
    if (!state) return call.failed();
    ZUVPNGInfo info{};
    // info starts zeroed, so a field that pngBind does not fill reaches the script as 0. The name
    // is passed on as it comes, without a check here.
    const GLuint name =
        whileLoading(cx, [&] { return pngBind(&state->helpers, path.get(), 0, -2, &info, GL_CLAMP, GL_LINEAR, GL_LINEAR); });
    return returnTexture(call, info.width, info.height, info.depth, info.alpha, name);
}

bool zuvScriptedGL_native_jsgl_bindImage(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_bindImage");
    int32_t width = 0, height = 0;
    uint32_t format = GL_RGBA, type = GL_UNSIGNED_BYTE;
    JS::RootedValue pixels(cx, JS::Int32Value(0));
    const unsigned count = call.args().length();
    // With fewer than three or more than five arguments nothing is converted, and the defaults
    // stand: a 0 by 0 image whose pixels are 0. Four arguments set the format and keep
    // GL_UNSIGNED_BYTE as the type.
    if (count >= 3 && count <= 5) {
        if (!call.toI(0, &width) || !call.toI(1, &height)) return false;
        pixels.set(call.args()[2]);
        if (count >= 4 && !call.toU(3, &format)) return false;
        if (count == 5 && !call.toU(4, &type)) return false;
    }
    ScriptedGLState *state = call.state();
    if (!state) return call.failed();
    const xglContext &gl = state->helpers;
    // Every entry point the lambda uses is checked before any of them runs, so the call cannot
    // stop halfway with a texture generated but not filled.
    if (!gl.genTextures || !gl.bindTexture || !gl.texParameteri || !gl.texImage2D) return call.unavailable();
    GLuint name = 0;
    // The pixels are 0 or script memory that covers the image: never an address.
    const bool accepted = withPixels(call, pixels, width, height, format, type, [&](const void *data) {
        gl.genTextures(1, &name);
        gl.bindTexture(GL_TEXTURE_2D, name);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Only level 0 is uploaded. GL's default minifying filter reads mipmaps, and without this
        // line the texture would be incomplete and could not be sampled.
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // The internal format 4 is the old component count: GL stores four components whatever
        // format the script's pixels have.
        gl.texImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, format, type, data);
        // The 2D binding ends up at 0, not at what was bound before the call, so a script has to
        // bind its texture again before drawing.
        gl.bindTexture(GL_TEXTURE_2D, 0);
    });
    if (!accepted) return call.failed();
    // The reported depth 8 and alpha 0 are fixed; they do not follow the format or type argument.
    return returnTexture(call, uint32_t(width), uint32_t(height), 8, 0, name);
}

bool zuvScriptedGL_native_jsgl_loadPNGFromFile(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_loadPNGFromFile");
    JS::UniqueChars path;
    if (!call.require(1) || !call.toS(0, &path)) return false;
    ScriptedGLState *state = call.state();
    if (!state) return call.failed();
    ZUVPNGRawInfo info{};
    // Shared ownership lets sprite frames hold on to the pixels after the script frees the image.
    // The address of this object, not of the pixel buffer, is both the script object's private
    // pointer and the key in state->images.
    auto image = std::make_shared<xglAtlasPixels>();
    image->pixels = static_cast<uint8_t *>(whileLoading(cx, [&] { return pngLoadToMemory(path.get(), &info); }));
    if (!image->pixels) return call.failed();
    image->bytes = info.bytes;
    // m_alpha is 8 for the two colour types with an alpha channel and 0 for the others, palette
    // images included; it does not depend on the depth.
    const int32_t alpha =
        info.colorType == PNG_COLOR_TYPE_GRAY_ALPHA || info.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 8 : 0;
    JS::RootedObject object(call.cx());
    if (!newObject(call, &object) ||
        !defineTextureObjectProperties(call, object, int32_t(info.width), int32_t(info.height), int32_t(info.depth),
                                       alpha) ||
        ZUVJavaScript_setObjectPrivate(ZUVJavaScript_getInstance(cx), object, image.get()) != ZUVPLUGIN_NOERR)
        return call.failed();
    // The image is recorded only once its object is complete. On an earlier failure the local
    // share is the last one and the image goes with it. From here the map keeps its own share
    // until jsgl_freeTexture or releaseHelperObjects removes it.
    state->images.emplace(image.get(), image);
    call.args().rval().setObject(*object);
    return true;
}

bool zuvScriptedGL_native_jsgl_freeTexture(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_freeTexture");
    JS::RootedObject object(cx);
    void *data = nullptr;
    if (!privateOf(call, 0, &object, &data)) return false;
    ScriptedGLState *state = call.state();
    if (!state) return call.failed();
    // Only the image's share goes: sprite frames cut from it keep the pixels.
    auto found = state->images.find(static_cast<const xglAtlasPixels *>(data));
    // A pointer that names no kept image, such as that of a sprite object, changes nothing: its
    // private pointer stays and the call still returns 0. The same holds for an image that was
    // freed before.
    if (found != state->images.end()) {
        state->images.erase(found);
        clearPrivate(call, object);
    }
    return returnZero(call);
}

bool zuvScriptedGL_native_jsgl_deleteTexture(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_deleteTexture");
    int32_t name = 0;
    if (!call.require(1) || !call.toI(0, &name)) return false;
    ScriptedGLState *state = call.state();
    if (!state || !state->helpers.deleteTextures) return call.failed();
    const GLuint texture = GLuint(name);
    // GL ignores 0 and names that are not textures, so neither needs a check here.
    state->helpers.deleteTextures(1, &texture);
    return returnZero(call);
}

// ---- fonts -----------------------------------------------------------------------------------

void releaseFont(const xglContext &gl, xglTextureFont *font) {
    // The font's contents go first and then the struct, which must come from the C allocator
    // because std::free releases it. The caller has to take the pointer out of state->fonts
    // itself.
    xglTextureFont_free(&gl, font);
    std::free(font);
}

bool zuvScriptedGL_native_jsgl_loadFont(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_loadFont");
    JS::UniqueChars image, descriptor;
    if (!call.require(2) || !call.toS(0, &image) || !call.toS(1, &descriptor)) return false;
    ScriptedGLState *state = call.state();
    if (!state) return call.failed();
    const xglContext &gl = state->helpers;
    // Zeroed memory matters on the failure path: releaseFont then meets defined fields even if the
    // setup stopped before filling them.
    auto *font = static_cast<xglTextureFont *>(std::calloc(1, sizeof(xglTextureFont)));
    if (!font) return call.failed();
    ZUVPNGInfo info{};
    GLuint texture = 0;
    // Both file reads, the PNG and the descriptor, happen under one pause of the time limit. The
    // texture is kept outside the lambda so that the failure branch can delete it.
    const int made = whileLoading(cx, [&] {
        texture = pngBind(&gl, image.get(), 0, -2, &info, GL_CLAMP, GL_LINEAR, GL_LINEAR);
        return xglTextureFont_initFromBM(&gl, font, descriptor.get(), texture);
    });
    if (made != 0) {
        // The font did not take the texture: it goes here.
        if (texture && gl.deleteTextures) gl.deleteTextures(1, &texture);
        releaseFont(gl, font);
        return call.failed();
    }
    JS::RootedObject object(cx);
    if (!newObject(call, &object)) {
        // The font owns its texture by now, so releasing the font is enough and the texture must
        // not be deleted separately as in the branch above.
        releaseFont(gl, font);
        return call.failed();
    }
    state->fonts.push_back(font);
    // The handle is the table size after the push, which is the index plus one: the first font
    // gets 1, the second 2. So 0 never names a font.
    if (!defineInt(call, object, "m_tex_font", int32_t(state->fonts.size()))) return false;
    call.args().rval().setObject(*object);
    return true;
}

// The font the object's handle names, or null.
bool fontOf(Call &call, JS::HandleObject object, xglTextureFont **font) {
    *font = nullptr;
    JS::RootedValue handle(call.cx());
    // Reading a property can run a getter written in script, so the font table is consulted only
    // after the read. Any object with an m_tex_font property will do; it need not be the one that
    // jsgl_loadFont returned.
    if (!JS_GetProperty(call.cx(), object, "m_tex_font", &handle)) return call.failed();
    ScriptedGLState *state = call.state();
    if (!state) return call.failed();
    // Only an int32 within the table is followed. With two fonts loaded, 1 and 2 give entries 0
    // and 1, while 0, 3 or a string give null. A freed font's entry is null too. In all these
    // cases the function still succeeds, and its callers skip their work.
    if (handle.isInt32() && handle.toInt32() >= 1 && size_t(handle.toInt32()) <= state->fonts.size())
        *font = state->fonts[size_t(handle.toInt32()) - 1];
    return true;
}

bool fontArgument(Call &call, JS::MutableHandleObject object) {
    // The argument count is not checked here; both callers call require first.
    JSObject *given = nullptr;
    if (!call.toO(0, &given)) return false;
    if (!given) return call.failed();
    object.set(given);
    return true;
}

bool zuvScriptedGL_native_jsgl_freeFont(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_freeFont");
    JS::RootedObject object(cx);
    xglTextureFont *font = nullptr;
    if (!call.require(1) || !fontArgument(call, &object) || !fontOf(call, object, &font)) return false;
    if (font) {
        ScriptedGLState *state = call.state();
        // The entry is set to null, not erased, because erasing would shift the later fonts and
        // make their handles name the wrong ones. It happens before the release, so the table
        // never holds a freed font, and a second jsgl_freeFont with the same handle finds null and
        // returns 0.
        for (xglTextureFont *&entry : state->fonts)
            if (entry == font) entry = nullptr;
        releaseFont(state->helpers, font);
    }
    return returnZero(call);
}

bool zuvScriptedGL_native_jsgl_drawText(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_drawText");
    JS::RootedObject object(cx);
    int32_t align = 0;
    double x = 0, y = 0;
    JS::UniqueChars text;
    if (!call.require(5) || !fontArgument(call, &object) || !call.toI(1, &align) || !call.toD(2, &x) ||
        !call.toD(3, &y) || !call.toS(4, &text))
        return false;
    // The font is looked up only after every argument has been converted, so nothing that a
    // conversion sets off can come between the lookup and the drawing.
    xglTextureFont *font = nullptr;
    if (!fontOf(call, object, &font)) return false;
    // The state needs no check of its own: fontOf yields a font only when there is a state.
    if (font) xglTextureFont_drawTextAt(&call.state()->helpers, font, align, float(x), float(y), text.get());
    return returnZero(call);
}

// ---- quads and the Bezier patch --------------------------------------------------------------

bool numbers(Call &call, unsigned count, double *out) {
    // The out array must have room for count values. A failed conversion leaves it partly written,
    // so callers return at once.
    if (!call.require(count)) return false;
    for (unsigned i = 0; i < count; ++i)
        if (!call.toD(i, &out[i])) return false;
    return true;
}

bool zuvScriptedGL_native_jsgl_render2DTexQuad(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_render2DTexQuad");
    double a[4];
    if (!numbers(call, 4, a)) return false;
    ScriptedGLState *state = call.state();
    if (!state) return call.failed();
    const xglContext &gl = state->helpers;
    // Checked before begin, so that a missing entry point cannot leave GL inside an open begin and
    // end pair.
    if (!gl.begin || !gl.end || !gl.texCoord2d || !gl.vertex3d) return call.unavailable();
    const double x = a[0], y = a[1], w = a[2], h = a[3];
    // The corners run from (x, y + h) over (x, y) and (x + w, y) to (x + w, y + h), with texture v
    // 0 at y and 1 at y + h. The arguments 10, 20, 100, 50 give (10, 70), (10, 20), (110, 20) and
    // (110, 70).
    gl.begin(GL_QUADS);
    gl.texCoord2d(0, 1);
    gl.vertex3d(x, y + h, 0);
    gl.texCoord2d(0, 0);
    gl.vertex3d(x, y, 0);
    gl.texCoord2d(1, 0);
    gl.vertex3d(x + w, y, 0);
    gl.texCoord2d(1, 1);
    gl.vertex3d(x + w, y + h, 0);
    gl.end();
    return returnZero(call);
}

bool zuvScriptedGL_native_jsgl_render3x3TexNurbs(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_render3x3TexNurbs");
    double a[12];
    if (!numbers(call, 12, a)) return false;
    ScriptedGLState *state = call.state();
    if (!state) return call.failed();
    const xglContext &gl = state->helpers;
    if (!gl.pushMatrix || !gl.popMatrix || !gl.pushAttrib || !gl.popAttrib || !gl.enable || !gl.shadeModel ||
        !gl.map2f || !gl.mapGrid2f || !gl.evalMesh2)
        return call.unavailable();
    // The first four numbers are the rectangle. a[4] to a[7] push the middles of the left, y,
    // right and y + h edges outwards in coordinate units; a[8] to a[11] slide the same four
    // middles along their edges, as fractions of h or w.
    const double x = a[0], y = a[1], w = a[2], h = a[3];
    const double cx2 = x + w / 2, cy = y + h / 2;
    // Row by row (j along the height), i along the width; z stays 0.
    GLfloat grid[9][3] = {};
    auto put = [&](int i, int j, double px, double py) {
        grid[i + 3 * j][0] = GLfloat(px);
        grid[i + 3 * j][1] = GLfloat(py);
    };
    put(0, 0, x, y);
    put(1, 0, cx2 + a[9] * w, y - a[5]);
    put(2, 0, x + w, y);
    put(0, 1, x - a[4], cy + a[8] * h);
    put(2, 1, x + w + a[6], cy + a[10] * h);
    // The centre is the midpoint of the left and right middles, grid[3] and grid[5], so it must be
    // set after both. With the rectangle 0, 0, 100, 50, a[4] = 10, a[6] = 30, a[10] = 0.2 and a[8]
    // = 0, these are (-10, 25) and (130, 35), and the centre is (60, 30).
    put(1, 1, (double(grid[3][0]) + double(grid[5][0])) / 2, (double(grid[3][1]) + double(grid[5][1])) / 2);
    put(0, 2, x, y + h);
    put(1, 2, cx2 + a[11] * w, y + h + a[7]);
    put(2, 2, x + w, y + h);
    static const GLfloat texture[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    gl.pushMatrix();
    // Saves the attributes so that popAttrib undoes the two enables and the flat shading below.
    // The maps' control points are not attribute state: the ones set here stay in GL after the
    // call.
    gl.pushAttrib(0xFFFFF);
    gl.enable(GL_MAP2_TEXTURE_COORD_2);
    gl.enable(GL_MAP2_VERTEX_3);
    gl.shadeModel(GL_FLAT);
    // Two points in each direction give a plain linear spread of the texture over the patch.
    // Strides count floats: 2 to the next point along the width, 4 to the next row. GL copies the
    // points during the call.
    gl.map2f(GL_MAP2_TEXTURE_COORD_2, 0, 1, 2, 2, 0, 1, 4, 2, &texture[0][0]);
    // Three points in each direction make a quadratic patch, with 3 floats between points and 9
    // between rows. The surface passes through the four corners but is only drawn towards the
    // middles: a[5] = 10 moves the middle of the y edge by 5, half the distance.
    gl.map2f(GL_MAP2_VERTEX_3, 0, 1, 3, 3, 0, 1, 9, 3, &grid[0][0]);
    // Divides both directions into 10 steps, and the mesh below runs over the same 0 to 10 range,
    // so the whole patch is drawn as 100 cells.
    gl.mapGrid2f(10, 0, 1, 10, 0, 1);
    gl.evalMesh2(GL_FILL, 0, 10, 0, 10);
    gl.popAttrib();
    gl.popMatrix();
    return returnZero(call);
}

// ---- sprites ---------------------------------------------------------------------------------

// The sprite behind the object argument, or null when it holds none.
bool spriteOf(Call &call, unsigned index, JS::MutableHandleObject object, xglSprite **sprite) {
    void *data = nullptr;
    *sprite = nullptr;
    if (!privateOf(call, index, object, &data)) return false;
    ScriptedGLState *state = call.state();
    if (!state) return call.failed();
    // Until the set confirms it, the pointer is only compared, never followed: it may be an
    // image's address. Finding no sprite is still a success with null, and each caller has to
    // reckon with that.
    auto *candidate = static_cast<xglSprite *>(data);
    if (candidate && state->sprites.count(candidate)) *sprite = candidate;
    return true;
}

bool returnSprite(Call &call, xglSprite *sprite) {
    // Takes over the sprite: it is freed here if no object can be made for it, and otherwise
    // belongs to state->sprites. Callers must have made sure that there is a state, since it is
    // used below without a check.
    JS::RootedObject object(call.cx());
    if (!newObject(call, &object) ||
        ZUVJavaScript_setObjectPrivate(ZUVJavaScript_getInstance(call.cx()), object, sprite) != ZUVPLUGIN_NOERR) {
        xglSprite_free(sprite);
        return call.failed();
    }
    call.state()->sprites.insert(sprite);
    call.args().rval().setObject(*object);
    return true;
}

bool zuvScriptedGL_native_jsgl_allocSprite(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_allocSprite");
    int32_t v[4] = {};
    if (!call.require(4)) return false;
    for (unsigned i = 0; i < 4; ++i)
        if (!call.toI(i, &v[i])) return false;
    // Checked before the allocation because returnSprite relies on a state being there.
    if (!call.state()) return call.failed();
    xglSprite *sprite = nullptr;
    // The last three values keep only their low 16 bits, so 65537 arrives as 1 and -1 as 65535;
    // the first is passed whole. The other sprite functions cut their uint16_t arguments in the
    // same way.
    if (xglSprite_alloc(&sprite, v[0], uint16_t(v[1]), uint16_t(v[2]), uint16_t(v[3])) != 0 || !sprite)
        return call.failed();
    return returnSprite(call, sprite);
}

bool zuvScriptedGL_native_jsgl_copySprite(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_copySprite");
    JS::RootedObject object(cx);
    xglSprite *sprite = nullptr, *copy = nullptr;
    if (!spriteOf(call, 0, &object, &sprite)) return false;
    if (xglSprite_copy(sprite, &copy) != 0 || !copy) return call.failed();
    return returnSprite(call, copy);
}

bool zuvScriptedGL_native_jsgl_freeSprite(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_freeSprite");
    JS::RootedObject object(cx);
    xglSprite *sprite = nullptr;
    if (!spriteOf(call, 0, &object, &sprite)) return false;
    if (sprite) {
        // Leaves the set before it is freed, so that the set holds live sprites only and a second
        // free of the same object finds none.
        call.state()->sprites.erase(sprite);
        xglSprite_free(sprite);
        clearPrivate(call, object);
    }
    return returnZero(call);
}

// A sprite function whose status stays in the module: the sprite, then
// integer arguments from 1 and numbers after them as the letters say.
template <typename Op> bool spriteCall(JSContext *cx, unsigned argc, JS::Value *vp, const char *name,
                                       const char *letters, Op op) {
    Call call(cx, argc, vp, kNoSlot, name);
    const unsigned count = unsigned(std::strlen(letters));
    // The sprite itself is argument 0, so the letters "iiddii" require seven arguments.
    if (!call.require(count + 1)) return false;
    JS::RootedObject object(cx);
    xglSprite *sprite = nullptr;
    if (!spriteOf(call, 0, &object, &sprite)) return false;
    // Room for four integers and four doubles, which limits what a letter string may ask for;
    // "iiddii" already uses all four integers.
    int32_t ints[4] = {};
    double doubles[4] = {};
    int32_t *i = ints;
    double *d = doubles;
    // Integers and doubles are packed separately, each in argument order. For "iiddii", arguments
    // 1 and 2 go to ints[0] and ints[1], 3 and 4 to doubles[0] and doubles[1], and 5 and 6 to
    // ints[2] and ints[3]. A letter other than i is read as a double.
    for (unsigned k = 0; k < count; ++k) {
        if (letters[k] == 'i' ? !call.toI(k + 1, i++) : !call.toD(k + 1, d++)) return false;
    }
    // The sprite may be null here. An op that returns a status drops it, and the script gets 0.
    op(call, sprite, ints, doubles);
    return returnZero(call);
}

bool zuvScriptedGL_native_jsgl_setSpriteTexture(JSContext *cx, unsigned argc, JS::Value *vp) {
    return spriteCall(cx, argc, vp, "jsgl_setSpriteTexture", "iii", [](Call &, xglSprite *s, int32_t *i, double *) {
        xglSprite_setTexture(s, GLuint(i[0]), uint16_t(i[1]), uint16_t(i[2]));
    });
}

bool zuvScriptedGL_native_jsgl_setSpriteSize(JSContext *cx, unsigned argc, JS::Value *vp) {
    return spriteCall(cx, argc, vp, "jsgl_setSpriteSize", "ii", [](Call &, xglSprite *s, int32_t *i, double *) {
        xglSprite_setSize(s, uint16_t(i[0]), uint16_t(i[1]));
    });
}

bool zuvScriptedGL_native_jsgl_getSpriteFrameCount(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_getSpriteFrameCount");
    JS::RootedObject object(cx);
    xglSprite *sprite = nullptr;
    if (!spriteOf(call, 0, &object, &sprite)) return false;
    uint16_t count = 0;
    // Unlike the functions built on spriteCall, this one does pass a bad status on, because there
    // would be no count to return.
    if (xglSprite_getFrameCount(sprite, &count) != 0) return call.failed();
    return call.returnInt(count);
}

bool zuvScriptedGL_native_jsgl_appendTexAtlasFrame(JSContext *cx, unsigned argc, JS::Value *vp) {
    return spriteCall(cx, argc, vp, "jsgl_appendTexAtlasFrame", "iiddii",
                      [](Call &, xglSprite *s, int32_t *i, double *d) {
                          xglSprite_appendTexAtlasFrame(s, uint16_t(i[0]), uint16_t(i[1]), float(d[0]), float(d[1]),
                                                        i[2], i[3]);
                      });
}

bool zuvScriptedGL_native_jsgl_appendMemAtlasFrame(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_appendMemAtlasFrame");
    // Parsed by hand because spriteCall takes one object only. Here the image is argument 1, and
    // the numbers start at 2.
    if (!call.require(8)) return false;
    JS::RootedObject object(cx), imageObject(cx);
    xglSprite *sprite = nullptr;
    void *image = nullptr;
    if (!spriteOf(call, 0, &object, &sprite) || !privateOf(call, 1, &imageObject, &image)) return false;
    int32_t i[4] = {};
    double d[2] = {};
    if (!call.toI(2, &i[0]) || !call.toI(3, &i[1]) || !call.toD(4, &d[0]) || !call.toD(5, &d[1]) ||
        !call.toI(6, &i[2]) || !call.toI(7, &i[3]))
        return false;
    ScriptedGLState *state = call.state();
    // The image is looked up after the conversions, and its pointer serves only as a key. If the
    // map does not have it, the append gets an empty share; otherwise it gets a share of its own,
    // independent of the script's image object.
    auto found = state->images.find(static_cast<const xglAtlasPixels *>(image));
    std::shared_ptr<const xglAtlasPixels> pixels;
    if (found != state->images.end()) pixels = found->second;
    xglSprite_appendMemAtlasFrame(sprite, pixels, uint16_t(i[0]), uint16_t(i[1]), float(d[0]), float(d[1]), i[2],
                                  i[3]);
    return returnZero(call);
}

bool zuvScriptedGL_native_jsgl_setCurrentSpriteFrame(JSContext *cx, unsigned argc, JS::Value *vp) {
    return spriteCall(cx, argc, vp, "jsgl_setCurrentSpriteFrame", "i", [](Call &, xglSprite *s, int32_t *i, double *) {
        xglSprite_setCurrentFrame(s, uint16_t(i[0]));
    });
}

bool zuvScriptedGL_native_jsgl_addCurrentSpriteFrame(JSContext *cx, unsigned argc, JS::Value *vp) {
    return spriteCall(cx, argc, vp, "jsgl_addCurrentSpriteFrame", "i", [](Call &, xglSprite *s, int32_t *i, double *) {
        xglSprite_addCurrentFrame(s, uint16_t(i[0]));
    });
}

bool zuvScriptedGL_native_jsgl_setSpritePosition(JSContext *cx, unsigned argc, JS::Value *vp) {
    return spriteCall(cx, argc, vp, "jsgl_setSpritePosition", "dd", [](Call &, xglSprite *s, int32_t *, double *d) {
        xglSprite_setPosition(s, float(d[0]), float(d[1]));
    });
}

bool zuvScriptedGL_native_jsgl_addSpritePosition(JSContext *cx, unsigned argc, JS::Value *vp) {
    return spriteCall(cx, argc, vp, "jsgl_addSpritePosition", "dd", [](Call &, xglSprite *s, int32_t *, double *d) {
        xglSprite_addPosition(s, float(d[0]), float(d[1]));
    });
}

bool zuvScriptedGL_native_jsgl_blitSprite(JSContext *cx, unsigned argc, JS::Value *vp) {
    return spriteCall(cx, argc, vp, "jsgl_blitSprite", "", [](Call &call, xglSprite *s, int32_t *, double *) {
        // The sprite is checked here because spriteCall passes null through. With a sprite there
        // is also a state, since spriteOf fails without one.
        if (s) xglSprite_blit(&call.state()->helpers, s);
    });
}

bool zuvScriptedGL_native_jsgl_getCurrentSpriteFrameInfo(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_getCurrentSpriteFrameInfo");
    JS::RootedObject object(cx);
    xglSprite *sprite = nullptr;
    if (!spriteOf(call, 0, &object, &sprite)) return false;
    // A sprite without slots has no current frame.
    if (!sprite || sprite->currentFrame >= sprite->capacity) return call.failed();
    const xglSpriteFrame &frame = sprite->frames[sprite->currentFrame];
    JS::RootedObject info(cx);
    if (!newObject(call, &info)) return call.failed();
    // The values are a snapshot: the properties are read-only and do not follow later changes to
    // the sprite, so a script has to ask again after moving it or switching frames.
    if (!defineInt(call, info, "m_tex_id", int32_t(sprite->texture)) ||
        !define(call, info, "m_x", JS::DoubleValue(sprite->x)) || !define(call, info, "m_y", JS::DoubleValue(sprite->y)) ||
        !define(call, info, "m_dx", JS::DoubleValue(frame.dx)) || !define(call, info, "m_dy", JS::DoubleValue(frame.dy)) ||
        !defineInt(call, info, "m_w", frame.width) || !defineInt(call, info, "m_h", frame.height) ||
        !define(call, info, "m_u0", JS::DoubleValue(frame.u0)) || !define(call, info, "m_v0", JS::DoubleValue(frame.v0)) ||
        !define(call, info, "m_u1", JS::DoubleValue(frame.u1)) || !define(call, info, "m_v1", JS::DoubleValue(frame.v1)))
        return false;
    call.args().rval().setObject(*info);
    return true;
}

// ---- the context's lock ----------------------------------------------------------------------

// The script's lock of the context is kept as a count, not as the context's
// own lock held between calls: every binding locks the context for its own
// call, and a thread that holds the context while it runs the script lends
// it to the script's thread alone for the whole call. Holding the lock past
// the binding would only keep it when the script's call ends - by return,
// error or any other way - without the unlock, and leave every other thread
// (the next frame's render among them) waiting for ever.
bool zuvScriptedGL_native_jsgl_lockContext(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_lockContext");
    ScriptedGLState *state = call.state();
    if (!state) return call.failed();
    // Counts nested locks, and no call here waits for anything.
    ++state->scriptLocks;
    call.args().rval().setUndefined();
    return true;
}

bool zuvScriptedGL_native_jsgl_unlockContext(JSContext *cx, unsigned argc, JS::Value *vp) {
    Call call(cx, argc, vp, kNoSlot, "jsgl_unlockContext");
    ScriptedGLState *state = call.state();
    if (!state) return call.failed();
    // Stops at 0, so a surplus unlock is ignored and cannot cancel a later lock: lock, unlock,
    // unlock, lock leaves the count at 1.
    if (state->scriptLocks > 0) --state->scriptLocks;
    call.args().rval().setUndefined();
    return true;
}

// Pairs each script name with its native and a GL version string. A new helper needs a row here to
// become visible to scripts, and the count asserted below has to change with it.
const ZUVScriptedGLFunction kJsgl[] = {
    {"jsgl_bindPNGFromFile", zuvScriptedGL_native_jsgl_bindPNGFromFile, "GL_VERSION_1_1"},
    {"jsgl_bindImage", zuvScriptedGL_native_jsgl_bindImage, "GL_VERSION_1_1"},
    {"jsgl_loadPNGFromFile", zuvScriptedGL_native_jsgl_loadPNGFromFile, "GL_VERSION_1_1"},
    {"jsgl_freeTexture", zuvScriptedGL_native_jsgl_freeTexture, "GL_VERSION_1_1"},
    {"jsgl_deleteTexture", zuvScriptedGL_native_jsgl_deleteTexture, "GL_VERSION_1_1"},
    {"jsgl_loadFont", zuvScriptedGL_native_jsgl_loadFont, "GL_VERSION_1_1"},
    {"jsgl_freeFont", zuvScriptedGL_native_jsgl_freeFont, "GL_VERSION_1_1"},
    {"jsgl_drawText", zuvScriptedGL_native_jsgl_drawText, "GL_VERSION_1_1"},
    {"jsgl_render2DTexQuad", zuvScriptedGL_native_jsgl_render2DTexQuad, "GL_VERSION_1_1"},
    {"jsgl_freeSprite", zuvScriptedGL_native_jsgl_freeSprite, "GL_VERSION_1_1"},
    {"jsgl_allocSprite", zuvScriptedGL_native_jsgl_allocSprite, "GL_VERSION_1_1"},
    {"jsgl_copySprite", zuvScriptedGL_native_jsgl_copySprite, "GL_VERSION_1_1"},
    {"jsgl_setSpriteTexture", zuvScriptedGL_native_jsgl_setSpriteTexture, "GL_VERSION_1_1"},
    {"jsgl_setSpriteSize", zuvScriptedGL_native_jsgl_setSpriteSize, "GL_VERSION_1_1"},
    {"jsgl_getSpriteFrameCount", zuvScriptedGL_native_jsgl_getSpriteFrameCount, "GL_VERSION_1_1"},
    {"jsgl_appendTexAtlasFrame", zuvScriptedGL_native_jsgl_appendTexAtlasFrame, "GL_VERSION_1_1"},
    {"jsgl_appendMemAtlasFrame", zuvScriptedGL_native_jsgl_appendMemAtlasFrame, "GL_VERSION_1_1"},
    {"jsgl_setCurrentSpriteFrame", zuvScriptedGL_native_jsgl_setCurrentSpriteFrame, "GL_VERSION_1_1"},
    {"jsgl_addCurrentSpriteFrame", zuvScriptedGL_native_jsgl_addCurrentSpriteFrame, "GL_VERSION_1_1"},
    {"jsgl_setSpritePosition", zuvScriptedGL_native_jsgl_setSpritePosition, "GL_VERSION_1_1"},
    {"jsgl_addSpritePosition", zuvScriptedGL_native_jsgl_addSpritePosition, "GL_VERSION_1_1"},
    {"jsgl_blitSprite", zuvScriptedGL_native_jsgl_blitSprite, "GL_VERSION_1_1"},
    {"jsgl_getCurrentSpriteFrameInfo", zuvScriptedGL_native_jsgl_getCurrentSpriteFrameInfo, "GL_VERSION_1_1"},
    {"jsgl_lockContext", zuvScriptedGL_native_jsgl_lockContext, "GL_VERSION_1_1"},
    {"jsgl_unlockContext", zuvScriptedGL_native_jsgl_unlockContext, "GL_VERSION_1_1"},
    {"jsgl_render3x3TexNurbs", zuvScriptedGL_native_jsgl_render3x3TexNurbs, "GL_VERSION_1_1"},
};
static_assert(std::size(kJsgl) == 26);

} // namespace

namespace zuv::scriptedgl {

// A second call finds nothing left to free, because every container is emptied or nulled. Textures
// from jsgl_bindImage and jsgl_bindPNGFromFile are not recorded in these tables and are not
// deleted here.
void releaseHelperObjects(ScriptedGLState *state) {
    if (!state) return;
    for (xglTextureFont *&font : state->fonts) {
        if (font) releaseFont(state->helpers, font);
        // Entries become null and the table keeps its length, so old handles resolve to no font
        // and cannot come to name one that is loaded later.
        font = nullptr;
    }
    for (xglSprite *sprite : state->sprites) xglSprite_free(sprite);
    // Script objects may still carry the addresses of the freed sprites. With the set empty,
    // spriteOf no longer accepts them.
    state->sprites.clear();
    state->images.clear();
}

} // namespace zuv::scriptedgl

extern "C" ZUVErr zuvScriptedGL_native_jsgl_init(const ZUVScriptedGLInitParams *parameters) {
    // The table has static storage, so it remains valid after this call returns.
    return defineFunctions(parameters->m_javaScriptPlugin, kJsgl, std::size(kJsgl));
}
