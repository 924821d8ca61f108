// The internal error of the USB GPI box code (the driver library and the
// firmware loader): one status, thrown where a step fails and caught where
// the code is entered from outside. It never leaves the library or program.
#pragma once

#include <cstdint>

class MBExceptions {
  public:
    explicit MBExceptions(int32_t status) : status_(status) {}
    int32_t GetOSErr() const { return status_; }

  private:
    int32_t status_;
};

[[noreturn]] inline void ThrowOSErr(int32_t status) {
    throw MBExceptions(status);
}
inline void ThrowIfOSErr(int32_t status) {
    if (status != 0) ThrowOSErr(status);
}
template <class T> void ThrowIfNil(T *pointer) {
    if (!pointer) ThrowOSErr(-108); // out of memory
}
