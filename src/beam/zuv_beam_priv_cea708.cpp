/*
 * Packs closed-caption data into a complete H.264 SEI unit, either bare or behind a four-byte
 * length. The payload is assembled first and escaped as a whole while it is copied into the unit.
 */
#include "beam/zuv_beam_priv_cea708.h"

#include <stdexcept>

namespace zuv::beam {

const std::vector<uint8_t> &CEA708Utils::SEI_START_CODES() {
    static const std::vector<uint8_t> codes{0xB5, 0x00, 0x31, 0x47, 0x41, 0x39, 0x34};
    return codes;
}

std::vector<uint8_t> CEA708Utils::create_atsc_53_h264_sei_nal_unit(const std::vector<uint8_t> *data,
                                                                   bool withLengthPrefix) {
    if (!data) throw std::invalid_argument("Argument of CC 708 data is nullptr.");
    if (data->size() > MAX_CC_DATA_SIZE()) throw std::invalid_argument("CC 708 data is too large for one SEI unit.");

    std::vector<uint8_t> payload;
    payload.reserve(data->size() + 12);
    payload.push_back(SEI_PAYLOAD_TYPE());
    // Counts the seven start codes, the type code, the data and the closing 0xFF, but not the
    // final 0x80: 20 data bytes give 29.
    payload.push_back(uint8_t(data->size() + 9));
    payload.insert(payload.end(), SEI_START_CODES().begin(), SEI_START_CODES().end());
    payload.push_back(SEI_USERDATATYPE_CODE());
    payload.insert(payload.end(), data->begin(), data->end());
    payload.push_back(0xFF);
    payload.push_back(0x80);

    // The unit's header, then the payload with an emulation-prevention byte
    // after every two zero bytes that a byte of 0 to 3 follows.
    std::vector<uint8_t> unit;
    // Room for the worst case, one inserted byte for every two of payload.
    unit.reserve(4 + 1 + payload.size() + payload.size() / 2);
    if (withLengthPrefix) unit.insert(unit.end(), 4, 0);
    unit.push_back(NAL_UNIT_TYPE());
    int zeros = 0;
    for (uint8_t byte : payload) {
        // For example, 00 00 01 becomes 00 00 03 01.
        if (zeros >= 2 && byte <= 3) {
            unit.push_back(0x03);
            zeros = 0;
        }
        unit.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    if (withLengthPrefix) {
        // Taken after escaping, so inserted bytes count, while the prefix itself does not. A
        // 300-byte unit gets 00 00 01 2C.
        const uint32_t length = uint32_t(unit.size() - 4);
        for (int i = 0; i < 4; ++i)
            unit[size_t(i)] = uint8_t(length >> (24 - 8 * i));
    }
    return unit;
}

} // namespace zuv::beam
