/*
 * Draws an image as a sprite by way of its own copy. execute has createTexture render the input
 * image into a texture, through the field shader for interlaced material and with the mask's alpha
 * if there is one, and then draws that copy with the position, blending and depth of the inputs.
 * The copy stays from run to run under a key, so an unchanged picture is not copied again. Its
 * size, format, aspect ratio and visible box pass from one method to the other as members. The GL
 * calls need the host's context, and stopExecution gives the copy's GL objects back.
 */
#include "composer-patches/ZUVTexturedSquarePlugIn.h"

#include "platform/gl/videorenderer/ZUVCendroVideoRenderer.h"
#include "composer-patches/ZUVCompositionRendererPlugIns.h"
#include "platform/gl/ZUVGL2vuy.h"
#include "platform/gl/ZUVGLErrors.h"
#include "composer-patches/ZUVWindowGeometry.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using zuv::QCPortType;
using zuv::Value;

namespace {

// The field shader: each row of the copy from the rows of one field of the
// source. Coordinates are carried in texels (texel_scale turns normalised
// coordinates into texels; 1 for rectangle textures, which are addressed in texels).
const char *kFieldVertexShader = R"(#version 120
uniform vec2 texel_scale;
varying vec3 field_coord;
void main() {
    vec2 texel = (gl_TextureMatrix[0] * gl_MultiTexCoord0).xy * texel_scale;
    float half_y = texel.y * 0.5;
    field_coord = vec3(texel.x, half_y, half_y + 0.5);
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";

// Each output row is the mean of two samples from rows of one field. With field_offset 0.25, the
// row centred at 1.5 gives field_coord.y 0.75 and z 1.25, so y1 is 0.5 and y2 is 2.5: rows 0 and 2
// are averaged. The row centred at 2.5 gives 2.5 twice and takes row 2 alone. With 0.75 the same
// two rows take 1 and 3, and 3 alone.
const char *kFieldFragmentShader2D = R"(#version 120
uniform sampler2D image;
uniform float field_offset;
uniform vec2 texel_scale;
varying vec3 field_coord;
void main() {
    float y1 = (floor(field_coord.y) + field_offset) * 2.0;
    float y2 = (floor(field_coord.z) + field_offset) * 2.0;
    gl_FragColor = 0.5 * texture2D(image, vec2(field_coord.x, y1) / texel_scale) +
                   0.5 * texture2D(image, vec2(field_coord.x, y2) / texel_scale);
}
)";

// The same sampling for rectangle textures, which need their own sampler type. texel_scale is 1
// here, so the division leaves the coordinates in texels.
const char *kFieldFragmentShaderRect = R"(#version 120
#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect image;
uniform float field_offset;
uniform vec2 texel_scale;
varying vec3 field_coord;
void main() {
    float y1 = (floor(field_coord.y) + field_offset) * 2.0;
    float y2 = (floor(field_coord.z) + field_offset) * 2.0;
    gl_FragColor = 0.5 * texture2DRect(image, vec2(field_coord.x, y1) / texel_scale) +
                   0.5 * texture2DRect(image, vec2(field_coord.x, y2) / texel_scale);
}
)";

struct Color {
    double red = 1, green = 1, blue = 1, alpha = 1;
};

// A value that is no dictionary gives opaque white. Within a dictionary a missing colour part
// counts as 0, but a missing alpha as 1.
Color colorOf(const Value &value) {
    Color c;
    if (!value.isDictionary()) return c;
    c.red = value.find("red") ? value.find("red")->toReal() : 0;
    c.green = value.find("green") ? value.find("green")->toReal() : 0;
    c.blue = value.find("blue") ? value.find("blue")->toReal() : 0;
    c.alpha = value.find("alpha") ? value.find("alpha")->toReal(1) : 1;
    return c;
}

