// The GPI patch: each Boolean input switches one of the eight outputs of a
// USB GPI box through UsbGpioDriver; the patch publishes the bit word it last
// wrote with the driver's status. It lives in the bundle, which links the
// driver library.
#pragma once

#include "usbgpio/UsbGpioToolbox.h"
#include "composer-patches/ZUVPlugIn.h"

#include <cstdint>
#include <string>

class UsbGpioPlugIn : public ZUVPlugIn {
  public:
    // The write time-out, in sixtieths of a second.
    static constexpr uint32_t kWriteTimeout = 60;

    static zuv::QCPlugInClass plugInClass();
    // The text of a driver status code ("Unknown error." for any other).
    static std::string statusText(int32_t code);

    void enableExecution(zuv::QCPlugInContext &context) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    void disableExecution(zuv::QCPlugInContext &context) override;

    // Sets or clears one bit (0 to 7) of the word and writes the whole word.
    void setClearOutput(uint8_t bit, bool doSet);
    void updateStatusOutput();
    void cleanupUsbGpio();

  private:
    UsbGpio_opaqueDeviceIdentifier *m_dev_id = nullptr;
    int32_t m_error = 0;
    uint16_t m_value = 0;
};
