// zuv::gui::SectionScale: section values spread evenly along a control's
// position from 0 to 1, with linear interpolation between neighbours, so a
// slider can step finely at one end and coarsely at the other. The values
// need not ascend. Written and read as a comma-separated text.
#pragma once

#include "platform/base/zuv_export.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::gui {

class ZUV_EXPORT SectionScale {
  public:
    SectionScale() = default;
    explicit SectionScale(std::vector<double> values) : values_(std::move(values)) {}

    // Each comma-separated entry read as a decimal number (leading blanks
    // skipped, what is not a number reads 0). An empty text has no sections.
    static std::optional<SectionScale> fromString(std::string_view text);
    // The values joined by "," in their shortest decimal form ("0,10,100").
    std::string toString() const;

    const std::vector<double> &values() const { return values_; }

    // The value at the position (0 to 1, clamped): with one value always that value.
    double valueAt(double position) const;
    // The reverse, for ascending values: 0 at or below the first value, 1 at
    // or above the last, else the position between the two values around it.
    // Without values the value itself.
    double positionOf(double value) const;

  private:
    std::vector<double> values_;
};

} // namespace zuv::gui