// The host's textures are borrowed: the copy's filter settings on them are put back after.
struct FilterSaver {
    GLenum target;
    GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR;
    // Reads the texture bound to the target at this moment, so it has to be made after the bind
    // and before the filters are changed; restore has to come before the unbind.
    explicit FilterSaver(GLenum target) : target(target) {
        glGetTexParameteriv(target, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(target, GL_TEXTURE_MAG_FILTER, &magFilter);
    }
    void restore() const {
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter);
    }
};

} // namespace

zuv::QCPlugInClass ZUVTexturedSquarePlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVTexturedSquarePlugIn";
    c.attributes = zuvPlugInAttributes(
        "ZUV Sprite", "A replacment for the standard Sprite patch with support for interlaced-aware scaling of video "
                      "material, masking and basic filtering options.");
    c.executionMode = zuv::QCPlugInExecutionMode::Consumer;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    // Each menu has three entries, hence the maximum index of 2. The order of the entries is the
    // meaning of the indices in execute's switches, so both must change together.
    const auto menu = [](const char *name, std::initializer_list<const char *> items) {
        Value::Dictionary attributes = zuvPortAttributes(name);
        Value::Array list;
        for (const char *item : items) list.push_back(Value(item));
        attributes[zuv::QCPortAttributeMenuItemsKey] = Value(list);
        attributes[zuv::QCPortAttributeMaximumValueKey] = Value(int64_t(2));
        return attributes;
    };
    Value::Dictionary lodBias = zuvPortAttributes("LOD Bias", Value(0.0));
    lodBias[zuv::QCPortAttributeMinimumValueKey] = Value(-8.0);
    lodBias[zuv::QCPortAttributeMaximumValueKey] = Value(8.0);
    Value::Dictionary anisotropy = zuvPortAttributes("Anisotropy", Value(int64_t(1)));
    anisotropy[zuv::QCPortAttributeTypeKey] = Value("QCPortTypeNumber");
    anisotropy[zuv::QCPortAttributeMinimumValueKey] = Value(int64_t(1));
    anisotropy[zuv::QCPortAttributeMaximumValueKey] = Value(int64_t(16));
    const auto boolean = [](const char *name) {
        Value::Dictionary attributes = zuvPortAttributes(name, Value(true));
        attributes[zuv::QCPortAttributeTypeKey] = Value("QCPortTypeBoolean");
        return attributes;
    };
    c.ports = {{"inputX", QCPortType::Number, zuvPortAttributes("X Position")},
               {"inputY", QCPortType::Number, zuvPortAttributes("Y Position")},
               {"inputZ", QCPortType::Number, zuvPortAttributes("Z Position")},
               {"inputRotX", QCPortType::Number, zuvPortAttributes("X Rotation")},
               {"inputRotY", QCPortType::Number, zuvPortAttributes("Y Rotation")},
               {"inputRotZ", QCPortType::Number, zuvPortAttributes("Z Rotation")},
               {"inputWidth", QCPortType::Number, zuvPortAttributes("Width", Value(0.0))},
               {"inputHeight", QCPortType::Number, zuvPortAttributes("Height", Value(0.0))},
               // An opaque white sprite shows its image as it is.
               {"inputColor", QCPortType::Color,
                zuvPortAttributes("Color", Value(Value::Dictionary{{"red", Value(1.0)},
                                                                   {"green", Value(1.0)},
                                                                   {"blue", Value(1.0)},
                                                                   {"alpha", Value(1.0)}}))},
               {"inputImage", QCPortType::Image, zuvPortAttributes("Image")},
               {"inputMask", QCPortType::Image, zuvPortAttributes("Mask Image")},
               {"inputBlending", QCPortType::Index, menu("Blending", {"Replace", "Over", "Add"})},
               {"inputDepth", QCPortType::Index, menu("Depth Test", {"None", "Read/Write", "Read-Only"})},
               {"inputLODbias", QCPortType::Number, lodBias},
               {"inputAnisotropy", QCPortType::Index, anisotropy},
               {"inputMipmapping", QCPortType::Boolean, boolean("Use Mipmapping")},
               {"inputInterlaced", QCPortType::Boolean, boolean("Interlaced Source")},
               {"inputFieldEven", QCPortType::Boolean, boolean("Output Even Field")}};
    // The settings show the ports in the order of the list above.
    for (const zuv::QCPlugInPortSpec &port : c.ports) c.sortedPropertyPortKeys.push_back(port.key);
    c.plugInKeys = std::nullopt;
    c.create = [] { return std::make_unique<ZUVTexturedSquarePlugIn>(); };
    return c;
}

