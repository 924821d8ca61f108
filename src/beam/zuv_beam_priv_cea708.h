// CEA-708 captions in H.264: the ATSC A/53 caption SEI unit that carries one
// frame's cc_data in front of the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuv::beam {

class CEA708Utils {
  public:
    static constexpr uint8_t NAL_UNIT_TYPE() { return 0x06; }
    static constexpr uint8_t SEI_PAYLOAD_TYPE() { return 0x04; }
    static constexpr uint8_t SEI_USERDATATYPE_CODE() { return 0x03; }
    // T.35 country code, provider code 0x0031 and the user identifier "GA94".
    static const std::vector<uint8_t> &SEI_START_CODES();
    // Caption data longer than this does not fit the one-byte payload size.
    static constexpr size_t MAX_CC_DATA_SIZE() { return 246; }

    // The SEI unit (with a four-byte big-endian length in front when asked):
    // header, payload type and size, the start codes, the user data type code,
    // the data, the closing marker 0xFF and the trailing bits 0x80. Bytes that
    // would form a start-code prefix get emulation-prevention bytes. Throws an
    // invalid-argument error for null data or data longer than MAX_CC_DATA_SIZE.
    static std::vector<uint8_t> create_atsc_53_h264_sei_nal_unit(const std::vector<uint8_t> *data,
                                                                 bool withLengthPrefix);
};

} // namespace zuv::beam
