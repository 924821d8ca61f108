/*
 * Carries the host's per-call arguments into a composition through three patches. Each describes
 * its ports and factory in plugInClass, and its execute reads the arguments through zuvHostNumber
 * and zuvHostBool. The render time patch writes plain outputs and remembers the last names so that
 * equal ones are not set again. The renderer patch draws the host's texture itself with
 * immediate-mode GL, between the before and after calls of a video renderer it builds on first
 * use. The image patch wraps the same texture as an output image. The video renderer is tied to
 * one texture target and one GL context, both remembered beside it.
 */
#include "composer-patches/ZUVCompositionRendererPlugIns.h"

#include "platform/base/RunLoop.h"
#include "platform/gl/videorenderer/ZUVCendroVideoRenderer.h"
#include "platform/gl/ZUVGL2vuy.h"
#include "composer-patches/ZUVOutputImageProvider.h"
#include "composer-patches/ZUVWindowGeometry.h"

#include <GL/gl.h>
#include <GL/glext.h>

using zuv::QCPortType;
using zuv::Value;

// A value that is present but not a number gives the fallback too. The default of 0 doubles as
// "absent": a texture or target of 0 makes the drawing patch return early.
double zuvHostNumber(const Value &arguments, const char *key, double fallback) {
    const Value *value = arguments.find(key);
    return value && value->isNumber() ? value->toReal() : fallback;
}

// A value that is not a boolean counts by its number, so 2 is true and 0.0 is false.
bool zuvHostBool(const Value &arguments, const char *key) {
    const Value *value = arguments.find(key);
    if (!value) return false;
    return value->isBool() ? value->toBool() : value->toReal() != 0;
}

namespace {

Value defaultNextNames() { return Value(Value::Array{Value("One"), Value("Two"), Value("Three")}); }

// The empty optional keeps a missing key apart from a key that holds an empty string.
std::optional<std::string> stringArgument(const Value &arguments, const char *key) {
    const Value *value = arguments.find(key);
    if (!value) return std::nullopt;
    return value->toString();
}

} // namespace

// ---- render time ----------------------------------------------------------------------------

zuv::QCPlugInClass ZUVRenderTimePlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVRenderTimePlugIn";
    c.attributes = zuvPlugInAttributes("ZUV Render Time", "Gives the current time in seconds from cendro");
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    Value::Dictionary nextNames = zuvPortAttributes("Next Clip Names", defaultNextNames());
    nextNames[zuv::QCPortAttributeTypeKey] = Value("QCPortTypeStructure");
    // The keys are the ones execute writes to, so a port renamed here must be renamed there too.
    // Opacity and alpha default to 1, which stands until the host supplies a value.
    c.ports = {{"outputTime", QCPortType::Number, zuvPortAttributes("Time", Value(0.0))},
               {"outputCurrentName", QCPortType::String, zuvPortAttributes("Current Clip Name")},
               {"outputCurrentPath", QCPortType::String, zuvPortAttributes("Current Clip Path")},
               {"outputNextNames", QCPortType::Structure, nextNames},
               {"outputElapsedTime", QCPortType::Number, zuvPortAttributes("Elapsed Time")},
               {"outputAbsoluteElapsedTime", QCPortType::Number, zuvPortAttributes("Absolute Elapsed Time")},
               {"outputRemainingTime", QCPortType::Number, zuvPortAttributes("Remaining Time")},
               {"outputCurrentDuration", QCPortType::Number, zuvPortAttributes("Current Duration")},
               {"outputPercentageElapsed", QCPortType::Number, zuvPortAttributes("Percentage Elapsed")},
               {"outputVideoOpacity", QCPortType::Number, zuvPortAttributes("Video Opacity", Value(1.0))},
               {"outputVideoAlpha", QCPortType::Number, zuvPortAttributes("Video Alpha", Value(1.0))},
               {"outputVideoActive", QCPortType::Boolean, zuvPortAttributes("Video Active", Value(false))}};
    c.plugInKeys = ZUVPlugIn::plugInKeys();
    c.create = [] { return std::make_unique<ZUVRenderTimePlugIn>(); };
    return c;
}

// Both writers of the next names go through here, which keeps the count behind nextNamesSets
// complete.
void ZUVRenderTimePlugIn::setNextNames(const Value &names) {
    setValueForOutputKey(names, "outputNextNames");
    ++nextNamesSets_;
}

