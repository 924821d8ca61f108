// A typical lower third in the composition runtime against the same drawing
// in plain OpenGL, one 1080p25 frame at a time on Mesa's software renderer
// (llvmpipe), on one context.
//
// The composition: a colour bar and a logo (PNG files through the suite's
// image loader into its sprites) sliding in on a timeline, a title made by
// the text image patch on a sprite, and the suite's stop frames on its patch
// time driving the timeline (it halts at 3 s, as a lower third waits for its
// trigger). Beside it: the same three quads drawn straight with GL (the same
// pictures as textures, the same sizes, positions and blending), with no
// graph, no copies and no patches.
//
// The two run frame by frame in turns, so that the machine's load between
// them cannot decide their ratio. Counters: frames per second of each (of
// its median frame), the
// ratio of the runtime's rate to plain GL's, and the runtime's heap
// allocations per frame in steady state.
#include "platform/base/ZUVFileIO.h"
#include "platform/gl/ZUVGLContext.h"
#include "platform/gl/testsupport/ZUVGLTestSupport.h"
#include "platform/media/ZUVImageFile.h"
#include "platform/media/movie/ZUVMovieProbe.h"
#include "platform/composition/ZUVQCComposition.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
thread_local uint64_t t_allocations = 0;
}

void *operator new(std::size_t size) {
    ++t_allocations;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using zuv::Value;
using D = Value::Dictionary;
using A = Value::Array;

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr double kFrameDuration = 1.0 / 25;
constexpr int kWarmUpFrames = 10;
constexpr double kHalfHeight = double(kHeight) / kWidth;

// Where the layers are, in composition units: the bar and the title slide in
// from the left, the logo from the right, over the first second.
struct Layer {
    const char *name;
    double fromX, toX, y, width, height;
};
constexpr Layer kBar{"Bar", -2.2, -0.3, -0.38, 1.3, 0.12};
constexpr Layer kTitle{"Title", -2.2, -0.3, -0.38, 1.1, 0.08};
constexpr Layer kLogo{"Logo", 2.2, 0.78, -0.38, 0.2, 0.2};

double slide(const Layer &layer, double seconds) {
    const double s = seconds < 0 ? 0 : seconds > 1 ? 1 : seconds;
    return layer.fromX + (layer.toX - layer.fromX) * s;
}

// The bar: a horizontal ramp from dark to light blue, opaque; the logo: a
// disc of orange on transparency.
zuv::Image barPicture() {
    zuv::Image image;
    image.width = 1248;
    image.height = 115;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            image.bgra.insert(image.bgra.end(), {uint8_t(120 + x * 135 / image.width), 60, 20, 255});
    return image;
}
zuv::Image logoPicture() {
    zuv::Image image;
    image.width = image.height = 192;
    for (int32_t y = 0; y < 192; ++y)
        for (int32_t x = 0; x < 192; ++x) {
            const int dx = x - 96, dy = y - 96;
            const bool inside = dx * dx + dy * dy < 90 * 90;
            image.bgra.insert(image.bgra.end(), {0, 140, 255, uint8_t(inside ? 255 : 0)});
        }
    return image;
}

bool writePNG(const std::string &path, const zuv::Image &image) {
    std::vector<uint8_t> rgba(image.bgra.size());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = image.bgra[i + 2];
        rgba[i + 1] = image.bgra[i + 1];
        rgba[i + 2] = image.bgra[i];
        rgba[i + 3] = image.bgra[i + 3];
    }
    const auto encoded =
        zuv::media::encodeImageRGBA(ZUVImageFile_PNG, rgba.data(), image.width, image.height, size_t(image.width) * 4);
    return encoded && zuv::replaceFileContents(path, *encoded);
}

Value node(const std::string &key, const std::string &className, const D &inputs = {}, D state = {}) {
    D ports;
    for (const auto &[port, value] : inputs) ports[port] = Value(D{{"value", value}});
    state["ivarInputPortStates"] = Value(ports);
    return Value(D{{"class", Value(className)}, {"key", Value(key)}, {"state", Value(state)}});
}
Value plugIn(const std::string &key, const std::string &identifier, const D &inputs = {}, D state = {}) {
    Value patch = node(key, "QCPlugInPatch", inputs, std::move(state));
    patch["identifier"] = Value(identifier);
    return patch;
}
Value connection(const std::string &from, const std::string &fromPort, const std::string &to, const std::string &toPort) {
    return Value(D{{"sourceNode", Value(from)},
                   {"sourcePort", Value(fromPort)},
                   {"destinationNode", Value(to)},
                   {"destinationPort", Value(toPort)}});
}
Value keyFrame(double time, double value) {
    return Value(D{{"kf", Value(D{{"time", Value(time)}, {"value", Value(value)}})},
                   {"lc", Value(D{{"time", Value(0.0)}, {"value", Value(0.0)}})},
                   {"rc", Value(D{{"time", Value(0.0)}, {"value", Value(0.0)}})}});
}
Value curve(int port, const Layer &layer) {
    return Value(D{{"portNumber", Value(port)},
                   {"keyFrames", Value(A{keyFrame(0, layer.fromX), keyFrame(1, layer.toX)})}});
}

