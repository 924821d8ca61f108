// The patches that connect a composition to the host that renders it: the
// host's per-frame arguments (its output time, clip names and timing, and
// its current video picture) as outputs, the picture drawn as a quad, and
// the picture handed on as an image.
//
// Host arguments: one dictionary per render call, every key optional:
// "referenceTime", "firstField", "interlaceField", "glCoordPerYPixel",
// "texture", "textureTarget", "textureFormat", "textureWidth",
// "textureHeight", "opacity", "alpha", "textureOffset", "invertFields",
// "currentName", "currentPath", "nextNames", "elapsedTime", "remainingTime",
// "absoluteElapsedTime", "currentDuration", "percentageElapsed". The texture
// belongs to the host and is valid for the render call: nothing here
// deletes or changes it.
#pragma once

#include "composer-patches/ZUVPlugIn.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ZUVCendroVideoRenderer;

// The host's output time, clip names and clip timing.
class ZUVRenderTimePlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    // How often the next clip names were set (they are set only when they change).
    uint64_t nextNamesSets() const { return nextNamesSets_; }

  private:
    void setNextNames(const zuv::Value &names);
    std::optional<std::string> currentName_;
    std::optional<std::string> currentPath_;
    std::optional<zuv::Value::Array> nextNames_;
    uint64_t nextNamesSets_ = 0;
};

// The host's current video picture as a quad of inputWidth x inputHeight
// centred at the position, converted from Y'CbCr by the video renderer.
class ZUVCompositionRendererPatchPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    ZUVCompositionRendererPatchPlugIn();
    ~ZUVCompositionRendererPatchPlugIn() override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    void stopExecution(zuv::QCPlugInContext &context) override;
    // The whole picture in every field, without depth.
    bool usesDepthOrStencil() const override { return false; }
    bool drawsBothFieldsAlike() const override { return true; }

  private:
    std::shared_ptr<ZUVCendroVideoRenderer> videoRenderer_;
    uint32_t videoRendererTarget_ = 0;
    std::shared_ptr<zuv::GLContext> videoRendererContext_;
};

// The host's current video picture as an image, without a copy.
class ZUVCompositionRendererImagePlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    // It hands a texture on and draws nothing.
    bool usesDepthOrStencil() const override { return false; }
};

// Readers of the host arguments: a missing key (or no dictionary) gives the fallback.
double zuvHostNumber(const zuv::Value &arguments, const char *key, double fallback = 0);
bool zuvHostBool(const zuv::Value &arguments, const char *key);
