// The demo channel's contact sheet: one still per clip that aired, taken
// from the frames the simulated card received (not from the clips' files),
// each labelled with its clip's name and on-air timecode, drawn with Pango
// and Cairo into a PNG file.
#pragma once

#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "model/ZUVProjectContainer.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zuv::demo {

// An RGB picture: 3 bytes a pixel, rows without padding.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// A card frame ('2vuy' in video range with the standard-definition
// coefficients, or 32-bit ARGB) as a picture of the size: each pixel the
// average of the frame's pixels it covers. Empty for a frame it cannot read.
Picture pictureOfCardFrame(const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels, int width,
                           int height);

struct SheetEntry {
    std::string name;     // the clip's
    std::string timecode; // its on-air timecode
    Picture picture;
};

// A play of an inserted playlist.
struct SheetPlay {
    std::string id, name;
    ZUVProjectTimecode start;
    uint32_t frames = 0;
};
// The plays of the playlist's track "v0", in order.
std::vector<SheetPlay> playsOf(const ZUVProjectContainer &playlist);

// Stills of the card's frames at the times asked for.
class StillTaker {
  public:
    static constexpr int kWidth = 320, kHeight = 240; // the 4:3 picture of an SD frame

    // A still of the first card frame that arrives at or after the wall-clock
    // time (seconds), kept under the key.
    void take(const std::string &key, double wallTime);
    // A still of each play (kept under its id) at the middle of its air time.
    void takeMiddles(const std::vector<SheetPlay> &plays, uint32_t framesPerSecond);
    // For the card's frame reader: looks at every frame on its thread.
    FrameCounter::Inspector inspector();
    std::optional<Picture> still(const std::string &key) const;
    // The sheet's entries: the plays that aired (a "playingNode" among the
    // states), each with its still and its on-air timecode; the latest
    // `most` of them.
    std::vector<SheetEntry> entries(const std::vector<SheetPlay> &plays, const std::vector<NodeState> &states,
                                    size_t most) const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, double>> pending_;
    std::map<std::string, Picture> stills_;
};

// The sheet's layout: a title, then the stills in rows of three, each with
// two lines of label under it.
struct SheetBox {
    int x = 0, y = 0, width = 0, height = 0;
};
SheetBox contactSheetSize(size_t count);
// Where the still of the entry with that index lies.
SheetBox contactSheetStill(size_t index, size_t count);

// Draws the sheet and writes it as PNG; false with *error set when it cannot.
bool writeContactSheet(const std::string &path, const std::string &title, const std::vector<SheetEntry> &entries,
                       std::string *error);

} // namespace zuv::demo