Value sprite(const Layer &layer) {
    return plugIn(std::string(layer.name) + "Sprite", "ZUVTexturedSquarePlugIn",
                  D{{"inputY", Value(layer.y)},
                    {"inputWidth", Value(layer.width)},
                    {"inputHeight", Value(layer.height)},
                    {"inputBlending", Value(1)},
                    {"inputInterlaced", Value(false)},
                    {"inputMipmapping", Value(false)}});
}

Value lowerThird(const std::string &folder) {
    const Value clear = node("Clear", "QCClear");
    const Value timer = plugIn("Stop_Frame_Timer", "ZUVPatchTimePlugIn", {}, D{{"plugInState", Value(D{{"savedVersion", Value(0)}})}});
    const Value stops = plugIn("Stopframes", "ZUVStopframesPlugIn", {},
                               D{{"timebase", Value("external")},
                                 {"plugInState", Value(D{{"savedVersion", Value(0)},
                                                         {"compositionDuration", Value(10.0)},
                                                         {"enableStopframesInZUVApps", Value(true)},
                                                         {"stopframes", Value(A{Value(D{{"time", Value(3.0)},
                                                                                        {"name", Value("Hold")}})})}})}});
    const Value timeline = node("Slide", "QCTimeLine", {},
                                D{{"timebase", Value("external")},
                                  {"timeLines", Value(D{{"timeLines", Value(A{curve(1, kBar), curve(2, kLogo)})}})}});
    const Value bar = plugIn("BarFile", "ZUVImageLoaderPlugIn", D{{"inputPath", Value(folder + "/bar.png")}});
    const Value logo = plugIn("LogoFile", "ZUVImageLoaderPlugIn", D{{"inputPath", Value(folder + "/logo.png")}});
    const Value title = node("TitleText", "QCTextImage",
                             D{{"inputString", Value("Evening News: the day in pictures")}, {"inputGlyphSize", Value(0.07)}});
    const A connections{connection("Stop_Frame_Timer", "outputTime", "Stopframes", "_time"),
                        connection("Stopframes", "outputTime", "Slide", "_time"),
                        connection("Slide", "output_1", "BarSprite", "inputX"),
                        connection("Slide", "output_1", "TitleSprite", "inputX"),
                        connection("Slide", "output_2", "LogoSprite", "inputX"),
                        connection("BarFile", "outputImage", "BarSprite", "inputImage"),
                        connection("LogoFile", "outputImage", "LogoSprite", "inputImage"),
                        connection("TitleText", "outputImage", "TitleSprite", "inputImage")};
    D named;
    for (size_t i = 0; i < connections.size(); ++i) named["connection_" + std::to_string(i + 1)] = connections[i];
    return Value(D{{"rootPatch",
                    Value(D{{"class", Value("QCPatch")},
                            {"state", Value(D{{"nodes", Value(A{clear, timer, stops, timeline, bar, logo, title, sprite(kBar),
                                                               sprite(kTitle), sprite(kLogo)})},
                                              {"connections", Value(named)}})}})}});
}

// The frame's space: x from -1 to +1, y from -h to +h, as compositions draw.
void setUpFrame() {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

GLuint textureOf(const uint8_t *bgra, int32_t width, int32_t height, size_t rowBytes) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowBytes / 4));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// One layer as the sprite draws it: centred at (x, y), picture row 0 at the top, blended over.
void drawLayer(GLuint texture, double x, const Layer &layer) {
    glBindTexture(GL_TEXTURE_2D, texture);
    const double w = layer.width / 2, h = layer.height / 2, y = layer.y;
    glBegin(GL_QUADS);
    glTexCoord2f(1, 0);
    glVertex2d(x + w, y + h);
    glTexCoord2f(0, 0);
    glVertex2d(x - w, y + h);
    glTexCoord2f(0, 1);
    glVertex2d(x - w, y - h);
    glTexCoord2f(1, 1);
    glVertex2d(x + w, y - h);
    glEnd();
}

