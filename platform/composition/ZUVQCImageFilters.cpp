/*
 * Runs one GLSL filter at a time over an image on the GPU, and lists compositions, both built in
 * memory and read from disk, by name or protocol. On execution the patch copies its input into a
 * 2D texture, runs its shader from texture to texture and hands out the last texture as an image.
 * Program, textures and framebuffer are kept between frames, and the textures are remade when the
 * input's size changes. The in-memory compositions have the same dictionary form as the files, so
 * both go through one protocol check. Their filter names and input keys must match those the
 * patch's constructor knows.
 */
#include "platform/composition/ZUVQCImageFilters.h"

#include "platform/composition/ZUVCompositionSpace.h"
#include "platform/base/ZUVFolders.h"
#include "platform/gl/ZUVGLShaderText.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/composition/ZUVQCComposition.h"
#include "platform/base/ZUVSystemLog.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

namespace zuv {
namespace {

// None stands for an unknown filter name and, later, for a shader that did not build; in both
// cases the patch puts out a null image.
enum class Filter { None, GaussianBlur, ColorControls, Monochrome };

// The match is exact: "GaussianBlur" is a filter, while the composition's display name "Gaussian
// Blur" gives None.
Filter filterNamed(const std::string &name) {
    if (name == "GaussianBlur") return Filter::GaussianBlur;
    if (name == "ColorControls") return Filter::ColorControls;
    if (name == "Monochrome") return Filter::Monochrome;
    return Filter::None;
}

// Blurs along one direction, so it is run twice: at radius 10 that takes 21 samples per pass
// instead of 441 in one. Dividing by the summed weights keeps a flat area unchanged although the
// curve is cut off at halfWidth. With sigma 5 the outermost of the 21 samples still weighs
// exp(-100 / 50), about 0.135.
const char *const kBlurShader = R"(#version 150 compatibility
uniform sampler2D image;
uniform vec2 texelStep;
uniform int halfWidth;
uniform float sigma;
void main()
{
    vec2 at = gl_TexCoord[0].st;
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -halfWidth; i <= halfWidth; ++i) {
        float weight = exp(-float(i * i) / (2.0 * sigma * sigma));
        sum += weight * texture(image, at + float(i) * texelStep);
        total += weight;
    }
    gl_FragColor = sum / total;
}
)";

// Saturation 1, brightness 0 and contrast 1 leave the picture as it is. Contrast scales the
// distance from 0.5, so 0.7 at contrast 2 becomes 0.9. Brightness is added before that and is
// scaled too: 0.1 at contrast 2 shifts the result by 0.2.
const char *const kColorControlsShader = R"(#version 150 compatibility
uniform sampler2D image;
uniform float saturation;
uniform float brightness;
uniform float contrast;
void main()
{
    vec4 color = texture(image, gl_TexCoord[0].st);
    float luma = dot(color.rgb, vec3(0.2125, 0.7154, 0.0721));
    vec3 rgb = mix(vec3(luma), color.rgb, saturation) + brightness;
    rgb = (rgb - 0.5) * contrast + 0.5;
    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), color.a);
}
)";

// The luma weights add up to 1, so at full intensity white turns into exactly the tint, by default
// 0.6, 0.45, 0.3. Intensity 0 keeps the colour, and alpha comes from the image, not from the tint.
const char *const kMonochromeShader = R"(#version 150 compatibility
uniform sampler2D image;
uniform vec4 tint;
uniform float intensity;
void main()
{
    vec4 color = texture(image, gl_TexCoord[0].st);
    float luma = dot(color.rgb, vec3(0.2125, 0.7154, 0.0721));
    gl_FragColor = vec4(mix(color.rgb, luma * tint.rgb, clamp(intensity, 0.0, 1.0)), color.a);
}
)";

// A quad over the whole viewport with texture coordinates 0 ... 1.
void drawFullQuad() {
    // The corners are given in clip space, so they fill the viewport only while the projection and
    // modelview matrices are identity, which execute arranges before the first call.
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2d(-1, -1);
    glTexCoord2d(1, 0);
    glVertex2d(1, -1);
    glTexCoord2d(1, 1);
    glVertex2d(1, 1);
    glTexCoord2d(0, 1);
    glVertex2d(-1, 1);
    glEnd();
}

