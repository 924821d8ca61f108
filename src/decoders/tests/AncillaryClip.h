// Test clips with SMPTE 436M ancillary data: a video-only MXF clip remuxed
// with one ancillary data element per frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zuv::decoders::test {

// Copies the video of the MXF clip at from into a new MXF clip at to, adding
// a 436M data stream whose frame i carries elements[i] (the last one repeats).
bool addAncillaryData(const std::string &from, const std::string &to,
                      const std::vector<std::vector<uint8_t>> &elements, std::string *error = nullptr);

// A 436M element with one 8-bit caption packet on line 9 carrying the CDP;
// without a CDP an element with no packet.
std::vector<uint8_t> ancillaryElement(const std::vector<uint8_t> &cdp);

} // namespace zuv::decoders::test
