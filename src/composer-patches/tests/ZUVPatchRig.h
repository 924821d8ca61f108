// A composition of one patch of the bundle, for the bundle's tests.
#pragma once

#include "platform/gl/ZUVGLContext.h"
#include "platform/composition/ZUVQCPlugIn.h"
#include "composer-patches/ZUVQuartzComposerPlugIns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zuv::test {

using D = Value::Dictionary;
using A = Value::Array;

inline void registerBundleClasses() {
    static const bool once = [] {
        for (QCPlugInClass &c : zuvQuartzComposerPlugInClasses())
            registerPlugInClass(QCPatchRegistry::shared(), c);
        return true;
    }();
    (void)once;
}

// A composition holding one patch of the class (its file dictionary with the
// settings and input values given), every output published; frames are
// rendered at the times given.
struct PatchRig {
    std::shared_ptr<QCRenderer> renderer;
    QCPatch *node = nullptr;

    PatchRig(const std::string &className, const D &settings = {}, const D &inputs = {},
             std::shared_ptr<GLContext> gl = nullptr) {
        registerBundleClasses();
        D state;
        if (!settings.empty()) state["plugInState"] = Value(settings);
        D ports;
        for (const auto &[key, value] : inputs)
            ports[key] = Value(D{{"value", value}});
        state["ivarInputPortStates"] = Value(ports);
        const Value patch(D{{"class", Value("QCPlugInPatch")},
                            {"identifier", Value(className)},
                            {"key", Value("p")},
                            {"state", Value(state)}});
        auto made = QCPatchRegistry::shared().makePatch(className, Value(state));
        EXPECT_TRUE(made) << className;
        A published;
        for (const auto &port : made->outputs())
            published.push_back(
                Value(D{{"key", Value(port->key())}, {"node", Value("p")}, {"port", Value(port->key())}}));
        const Value file(
            D{{"rootPatch", Value(D{{"class", Value("QCPatch")},
                                    {"state", Value(D{{"nodes", Value(A{patch})},
                                                      {"publishedOutputPorts", Value(published)}})}})}});
        std::string error;
        auto composition = QCComposition::compositionWithDictionary(file, &error);
        EXPECT_TRUE(composition) << error;
        renderer = std::make_shared<QCRenderer>(composition, gl);
        node = renderer->rootPatch().nodeForKey("p");
    }
    void set(const std::string &key, const Value &value) { node->inputPort(key)->setValue(value); }
    Value at(double time, const std::string &output) {
        EXPECT_TRUE(renderer->renderAtTime(time, Value()));
        return renderer->valueForOutputKey(output);
    }
    template <typename P> P &plugIn() {
        return static_cast<P &>(static_cast<QCPlugInPatch *>(node)->plugIn());
    }
};

// A headless GL context for the patches that draw.
struct GLRig {
    std::shared_ptr<GLContext> gl;
    GLRig() {
        std::string error;
        gl = GLContext::create(&error);
        EXPECT_TRUE(gl) << error;
    }
};

// An image's pixels, top row first, rows packed (B, G, R, A); empty without one.
inline std::vector<uint8_t> imagePixels(const QCImage::Ptr &image, GLContext &gl) {
    std::vector<uint8_t> pixels;
    if (!image) return pixels;
    const QCImage::Buffer *buffer = image->lockBuffer(gl);
    if (!buffer) return pixels;
    for (int32_t y = 0; y < buffer->height; ++y)
        pixels.insert(pixels.end(), buffer->bytes + size_t(y) * buffer->rowBytes,
                      buffer->bytes + size_t(y) * buffer->rowBytes + size_t(buffer->width) * 4);
    image->unlock();
    return pixels;
}

} // namespace zuv::test
