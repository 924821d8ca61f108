/*
 * Describes files by name, size, times and user tags, and finds the colour that goes with a tag.
 * The tags are one comma-separated text in an extended attribute, which is read afresh for each
 * query and replaced whole when set. A tag that bears the name of a colour label also acts as that
 * label, so labels are worked out from the tags and not stored apart. No value means that the item
 * could not be examined, while an item without a label gets the clear colour.
 */
#include "platform/base/ZUVFileMetadata.h"

#include "platform/base/ZUVDate.h"
#include "platform/base/ZUVStringHelpers.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace zuv {

namespace {

constexpr const char *kTagsAttribute = "user.xdg.tags";

struct LabelRGB {
    int red, green, blue;
};
// In the order of fileLabels without its first entry, "None": label 6, "Red", is entry 5, {252,
// 99, 89}. The two lists must change together.
constexpr LabelRGB kLabelColours[] = {{168, 168, 168}, {174, 216, 65}, {194, 138, 217}, {92, 160, 255},
                                      {235, 219, 65},  {252, 99, 89},  {246, 170, 62}};

bool itemExists(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The raw attribute; "" when the file has none.
std::string readTagsAttribute(const std::string &path) {
    // The size is asked for first and the value may change before it is read. A shorter value is
    // cut to the length read; a longer one fails with ERANGE and starts the loop again.
    for (;;) {
        ssize_t size = ::getxattr(path.c_str(), kTagsAttribute, nullptr, 0);
        if (size <= 0) return std::string();
        std::string text(size_t(size), '\0');
        ssize_t read = ::getxattr(path.c_str(), kTagsAttribute, text.data(), text.size());
        if (read >= 0) {
            text.resize(size_t(read));
            return text;
        }
        if (errno != ERANGE) return std::string(); // else it grew between the calls
    }
}

Value::Date absoluteTime(const struct statx_timestamp &t) {
    // Moves Unix time to the epoch that Value::Date counts from. A double holds present-day times
    // to about a quarter of a microsecond, so the nanoseconds are rounded.
    return {double(t.tv_sec) + double(t.tv_nsec) / 1e9 - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970};
}

} // namespace

const std::vector<std::string> &ZUVFileMetadata::fileLabels() {
    static const std::vector<std::string> labels = {"None", "Gray",   "Green", "Purple",
                                                    "Blue", "Yellow", "Red",   "Orange"};
    return labels;
}

Color ZUVFileMetadata::labelColor(int label) {
    // The range also keeps label - 1 within the seven entries of kLabelColours.
    if (label < 1 || label > 7) return Color::clear();
    const LabelRGB &c = kLabelColours[label - 1];
    return Color::rgb(float(c.red) / 255.f, float(c.green) / 255.f, float(c.blue) / 255.f, 1.f);
}

int ZUVFileMetadata::labelForTag(std::string_view tag) {
    const auto &labels = fileLabels();
    // Starts at 1 so that a tag "None" is no label; the comparison is exact, so "red" gives 0.
    for (size_t i = 1; i < labels.size(); ++i)
        if (labels[i] == tag) return int(i);
    return 0;
}

std::optional<std::vector<std::string>> ZUVFileMetadata::tagsForItem(const std::string &path) {
    if (!itemExists(path)) return std::nullopt;
    return splitSkippingEmpty(readTagsAttribute(path), ',');
}

bool ZUVFileMetadata::setTagsForItem(const std::string &path, const std::vector<std::string> &tags) {
    std::string text;
    for (const std::string &tag : tags) {
        // A comma would split the tag in two on the next read, so the call is refused before the
        // file is touched.
        if (tag.find(',') != std::string::npos) return false;
        if (!text.empty()) text += ',';
        text += tag;
    }
    // No tags means no attribute; ENODATA, when there was none to remove, counts as success.
    if (text.empty()) return ::removexattr(path.c_str(), kTagsAttribute) == 0 || errno == ENODATA;
    return ::setxattr(path.c_str(), kTagsAttribute, text.data(), text.size(), 0) == 0;
}

std::optional<Color> ZUVFileMetadata::firstTagColorForItem(const std::string &path) {
    std::optional<std::vector<std::string>> tags = tagsForItem(path);
    if (!tags) return std::nullopt;
    // Tags that name no label are passed over: "Work", "Red" gives the colour of label 6.
    for (const std::string &tag : *tags)
        if (int label = labelForTag(tag)) return labelColor(label);
    return Color::clear();
}

std::optional<Value::Dictionary> ZUVFileMetadata::metadataForItem(const std::string &path) {
    struct statx st {};
    // Without flags statx follows links, so a link is described by its target's size and times but
    // under its own name.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return std::nullopt;
    Value::Dictionary metadata;
    const size_t slash = path.find_last_of('/');
    metadata[std::string(kMDItemFSName)] = slash == std::string::npos ? path : path.substr(slash + 1);
    metadata[std::string(kMDItemFSSize)] = int64_t(st.stx_size);
    // Some file systems record no creation time; stx_mask tells, and the time of the last status
    // change then takes its place.
    metadata[std::string(kMDItemFSCreationDate)] =
        absoluteTime((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime);
    metadata[std::string(kMDItemFSContentChangeDate)] = absoluteTime(st.stx_mtime);
    const std::vector<std::string> tags = splitSkippingEmpty(readTagsAttribute(path), ',');
    if (!tags.empty()) {
        Value::Array names(tags.begin(), tags.end());
        metadata[std::string(kMDItemUserTags)] = std::move(names);
        // The first tag that names a label decides. Without one the key stays out, which
        // finderLabelColorForItem relies on.
        for (const std::string &tag : tags)
            if (int label = labelForTag(tag)) {
                metadata[std::string(kMDItemFSLabel)] = label;
                break;
            }
    }
    return metadata;
}

std::optional<Value> ZUVFileMetadata::metadataForItem(const std::string &path, std::string_view attribute) {
    std::optional<Value::Dictionary> metadata = metadataForItem(path);
    if (!metadata) return std::nullopt;
    auto found = metadata->find(attribute);
    if (found == metadata->end()) return std::nullopt;
    return found->second;
}

std::optional<Color> ZUVFileMetadata::finderLabelColorForItem(const std::string &path) {
    std::optional<Value> label = metadataForItem(path, kMDItemFSLabel);
    // A missing label can mean an item without one or an item that cannot be examined; the second
    // check tells clear from no value.
    if (!label) return itemExists(path) ? std::optional<Color>(Color::clear()) : std::nullopt;
    return labelColor(int(label->toInteger()));
}

} // namespace zuv
