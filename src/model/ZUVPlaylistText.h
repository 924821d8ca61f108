// The plain-text form of a playlist that people open in a spreadsheet: one
// line per play, five quoted fields (name, start, start date, duration,
// media file) separated by commas, each line ended by "\r\n".
#pragma once

#include "model/ZUVProjectPlay.h"
#include "platform/base/zuv_export.h"

#include <functional>
#include <string>

namespace ZUVPlaylistText {

// The text in double quotes with every double quote doubled, then a comma when asked.
ZUV_EXPORT std::string csvFieldForString(const std::string &text, bool withComma);
// The play's line; the start date is written by the function given (the play's start time).
ZUV_EXPORT std::string lineForPlay(const ZUVProjectPlay &play,
                                   const std::function<std::string(const ZUVProjectTimecode &)> &startDate);
// The lines of the plays of the node's track "v0" (the node itself when it is that track), in track order.
ZUV_EXPORT std::string textForVideoTrack(const ZUVProjectNode &playlist,
                                         const std::function<std::string(const ZUVProjectTimecode &)> &startDate);

} // namespace ZUVPlaylistText