// GL objects are made on the first execution with an input, as the constructor has no context to
// make them in. From then on the patch holds the context, so that it still exists when the objects
// are deleted.
class ImageFilterPatch : public QCPatch {
  public:
    ImageFilterPatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        setModes(QCExecutionMode::Processor, timeMode());
        // The constructor's parameter hides the method of the same name, hence the explicit this.
        // A state without a filter name ends up as Filter::None, which still gets its image ports
        // but no parameters.
        const Value *filterName = this->state().find("filterName");
        filter_ = filterNamed(filterName ? filterName->toString() : std::string());
        image_ = &addInput("inputImage", QCPortType::Image);
        // The defaults of the colour controls are neutral, whereas the blur and the tint take
        // effect at once. The keys are the ones ownCompositions publishes, so a renamed port has
        // to be renamed there too.
        switch (filter_) {
        case Filter::GaussianBlur: a_ = &addInput("inputRadius", QCPortType::Number, Value(10.0)); break;
        case Filter::ColorControls:
            a_ = &addInput("inputSaturation", QCPortType::Number, Value(1.0));
            b_ = &addInput("inputBrightness", QCPortType::Number, Value(0.0));
            c_ = &addInput("inputContrast", QCPortType::Number, Value(1.0));
            break;
        case Filter::Monochrome:
            a_ = &addInput("inputColor", QCPortType::Color,
                           Value(Value::Dictionary{{"red", Value(0.6)}, {"green", Value(0.45)}, {"blue", Value(0.3)}, {"alpha", Value(1.0)}}));
            b_ = &addInput("inputIntensity", QCPortType::Number, Value(1.0));
            break;
        case Filter::None: break;
        }
        output_ = &addOutput("outputImage", QCPortType::Image);
    }
    ~ImageFilterPatch() override { release(); }
    bool usesGL() const override { return true; }

  protected:
    // Returns true even when there is nothing to show: a null image is a valid result and clears
    // what an earlier frame put out.
    bool execute(double) override {
        const QCImage::Ptr &input = image_->image();
        GLContext *context = glContext();
        // The order of the tests matters, because prepare uses both the input and the context and
        // takes Monochrome for granted once the other two shaders are ruled out.
        if (!input || !context || filter_ == Filter::None || !prepare(*context, input->pixelsWide(), input->pixelsHigh())) {
            output_->setImage(nullptr);
            return true;
        }
        // glPushAttrib covers neither the framebuffer binding nor the current program, so these
        // two are saved by hand. The matrices are not covered either and go onto their own stacks.
        GLint previousFramebuffer = 0, previousProgram = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
        glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glViewport(0, 0, width_, height_);
        // Blending would mix the result with what the texture held before, and a scissor box left
        // by the caller would cut off part of it.
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        glColor4f(1, 1, 1, 1);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        // The input, whatever its target and orientation, into a 2D texture.
        glUseProgram(0);
        target(textures_[0]);
        // A failed bind does not return here, since the saved GL state has to be put back first.
        // The passes then run on whatever the texture holds, and the output is set to null after
        // the restore.
        const bool bound = input->bindTexture(*context);
        if (bound) {
            // The copy runs without a program, and GL_REPLACE makes the fixed pipeline take the
            // texel alone, without the current colour.
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            drawFullQuad();
            input->unbindTexture();
        }
        glUseProgram(program_);
        // The sampler reads unit 0 and pass binds to the active unit, so the two must agree.
        // Uniforms go to the program in use, which is why it is selected first.
        glActiveTexture(GL_TEXTURE0);
        glUniform1i(glGetUniformLocation(program_, "image"), 0);
        switch (filter_) {
        case Filter::GaussianBlur: {
            // Radius 10 gives halfWidth 10 and sigma 5; radius 2.5 gives 3 and 1.25. At radius 0
            // only the centre sample is left, with weight 1, and the lower limit on sigma keeps
            // its exponent from becoming 0 / 0. The upper limit holds a pass to 201 samples per
            // pixel.
            const double radius = std::clamp(a_->value().toReal(), 0.0, 100.0);
            const float sigma = float(std::max(radius / 2, 0.01));
            glUniform1i(glGetUniformLocation(program_, "halfWidth"), int(std::ceil(radius)));
            glUniform1f(glGetUniformLocation(program_, "sigma"), sigma);
            // One texel in texture coordinates, first across, then down. The middle texture is
            // needed because a pass must not read the texture it draws into.
            glUniform2f(glGetUniformLocation(program_, "texelStep"), 1.0f / float(width_), 0);
            pass(textures_[0], textures_[1]);
            glUniform2f(glGetUniformLocation(program_, "texelStep"), 0, 1.0f / float(height_));
            pass(textures_[1], textures_[2]);
            break;
        }
        case Filter::ColorControls:
            glUniform1f(glGetUniformLocation(program_, "saturation"), float(a_->value().toReal()));
            glUniform1f(glGetUniformLocation(program_, "brightness"), float(b_->value().toReal()));
            glUniform1f(glGetUniformLocation(program_, "contrast"), float(c_->value().toReal()));
            // A single pass skips the middle texture and draws straight into the third, as that is
            // the one result_ wraps.
            pass(textures_[0], textures_[2]);
            break;
        case Filter::Monochrome: {
            // A component that is missing or not a number counts as 0, so an incomplete colour
            // darkens the tint instead of failing.
            auto component = [&](const char *key) {
                const Value *value = a_->value().find(key);
                return value && value->isNumber() ? float(value->toReal()) : 0.0f;
            };
            glUniform4f(glGetUniformLocation(program_, "tint"), component("red"), component("green"), component("blue"), 1);
            glUniform1f(glGetUniformLocation(program_, "intensity"), float(b_->value().toReal()));
            pass(textures_[0], textures_[2]);
            break;
        }
        case Filter::None: break;
        }
        // From here on the caller's state is put back. The attributes come last because they also
        // restore the matrix mode, which the two matrix pops change, along with the viewport and
        // the active texture unit.
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(GLuint(previousProgram));
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
        if (!bound) {
            output_->setImage(nullptr);
            return true;
        }
        // The same image object is handed out on each execution with new texels, so it has to be
        // told of the change before it reaches the port.
        result_->textureChanged();
        output_->setImage(result_);
        return true;
    }

  private:
    // Acts on the bound framebuffer, so framebuffer_ must be bound already.
    void target(GLuint texture) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    // The program and its uniforms must be set before the call, and the two textures must differ.
    void pass(GLuint from, GLuint to) {
        target(to);
        glBindTexture(GL_TEXTURE_2D, from);
        drawFullQuad();
    }

    // The program and three textures of the size (input copy, between passes, result).
    bool prepare(GLContext &context, int32_t width, int32_t height) {
        // The program does not depend on the size, so it is built once and outlives any change of
        // the textures.
        if (!program_) {
            const char *fragment = filter_ == Filter::GaussianBlur    ? kBlurShader
                                   : filter_ == Filter::ColorControls ? kColorControlsShader
                                                                      : kMonochromeShader;
            context_ = context.shared_from_this();
            std::string log;
            program_ = buildGLSLProgram(kGLSLTexturedQuadVertexShader, fragment, &log);
            if (!program_) {
                systemlog::log(3, "QCComposition", "The filter of " + key() + " does not build: " + log);
                // With the filter set to None, execute stops before it gets here again, so a
                // broken shader is logged once and not on each frame.
                filter_ = Filter::None;
                return false;
            }
        }
        if (framebuffer_ && width == width_ && height == height_) return true;
        // An input that is too large leaves the existing textures alone, so a later one of the
        // former size can use them at once.
        if (width > context.maxTextureSize() || height > context.maxTextureSize()) return false;
        releaseTextures();
        context_ = context.shared_from_this();
        GLint previous = 0;
        // execute calls this before it pushes the attributes, so the texture binding has to be
        // saved and restored here.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glGenTextures(3, textures_);
        for (GLuint texture : textures_) {
            glBindTexture(GL_TEXTURE_2D, texture);
            // Each pass maps texel to texel and the blur steps by whole texels, so no
            // interpolation is needed. GL's default minifying filter expects mipmaps and would
            // leave these textures incomplete. Clamping makes blur samples beyond the border
            // repeat the edge texel instead of wrapping to the opposite side.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        }
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        glGenFramebuffers(1, &framebuffer_);
        width_ = width;
        height_ = height;
        // The image wraps the third texture without a release function, since the patch deletes
        // the texture itself.
        result_ = QCImage::withTexture({textures_[2], GL_TEXTURE_2D, false, width, height, 0}, width, height);
        return result_ != nullptr;
    }
    // Needs the context to be current. The image goes before the texture it wraps, and the zeroed
    // names and size make the next prepare build everything anew.
    void releaseTextures() {
        result_.reset();
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        // The three names are generated together, so the first one tells for all.
        if (textures_[0]) glDeleteTextures(3, textures_);
        framebuffer_ = 0;
        textures_[0] = textures_[1] = textures_[2] = 0;
        width_ = height_ = 0;
    }
    void release() {
        // Without a context nothing was ever made, so there is nothing to delete. Otherwise the
        // lock is taken here, because the destructor may run outside any rendering.
        if (!context_) return;
        GLContext::Lock lock(*context_);
        releaseTextures();
        if (program_) glDeleteProgram(program_);
        program_ = 0;
    }

    Filter filter_;
    // The parameter ports, in the order they were added: a_ is the radius, saturation or colour,
    // b_ the brightness or intensity, c_ the contrast. Those a filter does not have stay null.
    QCPort *image_, *output_, *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
    std::shared_ptr<GLContext> context_;
    GLuint program_ = 0, framebuffer_ = 0, textures_[3] = {0, 0, 0};
    int32_t width_ = 0, height_ = 0;
    QCImage::Ptr result_;
};

