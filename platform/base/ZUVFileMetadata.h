// File metadata of the desktop: a file's user tags, its label colour and the
// attributes the library and the metadata server read by name.
//
// Tags are the desktop's convention, the extended attribute "user.xdg.tags"
// holding the tag names separated by commas. A tag named like one of the
// file labels ("Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange",
// labels 1 to 7) gives the file that label; the first such tag is the file's
// label. Dates come from statx (the birth time where the file system keeps
// one, else the change time).
#pragma once

#include "platform/base/ZUVColor.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

// Attribute names of metadataForItem.
inline constexpr std::string_view kMDItemFSName = "kMDItemFSName";
inline constexpr std::string_view kMDItemFSSize = "kMDItemFSSize";
inline constexpr std::string_view kMDItemFSCreationDate = "kMDItemFSCreationDate";
inline constexpr std::string_view kMDItemFSContentChangeDate = "kMDItemFSContentChangeDate";
inline constexpr std::string_view kMDItemUserTags = "kMDItemUserTags";
inline constexpr std::string_view kMDItemFSLabel = "kMDItemFSLabel";

class ZUV_EXPORT ZUVFileMetadata {
  public:
    // The file label names, index 0 ("None") to 7.
    static const std::vector<std::string> &fileLabels();
    // The colour of label 1 to 7; the clear colour for any other.
    static Color labelColor(int label);
    // The label of a tag name (1 to 7), 0 when the name is no label's.
    static int labelForTag(std::string_view tag);

    // The file's tags in their order; none when the file does not exist.
    static std::optional<std::vector<std::string>> tagsForItem(const std::string &path);
    // Replaces the file's tags (an empty list removes the attribute); false
    // when the file system keeps no user attributes or the file is missing.
    // A tag holding a comma cannot be stored and makes it fail.
    static bool setTagsForItem(const std::string &path, const std::vector<std::string> &tags);

    // The colour of the first tag that is a label name; the clear colour
    // without one; none when the file does not exist.
    static std::optional<Color> firstTagColorForItem(const std::string &path);
    // Every attribute of the file by name (tags and label only when it has
    // tags); none when the file does not exist.
    static std::optional<Value::Dictionary> metadataForItem(const std::string &path);
    // One attribute; none when absent or when the file does not exist.
    static std::optional<Value> metadataForItem(const std::string &path, std::string_view attribute);
    // The colour of the file's label; the clear colour without one; none
    // when the file does not exist.
    static std::optional<Color> finderLabelColorForItem(const std::string &path);
};

} // namespace zuv