ZUVTexturedSquarePlugIn::ZUVTexturedSquarePlugIn() = default;

// Cleans up the renderer under a lock on the context it was made with, which videoRendererContext_
// keeps alive for this. The texture, framebuffer and program are released in stopExecution
// instead.
ZUVTexturedSquarePlugIn::~ZUVTexturedSquarePlugIn() {
    if (!videoRenderer || !videoRendererContext_) return;
    zuv::GLContext::Lock lock(*videoRendererContext_);
    videoRenderer->cleanUp();
}

void ZUVTexturedSquarePlugIn::enableExecution(zuv::QCPlugInContext &context) {
    if (!context.CGLContextObj()) return;
    glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &_maxAnisotropy);
    // Without the extension the query leaves no usable value; 1 means no anisotropic filtering.
    if (_maxAnisotropy <= 0) _maxAnisotropy = 1;
    glGetFloatv(GL_MAX_TEXTURE_LOD_BIAS_EXT, &_maxLODbias);
    // A query the driver does not know raises an error, which would otherwise stay pending and
    // make the first execute report a failure.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Deletes what createTexture has built and sets the names to 0, so that the next run builds it
// anew rather than using deleted objects.
void ZUVTexturedSquarePlugIn::stopExecution(zuv::QCPlugInContext &context) {
    if (!context.CGLContextObj()) return;
    if (_textureName) glDeleteTextures(1, &_textureName);
    _textureName = 0;
    if (_fboName) glDeleteFramebuffers(1, &_fboName);
    _fboName = 0;
    _fboWidth = _fboHeight = 0;
    // Without this the key could still match and createTexture would take the reuse path for a
    // copy that is gone.
    copyValid_ = false;
    if (sp) glDeleteProgram(sp);
    sp = 0;
    spTarget_ = 0;
    if (videoRenderer) videoRenderer->cleanUp();
}

bool ZUVTexturedSquarePlugIn::usesDepthOrStencil() const { return valueForInputKey("inputDepth").toInteger() != 0; }

// The field affects the copy through the shader alone, and createTexture uses the shader for
// interlaced sources only.
bool ZUVTexturedSquarePlugIn::drawsBothFieldsAlike() const { return !valueForInputKey("inputInterlaced").toBool(true); }

// Fills width by height units from the origin, with t at 0 along the upper edge and 1 along the
// lower. The coordinates run from 0 to 1 for either target, so for a rectangle texture the texture
// matrix in force has to turn them into texels.
void ZUVTexturedSquarePlugIn::renderQuad(zuv::GLContext *, float height, float width) {
    glActiveTexture(GL_TEXTURE0);
    glBegin(GL_QUADS);
    glTexCoord2f(1, 0);
    glVertex2f(width, height);
    glTexCoord2f(0, 0);
    glVertex2f(0, height);
    glTexCoord2f(0, 1);
    glVertex2f(0, 0);
    glTexCoord2f(1, 1);
    glVertex2f(width, 0);
    glEnd();
}

// The two targets need different sampler types, so a program fits one target only. spTarget_
// records which, and createTexture calls this again when an image arrives with the other.
void ZUVTexturedSquarePlugIn::buildFieldProgram(zuv::GLContext *context, GLenum target) {
    if (sp) glDeleteProgram(sp);
    const char *fragment = target == GL_TEXTURE_2D ? kFieldFragmentShader2D : kFieldFragmentShaderRect;
    vs = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vs, 1, &kFieldVertexShader, nullptr);
    glCompileShader(vs);
    printInfoLog(context, vs, __FILE__, __LINE__);
    fs = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fs, 1, &fragment, nullptr);
    glCompileShader(fs);
    printInfoLog(context, fs, __FILE__, __LINE__);
    sp = glCreateProgram();
    glAttachShader(sp, vs);
    glAttachShader(sp, fs);
    glLinkProgram(sp);
    printInfoLog(context, sp, __FILE__, __LINE__);
    // The program keeps them.
    glDeleteShader(vs);
    glDeleteShader(fs);
    vs = fs = 0;
    spTarget_ = target;
}