bool ZUVRenderTimePlugIn::execute(zuv::QCPlugInContext &, double, const Value &arguments) {
    // Without a dictionary the clock and three sample names stand in for the host, and the other
    // outputs are not written.
    if (!arguments.isDictionary()) {
        setValueForOutputKey(Value(ZUVAbsoluteTimeGetCurrent()), "outputTime");
        setNextNames(defaultNextNames());
        return true;
    }
    setValueForOutputKey(Value(zuvHostNumber(arguments, "referenceTime", ZUVAbsoluteTimeGetCurrent())), "outputTime");

    // Names and paths are set only when they change; the caches start empty, so the first execution sets them.
    const auto updateString = [&](const char *key, std::optional<std::string> &cache, const char *output) {
        const std::optional<std::string> now = stringArgument(arguments, key);
        // Only two present and equal strings count as unchanged. When the key is missing, the
        // cache is emptied and an empty Value is written on each such execution.
        if (now && cache && *now == *cache) return;
        cache = now;
        setValueForOutputKey(now ? Value(*now) : Value(), output);
    };
    updateString("currentName", currentName_, "outputCurrentName");
    updateString("currentPath", currentPath_, "outputCurrentPath");

    const Value *names = arguments.find("nextNames");
    const Value::Array *given = names ? names->array() : nullptr;
    // A missing key or a value that is not an array leaves given null, so same is false and the
    // output is set to an empty Value. The sizes must match before the loop may index both lists
    // with one counter.
    bool same = given && nextNames_ && given->size() == nextNames_->size();
    // Runs from the last name to the first and stops at the first difference: three names are
    // compared at 2, 1 and 0. Two empty lists skip the loop and stay equal.
    for (size_t i = given && same ? given->size() : 0; same && i-- > 0;)
        same = (*given)[i].toString() == (*nextNames_)[i].toString();
    if (!same) {
        nextNames_ = given ? std::optional<Value::Array>(*given) : std::nullopt;
        setNextNames(nextNames_ ? Value(*nextNames_) : Value());
    }

    // Timing is written on every execution with a dictionary; a key the host leaves out gives 0,
    // not the previous value.
    for (auto [key, output] : {std::pair{"elapsedTime", "outputElapsedTime"},
                               {"absoluteElapsedTime", "outputAbsoluteElapsedTime"},
                               {"remainingTime", "outputRemainingTime"},
                               {"currentDuration", "outputCurrentDuration"},
                               {"percentageElapsed", "outputPercentageElapsed"}})
        setValueForOutputKey(Value(zuvHostNumber(arguments, key)), output);
    // Unlike the timing, these two are left alone when the host sends nothing: after an alpha of
    // 0.4, a call without the key does not write the port.
    if (arguments.find("opacity")) setValueForOutputKey(Value(zuvHostNumber(arguments, "opacity")), "outputVideoOpacity");
    if (arguments.find("alpha")) setValueForOutputKey(Value(zuvHostNumber(arguments, "alpha")), "outputVideoAlpha");
    // The presence of the key decides, not its value: a texture of 0 still counts as active here,
    // though the drawing patch skips it.
    setValueForOutputKey(Value(arguments.find("texture") != nullptr), "outputVideoActive");
    return true;
}

// ---- composition renderer patch ---------------------------------------------------------------

zuv::QCPlugInClass ZUVCompositionRendererPatchPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVCompositionRendererPatchPlugIn";
    c.attributes =
        zuvPlugInAttributes("ZUV Composition Renderer Patch", "ZUVCompositionRendererPatch description");
    c.executionMode = zuv::QCPlugInExecutionMode::Consumer;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    // Index ports get an integer zero as their default, number ports a real one.
    const Value zero(0.0), none(int64_t(0));
    c.ports = {{"inputXPosition", QCPortType::Number, zuvPortAttributes("X Position", zero)},
               {"inputYPosition", QCPortType::Number, zuvPortAttributes("Y Position", zero)},
               {"inputZPosition", QCPortType::Number, zuvPortAttributes("Z Position", zero)},
               {"inputXRotation", QCPortType::Number, zuvPortAttributes("X Rotation", zero)},
               {"inputYRotation", QCPortType::Number, zuvPortAttributes("Y Rotation", zero)},
               {"inputZRotation", QCPortType::Number, zuvPortAttributes("Z Rotation", zero)},
               {"inputOpacity", QCPortType::Number, zuvPortAttributes("Opacity", zero)},
               {"inputWidth", QCPortType::Number, zuvPortAttributes("Width", zero)},
               {"inputHeight", QCPortType::Number, zuvPortAttributes("Height", zero)},
               {"inputPixelsWide", QCPortType::Index, zuvPortAttributes("Pixels Wide", none)},
               {"inputPixelsHigh", QCPortType::Index, zuvPortAttributes("Pixels High", none)},
               {"inputColor", QCPortType::Color, zuvPortAttributes("Color")}};
    c.plugInKeys = ZUVPlugIn::plugInKeys();
    c.create = [] { return std::make_unique<ZUVCompositionRendererPatchPlugIn>(); };
    return c;
}

