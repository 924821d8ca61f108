// ZUVProjectMetadata: one field of a channel's metadata set: where its value
// lives in a media file's sidecar (an XPath), how it is shown (label, column
// width, control type, choices) and whether the operator may change it.
#pragma once

#include "model/ZUVProjectAttribute.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVProjectMetadata {
  public:
    using Ptr = std::shared_ptr<ZUVProjectMetadata>;
    enum : int32_t { TypeSelection = 0, TypeText = 1, TypeCheckbox = 2 };

    static Ptr create(int32_t type, int32_t width, std::string label, std::string path,
                      std::optional<std::vector<std::string>> items, bool editable);
    // The controls of a set file in file order; none (and a log line) when the
    // file cannot be read or parsed. Invalid controls are skipped with a log line.
    static std::optional<std::vector<Ptr>> metdadataFromContentsOfFile(const std::string &path);
    // The system-wide set file of the operator application, under the system root.
    static std::string systemSetFilePath();

    // The text of the first node the path finds in the sidecar, or none.
    std::optional<std::string> valueFromDocument(const zuv::XMLNode &document) const;
    // Writes the attribute's value into the first node the path finds; nothing when it finds none.
    void setAttributeInDocument(const ZUVProjectAttribute &attribute, zuv::XMLNode &document) const;

    int32_t type() const { return type_; }
    int32_t width() const { return width_; }
    const std::string &label() const { return label_; }
    const std::string &path() const { return path_; }
    bool editable() const { return editable_; }
    const std::optional<std::vector<std::string>> &items() const { return items_; }
    const std::optional<std::vector<std::string>> &selection() const { return selection_; }
    void setSelection(std::optional<std::vector<std::string>> selection) { selection_ = std::move(selection); }

    // Node attribute keys of metadata values: "zuvmd_" and the label.
    static std::string keyForLabel(const std::string &label) { return "zuvmd_" + label; }
    static std::string labelForKey(const std::string &key) { return key.size() > 6 ? key.substr(6) : std::string(); }
    static bool isMetadataKey(const std::string &key) { return key.starts_with("zuvmd_"); }

    ZUVProjectMetadata(int32_t type, int32_t width, std::string label, std::string path,
                       std::optional<std::vector<std::string>> items, bool editable);

  private:
    std::vector<zuv::XMLNodePtr> nodesForPath(const zuv::XMLNode &document) const;

    int32_t type_;
    int32_t width_;
    std::string label_;
    std::string path_;
    std::optional<std::vector<std::string>> items_;
    std::optional<std::vector<std::string>> selection_;
    bool editable_;
};
