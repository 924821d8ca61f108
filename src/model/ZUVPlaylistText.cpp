/*
 * Builds the spreadsheet text from the inside out: textForVideoTrack walks the children of track
 * "v0", lineForPlay makes a line for each play, and csvFieldForString quotes each field. No state
 * is kept between calls.
 */
#include "model/ZUVPlaylistText.h"

#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectTrack.h"

namespace ZUVPlaylistText {

std::string csvFieldForString(const std::string &text, bool withComma) {
    std::string field = "\"";
    for (char c : text) {
        // The extra quote goes in before the original, so 5" becomes "5""" once the outer quotes
        // are added.
        if (c == '"') field += '"';
        field += c;
    }
    field += '"';
    if (withComma) field += ',';
    return field;
}

std::string lineForPlay(const ZUVProjectPlay &play,
                        const std::function<std::string(const ZUVProjectTimecode &)> &startDate) {
    const ZUVProjectTimecode::Ptr start = play.startTime();
    const ZUVProjectTimecode::Ptr length = play.duration();
    std::string line = csvFieldForString(play.name().value_or(""), true);
    line += csvFieldForString(start ? start->description() : std::string(), true);
    // The callback runs only when there is a start time; missing values become empty quoted
    // fields, which keeps the columns aligned.
    line += csvFieldForString(start ? startDate(*start) : std::string(), true);
    line += csvFieldForString(length ? length->description() : std::string(), true);
    line += csvFieldForString(play.resourceFile().value_or(""), false);
    return line + "\r\n";
}

std::string textForVideoTrack(const ZUVProjectNode &playlist,
                              const std::function<std::string(const ZUVProjectTimecode &)> &startDate) {
    const auto *container = dynamic_cast<const ZUVProjectContainer *>(&playlist);
    const ZUVProjectNode::Ptr track = container ? container->trackWithIdentifier("v0") : nullptr;
    std::string text;
    if (!track) return text;
    // Children that are not plays add no line.
    for (const ZUVProjectNode::Ptr &node : track->childNodes())
        if (const auto *play = dynamic_cast<const ZUVProjectPlay *>(node.get())) text += lineForPlay(*play, startDate);
    return text;
}

} // namespace ZUVPlaylistText
