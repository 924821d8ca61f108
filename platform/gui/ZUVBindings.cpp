/*
 * Keeps named links from an object to a key path on another object, and writes values through them
 * on request. bind stores a link in a hidden child of the bound object; propagateValue looks it
 * up, runs the value backwards through an optional transformer and sets the observed property
 * through setValueForKeyPath. Transformers and exposed binding names live in two process-wide
 * registries. Binding by itself moves no value: data flows when propagateValue is called, from the
 * bound object to the observed one.
 */
#include "platform/gui/ZUVBindings.h"

#include <QMetaProperty>

#include <cstdio>
#include <set>

namespace zuv::gui {

namespace {

// Built on first use, so code that runs during static initialisation can already register a
// transformer.
std::map<std::string, std::shared_ptr<ValueTransformer>> &transformerRegistry() {
    static std::map<std::string, std::shared_ptr<ValueTransformer>> registry;
    return registry;
}

std::map<const QMetaObject *, std::set<std::string>> &exposedRegistry() {
    static std::map<const QMetaObject *, std::set<std::string>> registry;
    return registry;
}

// The bindings of one object live in a child of it, so they go with it.
class BindingStore : public QObject {
  public:
    static constexpr const char *Name = "zuv.gui.bindings";
    explicit BindingStore(QObject *owner) : QObject(owner) { setObjectName(Name); }
    std::map<std::string, BindingInfo> infos;

    // Looks at direct children only; a deeper search could return the store of a child object that
    // has bindings of its own.
    static BindingStore *of(const QObject &object) {
        return object.findChild<BindingStore *>(Name, Qt::FindDirectChildrenOnly);
    }
};

} // namespace

ValueTransformer::~ValueTransformer() = default;

void ValueTransformer::setValueTransformer(std::shared_ptr<ValueTransformer> transformer, const std::string &name) {
    if (transformer) transformerRegistry()[name] = std::move(transformer);
    else transformerRegistry().erase(name);
}

std::shared_ptr<ValueTransformer> ValueTransformer::valueTransformerForName(const std::string &name) {
    auto found = transformerRegistry().find(name);
    return found == transformerRegistry().end() ? nullptr : found->second;
}

void Bindings::exposeBinding(const QMetaObject &metaObject, const std::string &binding) {
    exposedRegistry()[&metaObject].insert(binding);
}

std::vector<std::string> Bindings::exposedBindings(const QObject &object) {
    std::vector<std::string> names;
    // Walks from the object's own class up to QObject, so names of the derived class come first,
    // sorted within each class. A name exposed by both a class and its base is listed twice.
    for (const QMetaObject *meta = object.metaObject(); meta; meta = meta->superClass()) {
        auto found = exposedRegistry().find(meta);
        if (found != exposedRegistry().end()) names.insert(names.end(), found->second.begin(), found->second.end());
    }
    return names;
}

void Bindings::bind(QObject &object, const std::string &binding, QObject *observedObject, const std::string &keyPath,
                    std::optional<BindingOptions> options) {
    BindingStore *store = BindingStore::of(object);
    if (!store) store = new BindingStore(&object);
    // Replaces an earlier binding of the same name, options included.
    store->infos[binding] = BindingInfo{observedObject, keyPath, std::move(options)};
}

void Bindings::unbind(QObject &object, const std::string &binding) {
    if (BindingStore *store = BindingStore::of(object)) store->infos.erase(binding);
}

std::optional<BindingInfo> Bindings::infoForBinding(const QObject &object, const std::string &binding) {
    BindingStore *store = BindingStore::of(object);
    if (!store) return std::nullopt;
    auto found = store->infos.find(binding);
    if (found == store->infos.end()) return std::nullopt;
    return found->second;
}

bool Bindings::setValueForKeyPath(QObject &object, const std::string &keyPath, const QVariant &value) {
    QObject *current = &object;
    size_t start = 0;
    // Each key before a dot must yield a QObject to step into. For "window.title" the loop reads
    // the property "window" and leaves start at 7, so "title" is the key that gets set; a path
    // without dots skips the loop.
    for (size_t dot = keyPath.find('.'); dot != std::string::npos; dot = keyPath.find('.', start)) {
        const std::string key = keyPath.substr(start, dot - start);
        current = current->property(key.c_str()).value<QObject *>();
        if (!current) return false;
        start = dot + 1;
    }
    const std::string key = keyPath.substr(start);
    if (key.empty()) return false;
    const bool declared = current->metaObject()->indexOfProperty(key.c_str()) >= 0;
    // setProperty would create a dynamic property for an unknown name, so a misspelt key is
    // refused here instead.
    if (!declared && !current->dynamicPropertyNames().contains(QByteArray(key.c_str()))) return false;
    // Qt returns false when it sets a dynamic property, even though the value is stored, so for
    // those the result counts as success.
    return current->setProperty(key.c_str(), value) || !declared;
}

void Bindings::propagateValue(QObject &object, const QVariant &value, const std::string &binding) {
    const std::optional<BindingInfo> info = infoForBinding(object, binding);
    if (!info) return;
    QVariant written = value;
    if (info->options) {
        // A transformer given directly wins over a named one. If the name is not registered, the
        // value goes on unchanged.
        std::shared_ptr<ValueTransformer> transformer = info->options->valueTransformer;
        if (!transformer && info->options->valueTransformerName)
            transformer = ValueTransformer::valueTransformerForName(*info->options->valueTransformerName);
        if (transformer) {
            // A one-way transformer does not stop the write: after the warning the value is passed
            // on as it came.
            if (transformer->allowsReverseTransformation())
                written = transformer->reverseTransformedValue(value);
            else
                std::fprintf(stderr,
                             "WARNING: binding \"%s\" has value transformer, but it doesn't allow reverse "
                             "transformations in %s\n",
                             binding.c_str(), __PRETTY_FUNCTION__);
        }
    }
    if (!info->observedObject) {
        std::fprintf(stderr, "ERROR: NSObservedObjectKey was nil for binding \"%s\" in %s\n", binding.c_str(),
                     __PRETTY_FUNCTION__);
        return;
    }
    if (info->observedKeyPath.empty()) {
        std::fprintf(stderr, "ERROR: NSObservedKeyPathKey was nil for binding \"%s\" in %s\n", binding.c_str(),
                     __PRETTY_FUNCTION__);
        return;
    }
    setValueForKeyPath(*info->observedObject, info->observedKeyPath, written);
}

} // namespace zuv::gui
