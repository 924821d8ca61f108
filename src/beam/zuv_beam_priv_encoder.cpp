#include "beam/zuv_beam_priv_encoder.h"

namespace zuv::beam {

Encoder::Encoder(std::string name, uint64_t packetQueueSize)
    : packets_(packetQueueSize), name_(std::move(name)) {}
Encoder::~Encoder() = default;

} // namespace zuv::beam