namespace {

// The texels with alpha above 0 of an image that holds its pixels in memory
// (copied one to one); the whole copy for any other.
ZUVTexturedSquarePlugIn::VisibleBox visibleBoxOf(const zuv::QCImage::Ptr &image, int32_t width, int32_t height) {
    ZUVTexturedSquarePlugIn::VisibleBox box{0, 0, width, height};
    const zuv::QCImage::Buffer *buffer = image->heldBuffer();
    // Box and copy must count the same texels, so a buffer of another size tells nothing about the
    // copy.
    if (!buffer || buffer->width != width || buffer->height != height) return box;
    // Alpha is the last of the four bytes in BGRA8 and is read from the first byte in any other
    // format.
    const size_t alpha = buffer->format == zuv::QCImage::PixelFormat::BGRA8 ? 3 : 0;
    // Starts inside out, so that the first visible row sets all four sides. An image without a
    // visible texel keeps this inverted box.
    box = {width, height, 0, 0};
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t *p = buffer->bytes + size_t(row) * buffer->rowBytes + alpha;
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < width; ++x)
            if (p[size_t(x) * 4]) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        box.left = std::min(box.left, first);
        // Right and bottom lie one past the last visible texel: texels 3 to 7 give left 3 and
        // right 8.
        box.right = std::max(box.right, last + 1);
        box.top = std::min(box.top, row);
        // Rows come in ascending order, so the latest visible one is also the lowest and needs no
        // maximum.
        box.bottom = row + 1;
    }
    return box;
}

} // namespace

