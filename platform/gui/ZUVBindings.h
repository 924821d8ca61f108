// Bindings between a view's property and a property of an observed object at
// a key path, as the views' owners set them up. A binding records what it is
// bound to; a view that changes a bound value itself writes it back to the
// observed object with propagateValue. Value transformers are registered by
// name. Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuv::gui {

class ZUV_EXPORT ValueTransformer {
  public:
    virtual ~ValueTransformer();
    // Whether reverseTransformedValue may be asked (none by default).
    virtual bool allowsReverseTransformation() const { return false; }
    virtual QVariant transformedValue(const QVariant &value) const = 0;
    // The value back in the observed object's terms (by default the value itself).
    virtual QVariant reverseTransformedValue(const QVariant &value) const { return value; }

    // The registry of named transformers; setting null removes the name.
    static void setValueTransformer(std::shared_ptr<ValueTransformer> transformer, const std::string &name);
    static std::shared_ptr<ValueTransformer> valueTransformerForName(const std::string &name);
};

// A binding's options: a transformer object, or the name of a registered one.
struct ZUV_EXPORT BindingOptions {
    std::shared_ptr<ValueTransformer> valueTransformer;
    std::optional<std::string> valueTransformerName;
};

// What a binding is bound to. A missing observed object (or one since
// destroyed) or an empty key path leaves the binding unable to write.
struct ZUV_EXPORT BindingInfo {
    QPointer<QObject> observedObject;
    std::string observedKeyPath;
    std::optional<BindingOptions> options;
};

class ZUV_EXPORT Bindings {
  public:
    // Names a binding a class offers (by its meta-object).
    static void exposeBinding(const QMetaObject &metaObject, const std::string &binding);
    // The bindings the object's class or one of its bases offers.
    static std::vector<std::string> exposedBindings(const QObject &object);

    // Binds the object's binding to the key path of the observed object,
    // replacing an earlier binding of that name.
    static void bind(QObject &object, const std::string &binding, QObject *observedObject, const std::string &keyPath,
                     std::optional<BindingOptions> options = std::nullopt);
    static void unbind(QObject &object, const std::string &binding);
    static std::optional<BindingInfo> infoForBinding(const QObject &object, const std::string &binding);

    // Sets the value at the dotted key path: each step but the last reads a
    // property holding an object, the last writes a property the object has
    // (declared or dynamic). False when a step is missing or the write fails.
    static bool setValueForKeyPath(QObject &object, const std::string &keyPath, const QVariant &value);

    // Writes the value through the object's binding of that name to the
    // observed object, reverse-transformed where the binding's transformer
    // allows it. Nothing happens for a name that is not bound; a binding
    // without observed object or key path, or whose transformer cannot
    // reverse, says so on standard error.
    static void propagateValue(QObject &object, const QVariant &value, const std::string &binding);
};

} // namespace zuv::gui
