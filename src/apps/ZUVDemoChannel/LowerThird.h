// The suite's lower third as a designer leaves it in an SD PAL document: the
// application's standard components made as the editor makes them, resized,
// moved and turned through the geometry setters, the headline restyled in its
// rich font, the bar's opacity key-framed from 0 to 1 over its first second.
// Each row knows where it lies and what it shows, so that its box can be
// found in any picture of the composition (the canvas's, an offline render
// of the export, a card's frame). Main thread only, as the designer's model.
#pragma once

#include "apps/Ivrent/model/QuartzComponent.h"
#include "platform/base/ZUVValue.h"
#include "platform/media/movie/ZUVMovieProbe.h"

#include <cstdlib>
#include <string>
#include <vector>

class Composition;

namespace lowerthird {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb &) const = default;
    int distanceTo(const Rgb &o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

// What lies behind the graphic on air: a plain clip of this grey.
inline constexpr Rgb kClipGrey{64, 64, 64};
inline constexpr Rgb kBarRed{255, 0, 0};
inline constexpr Rgb kHeadlineYellow{255, 204, 0};
inline constexpr Rgb kCaptionWhite{255, 255, 255};
inline constexpr Rgb kTurnedBlue{0, 0, 255};
// The headline's new style: another face, size and colour than the component's own.
inline constexpr const char *kHeadlineFont = "DejaVuSerif-Bold";
inline constexpr double kHeadlineSize = 40;

enum class Kind { Picture, Text, Movie };

// A component as the designer left it.
struct Row {
    const char *what;
    Kind kind;
    ComponentRect frame;                // composition pixels, origin bottom-left
    float rotation = 0;                 // degrees
    Rgb colour{};                       // what it shows (the movie: nothing in particular)
    Rgb ground = kClipGrey;             // what lies behind it
    const char *text = "";              // a text's string
    int pixelsWide = 0, pixelsHigh = 0; // a picture's own size
    bool restyled = false;              // a text in the headline's style
    bool fadesIn = false;               // its opacity key-framed from 0 to 1 over its first second
};

// Back to front.
const std::vector<Row> &rows();

// A picture of that size all in the colour.
zuv::Image plainPicture(int width, int height, const Rgb &c);

// The designer's value of the colour, opaque.
zuv::Value colourValue(const Rgb &c);

// Adds the rows' components, made from the standard components in the
// folder, to the composition, the first at the back, the movie row playing
// the movie at the path; none when one cannot be made.
std::vector<QuartzComponent *> build(Composition &composition, const std::string &standardComponents,
                                     const std::string &moviePath);

} // namespace lowerthird