// ---- the runtime's own compositions ---------------------------------------------------------

using D = Value::Dictionary;
using A = Value::Array;

// A node for image values; the links and published ports below address it by the port names
// "input" and "output". Its key and class are what protocolsOf looks for.
Value splitter(const char *key) {
    return Value(D{{"key", Value(key)}, {"class", Value("QCSplitter")}, {"state", Value(D{{"portClass", Value("QCGLImagePort")}})}});
}

// Both ends are given by node key, so the keys must occur in the node list of the same state.
Value link(const char *from, const char *fromPort, const char *to, const char *toPort) {
    return Value(D{{"sourceNode", Value(from)}, {"sourcePort", Value(fromPort)}, {"destinationNode", Value(to)}, {"destinationPort", Value(toPort)}});
}

// The first key is the name seen from outside, while node and port say where it leads. For
// "inputImage" they are "_protocolInput_Image" and "input".
Value publish(const std::string &key, const char *node, const std::string &port) {
    return Value(D{{"key", Value(key)}, {"node", Value(node)}, {"port", Value(port)}});
}

// An image-filter composition around one filter patch, publishing its parameters.
Value filterComposition(const char *name, const char *filterName, std::vector<std::string> parameters) {
    // The image passes through a splitter on either side of the filter, as the protocol asks. The
    // parameters are published straight from the filter node under their own names.
    A inputs{publish("inputImage", "_protocolInput_Image", "input")};
    for (const std::string &parameter : parameters) inputs.push_back(publish(parameter, "Filter", parameter));
    const Value filter(D{{"key", Value("Filter")}, {"class", Value("QCImageFilter")}, {"state", Value(D{{"filterName", Value(filterName)}})}});
    const Value state(D{{"nodes", Value(A{splitter("_protocolInput_Image"), filter, splitter("_protocolOutput_Image")})},
                        {"connections", Value(D{{"connection_1", link("_protocolInput_Image", "output", "Filter", "inputImage")},
                                                {"connection_2", link("Filter", "outputImage", "_protocolOutput_Image", "input")}})},
                        {"publishedInputPorts", Value(std::move(inputs))},
                        {"publishedOutputPorts", Value(A{publish("outputImage", "_protocolOutput_Image", "output")})}});
    return Value(D{{"name", Value(name)}, {"rootPatch", Value(D{{"class", Value("QCPatch")}, {"state", state}})}});
}

