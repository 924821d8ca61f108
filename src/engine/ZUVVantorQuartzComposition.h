// ZUVQuartzComposition: a composition file played by the engine. The base
// keeps the composition's own clock, the trigger pulse and the status bits
// that its stop-frame outputs set; the subclasses render it.
#pragma once

#include "preview/ZUVGraphicRenderProtocol.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <memory>
#include <string>

class ZUVCendroRenderContext;

class ZUV_EXPORT ZUVQuartzComposition : public ZUVGraphicRenderProtocol {
  public:
    using Ptr = std::shared_ptr<ZUVQuartzComposition>;
    // Renders a trigger pulse lasts: the input is YES for all but the last.
    static constexpr uint32_t kTriggerPulseRenders = 10;

    ZUVQuartzComposition(std::string file, std::shared_ptr<ZUVCendroRenderContext> renderContext);
    ~ZUVQuartzComposition() override = default;
    ZUVQuartzComposition(const ZUVQuartzComposition &) = delete;
    ZUVQuartzComposition &operator=(const ZUVQuartzComposition &) = delete;

    std::string file() const override { return file_; }
    const std::shared_ptr<ZUVCendroRenderContext> &renderContext() const { return renderContext_; }

    // The clock moves on by the time step.
    void renderForFramerate(double timeStep, ZUVFrame *frame, int32_t interlacedField) override;
    // The clock goes back, never below 0.
    void rewindTime(double seconds, uint32_t frames) override;
    // At exactly 0 only the "active" status stays.
    void setTime(double seconds) override;
    void setInputPortsFromAttributes(const ZUVAttributeDictionary &) override {}
    // Before the render stage draws the frame.
    virtual void prerender() {}
    virtual bool setValueForInputKey(const zuv::Value &, const std::string &) { return false; }
    void sendTrigger() override;

    double currentTime() const { return currentTime_.load(); }
    uint32_t trigger() const { return trigger_.load(); }
    uint32_t keys() const override { return keys_.load(); }
    uint32_t keysStatus() const override { return keysStatus_.load(); }
    uint32_t messageStatus() const override { return messageStatus_.load(); }
    void setMessageStatus(uint32_t status) override { messageStatus_.store(status); }

    // An output the composition publishes changed: "patch.waitingForTrigger.value"
    // sets status bit 0x2 (and, when set, a stop frame to report),
    // "patch.active.value" status bit 0x4.
    void observeValueForKeyPath(const std::string &keyPath, bool value);

  protected:
    void setStatusBit(uint32_t bit, bool value);

    std::atomic<double> currentTime_{0};
    std::atomic<uint32_t> trigger_{0};
    std::atomic<uint32_t> keys_{0};
    std::atomic<uint32_t> keysStatus_{0};
    std::atomic<uint32_t> messageStatus_{0};

  private:
    std::string file_;
    std::shared_ptr<ZUVCendroRenderContext> renderContext_;
};
