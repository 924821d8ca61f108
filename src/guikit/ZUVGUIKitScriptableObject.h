// Scripting hooks: every kit view, control and window carries a
// ZUVGUIKitScriptableObject, a record that can name the widget as a script
// variable and name a script function to run instead of the widget's action.
// The record talks to a scripter outside the kit; the kit ships none, so
// without one the hooks do nothing and widgets fall back to target and action.
#pragma once

#include "platform/base/zuv_export.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

namespace zuv {
class Value;
namespace gui {
class Coder;
}
} // namespace zuv

class ZUVGUIKitScriptableObject;

// The calls the kit makes on a scripter.
class ZUV_EXPORT ZUVGUIKitScripter {
  public:
    virtual ~ZUVGUIKitScripter();
    // The record's widget is to be known to scripts under the record's variable.
    virtual void registerScriptableObject(ZUVGUIKitScriptableObject &record) = 0;
    virtual void unregisterScriptableObject(ZUVGUIKitScriptableObject &record) = 0;
    // Runs the record's function for its widget; true when a script ran (the
    // widget's own action is then not sent).
    virtual bool executeFunctionForScriptableObject(ZUVGUIKitScriptableObject &record) = 0;
};

// An application delegate (zuv::gui::ApplicationDelegate) that also derives
// from this supplies the default scripter on demand.
class ZUV_EXPORT ZUVGUIKitScripterProvider {
  public:
    virtual ~ZUVGUIKitScripterProvider();
    virtual std::shared_ptr<ZUVGUIKitScripter> ZUVGUIKitDefaultScripter() = 0;
};

class ZUV_EXPORT ZUVGUIKitScriptableObject {
  public:
    // All names empty, no widget (the widgets make their records this way).
    static std::shared_ptr<ZUVGUIKitScriptableObject> create();
    static std::shared_ptr<ZUVGUIKitScriptableObject> initWithVariable(std::string variable, std::string function,
                                                                       QObject *representedObject);
    // From the archived keys "variable" and "function"; no represented object.
    static std::shared_ptr<ZUVGUIKitScriptableObject> initWithCoder(const zuv::gui::Coder &coder);
    // Unregisters from the scripter.
    ~ZUVGUIKitScriptableObject();
    ZUVGUIKitScriptableObject(const ZUVGUIKitScriptableObject &) = delete;
    ZUVGUIKitScriptableObject &operator=(const ZUVGUIKitScriptableObject &) = delete;

    // Writes "variable" and "function" into the dictionary.
    void encodeWithCoder(zuv::Value &archive) const;

    // The class-wide default: the one set, else the application delegate's
    // (which then becomes the default), else none.
    static void setDefaultScripter(std::shared_ptr<ZUVGUIKitScripter> scripter);
    static std::shared_ptr<ZUVGUIKitScripter> defaultScripter();

    // The record's scripter, fetched from the default on first need.
    std::shared_ptr<ZUVGUIKitScripter> scripter();
    // Nothing when unchanged; otherwise unregisters from the old one and
    // registers with the new one (when there is one).
    void setScripter(std::shared_ptr<ZUVGUIKitScripter> scripter);

    // With a variable: registers with the scripter and marks the record
    // registered, also when there is no scripter.
    void registerWithScripter();
    void unregisterWithScripter();
    bool isRegisteredWithScripter() const { return registered_; }
    // With a function and a scripter already held: the scripter's answer; otherwise false.
    bool executeScript();

    std::string description() const;

    const std::string &variable() const { return variable_; }
    void setVariable(std::string variable) { variable_ = std::move(variable); }
    const std::string &function() const { return function_; }
    void setFunction(std::string function) { function_ = std::move(function); }
    QObject *representedObject() const { return representedObject_; }
    void setRepresentedObject(QObject *object) { representedObject_ = object; }

  private:
    ZUVGUIKitScriptableObject() = default;
    bool registered_ = false;
    std::shared_ptr<ZUVGUIKitScripter> scripter_;
    std::string variable_, function_;
    QPointer<QObject> representedObject_;
};

// The widgets' hooks: a new one, the one archived under "scriptable" (a new
// one when absent), both representing the widget; writing it under "scriptable".
ZUV_EXPORT std::shared_ptr<ZUVGUIKitScriptableObject> zuvNewScriptable(QObject *widget);
ZUV_EXPORT std::shared_ptr<ZUVGUIKitScriptableObject> zuvDecodeScriptable(const zuv::gui::Coder &coder,
                                                                          QObject *widget);
ZUV_EXPORT void zuvEncodeScriptable(const ZUVGUIKitScriptableObject &hook, zuv::Value &archive);
