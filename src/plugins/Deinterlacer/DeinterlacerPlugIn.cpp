// The "Deinterlacer" bundle: rebuilds a texture's picture from one field,
// either into a square texture of its own ('dfdr') or around a draw the host
// makes itself ('shac' ... 'shda').
#include "plugins/Deinterlacer/DeinterlacerPlugIn.h"

#include "platform/gl/ZUVGLErrors.h"
#include "platform/gl/ZUVGLShaderText.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <GL/glext.h>

#include <cstdio>
#include <string>

using namespace zuv::plugin;

namespace {

// Draws a texture through a fragment shader that averages two rows for every output pixel, chosen
// by a field offset. ZUVPlugIn_dispatch leads to setup, release or answer; answer either renders a
// whole frame into a texture of the instance or switches the shader on and off around the host's
// own drawing. The locals hold the GL context, the names made in it and the settings that later
// draws use. A context has to arrive through render or 'sgInit' before activate and deactivate can
// work, and GL objects are made on first use.
const char *const vshader = zuv::kGLSLTexturedQuadVertexShader;

// The version line must come first, as GLSL allows no other statement before it. zuvFieldRows
// gives two row positions, both sampled at the same x and mixed in equal parts: 0.2 and 0.6 become
// 0.4. Multiplying by gl_Color lets the host's current colour tint what it draws between activate
// and deactivate.
const std::string fshader = std::string(zuv::kGLSLVersionLine) + zuv::kGLSLFieldRowsFunction + R"(
uniform sampler2D image;
uniform float field_offset;
uniform float texture_height_px;

void main()
{
    float x = gl_TexCoord[0].s;
    vec2 rows = zuvFieldRows(gl_TexCoord[0].t, texture_height_px, field_offset);
    vec4 texel = mix(texture2D(image, vec2(x, rows.x)), texture2D(image, vec2(x, rows.y)), 0.5);
    gl_FragColor = texel * gl_Color;
}
)";

void say(const char *text) {
    std::printf("%s\n", text);
    // Flushed so that messages appear at once, also when stdout goes to a file or pipe and is
    // buffered in blocks.
    std::fflush(stdout);
}

DeinterlacerLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<DeinterlacerLocals>(entry);
}

// GL names are valid only in the context that made them: a host that brings
// another context gets everything made anew there. The old names are
// forgotten, not deleted, because the old context may be gone already; its
// objects go with it.
void useContext(DeinterlacerLocals *l, zuv::GLContext *context) {
    // With no earlier context the names are still zero and need no reset. Zeroed sizes make the
    // next render build a new output, and a zero program makes it compile again. No GL call is
    // made here, so the context need not be locked.
    if (l->context && l->context != context) {
        l->framebuffer = l->outputTexture = 0;
        l->outputWidth = l->outputHeight = 0;
        l->vertexShader = l->fragmentShader = l->program = 0;
    }
    l->context = context;
}

GLuint compileShader(DeinterlacerLocals *l, GLenum type, const char *source) {
    GLuint shader = glCreateShader(type);
    // The null length array tells GL that the source ends at its terminating zero. GL copies the
    // text, so it need not outlive the call.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    printInfoLog(l->context, shader, __FILE__, __LINE__);
    return shader;
}

// Compile and link results are only printed.
void buildProgramIfNeeded(DeinterlacerLocals *l) {
    // Any program name counts as built, whatever the link result, so the messages come once and
    // not on every frame. Only useContext on a change of context and freeInstance set it back to
    // 0. Callers hold the context's lock.
    if (l->program) return;
    say("deinterlacerPlugin: compile vertex shader");
    l->vertexShader = compileShader(l, GL_VERTEX_SHADER, vshader);
    say("deinterlacerPlugin: compile fragment shader");
    l->fragmentShader = compileShader(l, GL_FRAGMENT_SHADER, fshader.c_str());
    say("deinterlacerPlugin: attach shaders");
    l->program = glCreateProgram();
    glAttachShader(l->program, l->vertexShader);
    glAttachShader(l->program, l->fragmentShader);
    glLinkProgram(l->program);
    printInfoLog(l->context, l->program, __FILE__, __LINE__);
    // Deleting after the link only drops these names; GL keeps attached shaders until the program
    // itself is deleted.
    glDeleteShader(l->vertexShader);
    glDeleteShader(l->fragmentShader);
    l->vertexShader = l->fragmentShader = 0;
}

