/*
 * Takes small stills from the card's frames as they pass and lays them out, with name and time on
 * air, in one PNG. playsOf lists the plays of a playlist, takeMiddles queues a wall clock time for
 * each, and the inspector serves the queue whenever a frame arrives. Later entries joins the plays
 * with the reported states and the stills, and writeContactSheet draws the result. The queue and
 * the stills are shared between the inspector and its callers under one mutex. Keys are the plays'
 * ids throughout.
 */
#include "apps/ZUVDemoChannel/ContactSheet.h"

#include "core/cs/ZUVCSPixelBuffer.h"
#include "model/ZUVProjectTrack.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <memory>

// Fontconfig's parsed configuration and Pango's font caches, made for the
// sheet's labels, live until the process ends and are never freed:
// LeakSanitizer is told they are no leaks (in the demo and its tests alike).
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() {
    // The sanitizer's runtime looks this function up by its name, hence the C linkage and the
    // default visibility. Each line is one pattern, matched against the call stack of a leak.
    return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\nleak:libexpat.so\n";
}
// Nor is their count printed at exit: the demo's terminal shows only its own lines.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_options() {
    return "print_suppressions=0";
}

namespace zuv::demo {

namespace {

constexpr uint32_t kCodec2vuy = 0x32767579; // '2vuy'
constexpr int kColumns = 3;
// The label height has to hold the two lines of text that writeContactSheet puts 6 and 26 pixels
// below a still.
constexpr int kMargin = 16, kTitleHeight = 40, kLabelHeight = 48;

// One pixel of a card frame row: red, green, blue.
void cardPixel(const uint8_t *row, int x, int width, bool yuv, uint8_t rgb[3]) {
    if (yuv) {
        // The converted pixel has blue first, so the bytes are turned round for the callers, which
        // expect red first.
        uint8_t bgr0[4];
        ConvertPixeltoRGB(row, bgr0, x, width, 1);
        rgb[0] = bgr0[2];
        rgb[1] = bgr0[1];
        rgb[2] = bgr0[0];
    } else {
        std::memcpy(rgb, row + size_t(x) * 4 + 1, 3); // alpha, red, green, blue
    }
}

// One deleter for the four kinds of object, chosen by the pointer's type. A layout is a GObject
// and is released by dropping its reference.
struct CairoFree {
    void operator()(cairo_t *cairo) const { cairo_destroy(cairo); }
    void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
    void operator()(PangoLayout *layout) const { g_object_unref(layout); }
    void operator()(PangoFontDescription *font) const { pango_font_description_free(font); }
};
template <typename T> using Owned = std::unique_ptr<T, CairoFree>;

// One line of text at the place, cut with an ellipsis to the width.
void drawText(cairo_t *cairo, const std::string &text, const char *font, int x, int y, int width, double grey) {
    Owned<PangoLayout> layout(pango_cairo_create_layout(cairo));
    Owned<PangoFontDescription> description(pango_font_description_from_string(font));
    pango_layout_set_font_description(layout.get(), description.get());
    // Pango measures in units of 1 / PANGO_SCALE of a pixel. Without a width set, the ellipsis
    // below would have no effect.
    pango_layout_set_width(layout.get(), width * PANGO_SCALE);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    cairo_set_source_rgb(cairo, grey, grey, grey);
    // The point is the top left corner of the text, not its baseline.
    cairo_move_to(cairo, x, y);
    pango_cairo_show_layout(cairo, layout.get());
}

// The picture as a Cairo surface of the same size.
Owned<cairo_surface_t> surfaceOf(const Picture &picture) {
    Owned<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height));
    // A surface that could not be made is returned with its error status, not as null; it has no
    // pixels to write to.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return surface;
    // Cairo must be told before and after its pixels are written directly: the flush finishes
    // pending drawing, and the mark below makes it drop what it may have cached.
    cairo_surface_flush(surface.get());
    uint8_t *data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // Rows are found by the stride, which Cairo chooses and which may be longer than the pixels. A
    // pixel is one 32-bit number with red above green above blue, so it is built by shifts and
    // does not depend on the byte order.
    for (int y = 0; y < picture.height; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(data + size_t(y) * size_t(stride));
        const uint8_t *rgb = picture.rgb.data() + size_t(y) * size_t(picture.width) * 3;
        for (int x = 0; x < picture.width; ++x, rgb += 3)
            row[x] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

} // namespace

Picture pictureOfCardFrame(const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels, int width,
                           int height) {
    // Scales by averaging the box of source pixels that falls on each output pixel. The frame is
    // stretched to the size asked for, whatever its own shape. Sizes that are not positive give an
    // empty picture.
    const bool yuv = header.codec == kCodec2vuy;
    const int sourceWidth = header.width, sourceHeight = header.height;
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return {};
    // The row length comes from the data, so padding at the end of a row does no harm. Rows too
    // short for their pixels are refused, as the loops would read past them.
    const size_t rowBytes = pixels.size() / size_t(sourceHeight);
    if (rowBytes < size_t(sourceWidth) * (yuv ? 2 : 4)) return {};
    Picture picture{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    uint8_t *out = picture.rgb.data();
    for (int y = 0; y < height; ++y) {
        // From 576 rows to 100, output row 1 averages source rows 5 to 10. When the picture is
        // enlarged the two bounds can coincide; the maximum keeps at least one row in the box, so
        // the count below is never 0.
        const int top = y * sourceHeight / height, bottom = std::max(top + 1, (y + 1) * sourceHeight / height);
        for (int x = 0; x < width; ++x, out += 3) {
            const int left = x * sourceWidth / width, right = std::max(left + 1, (x + 1) * sourceWidth / width);
            uint32_t sum[3] = {0, 0, 0};
            for (int sy = top; sy < bottom; ++sy)
                for (int sx = left; sx < right; ++sx) {
                    uint8_t rgb[3];
                    cardPixel(pixels.data() + size_t(sy) * rowBytes, sx, sourceWidth, yuv, rgb);
                    for (int c = 0; c < 3; ++c) sum[c] += rgb[c];
                }
            const uint32_t count = uint32_t((bottom - top) * (right - left));
            // Adding half the count rounds to the nearest value: a sum of 10 over 4 pixels gives
            // 3, not 2.
            for (int c = 0; c < 3; ++c) out[c] = uint8_t((sum[c] + count / 2) / count);
        }
    }
    return picture;
}

// ---- stills ------------------------------------------------------------------------------------

std::vector<SheetPlay> playsOf(const ZUVProjectContainer &playlist) {
    // Only the track v0 is read; without it the list is empty. A node without a name, start or
    // duration still gets an entry, with an empty name, a default timecode or 0 frames.
    std::vector<SheetPlay> plays;
    if (const auto track = playlist.trackWithIdentifier("v0"))
        for (const ZUVProjectNode::Ptr &node : track->childNodes())
            plays.push_back({node->uid(), node->name().value_or(""), node->startTime() ? *node->startTime() : ZUVProjectTimecode(),
                             node->duration() ? node->duration()->framesSinceMidnight() : 0});
    return plays;
}

void StillTaker::takeMiddles(const std::vector<SheetPlay> &plays, uint32_t framesPerSecond) {
    // The two clocks are read one after the other so that a distance in timecode can be carried
    // over to wall time. A play of 50 frames that starts 10 s from now at 25 frames a second has
    // its middle 275 frames away, so its still is due in 11 s. A middle already past is due at the
    // next frame. A rate of 0 counts as 25.
    const ZUVProjectTimecode now = *ZUVProjectTimecode::now();
    const double wallNow = wallClock();
    for (const SheetPlay &play : plays) {
        ZUVProjectTimecode middle = play.start;
        middle.addFrames(play.frames / 2);
        take(play.id, wallNow + double(middle.framesSinceTimecode(now)) / double(framesPerSecond ? framesPerSecond : 25));
    }
}

// A play gets an entry only if a state reports it as playing, with the timecode reported there or
// else its planned start. A play without a still keeps its entry with an empty picture.
std::vector<SheetEntry> StillTaker::entries(const std::vector<SheetPlay> &plays, const std::vector<NodeState> &states,
                                            size_t most) const {
    std::vector<SheetEntry> entries;
    for (const SheetPlay &play : plays) {
        const auto playing = std::find_if(states.begin(), states.end(), [&](const NodeState &state) {
            return state.state == "playingNode" && state.id == play.id;
        });
        if (playing == states.end()) continue; // not aired
        SheetEntry entry{play.name,
                         playing->timecode.empty() ? play.start.description()
                                                   : ZUVProjectTimecode::withString(playing->timecode).description(),
                         {}};
        if (std::optional<Picture> picture = still(play.id)) entry.picture = std::move(*picture);
        entries.push_back(std::move(entry));
    }
    // Drops the oldest in list order: of 10 entries with at most 9 allowed, the first goes.
    if (entries.size() > most) entries.erase(entries.begin(), entries.end() - std::ptrdiff_t(most));
    return entries;
}

// Only queues the request; the still is made by the inspector at the first frame that arrives at
// or after the time. If no frame comes any more, the request stays pending.
void StillTaker::take(const std::string &key, double wallTime) {
    std::lock_guard lock(mutex_);
    pending_.emplace_back(key, wallTime);
}

FrameCounter::Inspector StillTaker::inspector() {
    // The function returned refers to this object, which must outlive it.
    return [this](const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
        const double now = wallClock();
        std::vector<std::string> due;
        {
            // The lock is held only to pick out the due requests and again to store the result, so
            // take and still do not wait for the scaling in between. During that time a key is
            // neither pending nor stored, and still finds nothing for it.
            std::lock_guard lock(mutex_);
            for (auto request = pending_.begin(); request != pending_.end();) {
                if (request->second > now) {
                    ++request;
                    continue;
                }
                due.push_back(request->first);
                request = pending_.erase(request);
            }
        }
        // Frames with nothing due end here and cost no scaling.
        if (due.empty()) return;
        const Picture picture = pictureOfCardFrame(header, pixels, kWidth, kHeight);
        std::lock_guard lock(mutex_);
        // Keys due at the same frame share one picture. A key taken again replaces its earlier
        // still, and a frame that could not be scaled stores an empty picture.
        for (const std::string &key : due) stills_[key] = picture;
    };
}

// Returns a copy, as the inspector may replace the stored still once the lock is released.
std::optional<Picture> StillTaker::still(const std::string &key) const {
    std::lock_guard lock(mutex_);
    const auto found = stills_.find(key);
    if (found == stills_.end()) return std::nullopt;
    return found->second;
}

// ---- the sheet ---------------------------------------------------------------------------------

SheetBox contactSheetSize(size_t count) {
    // Fewer than three entries make a narrower sheet, and none still leaves one column's width for
    // the title. Rows round up: 7 entries need (7 + 2) / 3 = 3.
    const int columns = int(std::clamp<size_t>(count, 1, kColumns));
    const int rows = int((count + kColumns - 1) / kColumns);
    return {0, 0, kMargin + columns * (StillTaker::kWidth + kMargin),
            kMargin + kTitleHeight + rows * (StillTaker::kHeight + kLabelHeight + kMargin)};
}

SheetBox contactSheetStill(size_t index, size_t count) {
    // The columns must be worked out as in contactSheetSize, or stills would fall outside the
    // sheet. Of 7 entries, index 4 goes to column 1 of row 1, both counted from 0.
    const size_t columns = std::clamp<size_t>(count, 1, kColumns);
    const int column = int(index % columns), row = int(index / columns);
    return {kMargin + column * (StillTaker::kWidth + kMargin),
            kMargin + kTitleHeight + row * (StillTaker::kHeight + kLabelHeight + kMargin), StillTaker::kWidth,
            StillTaker::kHeight};
}

bool writeContactSheet(const std::string &path, const std::string &title, const std::vector<SheetEntry> &entries,
                       std::string *error) {
    // Drawing is not checked step by step: if the sheet's surface could not be made, writing the
    // PNG fails with that status and is reported at the end.
    const SheetBox size = contactSheetSize(entries.size());
    Owned<cairo_surface_t> sheet(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
    Owned<cairo_t> cairo(cairo_create(sheet.get()));
    cairo_set_source_rgb(cairo.get(), 0.12, 0.12, 0.12);
    cairo_paint(cairo.get());
    drawText(cairo.get(), title, "DejaVu Sans Bold 13", kMargin, kMargin, size.width - 2 * kMargin, 1.0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const SheetEntry &entry = entries[i];
        const SheetBox box = contactSheetStill(i, entries.size());
        // Stills are drawn unscaled, so only one of exactly the box's size is shown. An empty
        // picture leaves the dark background above its labels.
        if (entry.picture.width == box.width && entry.picture.height == box.height) {
            Owned<cairo_surface_t> still = surfaceOf(entry.picture);
            // The still's own origin is moved to the box; the rectangle then limits the fill to
            // it. Cairo keeps its own reference to the surface, so the still may be released at
            // the end of the pass.
            cairo_set_source_surface(cairo.get(), still.get(), box.x, box.y);
            cairo_rectangle(cairo.get(), box.x, box.y, box.width, box.height);
            cairo_fill(cairo.get());
        }
        drawText(cairo.get(), entry.name, "DejaVu Sans Bold 11", box.x, box.y + box.height + 6, box.width, 1.0);
        drawText(cairo.get(), "on air " + entry.timecode, "DejaVu Sans 10", box.x, box.y + box.height + 26, box.width,
                 0.75);
    }
    cairo_surface_flush(sheet.get());
    const cairo_status_t status = cairo_surface_write_to_png(sheet.get(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error) *error = path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

} // namespace zuv::demo
