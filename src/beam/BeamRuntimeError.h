// A library failure that carries the status the exported interface returns for it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zuv::beam::utils {

class BeamRuntimeError : public std::runtime_error {
  public:
    BeamRuntimeError(int32_t code, const std::string &message) : std::runtime_error(message), code_(code) {}
    int32_t code() const { return code_; }

  private:
    int32_t code_;
};

} // namespace zuv::beam::utils