ZUVCompositionRendererPatchPlugIn::ZUVCompositionRendererPatchPlugIn() = default;

// Clean-up needs the GL context the renderer was created with. The shared pointer has kept it
// alive, and it is locked for as long as cleanUp runs. A patch that never drew has neither and
// returns at once.
ZUVCompositionRendererPatchPlugIn::~ZUVCompositionRendererPatchPlugIn() {
    if (!videoRenderer_ || !videoRendererContext_) return;
    zuv::GLContext::Lock lock(*videoRendererContext_);
    videoRenderer_->cleanUp();
}

void ZUVCompositionRendererPatchPlugIn::stopExecution(zuv::QCPlugInContext &) {
    if (videoRenderer_) videoRenderer_->cleanUp();
}

// Draws one textured quad into the framebuffer that is current. Colour, blend function and
// blending are set on each drawing call and left that way, while the texture binding and the
// enabled target are undone at the end.
bool ZUVCompositionRendererPatchPlugIn::execute(zuv::QCPlugInContext &context, double, const Value &arguments) {
    const GLuint texture = GLuint(zuvHostNumber(arguments, "texture"));
    const GLenum target = GLenum(zuvHostNumber(arguments, "textureTarget"));
    zuv::GLContext *gl = context.CGLContextObj();
    // Having nothing to draw is no failure, so the answer is true. The check comes before any GL
    // call and before the renderer is made.
    if (!arguments.isDictionary() || texture == 0 || target == 0 || !gl) return true;

    const double x = valueForInputKey("inputXPosition").toReal();
    double y = valueForInputKey("inputYPosition").toReal();
    const double z = valueForInputKey("inputZPosition").toReal();
    // Half sizes, because the corners are the position plus and minus these.
    const double w = valueForInputKey("inputWidth").toReal() * 0.5;
    const double h = valueForInputKey("inputHeight").toReal() * 0.5;
    // GL_TEXTURE_2D is addressed from 0 to 1, a rectangle texture in pixels: a 1920 x 1080 picture
    // gives s = 1920 and t = 1080 there.
    const bool normalised = target == GL_TEXTURE_2D;
    const float s = normalised ? 1.0f : float(zuvHostNumber(arguments, "textureWidth"));
    const float t = normalised ? 1.0f : float(zuvHostNumber(arguments, "textureHeight"));
    const double opacity = zuvHostNumber(arguments, "opacity"), alpha = zuvHostNumber(arguments, "alpha");
    const double k = float(zuvHostNumber(arguments, "glCoordPerYPixel"));
    // The offset is in picture rows and k is the height of one row in GL units. It comes off the
    // top and the bottom alike: inputHeight 100, an offset of 4 and k = 0.25 give 50 - 1 = 49. The
    // texture coordinates still span the whole picture.
    const double drawnHalfHeight = h - zuvHostNumber(arguments, "textureOffset") * k;

    glEnable(target);
    // With both targets enabled, fixed-function GL prefers the rectangle one, so the target not in
    // use is switched off.
    glDisable(normalised ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D);
    // The renderer's programs sample one kind of target: made again when the host's target changes.
    if (!videoRenderer_ || videoRendererTarget_ != target) {
        if (videoRenderer_) videoRenderer_->cleanUp();
        videoRenderer_ = ZUVCendroVideoRenderer::create();
        videoRendererTarget_ = target;
        // Shared ownership keeps the context alive until the destructor has cleaned up in it.
        videoRendererContext_ = gl->shared_from_this();
        videoRenderer_->createWithContext(gl, target);
    }
    if (zuvHostBool(arguments, "invertFields")) {
        // One row lower; the row it uncovers at the top is painted black.
        glColor4d(0, 0, 0, alpha);
        glLineWidth(1);
        glBegin(GL_LINES);
        // Half a row below the top edge is the middle of the top row. With the edge at 10 and k =
        // 0.25 the line lies at 9.875, and the quad then starts at 9.75. It must be drawn before y
        // moves, as it is placed from the old edge.
        glVertex3d(x - w, y + drawnHalfHeight - 0.5 * k, z);
        glVertex3d(x + w, y + drawnHalfHeight - 0.5 * k, z);
        glEnd();
        y -= k;
    }
    // Opacity goes into the colour channels and alpha into the blend factor. A key the host leaves
    // out counts as 0 here, not as the 1 that the render time patch's ports start with.
    glColor4d(opacity, opacity, opacity, alpha);
    glBindTexture(target, texture);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A converted 4:2:2 picture at full alpha covers what lies below:
    // blending would give the same pixels, and without it the GL can skip
    // drawing what the picture hides.
    const uint32_t format = uint32_t(zuvHostNumber(arguments, "textureFormat"));
    // Both branches set the state, so blending left on or off by an earlier draw does not matter.
    if (format == zuv::kGLTextureFormat2vuy && alpha >= 1.0) glDisable(GL_BLEND);
    else glEnable(GL_BLEND);
    // Drawn pixel for pixel, each picture pixel is read as it is, without filtering.
    const auto corners = zuvWindowCorners(x - w, y - drawnHalfHeight, x + w, y + drawnHalfHeight, z);
    // Without window corners the quad is not taken as exact and the renderer gets mode 0. The
    // corners were computed after the field shift, so they are those of the quad drawn below.
    const bool exact =
        corners && zuvCoversWholePixels(*corners, zuvHostNumber(arguments, "textureWidth"),
                                        zuvHostNumber(arguments, "textureHeight"));
    videoRenderer_->guessColorSpaceFromAttributes(arguments);
    // The renderer is prepared before glBegin because GL does not allow programs or texture state
    // to be changed between glBegin and glEnd.
    videoRenderer_->beforeRenderWithMode(exact ? ZUVCendroVideoRenderer::kModePixelForPixel : 0,
                                         int(zuvHostNumber(arguments, "textureHeight")), int(format));
    glBegin(GL_QUADS);
    // The vertical coordinate is t at the bottom edge and 0 at the top, so the texture's first row
    // lands at the top of the quad.
    glTexCoord2f(0, t);
    glVertex3d(x - w, y - drawnHalfHeight, z);
    glTexCoord2f(0, 0);
    glVertex3d(x - w, y + drawnHalfHeight, z);
    glTexCoord2f(s, 0);
    glVertex3d(x + w, y + drawnHalfHeight, z);
    glTexCoord2f(s, t);
    glVertex3d(x + w, y - drawnHalfHeight, z);
    glEnd();
    // The host's texture is unbound once drawn, so later GL calls on this target cannot change it
    // by accident.
    glBindTexture(target, 0);
    videoRenderer_->afterRender();
    glDisable(target);
    return true;
}