void setFieldUniforms(DeinterlacerLocals *l, float fieldOffset, float textureHeight) {
    // Must come first, because glUniform calls write to the program in use. The program stays in
    // use afterwards, which is what the drawing that follows relies on.
    glUseProgram(l->program);
    glUniform1f(getUniLoc(l->context, l->program, "field_offset", __FILE__, __LINE__), fieldOffset);
    glUniform1f(getUniLoc(l->context, l->program, "texture_height_px", __FILE__, __LINE__), textureHeight);
    // The sampler reads texture unit 0, the unit drawInto binds its input to.
    glUniform1i(getUniLoc(l->context, l->program, "image", __FILE__, __LINE__), 0);
}

// Gives fixed text for the message in makeOutput; a status without a case becomes "Unknown error".
const char *framebufferStatusName(GLenum status) {
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED_EXT";
    default: return "Unknown error";
    }
}

// A new size x size output texture and a framebuffer drawing into it, left bound.
void makeOutput(DeinterlacerLocals *l, int32_t height, GLsizei size) {
    say("deinterlacerPlugin: create FBO");
    // Both fields record the input height, not the size of the texture, because render compares
    // them with the next input height. For a height of 1080 they hold 1080 while the texture is
    // 864 x 864.
    l->outputWidth = l->outputHeight = height;
    // The old pair goes before new names are generated, otherwise each change of input height
    // would leak a texture and a framebuffer.
    if (l->outputTexture) glDeleteTextures(1, &l->outputTexture);
    if (l->framebuffer) glDeleteFramebuffers(1, &l->framebuffer);
    glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    glGenTextures(1, &l->outputTexture);
    glBindTexture(GL_TEXTURE_2D, l->outputTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The default filter expects mipmaps, and with level 0 alone the texture would be incomplete.
    // Render sets the filter again once it knows whether mipmaps are made.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Null data only reserves the storage; the draw that follows fills the whole square.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &l->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, l->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, l->outputTexture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("deinterlacerPlugin: FBO error: %s\n", framebufferStatusName(status));
        std::fflush(stdout);
    }
}

// Draws the input texture through the field shader into the output texture.
void drawInto(DeinterlacerLocals *l, GLuint input, GLsizei size) {
    // The attribute stacks put the host's viewport, enables, colour mask and texture bindings back
    // at the end. They cover neither the matrices nor the program nor the framebuffer, which are
    // therefore handled separately here and in render.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one pixel of the output, so the quad from 0 to size below covers the viewport
    // exactly.
    glOrtho(0, size, 0, size, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, size, size);

    glEnable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(l->anisotropy));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Host state that could reject or blend pixels is switched off, and all colour channels are
    // opened, so that the quad replaces the old picture completely.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // With nearest filtering each of the shader's two lookups returns a single texel; linear
    // filtering could mix neighbouring rows into it before the shader averages.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The even field is drawn with an offset of 0.25, the other with 0.75. With the shader off,
    // the quad is drawn by the fixed pipeline instead.
    if (l->useShader) setFieldUniforms(l, l->evenField ? 0.25f : 0.75f, float(size));
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, float(l->lodBias));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // White leaves the colour unchanged, since the shader multiplies by it.
    glColor4f(1, 1, 1, 1);
    glEnable(GL_POLYGON_SMOOTH);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);

    // the input's first row at the top of the output
    const float s = float(size);
    // Texture row 0 meets the upper edge: texture corner (0, 0) goes to (0, s) and (0, 1) to (0,
    // 0).
    glBegin(GL_QUADS);
    glTexCoord2f(1, 0);
    glVertex2f(s, s);
    glTexCoord2f(0, 0);
    glVertex2f(0, s);
    glTexCoord2f(0, 1);
    glVertex2f(0, 0);
    glTexCoord2f(1, 1);
    glVertex2f(s, 0);
    glEnd();

    glBindTexture(GL_TEXTURE_2D, 0);
    glFlush();
    // Each matrix is popped in its own mode. The attributes follow afterwards because they also
    // restore the matrix mode, which these calls change.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    // The program is not part of the attribute stacks, so it is taken out of use by hand. This
    // leaves no program active, whichever one the host had before.
    if (l->useShader) glUseProgram(0);
}

} // namespace

