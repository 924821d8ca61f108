// The pictures of the suite's lower third: the movie its movie row plays,
// its picture on the canvas and in an offline render of its export, laid
// over the clip's grey as the card lays it, and the box and colour each row
// shows in any such picture (a card's frame too), for tests to compare.
#pragma once

#include "apps/Ivrent/model/CanvasDrawing.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/ZUVDemoChannel/LowerThird.h"
#include "platform/composition/ZUVQCOfflineRenderer.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace lowerthird {

// The movie the movie row plays: 10 s of bars under a red top quarter.
inline bool makeMovie(const std::string &path, std::string *error) {
    zuv::media::test::MovieSpec spec;
    spec.width = 160;
    spec.height = 90;
    spec.frames = 250;
    spec.redTop = true;
    return zuv::media::test::makeMovie(path, spec, error);
}

// A picture of the composition as RGB, the top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    const Rgb &at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Premultiplied pixels laid over the clip, as the card lays the graphic over it.
inline Picture overTheClip(const uint8_t *bytes, int width, int height, bool bgra) {
    Picture p{width, height, std::vector<Rgb>(size_t(width) * size_t(height))};
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        const uint8_t *px = bytes + i * 4;
        const int alpha = px[3];
        auto over = [&](int c, int ground) { return std::clamp(c + (255 - alpha) * ground / 255, 0, 255); };
        const int red = bgra ? px[2] : px[0], blue = bgra ? px[0] : px[2];
        p.pixels[i] = {over(red, kClipGrey.r), over(px[1], kClipGrey.g), over(blue, kClipGrey.b)};
    }
    return p;
}

// In composition pixels, origin bottom-left.
struct Box {
    double left = 0, bottom = 0, right = 0, top = 0;
};

// The rectangle a row's drawing may cover: its frame, turned about its centre.
inline Box reach(const Row &row) {
    const double a = row.rotation * M_PI / 180, c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
    const double w = row.frame.width * c + row.frame.height * s,
                 h = row.frame.width * s + row.frame.height * c;
    const double cx = row.frame.midX(), cy = row.frame.midY();
    return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

// Whether a pixel shows the row: it lies nearer to what the row shows than
// to what lies behind it (the movie: clearly off the clip's grey).
inline bool shows(const Row &row, const Rgb &px) {
    return row.kind == Kind::Movie ? px.distanceTo(row.ground) > 96
                                   : px.distanceTo(row.colour) < px.distanceTo(row.ground);
}

// The pixels of the picture within the row's reach grown by two composition
// pixels, in rows of picture pixels.
template <typename Visit>
void visitReach(const Picture &p, const Row &row, double compositionWidth, double compositionHeight,
                const Visit &visit) {
    const double sx = p.width / compositionWidth, sy = p.height / compositionHeight;
    const Box r = reach(row);
    const int x0 = std::max(0, int(std::floor((r.left - 2) * sx))),
              x1 = std::min(p.width - 1, int(std::ceil((r.right + 2) * sx)));
    const int y0 = std::max(0, int(std::floor((compositionHeight - r.top - 2) * sy)));
    const int y1 = std::min(p.height - 1, int(std::ceil((compositionHeight - r.bottom + 2) * sy)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            visit(x, y, p.at(x, y));
}

// The box of the pixels that show the row; none when there are none.
inline std::optional<Box> boxOf(const Picture &p, const Row &row, double compositionWidth = 768,
                                double compositionHeight = 576) {
    int left = p.width, right = -1, top = p.height, bottom = -1;
    visitReach(p, row, compositionWidth, compositionHeight, [&](int x, int y, const Rgb &px) {
        if (!shows(row, px)) return;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    });
    if (right < 0) return std::nullopt;
    const double sx = p.width / compositionWidth, sy = p.height / compositionHeight;
    return Box{left / sx, compositionHeight - (bottom + 1) / sy, (right + 1) / sx,
               compositionHeight - top / sy};
}

// The colour most of the pixels that show the row have.
inline Rgb mostCommonColour(const Picture &p, const Row &row, double compositionWidth = 768,
                            double compositionHeight = 576) {
    std::map<std::tuple<int, int, int>, int> counts;
    visitReach(p, row, compositionWidth, compositionHeight, [&](int, int, const Rgb &px) {
        if (shows(row, px)) ++counts[{px.r, px.g, px.b}];
    });
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    if (most == counts.end()) return {};
    return {std::get<0>(most->first), std::get<1>(most->first), std::get<2>(most->first)};
}

// How long a picture may wait for the movie's file to open (it opens on a thread of its own).
inline constexpr std::chrono::seconds kMovieOpens{20};

inline const Row &movieRow() {
    return *std::find_if(rows().begin(), rows().end(), [](const Row &r) { return r.kind == Kind::Movie; });
}

// The picture draw() makes once it shows the movie, drawn again until then;
// the last one when the movie does not show in time, none when draw() fails.
inline std::optional<Picture> onceTheMovieShows(const std::function<std::optional<Picture>()> &draw) {
    const Row &movie = movieRow();
    const auto until = std::chrono::steady_clock::now() + kMovieOpens;
    for (;;) {
        std::optional<Picture> drawn = draw();
        if (!drawn || boxOf(*drawn, movie) || std::chrono::steady_clock::now() > until) return drawn;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The canvas's picture at the time, over the clip: zoom 1, the whole drawing area.
inline std::optional<Picture> canvasPicture(Composition &composition, zuv::GLContext &context, double time) {
    composition.setEditorTimepoint(time);
    return onceTheMovieShows([&]() -> std::optional<Picture> {
        const std::vector<uint8_t> rgba =
            ivrent::drawComponents(composition, context, {768, 576, 1, 384, 288}, time, zuv::Value());
        if (rgba.empty()) return std::nullopt;
        return overTheClip(rgba.data(), 768, 576, false);
    });
}

// A frame of an exported composition through the offline renderer at the size, over the clip.
inline std::optional<Picture> offlinePicture(const std::string &exported, int width, int height,
                                             double time) {
    auto renderer = zuv::QCOfflineRenderer::create(exported, unsigned(width), unsigned(height));
    if (!renderer) return std::nullopt;
    return onceTheMovieShows([&]() -> std::optional<Picture> {
        const std::optional<zuv::Image> frame = renderer->bitmapImageForTime(time);
        if (!frame) return std::nullopt;
        return overTheClip(frame->bgra.data(), frame->width, frame->height, true);
    });
}

} // namespace lowerthird
