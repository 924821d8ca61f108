#include "platform/gl/videorenderer/ZUVCendroVideoRenderer.h"

#include "platform/base/ZUVSystemLog.h"
#include "platform/gl/ZUVGL2vuy.h"
#include "platform/gl/ZUVGLShaderText.h"
#include "platform/base/ZUVStringHelpers.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <vector>

extern "C" {
const unsigned char ZUVCendroVideoRendererVersionString[] = "@(#)PROGRAM:ZUVCendroVideoRenderer  PROJECT:ZUVCendroVideoRenderer-1.0\n";
const double ZUVCendroVideoRendererVersionNumber = 1.0;

const float _rec601Matrix[16] = {1.164f, 1.164f, 1.164f, 0.0f, 0.0f,   -0.392f, 2.017f, 0.0f,
                                 1.596f, -0.813f, 0.0f,  0.0f, 0.0f,   0.0f,    0.0f,   1.0f};
const float _rec709Matrix[16] = {1.164f, 1.164f, 1.164f, 0.0f, 0.0f,   -0.213f, 2.112f, 0.0f,
                                 1.793f, -0.533f, 0.0f,  0.0f, 0.0f,   0.0f,    0.0f,   1.0f};
}

namespace {

const char *const _vshader = zuv::kGLSLTexturedQuadVertexShader;

// The version line and the '2vuy' sampling function of the target come first
// (see fragmentShaderSource). The sampling step hands convertYUVToRGB the texel
// arrangement of a 4:2:2 texture: green Y', blue U, red V. The matrix is
// written into the program as a constant (one program per matrix): Mesa's
// software renderer draws a picture through a uniform matrix at twice the
// cost, with the same values.
const char *const _fshaderShared = R"(
uniform !SAMPLE! image;
const mat4 space = !SPACE!;

vec4 sampleImage(vec2 coordinate)
{
    vec3 ycc = zuvSample2vuy(image, coordinate);
    return vec4(ycc.z, ycc.x, ycc.y, 1.0);
}

vec4 convertYUVToRGB(vec4 texel)
{
    vec4 yuva = vec4(texel.g, texel.b, texel.r, texel.a) - vec4(0.0627, 0.5, 0.5, 0.0);
    return space * yuva;
}
)";

const char *const _fshader = R"(
void main()
{
    vec4 texel = sampleImage(gl_TexCoord[0].st);
    gl_FragColor = convertYUVToRGB(texel) * gl_Color;
}
)";

// y is read as a fraction of the texture height (rows of a rectangle texture
// are scaled to it and back), so that row r gives ty = (r + 0.5) / 2.
const char *const _fshaderInterlaced = R"(
uniform float field_offset;
uniform float texture_height_px;

void main()
{
    float rowUnit = !ROWUNIT!;
    float x = gl_TexCoord[0].s;
    vec2 rows = zuvFieldRows(gl_TexCoord[0].t / rowUnit, texture_height_px, field_offset) * rowUnit;
    vec4 texel = mix(sampleImage(vec2(x, rows.x)), sampleImage(vec2(x, rows.y)), 0.5);
    gl_FragColor = convertYUVToRGB(texel) * gl_Color;
}
)";

// Drawn pixel for pixel, each fragment's picture pixel is read as it is: the
// texel of its pair, the luma of its half, no filtering.
const char *const _fshaderExact = R"(
void main()
{
    ivec2 pixel = ivec2(floor(gl_TexCoord[0].st * !PIXELS!));
    vec4 pair = texelFetch(image, ivec2(pixel.x / 2, pixel.y)!LEVEL!);
    float luma = (pixel.x & 1) == 0 ? pair.g : pair.a;
    gl_FragColor = convertYUVToRGB(vec4(pair.b, luma, pair.r, 1.0)) * gl_Color;
}
)";

// The matrix as a GLSL mat4 constructor (column-major, as the arrays are);
// nine significant digits give back each float exactly.
std::string glslMatrix(const float (&matrix)[16]) {
    std::string text = "mat4(";
    for (int i = 0; i < 16; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.9g", i ? ", " : "", double(matrix[i]));
        text += number;
    }
    return text + ")";
}

const float (&matrixOfSpace(int space))[16] { return space == 1 ? _rec709Matrix : _rec601Matrix; }

} // namespace

std::shared_ptr<ZUVCendroVideoRenderer> ZUVCendroVideoRenderer::create() {
    return std::shared_ptr<ZUVCendroVideoRenderer>(new ZUVCendroVideoRenderer);
}

ZUVCendroVideoRenderer::~ZUVCendroVideoRenderer() = default;

std::string ZUVCendroVideoRenderer::fragmentShaderSource(const char *source, GLenum textureType) const {
    std::string text = source;
    const bool normalised = textureType == GL_TEXTURE_2D;
    zuv::replaceAll(text, "!SAMPLE!", normalised ? "sampler2D" : "sampler2DRect");
    zuv::replaceAll(text, "!TEXTURE!", normalised ? "texture2D" : "texture2DRect");
    zuv::replaceAll(text, "!ROWUNIT!", normalised ? "1.0" : "texture_height_px");
    // a 2D coordinate spans the picture, twice the texture's width
    zuv::replaceAll(text, "!PIXELS!", normalised ? "(vec2(textureSize(image, 0)) * vec2(2.0, 1.0))" : "1.0");
    zuv::replaceAll(text, "!LEVEL!", normalised ? ", 0" : "");
    return text;
}