// Brings _textureName up to date with the image, mask and field and leaves it bound. Does nothing
// without an image or context, or when the image yields no texture. Both images stay locked while
// their textures are in use, and every way out unlocks what was locked. Some GL state is changed
// and left so; execute's attribute stack puts it back.
void ZUVTexturedSquarePlugIn::createTexture(zuv::GLContext *context, const std::string &, const zuv::QCImage::Ptr &image,
                                            const zuv::QCImage::Ptr &mask, const zuv::QCPlugInContext::Bounds &,
                                            bool fieldEven) {
    if (!image || !context) return;
    const bool mipmapping = valueForInputKey("inputMipmapping").toBool(true);
    const zuv::QCImage::Texture *source = image->lockTexture(*context);
    const zuv::QCImage::Texture *maskTexture = mask ? mask->lockTexture(*context) : nullptr;
    if (!source) {
        if (maskTexture) mask->unlock();
        return;
    }
    if (!sp || spTarget_ != source->target) buildFieldProgram(context, source->target);

    // Sizes in texels, not pixels, so the copy matches the source texel for texel.
    const GLuint w = GLuint(source->texelsWide), h = GLuint(source->texelsHigh);
    const bool interlaced = valueForInputKey("inputInterlaced").toBool(true);
    // The same pixels copied the same way as last time: the copy holds them already.
    const bool sameCopy = copyValid_ && _textureName && w == _fboWidth && h == _fboHeight &&
                          copied_.image.lock() == image && copied_.imageGeneration == image->generation() &&
                          copied_.mask.lock() == (maskTexture ? mask : nullptr) &&
                          (!maskTexture || copied_.maskGeneration == mask->generation()) &&
                          copied_.interlaced == interlaced && (!interlaced || copied_.fieldEven == fieldEven);
    // The key holds its images weakly, so a new image at the address of a freed one is not taken
    // for the old. The generation tells apart different pixels within the same image object.
    if (sameCopy) {
        if (maskTexture) mask->unlock();
        image->unlock();
        glBindTexture(GL_TEXTURE_2D, _textureName);
        // Set on this path too, because the mipmapping input may have changed since the copy was
        // made.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmapping ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        // A copy made without mipmaps gets them the first time they are wanted; after that the key
        // remembers that they exist.
        if (mipmapping && !copied_.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
        copied_.mipmaps = copied_.mipmaps || mipmapping;
        return;
    }
    GLint previousFramebuffer = 0;
    // The host may be drawing into a framebuffer of its own, so its binding is noted here and put
    // back after the copy.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    _oldfboname = GLuint(previousFramebuffer);
    // A new picture of the same size is drawn into the existing texture, which saves allocating it
    // again for each video frame.
    if (_textureName && w == _fboWidth && h == _fboHeight) {
        glBindFramebuffer(GL_FRAMEBUFFER, _fboName);
    } else {
        _fboWidth = w;
        _fboHeight = h;
        if (_textureName) glDeleteTextures(1, &_textureName);
        if (_fboName) glDeleteFramebuffers(1, &_fboName);
        glGenTextures(1, &_textureName);
        glHint(GL_GENERATE_MIPMAP_HINT, GL_FASTEST);
        glBindTexture(GL_TEXTURE_2D, _textureName);
        // Only reserves the storage; the quad drawn below fills all of it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Filtered samples at the edges stay inside the picture.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &_fboName);
        glBindFramebuffer(GL_FRAMEBUFFER, _fboName);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _textureName, 0);
    }
    // The sprite's shape is the picture's, also for '2vuy' texels of two pixels each.
    _aspectRatio = float(image->pixelsWide()) / float(image->pixelsHigh());
    // Kept for execute, which tells the renderer what the copy's texels hold.
    copyFormat_ = source->format;

    // The viewport and matrices are restored within this method, because execute goes on to draw
    // the sprite with the host's.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, GLsizei(w), GLsizei(h));
    GLint matrixMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one texel of the copy, so a quad of w by h covers it exactly.
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glActiveTexture(GL_TEXTURE0);
    image->bindTexture(*context);
    const FilterSaver sourceFilters(source->target);
    // Replace mode, with the tests and blending off, writes the source's texels unaltered; the
    // host's settings could tint or drop some of them.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Nearest filtering keeps neighbouring texels from being mixed into the copy.
    glTexParameteri(source->target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(source->target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (interlaced) {
        glUseProgram(sp);
        printOGLError(context, __FILE__, __LINE__);
        // Doubled in the shader, 0.75 gives 1.5, the centre of row 1, and 0.25 gives 0.5, the
        // centre of row 0. The even field thus reads rows 1, 3, 5 and the other 0, 2, 4, counted
        // from 0.
        glUniform1f(getUniLoc(context, sp, "field_offset", __FILE__, __LINE__), fieldEven ? 0.75f : 0.25f);
        printOGLError(context, __FILE__, __LINE__);
        glUniform1i(getUniLoc(context, sp, "image", __FILE__, __LINE__), 0);
        printOGLError(context, __FILE__, __LINE__);
        // Normalised coordinates need the texture's size to become texels; those of a rectangle
        // texture are texels already.
        const bool normalised = source->target == GL_TEXTURE_2D;
        glUniform2f(getUniLoc(context, sp, "texel_scale", __FILE__, __LINE__),
                    normalised ? float(source->texelsWide) : 1.0f, normalised ? float(source->texelsHigh) : 1.0f);
        printOGLError(context, __FILE__, __LINE__);
    }
    renderQuad(context, float(h), float(w));
    if (interlaced) {
        // The mask is drawn without the shader, whose output would mix its rows too.
        glUseProgram(0);
        printOGLError(context, __FILE__, __LINE__);
    }
    // Has to happen while the image's texture is still bound.
    sourceFilters.restore();
    image->unbindTexture();

    if (maskTexture) {
        // The copy's alpha becomes the mask's, stretched over the whole copy.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        mask->bindTexture(*context);
        renderQuad(context, float(h), float(w));
        mask->unbindTexture();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, _oldfboname);
    // Each matrix stack is popped in its own mode, and the host's mode comes back last.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GLenum(matrixMode));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (maskTexture) mask->unlock();
    image->unlock();

    glBindTexture(GL_TEXTURE_2D, _textureName);
    // Mipmaps are derived from the finished top level, so they are made after both the image and
    // the mask are in it.
    if (mipmapping) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glGenerateMipmap(GL_TEXTURE_2D);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    // The image's own alpha describes the copy only when the texels were copied as they are. The
    // shader mixes rows, a mask replaces the alpha and another format packs its texels
    // differently, so the whole copy counts as visible then.
    visible_ = interlaced || maskTexture || copyFormat_ != 0 ? VisibleBox{0, 0, int32_t(w), int32_t(h)}
                                                              : visibleBoxOf(image, int32_t(w), int32_t(h));
    copied_ = CopyKey{image, maskTexture ? mask : nullptr, image->generation(), maskTexture ? mask->generation() : 0,
                      fieldEven, interlaced, mipmapping};
    // Set once the copy and its key are both complete.
    copyValid_ = true;
}

// Draws one sprite. Returns false without a context or when a GL error is pending at the end;
// without an image it draws nothing and returns true.
bool ZUVTexturedSquarePlugIn::execute(zuv::QCPlugInContext &context, double, const Value &arguments) {
    zuv::GLContext *gl = context.CGLContextObj();
    if (!gl) return false;
    const zuv::QCImage::Ptr image = imageForInputKey("inputImage");
    if (!image) return true;
    // Pushed after the early returns, so that each push meets the pop at the end.
    glPushAttrib(GL_ALL_ATTRIB_BITS);

    const bool withArguments = arguments.isDictionary();
    bool even = valueForInputKey("inputFieldEven").toBool(true);
    // The host's field takes the place of the input's, and invertFields then flips the result: an
    // interlaceField of 0 with invertFields on gives the even field.
    if (const Value *field = arguments.find("interlaceField")) even = field->toInteger() != 0;
    const bool invertFields = zuvHostBool(arguments, "invertFields");
    if (invertFields) even = !even;

    createTexture(gl, context.colorSpace(), image, imageForInputKey("inputMask"), context.bounds(), even);
    if (_textureName) {
        glEnable(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, _textureName);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        float(valueForInputKey("inputAnisotropy").toReal(1)));
        printOGLError(gl, __FILE__, __LINE__);
    }

    const float inputWidth = float(valueForInputKey("inputWidth").toReal());
    const float inputHeight = float(valueForInputKey("inputHeight").toReal());
    // A width of 0 means the picture's aspect ratio and a height of 0 means 1, each on its own. A
    // picture of 1920 by 1080 with neither set is about 1.78 by 1 units.
    const float W = inputWidth != 0 ? inputWidth : _aspectRatio;
    const float H = inputHeight != 0 ? inputHeight : 1.0f;

    GLint matrixMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(float(valueForInputKey("inputX").toReal()), float(valueForInputKey("inputY").toReal()),
                 float(valueForInputKey("inputZ").toReal()));

    // The host's fade levels; a host that passes neither (a designer's
    // preview) leaves the sprite fully shown.
    const double opacity = withArguments ? zuvHostNumber(arguments, "opacity", 1) : 1;
    const double alpha = withArguments ? zuvHostNumber(arguments, "alpha", 1) : 1;

    if (invertFields) {
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        // One viewport row in sprite units, for a sprite as high as the viewport: a height of 1
        // over 1080 rows gives about 0.00093. An empty viewport gives no shift.
        const float L = viewport[3] > 0 ? H / float(viewport[3]) : 0.0f;
        // One row lower; the row it uncovers at its top painted black.
        glDisable(GL_TEXTURE_2D);
        glColor4d(0, 0, 0, alpha);
        glLineWidth(1);
        glBegin(GL_LINES);
        glVertex3f(W / 2, H / 2 - L / 2, 0);
        glVertex3f(-W / 2, H / 2 - L / 2, 0);
        glEnd();
        if (_textureName) glEnable(GL_TEXTURE_2D);
        // Moved after the line is drawn, so the line stays in place, and before the rotations, so
        // the shift goes straight down whatever the angles are.
        glTranslatef(0, -L, 0);
    }
    // The last rotation applies to the corners first: the sprite turns about z, then y, then x,
    // and is moved to its position after that.
    glRotated(valueForInputKey("inputRotX").toReal(), 1, 0, 0);
    glRotated(valueForInputKey("inputRotY").toReal(), 0, 1, 0);
    glRotated(valueForInputKey("inputRotZ").toReal(), 0, 0, 1);

    glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, float(valueForInputKey("inputLODbias").toReal()));
    // The copy's texels are multiplied by the colour set next, which is how fading and tinting
    // reach the picture.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // When the host passes arguments, its fade levels replace the Color input altogether: opacity
    // dims the colours, alpha the coverage.
    if (withArguments) {
        glColor4d(opacity, opacity, opacity, alpha);
    } else {
        const Color c = colorOf(valueForInputKey("inputColor"));
        glColor4d(c.red, c.green, c.blue, c.alpha);
    }
    glEnable(GL_POLYGON_SMOOTH);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);

    switch (valueForInputKey("inputDepth").toInteger()) {
    case 1:
    case 2:
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // Fragments with an alpha of 0.5 or less are dropped before they reach the depth buffer;
        // otherwise the clear parts of a sprite would hide what is drawn behind it later.
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.5f);
        // Read-only depth is hidden by nearer objects but does not hide later ones itself.
        glDepthMask(valueForInputKey("inputDepth").toInteger() == 1 ? GL_TRUE : GL_FALSE);
        break;
    default:
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        break;
    }

    glEnable(GL_BLEND);
    switch (valueForInputKey("inputBlending").toInteger()) {
    // An alpha of 0.5 over an opaque pixel gives 0.5 + 1 * 0.5 = 1. With the colour's factors it
    // would be 0.25 + 0.5 = 0.75, and the result would turn partly transparent.
    case 1:
        // Over: the alpha below is covered as the colour is, not squared.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case 2:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    default:
        // Nothing below is kept, so even a fully transparent texel changes the pixel. That is why
        // this mode, without a depth test, has to draw the whole quad further down.
        glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
        break;
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Made on the first run that draws; the context is kept along with it for the destructor.
    if (!videoRenderer) {
        videoRenderer = ZUVCendroVideoRenderer::create();
        videoRendererContext_ = gl->shared_from_this();
        videoRenderer->createWithContext(gl, GL_TEXTURE_2D);
    }
    videoRenderer->guessColorSpaceFromAttributes(arguments);
    // The copy's own texels say whether it needs converting: a '2vuy' picture
    // does, an image drawn while the host's video is '2vuy' does not.
    videoRenderer->beforeRenderWithMode(0, int(_fboHeight), int(copyFormat_));
    // A copy drawn pixel for pixel: the nearest texel is the filtered one, and cheaper to find.
    const std::optional<std::array<ZUVWindowPoint, 4>> corners = zuvWindowCorners(-W / 2, -H / 2, W / 2, H / 2, 0);
    // Any doubt keeps the linear filter: no window corners, mipmapping on, or a quad that does not
    // match the copy's size in whole pixels.
    const bool nearest = _textureName && copyFormat_ != zuv::kGLTextureFormat2vuy &&
                         !valueForInputKey("inputMipmapping").toBool(true) && corners &&
                         zuvCoversWholePixels(*corners, double(_fboWidth), double(_fboHeight));
    if (nearest) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    // Where the copy is transparent, blending over leaves the pixels below as
    // they are (and the alpha test drops it): only the part that shows is
    // drawn, reaching as far beyond it as a filtered sample and the quad's
    // smoothed edge can see.
    float s0 = 0, s1 = 1, t0 = 0, t1 = 1;
    // The margins below are worked out from the upright size of the sprite, which does not hold
    // once it is turned.
    const bool rotated = valueForInputKey("inputRotX").toReal() != 0 || valueForInputKey("inputRotY").toReal() != 0 ||
                         valueForInputKey("inputRotZ").toReal() != 0;
    const int64_t blending = valueForInputKey("inputBlending").toInteger();
    const bool transparentLeavesBelow = blending == 1 || blending == 2 || valueForInputKey("inputDepth").toInteger() != 0;
    bool draw = true;
    if (_fboWidth > 0 && _fboHeight > 0 && transparentLeavesBelow && !rotated) {
        const VisibleBox &v = visible_;
        if (v.empty()) {
            // No texel shows, so the quad is left out, but the renderer and the GL state are still
            // wound up below.
            draw = false;
        } else {
            GLint viewport[4] = {0, 0, 0, 0};
            glGetIntegerv(GL_VIEWPORT, viewport);
            const zuv::QCPlugInContext::Bounds bounds = context.bounds();
            // Texels a screen pixel spans, across and down.
            const double pixelsWide = bounds.width > 0 ? std::fabs(W) / bounds.width * viewport[2] : 0;
            // The sprite's size on the screen in pixels: a height of 1 in bounds of 2 on a
            // viewport of 1080 rows is 540.
            const double pixelsHigh = bounds.height > 0 ? std::fabs(H) / bounds.height * viewport[3] : 0;
            // With an unknown or zero size the whole copy is drawn.
            if (pixelsWide > 0 && pixelsHigh > 0) {
                const int32_t fw = int32_t(_fboWidth), fh = int32_t(_fboHeight);
                // The margin in texels is one more than a screen pixel spans, rounded up: a copy
                // 1920 wide shown on 960 pixels gives 1 + 2 = 3.
                const int32_t mx = 1 + int32_t(std::ceil(fw / pixelsWide)), my = 1 + int32_t(std::ceil(fh / pixelsHigh));
                // Clamped to the copy. With a visible left of 100, a margin of 3 and a width of
                // 1920, s0 is 97 / 1920, about 0.05.
                s0 = float(std::max(v.left - mx, 0)) / float(fw);
                s1 = float(std::min(v.right + mx, fw)) / float(fw);
                t0 = float(std::max(v.top - my, 0)) / float(fh);
                t1 = float(std::min(v.bottom + my, fh)) / float(fh);
            }
        }
    }
    if (draw) {
        // The corners move in by the same fractions as the texture coordinates, so the picture
        // keeps its place and scale: with W 2 and s0 0.25, x0 is -1 + 0.5 = -0.5.
        const float x0 = -W / 2 + s0 * W, x1 = -W / 2 + s1 * W;
        // t grows downwards from the sprite's top edge, so it is subtracted.
        const float y0 = H / 2 - t0 * H, y1 = H / 2 - t1 * H;
        glBegin(GL_QUADS);
        glTexCoord2f(s1, t0);
        glVertex3f(x1, y0, 0);
        glTexCoord2f(s0, t0);
        glVertex3f(x0, y0, 0);
        glTexCoord2f(s0, t1);
        glVertex3f(x0, y1, 0);
        glTexCoord2f(s1, t1);
        glVertex3f(x1, y1, 0);
        glEnd();
    }
    videoRenderer->afterRender();
    if (nearest) {
        // The texture lives on to the next run. createTexture sets its minifying filter each time
        // but not the magnifying one, which would otherwise stay nearest.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }

    glMatrixMode(GL_MODELVIEW);
    // The attribute stack does not hold the matrices, so this one is popped by hand.
    glPopMatrix();
    glMatrixMode(GLenum(matrixMode));
    glPopAttrib();
    const GLenum error = glGetError();
    // The code is logged as four hexadecimal digits; GL_INVALID_OPERATION reads 0502.
    if (error != GL_NO_ERROR) {
        char text[32];
        std::snprintf(text, sizeof text, "OpenGL error %04X", unsigned(error));
        context.logMessage(text);
        return false;
    }
    return true;
}
