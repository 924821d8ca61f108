/*
 * Formats through a fresh ICU formatter on each call, first to UTF-16, then to UTF-8; a failure at
 * any step gives an empty string.
 */
#include "platform/base/ZUVLocalizedDate.h"

#include <unicode/udat.h>
#include <unicode/ustring.h>

namespace zuv {

std::string localizedShortDate(ZUVAbsoluteTime time) {
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat *format = udat_open(UDAT_NONE, UDAT_SHORT, nullptr, nullptr, -1, nullptr, 0, &status);
    if (U_FAILURE(status)) return {};
    UChar text[64];
    // ICU counts milliseconds from 1970, hence the shift before the scaling.
    const int32_t length =
        udat_format(format, (time + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970) * 1000.0, text, 64, nullptr, &status);
    // Closed before the status check, so a failed format leaks nothing.
    udat_close(format);
    if (U_FAILURE(status)) return {};
    // 64 UTF-16 units need at most 192 bytes.
    char utf8[256];
    int32_t bytes = 0;
    u_strToUTF8(utf8, sizeof utf8, &bytes, text, length, &status);
    return U_FAILURE(status) ? std::string() : std::string(utf8, size_t(bytes));
}

} // namespace zuv
