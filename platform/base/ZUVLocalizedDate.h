// Dates as the user's locale writes them (ICU), for texts people read: the
// as-run log's date columns and exported playlists.
#pragma once

#include "platform/base/ZUVDate.h"
#include "platform/base/zuv_export.h"

#include <string>

namespace zuv {

// The date of the absolute time in the locale's short date style, no time;
// empty when the locale's formatter cannot be made.
ZUV_EXPORT std::string localizedShortDate(ZUVAbsoluteTime time);

} // namespace zuv