std::vector<QCRepositoryComposition> ownCompositions() {
    std::vector<QCRepositoryComposition> own;
    // The loop takes each dictionary by value because the elements of an initializer list are
    // const and could not be moved from. Name and protocols are read before the dictionary is
    // moved into the entry.
    for (Value dictionary : {filterComposition("Gaussian Blur", "GaussianBlur", {"inputRadius"}),
                             filterComposition("Color Controls", "ColorControls", {"inputSaturation", "inputBrightness", "inputContrast"}),
                             filterComposition("Monochrome", "Monochrome", {"inputColor", "inputIntensity"})}) {
        QCRepositoryComposition entry;
        entry.name = dictionary.find("name")->toString();
        entry.protocols = QCCompositionRepository::protocolsOf(dictionary);
        entry.dictionary = std::move(dictionary);
        own.push_back(std::move(entry));
    }
    return own;
}

// The published port of the root whose key is given: the key of the node it publishes.
std::string publishedNode(const Value &rootState, const char *list, const char *key) {
    // The first complete entry with the key wins. A missing list, one that is not an array, or no
    // match gives an empty string, which equals neither protocol key.
    const Value *published = rootState.find(list);
    if (const Value::Array *entries = published ? published->array() : nullptr)
        for (const Value &entry : *entries) {
            const Value *name = entry.find("key");
            const Value *node = entry.find("node");
            if (name && node && name->toString() == key) return node->toString();
        }
    return {};
}