extern "C" {

// Gives a new instance its starting settings: mipmaps on, even field, shader on, anisotropy 1.
// Everything else begins at zero, including the context and the GL names, and zero is what the
// other functions take to mean "not made yet".
ZUVErr ZUVDeinterlacerPrv_setupInstance(DeinterlacerLocals *l) {
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    *l = DeinterlacerLocals{};
    l->mipmapping = 1;
    l->evenField = 1;
    l->useShader = 1;
    l->anisotropy = 1;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVDeinterlacerPrv_freeInstance(DeinterlacerLocals *l) {
    // Without a context no GL object was made, so there is nothing to delete and the answer is
    // still success.
    if (!l || !l->context) return ZUVPLUGIN_NOERR;
    zuv::GLContext::Lock lock(*l->context);
    if (l->outputTexture) glDeleteTextures(1, &l->outputTexture);
    if (l->framebuffer) glDeleteFramebuffers(1, &l->framebuffer);
    if (l->program) glDeleteProgram(l->program);
    // Cleared names make a second call delete nothing and let a later render build everything
    // again.
    l->outputTexture = l->framebuffer = l->program = 0;
    l->outputWidth = l->outputHeight = 0;
    return ZUVPLUGIN_NOERR;
}

// Every frame is drawn at the size the output texture was made with
// (0.8 x the input height, square): viewport, projection and the field
// shader's row count alike.
ZUVErr ZUVDeinterlacerPrv_render(DeinterlacerLocals *l, ZUVPlugInParams *params) {
    // This is a copy of the record; the result reaches the host only through writeParam at the
    // end.
    auto p = readParam<DeinterlacerRenderParams>(params, 0);
    if (!p.m_context) {
        say("cgl_ctx == NULL");
        return ZUVPLUGIN_NO_OPENGL_CONTEXT_ERR;
    }
    // Done before the input is checked, so even a call without a usable texture sets the context
    // that activate and deactivate use later.
    useContext(l, p.m_context);
    // GL uses 0 for "no texture". This and a height of 0 or less are answered with success, and
    // m_textureOut keeps what the host had put there.
    if (p.m_textureIn == 0) {
        say("deinterlacerPlugin: no input texture");
        return ZUVPLUGIN_NOERR;
    }
    if (p.m_height <= 0) {
        say("deinterlacerPlugin: input texture dimension error");
        return ZUVPLUGIN_NOERR;
    }
    // Held until the function returns, so that all GL work of the frame, including the error
    // check, is done under one lock.
    zuv::GLContext::Lock lock(*l->context);
    buildProgramIfNeeded(l);
    // Four fifths of the input height: 1080 gives 864 and 720 gives 576. The product is formed in
    // 64 bits because heights above 536870911 times 4 would overflow an int32_t.
    const GLsizei size = GLsizei(int64_t(p.m_height) * 4 / 5);
    GLint savedFramebuffer = 0;
    // The host may be drawing into a framebuffer of its own; its binding is put back right after
    // the draw.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    // The output is reused while the input height stays the same, so a steady stream keeps one
    // texture name. Another height makes a new pair, and the name returned earlier is then no
    // longer valid. Either branch leaves the framebuffer bound for drawInto.
    if (l->outputWidth == p.m_height && l->outputHeight == p.m_height && l->framebuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, l->framebuffer);
    else
        makeOutput(l, p.m_height, size);

    drawInto(l, GLuint(p.m_textureIn), size);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));

    glBindTexture(GL_TEXTURE_2D, l->outputTexture);
    if (l->mipmapping) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        // Needed after every frame, since only level 0 was drawn and the smaller levels would
        // still show the frame before.
        glGenerateMipmap(GL_TEXTURE_2D);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    // GL keeps errors until they are asked for, so an error left over from calls before this one
    // is reported here too.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        std::printf("deinterlacerPlugin: OpenGL error %04X\n", unsigned(error));
        std::fflush(stdout);
        // More than one error can be pending; the rest are cleared so that the next frame does not
        // report them again.
        while (glGetError() != GL_NO_ERROR) {
        }
        return ZUVPLUGIN_UNKNOWN_ERR;
    }
    // The instance still owns this texture: the host may sample it but must not delete it, and the
    // next frame of the same height draws over it. The record goes back whole, with only this
    // field changed.
    p.m_textureOut = int32_t(l->outputTexture);
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