// ---- composition renderer image ---------------------------------------------------------------

zuv::QCPlugInClass ZUVCompositionRendererImagePlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVCompositionRendererImagePlugIn";
    c.attributes =
        zuvPlugInAttributes("ZUV Composition Renderer Image", "ZUVCompositionRendererImage description");
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::TimeBase;
    c.ports = {{"outputImage", QCPortType::Image, zuvPortAttributes("Image")}};
    c.plugInKeys = ZUVPlugIn::plugInKeys();
    c.create = [] { return std::make_unique<ZUVCompositionRendererImagePlugIn>(); };
    return c;
}

// The host's texture is borrowed: its image deletes nothing when it goes.
extern "C" void _TextureReleaseCallback(const void *, void *) {}

bool ZUVCompositionRendererImagePlugIn::execute(zuv::QCPlugInContext &context, double, const Value &arguments) {
    // Only the first field sets the image; on the second the output keeps what the first one gave
    // it. A missing key reads as false, so the output is not touched then either.
    if (!zuvHostBool(arguments, "firstField")) return true;
    if (arguments.find("texture")) {
        // A missing target means GL_TEXTURE_2D here, whereas the drawing patch draws nothing
        // without one.
        const Value *target = arguments.find("textureTarget");
        setImageForOutputKey(
            context.outputImageProviderFromTexture(
                GLuint(zuvHostNumber(arguments, "texture")),
                target ? GLenum(target->toInteger()) : GLenum(GL_TEXTURE_2D),
                int32_t(zuvHostNumber(arguments, "textureWidth")), int32_t(zuvHostNumber(arguments, "textureHeight")),
                true, _TextureReleaseCallback, nullptr, context.colorSpace(), false,
                uint32_t(zuvHostNumber(arguments, "textureFormat"))),
            "outputImage");
    } else {
        // An image from a provider without a texture replaces the last one, so the output does not
        // go on referring to a texture of an earlier call.
        setImageForOutputKey(ZUVOutputImageProvider(context.colorSpace()).image(), "outputImage");
    }
    return true;
}
