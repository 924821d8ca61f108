// A composition file as it states itself, for the programs that place
// compositions without running them: the property list (XML or binary form)
// with its root patch, the root patch's published inputs and the user
// information the stop-frame patch publishes when the composition runs.
//
// File model: the top-level dictionary holds "rootPatch"; a patch is a
// dictionary with "class", "key" and "state"; a state holds "nodes" (child
// patches), "connections", "publishedInputPorts" (entries with "key", "node",
// "port" and an optional "state" with "value", "userInfo" and, where the
// designer set them, "minimumValue", "maximumValue" and "menuItems") and the
// port states "ivarInputPortStates" / "customInputPortStates" ({"value": v}
// per port key). A splitter ("QCSplitter") names the kind of port it passes
// on in its state's "portClass".
//
// Rendering, the registry of patch classes and evaluation belong to the
// composition runtime, which answers the same questions for a loaded composition.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

// Kinds of published input. What only evaluation could tell (images,
// structures, ports the file gives no value or class for) is Other.
// Image stands for image and video inputs, whose values are pictures.
enum class CompositionPortType { Boolean, Index, Number, String, Color, Image, Other };

struct CompositionPortDescription {
    CompositionPortType type = CompositionPortType::Other;
    std::string name; // display name: the port's userInfo "name", else its key
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<std::vector<std::string>> menuItems;
};

// User information keys of the stop-frame patch.
inline constexpr const char *kCompositionUserInfoDurationKey = "com.quorvane.ZUVStopframes.compositionDuration";
inline constexpr const char *kCompositionUserInfoStopframesKey = "com.quorvane.ZUVStopframes.stopframes";

class ZUV_EXPORT CompositionFile {
  public:
    using Ptr = std::shared_ptr<CompositionFile>;

    // None when the file cannot be read, is no property list (either form,
    // parsed with the property-list readers' limits) or holds no dictionary.
    static Ptr compositionWithFile(const std::string &path, std::string *error = nullptr);
    // None for a value that is no dictionary.
    static Ptr compositionWithDictionary(Value dictionary);

    const Value &dictionary() const { return dictionary_; }
    // The "rootPatch" dictionary, or null.
    const Value *rootPatch() const;

    // The root patch's published input keys, in file order.
    std::vector<std::string> inputKeys() const;
    // Descriptions of the published inputs by key.
    std::map<std::string, CompositionPortDescription> attributes() const;
    std::optional<CompositionPortDescription> attributesForInputKey(std::string_view key) const;
    // The input's current value as the file states it; null without one.
    // Colours are dictionaries of "red", "green", "blue" and "alpha".
    Value valueForInputKey(std::string_view key) const;
    // What the stop-frame patch ("ZUVStopframesPlugIn") publishes when the
    // composition starts: its duration (30 seconds when unset) and stop-frame
    // list, while its "enableStopframesInZUVApps" setting is on (the default);
    // empty otherwise or without such a patch.
    Value::Dictionary userInfo() const;

  private:
    explicit CompositionFile(Value dictionary) : dictionary_(std::move(dictionary)) {}
    const Value *publishedInput(std::string_view key) const;
    const Value *publishedNode(const Value &entry) const;
    Value statedValue(const Value &entry) const;

    Value dictionary_;
};

// The archive of a patch's or a port's "userInfo" (a dictionary: "name",
// "position" ...), shared by the runtime and the designer: the dictionary as a
// property list. Unarchiving takes either property-list form; none for data
// that holds no dictionary.
ZUV_EXPORT Value::Data archiveCompositionUserInfo(const Value::Dictionary &userInfo);
ZUV_EXPORT std::optional<Value::Dictionary> unarchiveCompositionUserInfo(const Value::Data &data);

} // namespace zuv
