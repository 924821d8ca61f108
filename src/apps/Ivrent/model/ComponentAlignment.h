// Lining up the selected components: six alignment modes move each onto a
// common edge or centre line, six distribution modes space them evenly
// between the two outermost. Computed on frames alone (canvas units, y up),
// so that the rule needs no components; the composition applies the moves.
//
// Modes: 0 left edges, 1 horizontal centres, 2 right edges, 3 top edges,
// 4 vertical centres, 5 bottom edges (alignment, two components or more);
// 6 left edges, 7 horizontal centres, 8 right edges, 9 top edges, 10 vertical
// centres, 11 bottom edges (distribution, three or more). Any other mode
// moves nothing.
#pragma once

#include "platform/base/zuv_export.h"

#include "apps/Ivrent/model/QuartzComponent.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace ivrent {

struct AlignmentMove {
    size_t index = 0;     // into the frames given
    bool horizontal = true; // true: a new origin x; false: a new origin y
    float origin = 0;
    bool operator==(const AlignmentMove &) const = default;
};

// The moves for the frames of the selection, in selection order. With an
// anchor (an index into frames) modes 0 to 5 align to that component;
// without one to the extreme edge of the selection, or to the centre of the
// widest (tallest) component. `first` is the component selected first: the
// extremes start from its own values, and its centre is taken when no
// component has a positive width (height).
ZUV_EXPORT std::vector<AlignmentMove> alignmentMoves(const std::vector<ComponentRect> &frames, unsigned mode,
                                                     std::optional<size_t> anchor, size_t first = 0);

} // namespace ivrent
