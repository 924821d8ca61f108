/*
 * Works out new origins for the selected components and applies them. doAlignComponents collects
 * the frames and the index of the first selected component, and alignmentMoves passes them by mode
 * to align, which measures against the lines found by referencesOf, or to distribute, which finds
 * the outermost frames itself. The moves are complete before the first setter runs, so moving one
 * component cannot shift the target of the next. Each move's index counts into both the frames and
 * the selected components, so the two lists must stay parallel.
 */
#include "apps/Ivrent/model/ComponentAlignment.h"

#include "apps/Ivrent/model/Composition.h"

#include <algorithm>

namespace ivrent {

namespace {

struct References {
    float left, right, top, bottom, centreX, centreY;
};

// The edges are running extremes, while the centre lines come from the widest and the tallest
// frame, not from the middle of the selection. Frames spanning x 0 to 10 and 20 to 60 give left 0,
// right 60 and centreX 40. On equal widths or heights the earlier frame wins, because the
// comparison is strict.
References referencesOf(const std::vector<ComponentRect> &frames, std::optional<size_t> anchor, size_t first) {
    if (anchor) {
        const ComponentRect &a = frames[*anchor];
        return {a.minX(), a.maxX(), a.maxY(), a.minY(), a.midX(), a.midY()};
    }
    const ComponentRect &f = frames[first];
    References r{f.minX(), f.maxX(), f.maxY(), f.minY(), f.midX(), f.midY()};
    float widest = 0, tallest = 0;
    for (const ComponentRect &frame : frames) {
        r.left = std::min(r.left, frame.minX());
        r.bottom = std::min(r.bottom, frame.minY());
        r.right = std::max(r.right, frame.maxX());
        r.top = std::max(r.top, frame.maxY());
        if (frame.width > widest) {
            widest = frame.width;
            r.centreX = frame.midX();
        }
        if (frame.height > tallest) {
            tallest = frame.height;
            r.centreY = frame.midY();
        }
    }
    return r;
}

// Lists only frames that are off the line, by exact float comparison. With right 60, a frame of
// width 10 gets origin 50 in mode 2; with centreX 40 it gets 35 in mode 1.
std::vector<AlignmentMove> align(const std::vector<ComponentRect> &frames, unsigned mode, const References &r) {
    std::vector<AlignmentMove> moves;
    for (size_t i = 0; i < frames.size(); ++i) {
        const ComponentRect &f = frames[i];
        switch (mode) {
        case 0:
            if (f.minX() != r.left) moves.push_back({i, true, r.left});
            break;
        case 1:
            if (f.midX() != r.centreX) moves.push_back({i, true, f.width * -0.5f + r.centreX});
            break;
        case 2:
            if (f.minX() != r.right - f.width) moves.push_back({i, true, r.right - f.width});
            break;
        case 3:
            if (f.minY() != r.top - f.height) moves.push_back({i, false, r.top - f.height});
            break;
        case 4:
            if (f.midY() != r.centreY) moves.push_back({i, false, f.height * -0.5f + r.centreY});
            break;
        case 5:
            if (f.minY() != r.bottom) moves.push_back({i, false, r.bottom});
            break;
        default:
            break;
        }
    }
    return moves;
}

// The two outermost frames stay put and the others get evenly spaced coordinates between them.
// Left edges at 0, 10 and 100 give a step of 50 in mode 6, so the middle frame moves to 50.
std::vector<AlignmentMove> distribute(const std::vector<ComponentRect> &frames, unsigned mode) {
    size_t leftmost = 0, rightmost = 0, lowest = 0, highest = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].minX() < frames[leftmost].minX()) leftmost = i;
        if (frames[i].maxX() > frames[rightmost].maxX()) rightmost = i;
        if (frames[i].minY() < frames[lowest].minY()) lowest = i;
        if (frames[i].maxY() > frames[highest].maxY()) highest = i;
    }
    const bool horizontal = mode <= 8;
    const size_t first = horizontal ? leftmost : lowest, last = horizontal ? rightmost : highest;
    auto coordinate = [mode](const ComponentRect &f) {
        switch (mode) {
        case 6: return f.minX();
        case 7: return f.midX();
        case 8: return f.maxX();
        case 9: return f.maxY();
        case 10: return f.midY();
        default: return f.minY();
        }
    };
    // The caller guarantees at least three frames, so the divisor is at least 2. The step is zero
    // when one frame is outermost on both sides, and then nothing moves.
    const float step = (coordinate(frames[last]) - coordinate(frames[first])) / float(frames.size() - 1);
    std::vector<AlignmentMove> moves;
    if (step == 0) return moves;
    float p = coordinate(frames[first]) + step;
    // Places are given out in list order, not by present position. Left edges 90, 0, 70, 20 of
    // equally wide frames give a step of 30: the third goes to 30 and the fourth to 60.
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i == first || i == last) continue;
        const ComponentRect &f = frames[i];
        float origin = p;
        switch (mode) {
        case 7: origin = f.width * -0.5f + p; break;
        case 8: origin = p - f.width; break;
        case 9: origin = p - f.height; break;
        case 10: origin = f.height * -0.5f + p; break;
        default: break;
        }
        moves.push_back({i, horizontal, origin});
        p += step;
    }
    return moves;
}

} // namespace

std::vector<AlignmentMove> alignmentMoves(const std::vector<ComponentRect> &frames, unsigned mode,
                                          std::optional<size_t> anchor, size_t first) {
    // The size test comes first, so an anchor of 0 with an empty list never reaches the frames.
    // Distribution uses neither anchor nor first.
    if (mode <= 5) {
        if (frames.size() < 2) return {};
        if (anchor && *anchor >= frames.size()) return {};
        return align(frames, mode, referencesOf(frames, anchor, first < frames.size() ? first : 0));
    }
    if (mode <= 11 && frames.size() >= 3) return distribute(frames, mode);
    return {};
}

} // namespace ivrent

void Composition::doAlignComponents(unsigned mode, bool anchorToFirstSelected) {
    const std::vector<QuartzComponent *> selected = selectedComponents();
    std::vector<ComponentRect> frames;
    frames.reserve(selected.size());
    for (const QuartzComponent *component : selected) frames.push_back(component->drawingFrame());
    const auto firstAt = std::find(selected.begin(), selected.end(), firstSelected());
    // Falls back to the first entry when no component is known as the first selected.
    const size_t first = firstAt == selected.end() ? 0 : size_t(firstAt - selected.begin());
    const std::optional<size_t> anchor = anchorToFirstSelected ? std::optional<size_t>(first) : std::nullopt;
    for (const ivrent::AlignmentMove &move : ivrent::alignmentMoves(frames, mode, anchor, first)) {
        if (move.horizontal)
            selected[move.index]->setOriginX(move.origin);
        else
            selected[move.index]->setOriginY(move.origin);
    }
}