void ZUVCendroVideoRenderer::enableFragmentPrograms(bool enable) {
    // the switch exists only where the context offers ARB fragment programs
    if (!fragmentProgramSwitch_) return;
    if (enable) glEnable(GL_FRAGMENT_PROGRAM_ARB);
    else glDisable(GL_FRAGMENT_PROGRAM_ARB);
}

bool ZUVCendroVideoRenderer::checkProgramStatus(GLuint object, bool isShader) {
    GLint status = 0;
    if (isShader) glGetShaderiv(object, GL_COMPILE_STATUS, &status);
    else glGetProgramiv(object, GL_LINK_STATUS, &status);
    if (status) return true;
    GLint length = 0;
    if (isShader) glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    std::vector<GLchar> log(size_t(length) + 1, 0);
    if (isShader) glGetShaderInfoLog(object, length, nullptr, log.data());
    else glGetProgramInfoLog(object, length, nullptr, log.data());
    zuv::systemlog::log(6, "VideoRenderer", std::string("Error ") + log.data());
    return false;
}

bool ZUVCendroVideoRenderer::createFragmentShader(GLuint *shader, const char *source, GLenum textureType, int space) {
    std::string sharedPart = fragmentShaderSource(_fshaderShared, textureType);
    zuv::replaceAll(sharedPart, "!SPACE!", glslMatrix(matrixOfSpace(space)));
    const std::string shared =
        zuv::kGLSLVersionLine + zuv::glsl2vuySampleFunction(textureType) + zuv::kGLSLFieldRowsFunction + sharedPart;
    const std::string own = fragmentShaderSource(source, textureType);
    const GLchar *texts[2] = {shared.c_str(), own.c_str()};
    GLuint object = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(object, 2, texts, nullptr);
    glCompileShader(object);
    if (!checkProgramStatus(object, true)) {
        glDeleteShader(object);
        return false;
    }
    *shader = object;
    return true;
}

bool ZUVCendroVideoRenderer::createProgram(GLuint *program, GLuint fragmentShader, GLuint vertexShader) {
    *program = glCreateProgram();
    glAttachShader(*program, fragmentShader);
    glAttachShader(*program, vertexShader);
    glLinkProgram(*program);
    const bool linked = checkProgramStatus(*program, false);
    glDetachShader(*program, fragmentShader);
    glDetachShader(*program, vertexShader);
    return linked;
}

bool ZUVCendroVideoRenderer::createWithContext(zuv::GLContext *context, GLenum textureType) {
    cgl_ctx_ = context;
    textureType_ = textureType;
    // Asked once: every draw switches fragment programs on and off.
    fragmentProgramSwitch_ = context && context->hasExtension("GL_ARB_fragment_program");
    enableFragmentPrograms(true);
    const char *const sources[kPrograms] = {_fshader, _fshaderInterlaced, _fshaderExact};
    GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vertex, 1, &_vshader, nullptr);
    glCompileShader(vertex);
    bool result = checkProgramStatus(vertex, true);
    for (int space = 0; space < kSpaces; ++space) {
        for (int i = 0; i < kPrograms && result; ++i) {
            GLuint fragment = 0;
            result = createFragmentShader(&fragment, sources[i], textureType, space) &&
                     createProgram(&programs_[space][i], fragment, vertex);
            if (fragment) glDeleteShader(fragment);
        }
        textureHeightLocs_[space] = glGetUniformLocation(programs_[space][1], "texture_height_px");
        fieldOffsetLocs_[space] = glGetUniformLocation(programs_[space][1], "field_offset");
    }
    glDeleteShader(vertex);
    for (int &space : programSpaces_) space = -1;
    enableFragmentPrograms(false);
    currentColorSpace_ = -1;
    return result;
}

void ZUVCendroVideoRenderer::beforeRenderWithMode(int mode, int textureHeight, int textureFormat) {
    if (unsigned(textureFormat) != zuv::kGLTextureFormat2vuy) return;
    const int index = mode == kModePixelForPixel ? 2 : mode == 0 ? 0 : 1;
    // A mode keeps the matrix it drew with last while the request names none.
    if (requestedColorSpace_ == 0 || requestedColorSpace_ == 1) programSpaces_[index] = requestedColorSpace_;
    const int space = std::max(programSpaces_[index], 0);
    enableFragmentPrograms(true);
    glUseProgram(programs_[space][index]);
    if (mode == 1 || mode == 2) {
        glUniform1f(fieldOffsetLocs_[space], mode == 1 ? 0.75f : 0.25f);
        glUniform1f(textureHeightLocs_[space], float(textureHeight));
    }
    currentColorSpace_ = space;
}

void ZUVCendroVideoRenderer::afterRender() {
    glUseProgram(0);
    enableFragmentPrograms(false);
}

void ZUVCendroVideoRenderer::cleanUp() {
    for (auto &programs : programs_)
        for (GLuint &program : programs) {
            if (program) glDeleteProgram(program);
            program = 0;
        }
}

void ZUVCendroVideoRenderer::setColorSpace(int colorSpace) { requestedColorSpace_ = colorSpace; }

void ZUVCendroVideoRenderer::guessColorSpaceFromAttributes(const zuv::Value &attributes) {
    const zuv::Value *width = attributes.find("textureWidth");
    const zuv::Value *height = attributes.find("textureHeight");
    if (!width || !height) return;
    requestedColorSpace_ = width->toInteger() >= 1280 && height->toInteger() >= 720 ? 1 : 0;
}
