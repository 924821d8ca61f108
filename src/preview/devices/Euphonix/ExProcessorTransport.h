// ExProcessorTransport: the surface's transport buttons, which send the
// preview's transport keys, and its time displays and locators.
#pragma once

#include "platform/devices/ZUVEuCon.h"

#include <array>
#include <cstdint>
#include <string>

class PlayoutEuMCTransportDevice;

class ZUV_EXPORT ExProcessorTransport : public EuProcessor {
  public:
    enum ControlID : uint32_t {
        kStop = 0,
        kPlay = 1,
        kRecord = 2,
        kFastForward = 3,
        kRewind = 4,
        kPause = 5,
        kCycle = 6,
        kPrevious = 7,
        kNext = 8,
        kPrimaryTimeDisplay = 9,
        kSecondaryTimeDisplay = 10,
        kLeftLocator = 11,
        kRightLocator = 12,
        kReturnToZero = 13,
    };

    explicit ExProcessorTransport(PlayoutEuMCTransportDevice &device);
    // Takes the controls out in the reverse order of their creation.
    ~ExProcessorTransport() override;

    void Callback(const EuEvent &event) override;

    // The application's side: button LEDs and display texts.
    void AppSetStop(bool on) { SetLED(kStop, on); }
    void AppSetPlay(bool on) { SetLED(kPlay, on); }
    void AppSetRecord(bool on) { SetLED(kRecord, on); }
    void AppSetFastForward(bool on) { SetLED(kFastForward, on); }
    void AppSetRewind(bool on) { SetLED(kRewind, on); }
    void AppSetPause(bool on) { SetLED(kPause, on); }
    void AppSetCycle(bool on) { SetLED(kCycle, on); }
    void AppSetPrevious(bool) {}
    void AppSetNext(bool) {}
    void AppSetReturnToZero(bool) {}
    void AppSetPrimaryTimeDisplay(const std::string &text) { displays_[0].SetText(text); }
    void AppSetSecondaryTimeDisplay(const std::string &text) { displays_[1].SetText(text); }
    void AppSetLeftLocator(const std::string &text) { displays_[2].SetText(text); }
    void AppSetRightLocator(const std::string &text) { displays_[3].SetText(text); }

  private:
    void SetLED(ControlID id, bool on);
    EuControlSwitch &Button(ControlID id);

    PlayoutEuMCTransportDevice &device_;
    std::array<EuControlSwitch, 10> buttons_;            // ids 0 to 8, then 13
    std::array<EuControlTextDisplay, 4> displays_;       // ids 9 to 12
};
