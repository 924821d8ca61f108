#include "platform/gui/ZUVSectionScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zuv::gui {

namespace {

// The number an entry starts with after blanks (in any locale); 0 when it starts with none.
double readNumber(std::string_view entry) {
    const size_t first = entry.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) return 0;
    entry.remove_prefix(first);
    if (entry.starts_with('+')) entry.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(entry.data(), entry.data() + entry.size(), value);
    return result.ec == std::errc() && std::isfinite(value) ? value : 0;
}

} // namespace

std::optional<SectionScale> SectionScale::fromString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::vector<double> values;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        values.push_back(readNumber(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return SectionScale(std::move(values));
}

std::string SectionScale::toString() const {
    std::string text;
    for (size_t i = 0; i < values_.size(); ++i) {
        if (i) text += ',';
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, values_[i]);
        text.append(buffer, result.ptr);
    }
    return text;
}

double SectionScale::valueAt(double position) const {
    if (values_.empty()) return position;
    if (values_.size() == 1) return values_.front();
    const double s = double(values_.size() - 1) * std::clamp(position, 0.0, 1.0);
    const size_t i = size_t(std::clamp(std::ceil(s) - 1, 0.0, double(values_.size() - 2)));
    const double f = s - double(i);
    return values_[i] + (values_[i + 1] - values_[i]) * f;
}

double SectionScale::positionOf(double value) const {
    if (values_.empty()) return value;
    if (value <= values_.front()) return 0;
    if (value >= values_.back()) return 1;
    // The first value above it; the one before is at or below it, so the two differ.
    const size_t i = size_t(std::find_if(values_.begin() + 1, values_.end(), [&](double s) { return s > value; }) -
                            values_.begin());
    if (i == values_.size()) return 1;
    return (double(i - 1) + (value - values_[i - 1]) / (values_[i] - values_[i - 1])) / double(values_.size() - 1);
}

} // namespace zuv::gui
