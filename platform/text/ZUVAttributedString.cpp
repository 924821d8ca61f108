/*
 * Keeps rich text as one UTF-16 string and a list of attribute spans whose lengths add up to the
 * string's length. Spans store no position; it is found by adding up the lengths before them. An
 * edit cuts the spans at both ends of its part, changes the ones between, and then joins equal
 * neighbours again. The conversions to and from UTF-8 go through ICU and give an empty string on
 * failure.
 */
#include "platform/text/ZUVAttributedString.h"

#include <unicode/ustring.h>

#include <algorithm>

namespace zuv::text {

std::u16string utf16(std::string_view text) {
    if (text.empty()) return {};
    // UTF-16 never needs more units than UTF-8 has bytes (two bytes make one unit, four make two),
    // so this buffer is large enough and is cut afterwards.
    std::u16string out(text.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), &length, text.data(),
                         int32_t(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(size_t(length));
    return out;
}

std::string utf8(std::u16string_view text) {
    if (text.empty()) return {};
    // Three bytes a unit is the worst case: U+20AC is one unit and three bytes, while a surrogate
    // pair is two units and four bytes.
    std::string out(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), int32_t(out.size()), &length, reinterpret_cast<const UChar *>(text.data()),
                       int32_t(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(size_t(length));
    return out;
}

AttributedString::AttributedString(std::u16string text, const TextAttributes &attributes)
    : text_(std::move(text)) {
    // Empty text gets no span, so its attributes are dropped and no span has length zero.
    if (!text_.empty()) spans_.push_back({text_.size(), attributes});
}

AttributedString AttributedString::fromUTF8(std::string_view text, const TextAttributes &attributes) {
    return AttributedString(utf16(text), attributes);
}

TextAttributes AttributedString::attributesAt(size_t index, Run *run) const {
    size_t at = 0;
    for (const Span &span : spans_) {
        // An index on a border belongs to the later span: with lengths 3 and 2, index 3 gives the
        // run at 3 of length 2.
        if (index < at + span.length) {
            if (run) *run = {at, span.length, span.attributes};
            return span.attributes;
        }
        at += span.length;
    }
    if (run) *run = {};
    return {};
}

std::vector<AttributedString::Run> AttributedString::runs() const {
    std::vector<Run> out;
    size_t at = 0;
    for (const Span &span : spans_) {
        out.push_back({at, span.length, span.attributes});
        at += span.length;
    }
    return out;
}

void AttributedString::append(std::u16string_view text, const TextAttributes &attributes) {
    if (text.empty()) return;
    text_.append(text);
    // Extending an equal last span keeps neighbours different without a call to coalesce.
    if (!spans_.empty() && spans_.back().attributes == attributes)
        spans_.back().length += text.size();
    else
        spans_.push_back({text.size(), attributes});
}

void AttributedString::append(const AttributedString &other) {
    for (const Run &run : other.runs())
        append(std::u16string_view(other.text_).substr(run.location, run.length), run.attributes);
}

AttributedString AttributedString::substring(size_t location, size_t length) const {
    AttributedString out;
    if (location >= text_.size()) return out;
    // Cut before the addition below, so a huge length means "to the end" and cannot overflow.
    length = std::min(length, text_.size() - location);
    const size_t end = location + length;
    for (const Run &run : runs()) {
        // The overlap of the run and the part: runs 0-3 and 3-7 with the part 2-5 give 2-3 and
        // 3-5.
        const size_t from = std::max(run.location, location), to = std::min(run.location + run.length, end);
        if (from < to) out.append(std::u16string_view(text_).substr(from, to - from), run.attributes);
    }
    return out;
}

size_t AttributedString::splitAt(size_t index) {
    size_t at = 0;
    for (size_t i = 0; i < spans_.size(); ++i) {
        // Tested before the split, so an index on a border cuts nothing and leaves no empty span.
        // One span of 5 split at 2 becomes 2 and 3, and the result is 1; an index at the end gives
        // the span count.
        if (index == at) return i;
        if (index < at + spans_[i].length) {
            Span tail{at + spans_[i].length - index, spans_[i].attributes};
            spans_[i].length = index - at;
            spans_.insert(spans_.begin() + std::ptrdiff_t(i) + 1, tail);
            return i + 1;
        }
        at += spans_[i].length;
    }
    return spans_.size();
}

void AttributedString::coalesce() {
    std::vector<Span> merged;
    for (Span &span : spans_) {
        if (span.length == 0) continue;
        if (!merged.empty() && merged.back().attributes == span.attributes)
            merged.back().length += span.length;
        else
            merged.push_back(std::move(span));
    }
    spans_ = std::move(merged);
}

void AttributedString::replace(size_t location, size_t length, const AttributedString &with) {
    location = std::min(location, text_.size());
    length = std::min(length, text_.size() - location);
    // The start is split first: the second split happens at or after it and leaves first valid.
    // With length 0 both indexes are equal, nothing is erased, and the call is a plain insertion.
    const size_t first = splitAt(location);
    const size_t last = splitAt(location + length);
    spans_.erase(spans_.begin() + std::ptrdiff_t(first), spans_.begin() + std::ptrdiff_t(last));
    spans_.insert(spans_.begin() + std::ptrdiff_t(first), with.spans_.begin(), with.spans_.end());
    text_.replace(location, length, with.text_);
    coalesce();
}

void AttributedString::modifyAttributes(size_t location, size_t length,
                                        const std::function<void(TextAttributes &)> &change) {
    location = std::min(location, text_.size());
    length = std::min(length, text_.size() - location);
    if (length == 0) return;
    const size_t first = splitAt(location);
    const size_t last = splitAt(location + length);
    // After the two splits these spans cover exactly the part, so the change cannot leak outside
    // it.
    for (size_t i = first; i < last; ++i)
        change(spans_[i].attributes);
    coalesce();
}

void AttributedString::setAttributes(size_t location, size_t length, const TextAttributes &attributes) {
    modifyAttributes(location, length, [&](TextAttributes &a) { a = attributes; });
}

} // namespace zuv::text
