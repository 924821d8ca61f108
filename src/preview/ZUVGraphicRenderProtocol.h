// What a track asks of the graphic it plays: a composition or a script
// graphic answer the same render messages, so that the output engine's tracks
// drive either one frame by frame.
#pragma once

#include "model/ZUVProjectAttribute.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ZUVFrame;
class ZUVPerformanceTimer;
class ZUVTrackElement;

// Key -> attribute of a schedule node, as handed to a graphic's inputs.
using ZUVAttributeDictionary = std::map<std::string, ZUVProjectAttribute::Ptr>;

class ZUVGraphicRenderProtocol {
  public:
    // Bits of keys(): what the graphic offers.
    enum : uint32_t { kKeyTriggerInput = 0x1, kKeyWaitingForTriggerOutput = 0x2, kKeyActiveOutput = 0x4 };
    // Bits of keysStatus(): its outputs now.
    enum : uint32_t { kStatusWaitingForTrigger = 0x2, kStatusActive = 0x4 };
    // Bits of messageStatus(): a stop frame was reached and not yet reported.
    enum : uint32_t { kMessageStopFrame = 0x1 };

    virtual ~ZUVGraphicRenderProtocol() = default;

    // The field of a render whose drawing the frame's first field already made
    // for both fields: the graphic moves on as for a field and draws nothing.
    static constexpr int32_t kFieldDrawnWithTheFirst = 3;

    // Renders one frame (or one field) and moves the graphic's clock on by timeStep seconds.
    virtual void renderForFramerate(double timeStep, ZUVFrame *frame, int32_t interlacedField) = 0;
    // What the drawing asks of the frame (see zuv::CompositionRenderer): by
    // default the depth and stencil buffer may be used and the fields differ.
    virtual bool usesDepthOrStencil() const { return true; }
    virtual bool drawsBothFieldsAlike() const { return false; }
    // Takes the clock back after the engine rewound its pipeline.
    virtual void rewindTime(double seconds, uint32_t frames) = 0;
    virtual void setInputPortsFromAttributes(const ZUVAttributeDictionary &attributes) = 0;
    // Pulses the trigger input and releases a stop frame.
    virtual void sendTrigger() = 0;
    virtual uint32_t keys() const = 0;
    virtual uint32_t keysStatus() const = 0;
    virtual uint32_t messageStatus() const = 0;
    virtual void setMessageStatus(uint32_t status) = 0;
    virtual void setTime(double seconds) = 0;
    // The file the graphic was made from.
    virtual std::string file() const = 0;

    // What script graphics also do; a composition does nothing here.
    virtual void taskVideoMediaForFrame(ZUVFrame *, ZUVTrackElement *, ZUVPerformanceTimer *) {}
    virtual void beforePlayoutOnTrack(const std::string &, ZUVFrame *) {}
    virtual void afterPlayoutAtFrame(ZUVFrame *) {}
};

// The name script graphics know the interface by.
using ZUVCompositionProtocol = ZUVGraphicRenderProtocol;