// Prepares the shader for geometry the host draws itself, so unlike drawInto it saves no state.
// The context must have been set by an earlier 'sgInit' or render, and deactivate ends the
// section.
ZUVErr ZUVDeinterlacerPrv_activateShader(DeinterlacerLocals *l, ZUVPlugInParams *params) {
    if (!l->context) {
        say("cgl_ctx == NULL");
        return ZUVPLUGIN_NO_OPENGL_CONTEXT_ERR;
    }
    const auto p = readParam<DeinterlacerActivateParams>(params, 0);
    zuv::GLContext::Lock lock(*l->context);
    buildProgramIfNeeded(l);
    // This applies to whichever texture is bound at the time of the call, so the host has to bind
    // its input before activating.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(l->anisotropy));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Both values come from the call: field 0 gives 0.75, any other 0.25, and the stored evenField
    // plays no part. The height is used as given, without the four fifths of render.
    if (l->useShader) setFieldUniforms(l, p.m_field == 0 ? 0.75f : 0.25f, float(p.m_height));
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, float(l->lodBias));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return ZUVPLUGIN_NOERR;
}

// Ends the section activate began by leaving no program in use. Texture settings made by activate
// are not undone.
ZUVErr ZUVDeinterlacerPrv_deactivateShader(DeinterlacerLocals *l) {
    if (!l->context) {
        say("cgl_ctx == NULL");
        return ZUVPLUGIN_NO_OPENGL_CONTEXT_ERR;
    }
    zuv::GLContext::Lock lock(*l->context);
    if (l->useShader) glUseProgram(0);
    return ZUVPLUGIN_NOERR;
}

} // extern "C"

namespace {

// The number after each size is 0 for what the host supplies and 1 for m_textureOut, the one field
// render fills in.
ZUVPlugInParamDesc renderParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'o', 'n', 't'), "m_context", kZUVPlugInVarUser, 8, 0, "OpenGL context"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'r', 'a', 'm'), "m_textureIn", kZUVPlugInVarInt32, 4, 0, "texture in"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'i', 'e', 'l'), "m_width", kZUVPlugInVarInt32, 4, 0, "texture width"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'e', 'x', 't'), "m_height", kZUVPlugInVarInt32, 4, 0, "texture height"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'e', 'x', 't'), "m_textureOut", kZUVPlugInVarInt32, 4, 1, "texture out"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc doShaderParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'o', 's', 'h'), "m_bDoShader", kZUVPlugInVarInt32, 4, 0, "switch for shader"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc mipMappingParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('m', 'i', 'm', 'a'), "m_bDoMipMapping", kZUVPlugInVarInt32, 4, 0,
                    "switch for mipmapping"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc fieldOrderParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'i', 'l', 'd'), "m_fieldOrder", kZUVPlugInVarInt32, 4, 0,
                    "choose fieldorder even/odd"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc anisotropyParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('a', 'i', 's', 'o'), "m_anisotropy", kZUVPlugInVarInt32, 4, 0, "anisotropy settings"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc lodBiasParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('l', 'o', 'd', 'b'), "m_LODbias", kZUVPlugInVarInt32, 4, 0, "LOD bias"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc sgInitParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'o', 'n', 't'), "m_context", kZUVPlugInVarUser, 8, 0, "OpenGL context"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc activateParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('h', 'i', 'g', 'h'), "m_height", kZUVPlugInVarInt32, 4, 0,
                    "texture (for shader uniform)"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'i', 'e', 'l'), "m_field", kZUVPlugInVarInt32, 4, 0, "current field"),
    ZUVPLUGIN_PARAMS_END,
};
// The block carries one int32_t that the code does not read.
ZUVPlugInParamDesc deactivateParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'a', 'd', ' '), "m_pad", kZUVPlugInVarInt32, 4, 0, "padding"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc fieldOffsetParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'o', 'f', 'f'), "m_fieldOffset", kZUVPlugInVarFloat, 4, 0, "field offset"),
    ZUVPLUGIN_PARAMS_END,
};

