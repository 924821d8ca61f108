// An editable model of a composition file for the programs that build and
// rewrite compositions (the designer, its exporter): QuartzComposition holds
// the file's top-level dictionary and its root patch, QuartzPatch one patch
// dictionary with its child patches. The model renders nothing; it keeps the
// dictionaries and offers the graph operations that write the keys the
// composition runtime reads (see ZUVCompositionFile.h for the file's keys).
// Keys the model does not know stay as they are.
//
// Used on one thread at a time; no locking.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

class QuartzComposition;

struct QuartzPoint {
    double x = 0;
    double y = 0;
    bool operator==(const QuartzPoint &) const = default;
};

struct QuartzSize {
    double width = 0;
    double height = 0;
    bool operator==(const QuartzSize &) const = default;
};

// A colour in device RGB.
struct QuartzColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

class ZUV_EXPORT QuartzPatch {
  public:
    // A patch from a patch dictionary; from {"class": "QCPatch", "state": {}}
    // without one (null or no dictionary).
    explicit QuartzPatch(const Value &dictionary = Value());
    QuartzPatch(QuartzComposition *composition, const Value &dictionary);
    QuartzPatch(QuartzPatch *parent, const Value &dictionary);
    QuartzPatch(const QuartzPatch &) = delete;
    QuartzPatch &operator=(const QuartzPatch &) = delete;

    // The whole subtree, without parent and composition.
    std::unique_ptr<QuartzPatch> copy() const;

    QuartzPatch *parentPatch() const { return parent_; }
    void setParentPatch(QuartzPatch *parent) { parent_ = parent; }
    const std::vector<std::unique_ptr<QuartzPatch>> &nodes() const { return nodes_; }
    // The patch dictionary; its "state" holds everything but "nodes".
    const Value &data() const { return data_; }
    Value &data() { return data_; }
    const Value &state() const;

    // Own composition, else the parent's (up to the root).
    QuartzComposition *composition() const;
    bool isRootPatch() const { return composition_ && !parent_; }

    std::string patchClass() const;
    // A class name beginning with "ZUV" (the suite's plug-in patches) is
    // stored as "QCPlugInPatch" with the name as "identifier".
    void setPatchClass(const std::string &className);
    void setIdentifier(const std::string &identifier);
    std::string key() const;
    void setKey(const std::string &key);

    // The state's archived "userInfo"; empty when absent or unreadable.
    Value::Dictionary userInfo() const;
    void setUserInfo(const Value::Dictionary &userInfo);
    // userInfo "name", else the key.
    std::string name() const;
    void setName(const std::string &name);
    // userInfo "position" ({"x", "y"}), (0, 0) when absent.
    QuartzPoint position() const;
    void setPosition(QuartzPoint position);

    bool timebased() const;
    std::string timebase() const;
    void setTimebase(const std::string &timebase);

    // Takes the patch over as the last child.
    QuartzPatch &addNode(std::unique_ptr<QuartzPatch> patch);
    // Moves the other patch's children, connections and published inputs
    // into this patch and publishes those inputs once more one level up.
    void addNodesOfPatch(QuartzPatch &other);
    // A new child of the class with the state given (or an empty one) and
    // "ivarInputPortStates" made from port key → value; keyed "<class>_<n>"
    // with the first n no current child uses.
    QuartzPatch &addPatchWithClass(const std::string &className, const Value &state = Value(),
                                   const Value::Dictionary *inputPortState = nullptr);
    // Stores the connection as "connection_<highest + 1>".
    void addConnectionFromComponent(const std::string &fromNode, const std::string &fromPort,
                                    const std::string &toNode, const std::string &toPort);
    // Publishes one of this patch's ports on its parent; nothing without a parent.
    void publishPort(const std::string &portKey, const std::string &name, const std::optional<std::string> &label);
    void publishOutputPort(const std::string &portKey, const std::string &name);
    // The first entry of this patch's own "publishedInputPorts" with the key; null without one.
    const Value *infoForPublishedInputPortWithName(std::string_view name) const;
    // Sets port key → {"value": value} in state[stateKey] when that dictionary exists.
    bool setPortValue(const Value &value, const std::string &portKey, const std::string &stateKey);
    // A published input's value (the entry moves to the end of the list), else
    // the port state in "ivarInputPortStates", else "customInputPortStates".
    void setPortValue(const Value &value, const std::string &portKey);
    // The "value" in the state of the published input with the key; null without one.
    Value portValueForKey(std::string_view portKey) const;
    // The patch dictionary with its children under state "nodes" (recursively).
    Value patchDataForFileData() const;
    // The first direct child whose name is the name.
    QuartzPatch *patchWithName(std::string_view name) const;

  private:
    friend class QuartzComposition;
    void read(const Value &dictionary);
    Value &mutableState();

    QuartzComposition *composition_ = nullptr;
    QuartzPatch *parent_ = nullptr;
    Value data_;
    std::vector<std::unique_ptr<QuartzPatch>> nodes_;
};

class ZUV_EXPORT QuartzComposition {
  public:
    // An empty composition: no data, a root patch made from no dictionary.
    QuartzComposition();
    // From a top-level dictionary; a missing "rootPatch" gives an empty root patch.
    explicit QuartzComposition(const Value &dictionary);
    QuartzComposition(const QuartzComposition &) = delete;
    QuartzComposition &operator=(const QuartzComposition &) = delete;

    // Null when the file cannot be read or holds no dictionary.
    static std::unique_ptr<QuartzComposition> compositionWithFile(const std::string &path);

    // A colour's file form: {"alpha": 1, "blue", "green", "red"} as
    // single-precision numbers; the colour's own alpha is not used.
    static Value quartzValueForColor(const QuartzColor &color);
    // Removes every "pixelFormat" entry; a dictionary holding one is not searched further.
    static void removePixelFormatSettingFromCollection(Value &collection);

    // The top-level dictionary without "rootPatch".
    const Value &data() const { return data_; }
    QuartzPatch &rootPatch() { return *root_; }
    const QuartzPatch &rootPatch() const { return *root_; }

    // Third and fourth numbers of "editorViewerWindow"; (0, 0) without four.
    QuartzSize viewerSize() const;
    // Writes width and height + 46 there when the entry has four numbers.
    void setViewerSize(QuartzSize size);
    void setAspectRatio(double ratio);
    void setInputParameter(const Value &value, const std::string &name);
    // Null without one.
    Value inputParameterForKey(std::string_view name) const;

    // The file's XML text (the root patch written out, optionally without
    // pixel-format settings); none with a logged message when it cannot be written.
    std::optional<std::string> fileDataByRemovingPixelFormatSetting(bool remove) const;
    bool writeToFile(const std::string &path, bool removePixelFormatSetting) const;

  private:
    Value data_;
    std::unique_ptr<QuartzPatch> root_;
};

} // namespace zuv
