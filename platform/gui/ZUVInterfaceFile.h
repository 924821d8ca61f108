// Interface files: property lists "<Name>.interface" that describe a window's
// objects. The root dictionary holds "objects" (an array of object
// dictionaries) and may hold "owner" with the owner's "outlets". Each object
// dictionary has "class", an optional "id", "frame" ([x, y, width, height],
// top-left origin), "subviews" (object dictionaries), "outlets" (outlet name
// to object id) and "actions" ([{"action": name, "target": id}]), plus the keys
// its class archives. The id "owner" stands for the file's owner.
//
// The files are untrusted: only registered classes are made, only outlets and
// actions their owner declares are connected, nesting and object count are
// capped, and a bad file is refused as a whole with an error that says why.
#pragma once

#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zuv {
class Bundle;
}

namespace zuv::gui {

// Reads one object's keys: an absent or mistyped key reads 0, NO, nil or an empty text.
class ZUV_EXPORT Coder {
  public:
    explicit Coder(const Value &object) : object_(object) {}
    bool containsValue(std::string_view key) const { return object_.find(key) != nullptr; }
    bool decodeBool(std::string_view key) const;
    int64_t decodeInteger(std::string_view key) const;
    double decodeDouble(std::string_view key) const;
    std::string decodeString(std::string_view key) const;
    // A text that begins with "!" is a localisation key, looked up through localizedString.
    std::string decodeLocalizedString(std::string_view key) const;
    // [x, y, width, height] of four numbers; an empty rect otherwise.
    QRectF decodeRect(std::string_view key) const;
    // The colour hex form; none for anything else.
    std::optional<Color> decodeColor(std::string_view key) const;
    // The raw value; nullptr when absent.
    const Value *decodeValue(std::string_view key) const { return object_.find(key); }

  private:
    const Value &object_;
};

// The keys every view of an interface file may have: "frame" (its geometry
// when not empty) and "enabled" (when present).
ZUV_EXPORT void decodeViewKeys(QWidget &view, const Coder &coder);

// The classes interface files may name. A class makes its object from the
// coder and declares the outlets other objects' connections may set on it.
class ZUV_EXPORT ClassRegistry {
  public:
    using Factory = std::function<QObject *(const Coder &)>;
    using OutletSetter = std::function<void(QObject *self, QObject *destination)>;
    struct ClassInfo {
        Factory make;
        std::map<std::string, OutletSetter> outlets;
    };

    static ClassRegistry &shared();
    void registerClass(const std::string &name, Factory make, std::map<std::string, OutletSetter> outlets = {});
    const ClassInfo *find(const std::string &name) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, ClassInfo> classes_;
};

// The file's owner: the object "owner" stands for, with the outlets it lets the file set and
// the actions (invokable methods taking the sender) it lets controls send it.
struct ZUV_EXPORT InterfaceOwner {
    QObject *object = nullptr;
    std::map<std::string, std::function<void(QObject *)>> outlets;
    std::set<std::string> actions;
};

// An object that sends actions (a control): the file sets its target and action.
class ZUV_EXPORT ActionSender {
  public:
    virtual ~ActionSender();
    virtual void setTargetAction(TargetAction targetAction) = 0;
};

class ZUV_EXPORT InterfaceFile {
  public:
    static constexpr int MaxDepth = 32;
    static constexpr size_t MaxObjects = 10000;
    static constexpr size_t MaxFileBytes = 16 * 1024 * 1024;

    InterfaceFile() = default;
    ~InterfaceFile(); // deletes the top-level objects still held
    InterfaceFile(const InterfaceFile &) = delete;
    InterfaceFile &operator=(const InterfaceFile &) = delete;

    // Makes the objects, connects outlets and actions, then calls
    // awakeFromNib() (an invokable method) on every object that has one.
    // False with the reason in error for a bad file; nothing is kept then.
    bool load(std::string_view bytes, InterfaceOwner &owner, std::string *error = nullptr,
              const ClassRegistry &registry = ClassRegistry::shared());
    bool loadFile(const std::string &path, InterfaceOwner &owner, std::string *error = nullptr,
                  const ClassRegistry &registry = ClassRegistry::shared());
    // "<name>.interface" of the bundle (the main bundle when null).
    bool loadNamed(const std::string &name, InterfaceOwner &owner, std::string *error = nullptr,
                   const Bundle *bundle = nullptr);

    // The objects of the top level, in file order (null once deleted elsewhere).
    const std::vector<QPointer<QObject>> &topLevelObjects() const { return topLevel_; }
    // Hands the top-level objects to the caller.
    std::vector<QPointer<QObject>> takeTopLevelObjects() { return std::exchange(topLevel_, {}); }
    QObject *objectWithId(const std::string &id) const;

  private:
    std::vector<QPointer<QObject>> topLevel_;
    std::map<std::string, QPointer<QObject>> ids_;
};

// Loads its window from an interface file on first use: the file's owner is
// the controller, and its outlet "window" names the window.
class ZUV_EXPORT WindowController : public QObject {
    Q_OBJECT
  public:
    explicit WindowController(std::string interfaceName, const Bundle *bundle = nullptr);
    ~WindowController() override;

    // The window, loading the file first; nullptr when it could not be loaded.
    QWidget *window();
    bool isWindowLoaded() const { return loaded_; }
    void showWindow();
    const std::string &loadError() const { return error_; }

  protected:
    // The owner's declared outlets and actions; subclasses add theirs.
    virtual void declare(InterfaceOwner &owner);
    // After the window was loaded and awoken.
    virtual void windowDidLoad() {}

  private:
    std::string interfaceName_;
    const Bundle *bundle_;
    InterfaceFile file_;
    QPointer<QWidget> window_;
    bool loaded_ = false;
    std::string error_;
};

} // namespace zuv::gui
