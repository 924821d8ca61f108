// ExProcessorEditController: an edit controller of the surface (order 0 the
// left one, 1 the right one): a wheel that jogs or shuttles the preview, and
// four switches that choose what the wheel does.
#pragma once

#include "platform/devices/ZUVEuCon.h"

#include <array>
#include <cstdint>
#include <mutex>

class PlayoutEuMCTransportDevice;

class ZUV_EXPORT ExProcessorEditController : public EuProcessor {
  public:
    enum WheelFunction : uint32_t { kNone = 0, kJog = 1, kShuttle = 2, kZoomHorizontal = 3, kZoomVertical = 4 };
    // A wheel revolution jogs this many frames.
    static constexpr int kFramesPerRevolution = 50;
    // The shuttle speed of a whole revolution.
    static constexpr int kSpeedPerRevolution = 16;

    // Starts with the jog function on the left controller, the shuttle on the right one.
    ExProcessorEditController(PlayoutEuMCTransportDevice &device, uint32_t order);
    ~ExProcessorEditController() override;

    void Callback(const EuEvent &event) override;

    // The application's side: choose a wheel function (none when the flag is off).
    void AppSetJog(bool on) { AppSetFunction(kJog, on); }
    void AppSetShuttle(bool on) { AppSetFunction(kShuttle, on); }
    void AppSetZoomHorizontal(bool on) { AppSetFunction(kZoomHorizontal, on); }
    void AppSetZoomVertical(bool on) { AppSetFunction(kZoomVertical, on); }
    void SetLED(EuControlSwitch &control, bool on) { control.SetLED(on); }

    uint32_t Function() const;
    double Position() const;

  private:
    void AppSetFunction(WheelFunction function, bool on);
    // Under the state lock.
    void Select(uint32_t function);
    void Toggle(uint32_t function);
    void Turned(int32_t ticks, int32_t ticksPerRevolution);
    const char *Side() const { return order_ == 0 ? "Left " : "Right "; }

    PlayoutEuMCTransportDevice &device_;
    const uint32_t order_;
    EuControlWheel wheel_;
    std::array<EuControlSwitch, 4> functionSwitches_; // ids 1 to 4: jog, shuttle, zoom horizontal, zoom vertical
    // The wheel's state: the kit's thread and the application's calls.
    mutable std::mutex stateMutex_;
    uint32_t function_ = kNone;
    double position_ = 0; // revolutions
    int32_t lastSpeed_ = 0;
};