// The answers to the bundle's own selectors on an instance.
ZUVErr answer(DeinterlacerLocals *l, uint32_t selector, ZUVPlugInParams *params) {
    // Reads the single int32_t at the start of the block. It runs only in the cases that call it,
    // since other selectors carry a pointer, a float or a larger record there.
    const auto value = [&] { return readParam<int32_t>(params, 0); };
    switch (selector) {
    // Only render passes its own status on; the other selectors end in ZUVPLUGIN_NOERR below.
    case kDeinterlacerRender: return ZUVDeinterlacerPrv_render(l, params);
    case kDeinterlacerActivate: ZUVDeinterlacerPrv_activateShader(l, params); break;
    case kDeinterlacerDeactivate: ZUVDeinterlacerPrv_deactivateShader(l); break;
    case kDeinterlacerSGInit: useContext(l, readParam<DeinterlacerSGInitParams>(params, 0).m_context); break;
    // Switches are reduced to 0 or 1, so any nonzero number from the host means on. The settings
    // take effect at the next draw or activation and make no GL call here.
    case kDeinterlacerDoShader: l->useShader = value() != 0; break;
    case kDeinterlacerMipMapping: l->mipmapping = value() != 0; break;
    // Here 0 selects the even field, so the host's 0 is stored as 1 and render then uses the
    // offset 0.25.
    case kDeinterlacerFieldOrder: l->evenField = value() == 0; break;
    case kDeinterlacerAnisotropy: l->anisotropy = value(); break;
    case kDeinterlacerLODBias: l->lodBias = value(); break;
    case kDeinterlacerFieldOffset: l->fieldOffset = readParam<float>(params, 0); break;
    }
    return ZUVPLUGIN_NOERR;
}

// Guards answer and the functions it calls, which use the locals without testing them for null,
// setup and release aside.
ZUVErr answerOwn(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    DeinterlacerLocals *l = localsOf(entry);
    return l ? answer(l, selector, params) : ZUVPLUGIN_PARAM_ERR;
}

// Only setup and release have routes; the bundle's own selectors are handled by answerOwn, which
// is passed to dispatch beside this table.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onLocals<DeinterlacerLocals, ZUVDeinterlacerPrv_setupInstance>},
    {kZUVPlugInSelectorFreeInstance, onLocals<DeinterlacerLocals, ZUVDeinterlacerPrv_freeInstance>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('O', 'G', 'L', ' '),
    ZUV_FOURCC('D', 'I', 'T', 'F'),
    0,
    4,
    sizeof(DeinterlacerLocals),
    {0},
    "Deinterlacer",
    "use certain filter settings for 'deinterlacing'",
    nullptr,
};

// The type in each row has to match what answer reads for that selector: a plain int32_t for the
// switches, a float for fieldOffset, a record where there are several fields. A new selector needs
// a row here and a case in answer.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kDeinterlacerRender, "render", renderParams, DeinterlacerRenderParams, "render"),
    ZUVPLUGIN_ROW(kDeinterlacerDoShader, "doShader", doShaderParams, int32_t, "doShader"),
    ZUVPLUGIN_ROW(kDeinterlacerMipMapping, "mipMapping", mipMappingParams, int32_t, "mipMapping"),
    ZUVPLUGIN_ROW(kDeinterlacerFieldOrder, "fieldOrder", fieldOrderParams, int32_t, "fieldOrder"),
    ZUVPLUGIN_ROW(kDeinterlacerAnisotropy, "anisotropy", anisotropyParams, int32_t, "anisotropy"),
    ZUVPLUGIN_ROW(kDeinterlacerLODBias, "LODbias", lodBiasParams, int32_t, "LODbias"),
    ZUVPLUGIN_ROW(kDeinterlacerSGInit, "sgInit", sgInitParams, DeinterlacerSGInitParams, "SG init"),
    ZUVPLUGIN_ROW(kDeinterlacerActivate, "activate", activateParams, DeinterlacerActivateParams,
                  "activate shader"),
    ZUVPLUGIN_ROW(kDeinterlacerDeactivate, "deactivate", deactivateParams, int32_t, "deactivate shader"),
    ZUVPLUGIN_ROW(kDeinterlacerFieldOffset, "fieldOffset", fieldOffsetParams, float, "field offset"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, answerOwn, entry, selector, params);
}

} // extern "C"
