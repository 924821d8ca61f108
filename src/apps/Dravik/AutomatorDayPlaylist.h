// A day playlist: the node XML of one whole day of a channel's schedule, as
// the channel window exports it and imports it onto other days. Every start
// time is an "attribute" element with the key "zuvStart" holding the
// timecode's XML form "d.m.yyyy frames".
#pragma once

#include "platform/base/ZUVXMLDocument.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class AutomatorDayPlaylist {
  public:
    // The longest span of days a day playlist's start times may cover, and the largest file read.
    static constexpr int kMaximumDays = 3660;
    static constexpr size_t kMaximumBytes = 64u << 20;
    static constexpr const char *kNotAPlaylist =
        "This XML document is not a Quorvane playlist. Please select a document previously exported from dravik";
    static constexpr const char *kNotAnEntireDay =
        "The selected playlist does not contain an entire day, and only entire days may be imported into dravik. "
        "Please select a document previously exported from dravik";

    // The document's root: no document type, no entities, at most kMaximumBytes; null when it does not parse.
    static zuv::XMLNodePtr parse(std::string_view bytes);
    // Why the document is no day playlist to import (one of the texts above), or none.
    static std::optional<std::string> problem(const zuv::XMLNode *root);
    // The day of the first start time (the playlist's own day); none without one.
    static std::optional<std::chrono::sys_days> playlistDay(const zuv::XMLNode &document);
    // Moves every start time to the day, each keeping its distance in days from
    // the playlist's day (earlier ones too); false, with the document partly
    // changed, when a start has no valid date or would leave the calendar.
    static bool updatePlaylistDocument(zuv::XMLNode &document, std::chrono::sys_days day);
};