void BM_LowerThird(benchmark::State &state) {
    std::string error;
    auto context = zuv::GLContext::create(&error);
    if (!context) {
        state.SkipWithError(("no GL context: " + error).c_str());
        return;
    }
    zuv::test::TempFolder folder;
    const zuv::Image bar = barPicture(), logo = logoPicture();
    if (!writePNG(folder.file("bar.png"), bar) || !writePNG(folder.file("logo.png"), logo)) {
        state.SkipWithError("could not write the pictures");
        return;
    }
    zuv::GLContext::Lock lock(*context);
    zuv::test::GLTarget target(kWidth, kHeight);
    auto composition = zuv::QCComposition::compositionWithDictionary(lowerThird(folder.path()), &error);
    if (!composition || !composition->unknownClasses().empty()) {
        state.SkipWithError("the lower third does not load (is the patch bundle beside the program?)");
        return;
    }
    auto renderer = std::make_shared<zuv::QCRenderer>(composition, context);
    const Value arguments(D{{"firstField", Value(true)}});

    // The composition runtime.
    double runtimeTime = 0;
    const auto renderFrame = [&] {
        setUpFrame();
        renderer->renderAtTime(runtimeTime, arguments);
        glFinish();
        runtimeTime += kFrameDuration;
    };
    for (int i = 0; i < kWarmUpFrames; ++i) renderFrame();

    // The same quads straight with GL: the same pictures, the title as the runtime laid it out.
    zuv::QCPatch *titleText = renderer->rootPatch().nodeForKey("TitleText");
    const zuv::QCImage::Ptr titleImage = titleText ? titleText->outputPort("outputImage")->image() : nullptr;
    const zuv::QCImage::Buffer *titleBuffer = titleImage ? titleImage->lockBuffer(*context) : nullptr;
    if (!titleBuffer) {
        state.SkipWithError("the title was not laid out");
        return;
    }
    const GLuint barTexture = textureOf(bar.bgra.data(), bar.width, bar.height, size_t(bar.width) * 4);
    const GLuint logoTexture = textureOf(logo.bgra.data(), logo.width, logo.height, size_t(logo.width) * 4);
    const GLuint titleTexture = textureOf(titleBuffer->bytes, titleBuffer->width, titleBuffer->height, titleBuffer->rowBytes);
    double directTime = 0;
    const auto drawFrame = [&] {
        setUpFrame();
        glMatrixMode(GL_PROJECTION);
        glOrtho(-1, 1, -kHalfHeight, kHalfHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glColor4f(1, 1, 1, 1);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const double seconds = directTime < 3.0 ? directTime : 3.0; // held at the stop frame
        drawLayer(barTexture, slide(kBar, seconds), kBar);
        drawLayer(titleTexture, slide(kTitle, seconds), kTitle);
        drawLayer(logoTexture, slide(kLogo, seconds), kLogo);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glFinish();
        directTime += kFrameDuration;
    };
    for (int i = 0; i < kWarmUpFrames; ++i) drawFrame();

    // The two loops frame by frame, in turns, each first every other frame:
    // whatever else the machine does weighs on both alike.
    const auto seconds = [](const auto &frame) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    uint64_t frames = 0, allocations = 0;
    std::vector<double> runtimeSeconds, directSeconds;
    runtimeSeconds.reserve(size_t(state.max_iterations));
    directSeconds.reserve(size_t(state.max_iterations));
    const auto runtimeFrame = [&] {
        const uint64_t before = t_allocations;
        runtimeSeconds.push_back(seconds(renderFrame));
        allocations += t_allocations - before;
    };
    for (auto _ : state) {
        if (frames % 2 == 0) {
            runtimeFrame();
            directSeconds.push_back(seconds(drawFrame));
        } else {
            directSeconds.push_back(seconds(drawFrame));
            runtimeFrame();
        }
        ++frames;
    }

    // The bar is where it halted: each loop drew its frame.
    const auto shown = [](const Layer &layer, double seconds) {
        uint8_t pixel[4] = {};
        const double x = slide(layer, seconds) - layer.width / 4;
        glReadPixels(GLint((x + 1) / 2 * kWidth), GLint((layer.y + kHalfHeight) / (2 * kHalfHeight) * kHeight), 1, 1,
                     GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return pixel[3] == 255;
    };
    renderFrame();
    const bool runtimeDrew = shown(kBar, 3.0);
    drawFrame();
    const bool directDrew = shown(kBar, 3.0);
    glDeleteTextures(1, &barTexture);
    glDeleteTextures(1, &logoTexture);
    glDeleteTextures(1, &titleTexture);
    renderer.reset();
    if (!runtimeDrew) state.SkipWithError("the runtime drew no bar");
    else if (!directDrew) state.SkipWithError("plain GL drew no bar");

    // Rates of the median frames: a frame that waited for the machine weighs no more than one that did not.
    const auto medianRate = [](std::vector<double> &times) {
        if (times.empty()) return 0.0;
        std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
        const double median = times[times.size() / 2];
        return median > 0 ? 1 / median : 0;
    };
    const double runtimeRate = medianRate(runtimeSeconds), directRate = medianRate(directSeconds);
    state.counters["runtime_fps"] = runtimeRate;
    state.counters["direct_gl_fps"] = directRate;
    state.counters["runtime_to_direct"] = directRate > 0 ? runtimeRate / directRate : 0;
    state.counters["allocations_per_frame"] = frames ? double(allocations) / double(frames) : 0;
}
BENCHMARK(BM_LowerThird)->Unit(benchmark::kMillisecond)->Iterations(400);

} // namespace
