/*
 * Keeps the link between a widget and a scripter: which variable names the widget, which function
 * runs for it, and whether the record is registered. A record uses the scripter given to it or
 * fetches the class-wide default, which may in turn come from the application's delegate.
 * Registration needs a variable name and is undone when the scripter changes or the record is
 * destroyed. The free functions at the end create, read and write the record that a widget
 * carries.
 */
#include "guikit/ZUVGUIKitScriptableObject.h"

#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/ZUVInterfaceFile.h"
#include "platform/base/ZUVValue.h"

#include <cstdio>

namespace {
// Main thread only, as all of the kit.
std::shared_ptr<ZUVGUIKitScripter> &classDefaultScripter() {
    // Handed out by reference, so that the setter and the lazy lookup both assign to this one
    // pointer.
    static std::shared_ptr<ZUVGUIKitScripter> scripter;
    return scripter;
}
} // namespace

ZUVGUIKitScripter::~ZUVGUIKitScripter() = default;
ZUVGUIKitScripterProvider::~ZUVGUIKitScripterProvider() = default;

std::shared_ptr<ZUVGUIKitScriptableObject> ZUVGUIKitScriptableObject::create() {
    // The constructor is private and out of reach of std::make_shared, hence the plain new.
    return std::shared_ptr<ZUVGUIKitScriptableObject>(new ZUVGUIKitScriptableObject);
}

std::shared_ptr<ZUVGUIKitScriptableObject>
ZUVGUIKitScriptableObject::initWithVariable(std::string variable, std::string function, QObject *representedObject) {
    auto record = create();
    record->variable_ = std::move(variable);
    record->function_ = std::move(function);
    // Held in a QPointer, which becomes null when the widget is destroyed, so the record may
    // outlive it.
    record->representedObject_ = representedObject;
    return record;
}

std::shared_ptr<ZUVGUIKitScriptableObject> ZUVGUIKitScriptableObject::initWithCoder(const zuv::gui::Coder &coder) {
    return initWithVariable(coder.decodeString("variable"), coder.decodeString("function"), nullptr);
}

// A registered scripter receives a reference to a record that is being destroyed, so it must not
// keep it beyond the call.
ZUVGUIKitScriptableObject::~ZUVGUIKitScriptableObject() { unregisterWithScripter(); }

void ZUVGUIKitScriptableObject::encodeWithCoder(zuv::Value &archive) const {
    archive["variable"] = variable_;
    archive["function"] = function_;
}

void ZUVGUIKitScriptableObject::setDefaultScripter(std::shared_ptr<ZUVGUIKitScripter> scripter) {
    // Records that already hold a scripter keep it. Setting null makes the next defaultScripter
    // ask the application's delegate again.
    classDefaultScripter() = std::move(scripter);
}

std::shared_ptr<ZUVGUIKitScripter> ZUVGUIKitScriptableObject::defaultScripter() {
    auto &scripter = classDefaultScripter();
    if (scripter) return scripter;
    const auto *app = zuv::gui::Application::shared();
    // A cross-cast: the provider is a separate base class of the delegate's object. Without an
    // application, a delegate or that base it yields null.
    if (auto *provider = dynamic_cast<ZUVGUIKitScripterProvider *>(app ? app->delegate() : nullptr))
        scripter = provider->ZUVGUIKitDefaultScripter();
    // A null result is not remembered as an answer, so a provider that appears later is still
    // found.
    return scripter;
}

std::shared_ptr<ZUVGUIKitScripter> ZUVGUIKitScriptableObject::scripter() {
    if (!scripter_) scripter_ = defaultScripter();
    return scripter_;
}

void ZUVGUIKitScriptableObject::setScripter(std::shared_ptr<ZUVGUIKitScripter> scripter) {
    if (scripter == scripter_) return;
    // Must come before the assignment, because unregistering goes to the scripter held at that
    // moment.
    unregisterWithScripter();
    scripter_ = std::move(scripter);
    if (scripter_) registerWithScripter();
}

void ZUVGUIKitScriptableObject::registerWithScripter() {
    // The name has to be set before this call; setVariable does not register the record.
    if (variable_.empty()) return;
    if (auto s = scripter()) s->registerScriptableObject(*this);
    registered_ = true;
}

void ZUVGUIKitScriptableObject::unregisterWithScripter() {
    // Lets the destructor run after an explicit unregistering without telling the scripter twice.
    if (!registered_) return;
    if (auto s = scripter()) s->unregisterScriptableObject(*this);
    registered_ = false;
}

bool ZUVGUIKitScriptableObject::executeScript() {
    // Tests the member rather than calling scripter(), so no default is fetched here. A record
    // with a function but no variable needs an earlier scripter() or setScripter call before its
    // script can run.
    if (function_.empty() || !scripter_) return false;
    return scripter_->executeFunctionForScriptableObject(*this);
}

std::string ZUVGUIKitScriptableObject::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void *>(this));
    char scripter[32];
    // Reads the member, so that describing a record does not fetch a default scripter as a side
    // effect.
    std::snprintf(scripter, sizeof scripter, "%p", static_cast<const void *>(scripter_.get()));
    std::string represented = "(null)";
    if (representedObject_) {
        char object[32];
        std::snprintf(object, sizeof object, "%p", static_cast<const void *>(representedObject_.data()));
        represented = std::string("<") + representedObject_->metaObject()->className() + ": " + object + ">";
    }
    return "<ZUVGUIKitScriptableObject: " + std::string(address) + " variable: '" + variable_ + "' function: '" +
           function_ + "' scripter: '" + (scripter_ ? scripter : "(null)") + "' representedObject: '" + represented +
           "'>";
}

// The archived hook, or a new, empty one; either way it belongs to the widget.
std::shared_ptr<ZUVGUIKitScriptableObject> zuvDecodeScriptable(const zuv::gui::Coder &coder, QObject *widget) {
    // A value under this key that is not a dictionary is treated like a missing one and gives an
    // empty record.
    const zuv::Value *archived = coder.decodeValue("scriptable");
    auto hook = archived && archived->isDictionary()
                    ? ZUVGUIKitScriptableObject::initWithCoder(zuv::gui::Coder(*archived))
                    : ZUVGUIKitScriptableObject::create();
    // Set here for both cases, since initWithCoder leaves the represented object null.
    hook->setRepresentedObject(widget);
    return hook;
}

std::shared_ptr<ZUVGUIKitScriptableObject> zuvNewScriptable(QObject *widget) {
    auto hook = ZUVGUIKitScriptableObject::create();
    hook->setRepresentedObject(widget);
    return hook;
}

void zuvEncodeScriptable(const ZUVGUIKitScriptableObject &hook, zuv::Value &archive) {
    // Starts as an empty dictionary, into which encodeWithCoder writes its two keys.
    zuv::Value scriptable{zuv::Value::Dictionary{}};
    hook.encodeWithCoder(scriptable);
    archive["scriptable"] = std::move(scriptable);
}