// Key and class must both fit, so a node of another class that merely carries the protocol's key
// does not count.
bool hasSplitter(const Value &rootState, const std::string &key) {
    const Value *nodes = rootState.find("nodes");
    if (const Value::Array *entries = nodes ? nodes->array() : nullptr)
        for (const Value &node : *entries) {
            const Value *nodeKey = node.find("key");
            const Value *className = node.find("class");
            if (nodeKey && className && nodeKey->toString() == key && className->toString() == "QCSplitter") return true;
        }
    return false;
}

} // namespace

// Looks only at the published ports and the two splitters; how the nodes between them are
// connected plays no part. A dictionary without a root state follows no protocol.
std::vector<std::string> QCCompositionRepository::protocolsOf(const Value &dictionary) {
    const Value *root = dictionary.find("rootPatch");
    const Value *state = root ? root->find("state") : nullptr;
    if (!state || !state->isDictionary()) return {};
    const std::string in = publishedNode(*state, "publishedInputPorts", "inputImage");
    const std::string out = publishedNode(*state, "publishedOutputPorts", "outputImage");
    if (in == "_protocolInput_Image" && out == "_protocolOutput_Image" && hasSplitter(*state, in) && hasSplitter(*state, out))
        return {kQCImageFilterProtocol};
    return {};
}

// Builds the list anew and reads the folders on each call, so added or removed files show up
// without any refresh.
std::vector<QCRepositoryComposition> QCCompositionRepository::allCompositions() {
    std::vector<QCRepositoryComposition> found = ownCompositions();
    std::set<std::string> names;
    for (const auto &entry : found) names.insert(entry.name);
    for (const std::string &folder : {folders::mapLibraryPath("~/Library/Compositions"), folders::mapLibraryPath("/Library/Compositions")}) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        // With an error code, a folder that is missing or cannot be opened gives an empty range
        // instead of an exception.
        for (const auto &item : std::filesystem::directory_iterator(folder, error))
            if (item.path().extension() == ".qtz" && item.is_regular_file(error)) files.push_back(item.path());
        // Directory order is unspecified; sorting makes the listing the same from call to call.
        std::sort(files.begin(), files.end());
        for (const auto &file : files) {
            QCRepositoryComposition entry;
            entry.name = file.stem().string();
            // A file called "Monochrome.qtz" is passed over here without being read, as the
            // runtime's own composition has taken the name.
            if (names.count(entry.name)) continue;
            std::optional<Value> dictionary = readPropertyListFile(file.string());
            if (!dictionary || !dictionary->find("rootPatch")) continue;
            entry.path = file.string();
            entry.protocols = protocolsOf(*dictionary);
            entry.dictionary = std::move(*dictionary);
            // The name is taken only once the file has proved readable, so a broken file in the
            // user's folder does not hide a good one of the same name in the system folder.
            names.insert(entry.name);
            found.push_back(std::move(entry));
        }
    }
    return found;
}

std::vector<QCRepositoryComposition> QCCompositionRepository::compositionsWithProtocol(const std::string &protocol) {
    std::vector<QCRepositoryComposition> all = allCompositions();
    // Removes in place, so the order of allCompositions is kept.
    std::erase_if(all, [&](const QCRepositoryComposition &entry) {
        return std::find(entry.protocols.begin(), entry.protocols.end(), protocol) == entry.protocols.end();
    });
    return all;
}

std::optional<QCRepositoryComposition> QCCompositionRepository::compositionWithName(const std::string &name) {
    // The temporary list lives until the loop ends, so the entry can be moved out of it. Each
    // lookup costs a full scan of the folders.
    for (auto &entry : allCompositions())
        if (entry.name == name) return std::move(entry);
    return std::nullopt;
}

void registerImageFilterPatch(QCPatchRegistry &registry) {
    // The class name is the one filterComposition writes into its filter node; the two have to
    // stay the same.
    registry.registerClass({"QCImageFilter", "Image Filter", QCExecutionMode::Processor, QCTimeMode::None,
                            [](const Value &state) -> std::unique_ptr<QCPatch> {
                                return std::make_unique<ImageFilterPatch>("QCImageFilter", state);
                            }});
}

} // namespace zuv
